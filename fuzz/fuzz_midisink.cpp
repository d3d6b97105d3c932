// Sends any bytes as a song's MIDI parser messages to a MIDI clip driver over a generated clip
// set, polling between them: each message is a pattern pick (a clip name, a name that finds
// nothing, flag bits, a list, an object), raw start and end beats (NaN and infinities too), and
// a beat step. The driver may notify; it must neither crash nor keep entries on freed clips.
#include "FuzzRnd.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriverMidi.h"
#include "char/CharInit.h"
#include "char/Character.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/TaskMgr.h"
#include "render/NullRnd.h"
#include <cstring>

namespace {

void Init() {
    fuzz::StartRndObjects("(CharClipSet (types)) (CharDriverMidi (types))", kPlatformNone);
    TrigTableInitSize(32);
    TheRnd->Init();
    CharInit();
}

float FloatAt(const uint8_t *p) {
    float f;
    memcpy(&f, p, 4);
    return f;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("dude", ch);
    CharClipSet *set = Orv::Object::New<CharClipSet>();
    set->SetName("clips.pexa", set);
    ObjDirPtr<CharClipSet> hold;
    hold = set;
    const char *names[] = {"idle", "play_a", "play_b", "wrap"};
    for (int i = 0; i < 4; i++) {
        CharClipSamples *c = Orv::Object::New<CharClipSamples>();
        c->SetName(names[i], set);
        c->SetRange(0, 4, 30);
        c->SetFlags(1 << i);
        c->SetBlendWidth(1);
        c->SetPlayFlags(i == 3 ? CharClip::kPlayWrap | 0x4000 : CharClip::kPlayOnce);
        c->Full().Set({Symbol("bone_facing.pos")}, 5, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, 5, false);
        c->Allocate();
        c->SyncFacing();
    }
    CharDriverMidi *midi = Orv::Object::New<CharDriverMidi>();
    midi->SetName("midi.drv", ch);
    midi->SetClips(set);
    ch->SyncObjects();
    TheTaskMgr.SetSecondsBeat(0, 0);
    float beat = 0;
    DataArray *list = new DataArray(2);
    list->Node(0) = DataNode(Symbol("play_a"));
    list->Node(1) = DataNode(Symbol("play_b"));
    for (size_t at = 0; at + 10 <= size; at += 10) {
        const uint8_t *p = data + at;
        DataArray *msg = new DataArray(5);
        msg->Node(1) = DataNode(Symbol("midi_parser"));
        switch (p[0] % 8) {
        case 4: msg->Node(2) = DataNode(Symbol("missing")); break;
        case 5: msg->Node(2) = DataNode((int)(p[0] >> 3)); break;
        case 6: msg->Node(2) = DataNode(list, kDataArray); break;
        case 7: msg->Node(2) = DataNode((Orv::Object *)set->Find<CharClip>("idle")); break;
        default: msg->Node(2) = DataNode(Symbol(names[p[0] % 4])); break;
        }
        msg->Node(3) = DataNode(FloatAt(p + 1));
        msg->Node(4) = DataNode(FloatAt(p + 5));
        fuzz::Run([&] {
            if (p[9] & 0x80) midi->SetActive(!midi->Active());
            if ((p[9] & 0x60) == 0x60) midi->SetInactiveClip(set->Find<CharClip>(names[p[9] & 3]));
            midi->Handle(msg, false);
            beat += (p[9] & 0x1f) / 8.0f;
            TheTaskMgr.SetSecondsBeat(beat, beat);
            ch->Poll();
            // A clip deleted under the driver takes its entries with it.
            if (p[9] == 0x1f) delete set->Find<CharClip>("play_b", false);
        });
        msg->Release();
    }
    list->Release();
    // The driver goes first: its entries must not outlive it, nor the clips theirs.
    delete ch;
    hold = nullptr;
    return 0;
}
