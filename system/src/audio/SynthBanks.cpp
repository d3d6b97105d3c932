/*
 * Gives each bank slot its life cycle: empty, loading, then loaded, with a slot holding either a
 * loader or a directory. LoadPexaBank empties the slot and starts a loader, and IsBankLoaded moves
 * the finished directory into the slot, so a background load completes only when something asks
 * about it.
 */
#include "audio/Synth.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/LoadMgr.h"

Synth::Slot *Synth::GetSlot(int slot) {
    // Slot numbers come from scripts: one outside the table must not reach memory.
    if (slot < 0 || slot >= (int)mSlots.size()) {
        ORV_FAIL("Synth: no bank slot %d (%d slots)", slot, (int)mSlots.size());
        return nullptr;
    }
    return &mSlots[slot];
}

ObjectDir *Synth::SlotDir(int slot) {
    Slot *s = GetSlot(slot);
    return s ? s->mDir : nullptr;
}

void Synth::LoadPexaBank(int slot, const char *file, bool async) {
    FilePath path(FilePath::sRoot.c_str(), file);
    if (!GetSlot(slot) || !SceneDataPathOk(path.c_str())) return;
    // Emptying comes after the path check, so a refused name keeps the old bank.
    UnloadBank(slot);
    Slot *s = GetSlot(slot);
    s->mLoader = new DirLoader(path, false, nullptr, nullptr, nullptr);
    if (async) return;
    TheLoadMgr.PollUntilLoaded(s->mLoader);
    IsBankLoaded(slot);
}

bool Synth::IsBankLoaded(int slot) {
    Slot *s = GetSlot(slot);
    if (!s || !s->mLoader) return true;
    if (!s->mLoader->IsLoaded()) return false;
    s->mDir = s->mLoader->Dir();
    delete s->mLoader;
    s->mLoader = nullptr;
    return true;
}

void Synth::UnloadBank(int slot) {
    Slot *s = GetSlot(slot);
    if (!s) return;
    // The query may itself finish a load, so a directory that has just arrived is deleted here
    // too.
    if (IsBankLoaded(slot)) {
        delete s->mDir;
        s->mDir = nullptr;
    } else {
        delete s->mLoader;
        s->mLoader = nullptr;
    }
}
