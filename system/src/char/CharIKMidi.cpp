/*
 * Eases one bone onto a spot transform and keeps it there. A move begins from a parser message, a
 * new_spot message or the new_spot property; NewSpot turns the last world pose into the frame of
 * the spot's parent and sets a rate per beat. Poll then advances the fraction by the character's
 * beat step and places the bone between that start and the spot. The pose it leaves is kept in
 * mLast, so a move that interrupts another starts from where the bone was left.
 */
#include "char/CharIKMidi.h"
#include "char/Character.h"
#include "math/Color.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/MsgSource.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <algorithm>

namespace {

// The world transform of the spot's parent; a spot at the top of its tree sits in the world.
Transform ParentWorld(RndTransformable *spot) {
    RndTransformable *p = spot ? spot->TransParent() : nullptr;
    if (p) return p->WorldXfm();
    Transform id;
    id.Reset();
    return id;
}

} // namespace

// The spot a message or property names: an object, or a name in the component's directory.
RndTransformable *CharIKMidi::SpotOf(const DataNode &v) const {
    if (v.Type() == kDataObject) return dynamic_cast<RndTransformable *>(v.GetObj());
    if ((v.Type() == kDataSymbol || v.Type() == kDataString) && Dir()) {
        const char *name = v.Type() == kDataSymbol ? v.Sym().Str() : v.Str();
        return dynamic_cast<RndTransformable *>(Dir()->FindObject(name, false));
    }
    return nullptr;
}

CharIKMidi::CharIKMidi() : mBone(this), mSpot(this), mFrac(0), mRate(0) {
    mStart.Reset();
    Enter();
}

CharIKMidi::~CharIKMidi() {}

float CharIKMidi::CharBeat() const {
    Character *c = dynamic_cast<Character *>(Dir());
    return c ? c->Beat() : 0;
}

float CharIKMidi::CharDeltaBeat() const {
    Character *c = dynamic_cast<Character *>(Dir());
    return c ? c->DeltaBeat() : 0;
}

void CharIKMidi::Enter() {
    // With no spot held, the next NewSpot starts from the bone's pose at that moment instead of
    // from mLast.
    mSpot = nullptr;
    mActive = true;
    mFrac = 0;
    mRate = 0;
    mLast.Reset();
}

void CharIKMidi::NewSpot(RndTransformable *spot, float duration) {
    if (!spot) {
        // A null spot changes nothing: a move under way goes on, and a held spot stays held.
        ORV_NOTIFY("%s: new spot is not a transformable, nothing moves", PathName(this));
        return;
    }
    Transform parent = ParentWorld(spot), inv;
    FastInvert(parent, inv);
    // While a spot is held, mLast stands in for the bone's present pose, so whatever has posed the
    // bone since the last poll does not show up as the start of the move.
    if (!mSpot && mBone) mLast = mBone->WorldXfm();
    Multiply(mLast, inv, mStart);
    mSpot = spot;
    // The self-comparison catches a duration that is not a number, which would pass the first test
    // and spoil the rate.
    if (duration <= 0 || !(duration == duration)) {
        mFrac = 1;
        mRate = 0;
    } else {
        mFrac = 0;
        mRate = 1 / duration;
    }
}

void CharIKMidi::Poll() {
    if (!mBone) return;
    if (mSpot) {
        // The clamp stops an overshooting step at the spot and a backward beat step at the start.
        // At 1 the fraction stays put but the bone is still placed, so it follows a moving spot.
        mFrac = std::min(1.0f, std::max(0.0f, mFrac + CharDeltaBeat() * mRate));
        // The sine is shifted a quarter turn, making this an ease in and out: fractions 0, 0.25,
        // 0.5 and 1 give about 0, 0.146, 0.5 and 1.
        float s = 0.5f - 0.5f * Sine(mFrac * 3.1415927410125732f + 1.5707963705062866f);
        Transform a;
        Multiply(mStart, ParentWorld(mSpot), a);
        const Transform &t = mSpot->WorldXfm();
        Transform x;
        // At either end the position is copied whole, so neither rounding nor a non-finite value
        // multiplied by zero can leak in from the other pose.
        if (s == 0) {
            x.v = a.v;
        } else if (s == 1) {
            x.v = t.v;
        } else {
            x.v = t.v * s + a.v * (1 - s);
        }
        Orv::Quat qa(a.m), qt(t.m), q;
        Interp(qa, qt, s, q);
        MakeRotMatrix(q, x.m);
        mBone->SetWorldXfm(x);
    }
    mLast = mBone->WorldXfm();
}

void CharIKMidi::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    change.push_back(mBone.Target());
    changedBy.push_back(mSpot.Target());
}

DataNode CharIKMidi::OnMidiParser(DataArray *msg) {
    // This path alone tests mActive; the new_spot message and property still start moves while the
    // component is switched off.
    if (!mActive) return DataNode(0);
    DataNode name = msg->Evaluate(2);
    const char *text = name.Type() == kDataSymbol ? name.Sym().Str() : name.Str();
    RndTransformable *spot = Dir() ? dynamic_cast<RndTransformable *>(Dir()->FindObject(text, false)) : nullptr;
    if (!spot) {
        ORV_FAIL("Could not find %s", text);
        return DataNode(0);
    }
    // Argument 4 is the beat to arrive on, so the beats left are the duration. At beat 10 an end
    // of 12 gives 2 beats and a rate of 0.5, half way after one beat; an end already past jumps.
    NewSpot(spot, msg->Float(4) - CharBeat());
    return DataNode(0);
}

DataNode CharIKMidi::Handle(DataArray *msg, bool warn) {
    static Symbol midi_parser("midi_parser"), new_spot("new_spot");
    Symbol m = msg->Sym(1);
    if (m == midi_parser) return OnMidiParser(msg);
    if (m == new_spot) {
        NewSpot(SpotOf(msg->Evaluate(2)), msg->Size() > 3 ? msg->Float(3) : 0);
        return DataNode(0);
    }
    // The base class is asked without a warning, so that an unknown message is left to
    // UnhandledMsg to report.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharIKMidi::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol bone("bone"), new_spot("new_spot");
    Symbol name = path->Sym(0);
    if (name == bone) return PropSync(mBone, val, path, 1, op);
    if (name == new_spot) {
        if (op == kPropGet) {
            val = DataNode(static_cast<Orv::Object *>(mSpot.Ptr()));
        } else if (op == kPropSet) {
            NewSpot(SpotOf(val), 0);
        } else {
            return false;
        }
        return true;
    }
    return false;
}

void CharIKMidi::Save(BinStream &s) {
    s << IK_MIDI_REV;
    Orv::Object::Save(s);
    s << mBone;
}

void CharIKMidi::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mBone;
    // Older revisions carry fields no longer used, which must still be read to keep the stream in
    // step: revision 1 has the list, 2 the list and the string, 3 the string alone.
    if (rev < 3) {
        ObjPtrList<RndTransformable> discarded(this);
        s >> discarded;
    }
    if (rev == 2 || rev == 3) {
        String discard;
        s >> discard;
    }
}

void CharIKMidi::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharIKMidi *c = dynamic_cast<const CharIKMidi *>(from);
    if (!c || c == this) return;
    // Only the bone is taken over; the spot and progress of this object's own move stay as they
    // are.
    mBone = c->mBone.Ptr();
}

#ifdef ORV_DEBUG
float DisplayIKMidi(CharIKMidi *ik, float y) {
    static const Orv::Color kWhite(1, 1, 1, 1);
    float top = y - 112;
    const Transform &st = ik->Start();
    const char *lines[3] = {
        MakeString("%s:", PathName(ik)),
        MakeString("frac %.3f new:%s", ik->Frac(), ik->Spot() ? ik->Spot()->Name() : "NULL"),
        MakeString("old: (%.3f %.3f %.3f) (%.3f %.3f %.3f | %.3f %.3f %.3f | %.3f %.3f %.3f)", st.v.x, st.v.y, st.v.z,
                   st.m.x.x, st.m.x.y, st.m.x.z, st.m.y.x, st.m.y.y, st.m.y.z, st.m.z.x, st.m.z.y, st.m.z.z)};
    for (int i = 0; i < 3; i++) TheRnd->DrawString(lines[i], Vector2(5, top + 16 * i), kWhite);
    // Kept for the program's life: the parsers draw their coming events under the lines.
    static DataArray *sDraw = nullptr;
    if (!sDraw) {
        sDraw = new DataArray(4);
        sDraw->Node(1) = DataNode(Symbol("debug_draw"));
    }
    Character *ch = dynamic_cast<Character *>(ik->Dir());
    // With y at 400, top is 288, the three lines sit at 288, 304 and 320, and the parsers are told
    // to draw from 360.
    sDraw->Node(2) = DataNode(top + 16 * 3 + 24);
    sDraw->Node(3) = DataNode(ch ? ch->Beat() : 0.0f);
    if (ObjectDir::sMainDir) {
        for (ObjDirItr<MsgSource> src(ObjectDir::sMainDir, true); src; ++src) {
            bool feeds = false;
            for (Orv::Object *k : src->Sinks()) feeds = feeds || k == ik;
            if (!feeds) continue;
            sDraw->Node(0) = DataNode(static_cast<Orv::Object *>(src));
            src->Handle(sDraw, false);
        }
    }
    return top;
}
#endif
