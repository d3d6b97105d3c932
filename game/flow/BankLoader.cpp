/*
 * Moves queued bank names into the synth's slots, driven wholly by polling. Queue just stores a
 * name; IsLoaded both answers and starts the next load, so a caller must keep calling it. With two
 * banks queued, one call starts slot 0, a later one starts slot 1, and true comes once slot 1 is
 * in.
 */
#include "game/flow/BankLoader.h"
#include "audio/Synth.h"
#include "obj/Data.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"

BankLoader *TheBankLoader = nullptr;

void BankLoader::Init() {
    ORV_ASSERT(!TheBankLoader);
    if (!TheBankLoader) TheBankLoader = new BankLoader;
}

BankLoader::BankLoader() : mCurBank(-1) {
    if (ObjectDir::sMainDir) SetName("bank_loader", ObjectDir::sMainDir);
}

BankLoader::~BankLoader() {
    mQueue.clear();
    if (TheBankLoader == this) TheBankLoader = nullptr;
}

void BankLoader::Queue(const char *name) { mQueue.push_back(String(name)); }

bool BankLoader::IsLoaded() {
    if (mCurBank >= 0 && TheSynth && !TheSynth->IsBankLoaded(mCurBank)) return false;
    if (mQueue.empty()) return true;
    String name = mQueue.front();
    mQueue.pop_front();
    // Without a synth there are 0 slots, so the check below refuses every name.
    int slots = TheSynth ? TheSynth->GetNumBankSlots() : 0;
    // Past the synth's last slot nothing can load: said, and the bank is dropped.
    if (mCurBank + 1 >= slots) {
        ORV_FAIL("No synth bank slot %d for %s: the synth has %d", mCurBank + 1, name.c_str(), slots);
        return mQueue.empty();
    }
    mCurBank++;
    TheSynth->LoadPexaBank(mCurBank, MakeString("%s.pexa", name.c_str()), true);
    // Still false for the last bank, which has only been asked for; a later call reports it in.
    return false;
}

void BankLoader::Reset() {
    // Ends with mCurBank at -1, so the next bank goes into slot 0 again.
    for (; mCurBank >= 0; mCurBank--) {
        if (TheSynth) TheSynth->UnloadBank(mCurBank);
    }
}

DataNode BankLoader::Handle(DataArray *msg, bool warn) {
    static Symbol reset("reset");
    Symbol m = msg->Sym(1);
    if (m == reset) {
        Reset();
        return DataNode(0);
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return DataNode(kDataUnhandled, 0);
}
