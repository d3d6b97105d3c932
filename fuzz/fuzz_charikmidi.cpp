// Reads any bytes as a MIDI IK spot component: the first byte picks the byte order and whether
// the rest is its record (read, polled, saved and read back whole) or a run of messages: the
// song's parser naming a spot (one there is, one there is not, a number), raw start and end beats
// (NaN and infinities too), new_spot with an object, a bone or nothing, and a beat step, polled
// between them. The component may notify or refuse a name; it must neither crash nor store a
// position that is not a number while its spots are finite.
#include "FuzzChar.h"
#include "char/CharIKMidi.h"
#include "char/Character.h"
#include "obj/Data.h"
#include "obj/TaskMgr.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void Init() {
    fuzz::StartCharObjects("(CharIKMidi (types))");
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
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    bool record = data[0] & 2;
    Character *ch = Orv::Object::New<Character>();
    ch->SetName("dude", ch);
    RndTransformable *hand = fuzz::Place(ch, "bone_R-hand", nullptr, Vector3(25, 0, 57));
    RndTransformable *rig = fuzz::Place(ch, "spot_rig", nullptr, Vector3(0, 0, 50));
    const char *spots[] = {"spot_low", "spot_high", "spot_side"};
    for (int i = 0; i < 3; i++) fuzz::Place(ch, spots[i], i == 2 ? nullptr : rig, Vector3(10 + i, 0, 5 * i));
    CharIKMidi *ik = Orv::Object::New<CharIKMidi>();
    ik->SetName("hand.ikm", ch);
    ik->SetBone(hand);
    fuzz::Run([&] { ch->SyncObjects(); });
    if (record) {
        BufStream in((void *)(data + 1), (int)size - 1, little);
        bool loaded = false;
        fuzz::Run([&] {
            ik->Load(in);
            loaded = true;
        });
        fuzz::Run([&] {
            ch->SyncObjects();
            ch->Enter();
            ik->NewSpot(ch->Find<RndTransformable>("spot_high", false), 1);
            for (int i = 1; i <= 8; i++) {
                TheTaskMgr.SetSecondsBeat(i * 0.1f, i * 0.1f);
                ch->Poll();
            }
        });
        if (loaded) fuzz::SavedReadsBackInPlace(ik, little);
        delete ch;
        return 0;
    }
    TheTaskMgr.SetSecondsBeat(0, 0);
    fuzz::Run([&] { ch->Enter(); });
    float beat = 0;
    for (size_t at = 1; at + 10 <= size; at += 10) {
        const uint8_t *p = data + at;
        DataArray *msg = new DataArray(5);
        bool parser = !(p[0] & 0x80);
        msg->Node(1) = DataNode(Symbol(parser ? "midi_parser" : "new_spot"));
        switch (p[0] % 6) {
        case 3: msg->Node(2) = DataNode(Symbol("spot_nowhere")); break;
        case 4: msg->Node(2) = DataNode((int)(p[0] >> 3)); break;
        case 5: msg->Node(2) = DataNode(static_cast<Orv::Object *>(p[0] & 0x40 ? hand : rig)); break;
        default: msg->Node(2) = DataNode(Symbol(spots[p[0] % 3])); break;
        }
        msg->Node(3) = DataNode(FloatAt(p + 1));
        msg->Node(4) = DataNode(FloatAt(p + 5));
        fuzz::Run([&] {
            if ((p[9] & 0xc0) == 0xc0) ik->SetActive(!ik->Active());
            ik->Handle(msg, false);
        });
        fuzz::Run([&] {
            beat += (p[9] & 0x1f) / 8.0f;
            TheTaskMgr.SetSecondsBeat(beat, beat);
            ch->Poll();
        });
        const Vector3 &v = hand->LocalXfm().v;
        if (ik->Spot() && ik->Spot() != hand && !(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z))) abort();
        msg->Release();
    }
    delete ch;
    return 0;
}
