// Reads any bytes as the record of a clip set's objects: the first byte picks the byte order
// and which record (a bone, a clip group, the clip filter, a weightable, or the set itself, which
// holds a few generated clips, groups and bones). Each is then exercised (channel names, drawing
// from the group, the set's pattern requests, deletions and bone set-up) and saved: the saved
// record must read back whole.
#include "FuzzChar.h"
#include "char/CharBone.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharWeightable.h"
#include "obj/ObjectDir.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <list>

namespace {

void Init() {
    fuzz::StartCharObjects("(CharClipSet (types)) (CharClipGroup (types)) (CharBone (types))");
}

// A set of its own, with clips a record's names may find.
CharClipSet *MakeSet() {
    CharClipSet *set = new CharClipSet;
    set->SetName("fuzz.pexa", set);
    const char *clips[] = {"walk", "idle", "turn"};
    for (int i = 0; i < 3; i++) {
        CharClipSamples *c = Orv::Object::New<CharClipSamples>();
        c->SetName(clips[i], set);
        c->SetFlags(1 << i);
        c->SetRange(0, 10, 30);
        c->Full().Set({CharBones::ChannelName("bone_spine", CharBones::TYPE_QUAT)}, 3, i == 1);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, 3, false);
        c->Allocate();
        c->SyncFacing();
    }
    for (const char *b : {"bone_spine.trans", "bone_pelvis.trans"}) Orv::Object::New<CharBone>()->SetName(b, set);
    CharClipGroup *g = Orv::Object::New<CharClipGroup>();
    g->SetName("group", set);
    for (const char *c : clips) g->AddClip(set->Find<CharClip>(c));
    return set;
}

void Exercise(CharClipGroup *g) {
    fuzz::Run([&] {
        for (int i = 0; i < 4; i++) g->GetClip();
        g->FindClip(2);
        g->FindClip(0);
        g->MakeLru(g->Which());
        g->MakeLru(0);
        g->FindClip("idle");
        g->SetWhich(g->Which() + 7);
        g->GetClip();
        g->Randomize();
    });
}

void Exercise(CharClipSet *set) {
    fuzz::Run([&] {
        std::list<Symbol> names;
        set->StuffBones(names);
        set->FindClip(DataNode(1));
        set->FindClip(DataNode(Symbol("group")));
        set->RandomizeGroups();
        set->SyncObjects();
        for (CharClip *c : set->Clips()) set->Index(c);
        set->DeleteDomainAny(1, 0, false, 1);
    });
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    int which = (data[0] >> 1) % 5;
    CharClipSet *set = MakeSet();
    BufStream s((void *)(data + 1), (int)size - 1, little);
    switch (which) {
    case 0: {
        CharBone *b = set->Find<CharBone>("bone_spine.trans");
        bool loaded = false;
        fuzz::Run([&] {
            b->Load(s);
            loaded = true;
        });
        std::list<Symbol> names;
        b->StuffBones(names);
        if (loaded) fuzz::SavedReadsBackInPlace(b, little);
        break;
    }
    case 1: {
        CharClipGroup *g = set->Find<CharClipGroup>("group");
        bool loaded = false;
        fuzz::Run([&] {
            g->Load(s);
            loaded = true;
        });
        Exercise(g);
        if (loaded) fuzz::SavedReadsBackInPlace(g, little);
        break;
    }
    case 2: {
        CharClipFilter *f = Orv::Object::New<CharClipFilter>();
        f->SetName("clip_filter.ccf", set);
        fuzz::Run([&] { f->Load(s); });
        break;
    }
    case 3: {
        CharWeightable *w = Orv::Object::New<CharWeightable>();
        w->SetName("weight", set);
        bool loaded = false;
        fuzz::Run([&] {
            w->Load(s);
            loaded = true;
        });
        if (loaded) fuzz::SavedReadsBackInPlace(w, little);
        break;
    }
    default: {
        bool loaded = false;
        fuzz::Run([&] {
            set->PreLoad(s);
            set->PostLoad(s);
            loaded = true;
        });
        Exercise(set);
        (void)loaded;
        break;
    }
    }
    delete set;
    return 0;
}
