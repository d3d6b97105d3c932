// Reads any bytes as the record of a character's moving parts: the first byte picks the byte
// order and the record (the bone servo, the clip driver, the MIDI clip driver or the walker),
// read into a character whose set holds a few generated clips with root motion. The character
// is then polled a few frames with a clip playing and a walk started, and the record saved: the
// saved record must read back whole.
#include "FuzzChar.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharDriverMidi.h"
#include "char/CharInit.h"
#include "char/CharServoBone.h"
#include "char/CharWalk.h"
#include "char/Character.h"
#include "char/Waypoint.h"
#include "math/Trig.h"
#include "obj/TaskMgr.h"
#include "render/NullRnd.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartCharObjects("(CharClipSet (types)) (CharDriver (types)) (CharDriverMidi (types)) "
                           "(CharServoBone (types)) (CharWalk (types))");
}

// A clip walking `speed` a frame and turning `turn` over its length.
CharClip *Clip(CharClipSet *set, const char *name, float speed, float turn) {
    CharClipSamples *c = Orv::Object::New<CharClipSamples>();
    c->SetName(name, set);
    c->SetRange(0, 8, 30);
    c->SetBlendWidth(2);
    c->Full().Set({Symbol("bone_facing.pos"), Symbol("bone_facing.rotz")}, 9, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, 9, false);
    c->Allocate();
    for (int i = 0; i <= 8; i++) {
        char *s = c->Full().RawData() + i * c->Full().TotalSize();
        ((float *)(s + c->Full().FindOffset(Symbol("bone_facing.pos"))))[1] = speed * i * (1 - i / 16.0f);
        *(float *)(s + c->Full().FindOffset(Symbol("bone_facing.rotz"))) = turn * i / 8;
    }
    c->SyncFacing();
    return c;
}

void Group(CharClipSet *set, const char *name, CharClip *clip) {
    CharClipGroup *g = Orv::Object::New<CharClipGroup>();
    g->SetName(name, set);
    g->AddClip(clip);
}

struct Scene {
    Character *ch;
    CharClipSet *set;
    CharServoBone *servo;
    CharDriver *drv;
    CharDriverMidi *midi;
    CharWalk *walk;
    Waypoint *wp;
};

Scene MakeScene() {
    Scene s;
    s.ch = Orv::Object::New<Character>();
    s.ch->SetName("dude", s.ch);
    Orv::Object::New<RndTransformable>()->SetName("bone_pelvis.trans", s.ch);
    s.set = Orv::Object::New<CharClipSet>();
    s.set->SetName("clips.pexa", s.set);
    s.set->SetMoveSelf(true);
    CharClip *walk = Clip(s.set, "walk", 2, 0);
    CharClip *turn = Clip(s.set, "turn", 0.2f, 1.5f);
    CharClip *stop = Clip(s.set, "stop", 3, 0);
    Clip(s.set, "idle", 0, 0)->SetPlayFlags(CharClip::kPlayWrap);
    CharClip::AddNode(walk->GetNodeDesc(walk), 6, 1);
    CharClip::AddNode(turn->GetNodeDesc(walk), 6, 1);
    Group(s.set, "walk_walk", walk);
    Group(s.set, "walk_turn", turn);
    Group(s.set, "walk_stop", stop);
    s.servo = Orv::Object::New<CharServoBone>();
    s.servo->SetName("bone.servo", s.ch);
    s.drv = Orv::Object::New<CharDriver>();
    s.drv->SetName("main.drv", s.ch);
    s.midi = Orv::Object::New<CharDriverMidi>();
    s.midi->SetName("midi.drv", s.ch);
    s.walk = Orv::Object::New<CharWalk>();
    s.walk->SetName("walk.walk", s.ch);
    s.wp = Orv::Object::New<Waypoint>();
    s.wp->SetName("wp", s.ch);
    Transform t;
    t.Reset();
    t.v.Set(0, 40, 0);
    s.wp->SetLocalXfm(t);
    s.drv->SetClips(s.set);
    s.drv->SetBones(s.servo);
    s.midi->SetClips(s.set);
    s.midi->SetBones(s.servo);
    s.ch->SyncObjects();
    return s;
}

void Exercise(Scene &s) {
    fuzz::Run([&] {
        TheTaskMgr.SetSecondsBeat(0, 0);
        s.servo->Enter();
        s.drv->Play(s.set->Find<CharClip>("idle"), 0, 1e30f, 0);
        s.walk->Start({s.wp}, 3, 0, 0, 0);
        for (int i = 1; i <= 40; i++) {
            TheTaskMgr.SetSecondsBeat(i * 0.5f, i * 0.5f);
            s.ch->Poll();
        }
        s.walk->ActuallyWalking();
        float perUnit;
        s.walk->Estimator(perUnit);
        s.midi->Transfer(s.drv);
    });
}

template <class T> void Read(T *obj, BufStream &in, Scene &s, bool little) {
    bool loaded = false;
    fuzz::Run([&] {
        obj->Load(in);
        loaded = true;
    });
    Exercise(s);
    if (loaded) fuzz::SavedReadsBackInPlace(obj, little);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    int which = (data[0] >> 1) % 4;
    Scene s = MakeScene();
    // Held here too: a record naming no clip set file releases the drivers' hold on it.
    ObjDirPtr<CharClipSet> hold;
    hold = s.set;
    BufStream in((void *)(data + 1), (int)size - 1, little);
    switch (which) {
    case 0: Read(s.servo, in, s, little); break;
    case 1: Read(s.drv, in, s, little); break;
    case 2: Read(s.midi, in, s, little); break;
    default: Read(s.walk, in, s, little); break;
    }
    delete s.ch;
    hold = nullptr;
    return 0;
}
