/*
 * Turns parser events into clips played on the driver, with the length of the event as the blend.
 * Events arrive through Handle, which passes the pattern and two beats to OnMidiParser; that picks
 * the clip and queues it with the base class's Play. The inactive clip is saved by name and looked
 * up again in mClips on loading, so the base part has to be loaded first.
 */
#include "char/CharDriverMidi.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "obj/Data.h"
#include "obj/Object.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/Str.h"
#include <cmath>

namespace {

String Printed(const DataNode &n) {
    String s;
    n.Print(s, false);
    return s;
}

}

CharDriverMidi::CharDriverMidi() : mInactiveClip(this) {}

CharDriverMidi::~CharDriverMidi() {}

void CharDriverMidi::Enter() {
    CharDriver::Enter();
    mActive = true;
}

void CharDriverMidi::OnMidiParser(const DataNode &pattern, float start, float end) {
    // Song files are outside input: beats that are no numbers cue nothing.
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    const DataNode &p = pattern.Evaluate();
    // An inactive driver without an inactive clip still falls through to the pattern.
    CharClip *clip = mActive ? nullptr : mInactiveClip.Ptr();
    if (!clip) clip = FindClip(p, false);
    if (!clip) {
        ORV_NOTIFY("%s: no clip for \"%s\"", PathName(this), Printed(p).c_str());
        return;
    }
    // A wrapping clip that is already the newest entry just keeps looping; playing it again would
    // restart it.
    if ((clip->PlayFlags() & CharClip::kPlayLoopMask) == CharClip::kPlayWrap && FirstClip() == clip) return;
    float d = end - start;
    if (d < 0) d = 0;
    // An event from beat 16 to 20 gives a start of -4 and a blend width of 4. One that ends before
    // it starts counts as length 0.
    CharClipDriver *e = Play(clip, 0, -d, 0);
    if (e) e->mBlendWidth = d;
}

DataNode CharDriverMidi::Handle(DataArray *msg, bool warn) {
    static Symbol midi_parser("midi_parser"), set_inactive_clip("set_inactive_clip");
    Symbol m = msg->Sym(1);
    if (m == midi_parser) {
        if (msg->Size() >= 5) OnMidiParser(msg->Evaluate(2), msg->Float(3), msg->Float(4));
        return DataNode(0);
    }
    if (m == set_inactive_clip) {
        if (mClips) {
            mInactiveClip = mClips->FindClip(msg->Evaluate(2));
        } else {
            ORV_NOTIFY("%s: can't set inactive clip, no clips set", PathName(this));
        }
        return DataNode(0);
    }
    // The base is told not to warn, so an unknown message is reported once, by UnhandledMsg.
    DataNode r = CharDriver::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharDriverMidi::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol inactive_clip("inactive_clip");
    if (path->Sym(0) == inactive_clip && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)mInactiveClip.Ptr());
            return true;
        }
        if (op == kPropSet) {
            // Null, or an object that is not a clip, clears the inactive clip.
            mInactiveClip = dynamic_cast<CharClip *>(val.GetObj());
            return true;
        }
    }
    return CharDriver::SyncProperty(path, val, op);
}

void CharDriverMidi::Save(BinStream &s) {
    s << MIDI_REV;
    CharDriver::Save(s);
    CharClip *c = mInactiveClip;
    s << (c ? c->Name() : "");
}

void CharDriverMidi::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void CharDriverMidi::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    CharDriver::PreLoad(s);
    // Pushed after the base's PreLoad and popped before its PostLoad, so revisions come off in the
    // reverse of the order they went on.
    sRevs.push_front(rev);
}

void CharDriverMidi::PostLoad(BinStream &s) {
    int rev = MIDI_REV;
    if (!sRevs.empty()) {
        rev = sRevs.front();
        sRevs.pop_front();
    }
    CharDriver::PostLoad(s);
    char name[256];
    s.ReadString(name, sizeof(name));
    mInactiveClip = mClips && name[0] ? mClips->Find<CharClip>(name, false) : nullptr;
    if (rev == 2) {
        char old[256];
        // Revision 2 records hold one more string, read and dropped to leave the stream at the
        // record's end.
        s.ReadString(old, sizeof(old));
    }
}

void CharDriverMidi::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharDriver::Copy(from, type);
    if (const CharDriverMidi *m = dynamic_cast<const CharDriverMidi *>(from)) mInactiveClip = m->mInactiveClip.Ptr();
}
