/*
 * Solves a two-bone chain so that a hand reaches a destination, and builds a stepping foot on the
 * same solver. Bone lengths are measured when the hand changes, or on each poll for a scalable
 * chain, and this must come before the solve because it also rejects hands with too few parents.
 * The solve bends the middle joint to get the distance right, swings the root joint to get the
 * direction right, and then optionally sets the hand itself. The foot chooses the destination
 * first, planting a spot of its own and moving it on the beat, and then runs the solve.
 */
#include "char/CharIKHand.h"
#include "char/Character.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

// Limit on the cosine of the bend, which keeps the middle joint about 10 degrees away from fully
// straight and from fully folded.
const float kBendLimit = 0.985f;
const float kPlantHeight = 1.6f;
const float kStepDistance = 3.0f;
const float kLift = 0.5f;

// Replaces the rotation of a transform by R·L, row by row.
void PreRotate(const Orv::Matrix3 &r, Orv::Matrix3 &l) {
    // Built aside because each new row mixes all three old ones.
    Orv::Matrix3 out;
    for (int i = 0; i < 3; i++) {
        out[i] = l.x * r[i][0] + l.y * r[i][1] + l.z * r[i][2];
    }
    l = out;
}

// p expressed along the rows of the frame at origin o.
Vector3 InFrame(const Transform &w, const Vector3 &p) {
    Vector3 d = p - w.v;
    return Vector3(Dot(w.m.x, d), Dot(w.m.y, d), Dot(w.m.z, d));
}

}

CharIKHand::CharIKHand()
    : mHand(this), mDest(this), mOrientation(true), mStretch(true), mScalable(false), mHandChanged(false),
      mInv2ab(0), mAAPlusBB(0) {}

void CharIKHand::SetHand(RndTransformable *hand) {
    mHand = hand;
    // Measuring waits for the next poll, so the hand may be set before its parents are in place.
    mHandChanged = true;
}

void CharIKHand::UpdateHand() {
    // A scalable chain may change its bone lengths at any time and is measured on each poll.
    if (!mHandChanged && !mScalable) return;
    mHandChanged = false;
    RndTransformable *hand = mHand;
    if (!hand) return;
    RndTransformable *mid = hand->TransParent();
    float a = Length(hand->LocalXfm().v);
    float b = mid ? Length(mid->LocalXfm().v) : 0;
    // A bone of no length has no bend that reaches anything: refused like a short chain.
    if (!mid || !mid->TransParent() || !(a > 0) || !(b > 0) || !std::isfinite(a * b)) {
        ORV_NOTIFY("%s Set invalid hand %s, must have 2 transparents above it, setting NULL", Name(), hand->Name());
        mHand = nullptr;
        return;
    }
    // The fixed parts of the law of cosines: lengths 3 and 4 give 25 and 1/24.
    mAAPlusBB = a * a + b * b;
    mInv2ab = 1.0f / (2 * a * b);
}

void CharIKHand::Poll() { PollHand(); }

void CharIKHand::PollHand() {
    UpdateHand();
    float w = Weight();
    // At zero weight the pose is left untouched, though the hand has been checked and measured by
    // now.
    if (w == 0 || !std::isfinite(w)) return;
    RndTransformable *hand = mHand, *dest = mDest;
    if (!hand || !dest) return;
    const Vector3 destPos = dest->WorldXfm().v;
    if (w == 1) {
        mTarget = destPos;
    } else {
        mTarget = hand->WorldXfm().v * (1 - w) + destPos * w;
    }
    if (!std::isfinite(mTarget.x) || !std::isfinite(mTarget.y) || !std::isfinite(mTarget.z)) return;
    RndTransformable *mid = hand->TransParent();
    RndTransformable *root = mid->TransParent();
    // Cosine of the bend for the wanted distance. With lengths 3 and 4, distance 5 gives 0, a
    // right angle; distance 7 gives 1, cut to 0.985, so the hand stops near 6.97.
    float k = (DistanceSquared(root->WorldXfm().v, mTarget) - mAAPlusBB) * mInv2ab;
    // The negated test also catches NaN, which becomes a right angle.
    if (!(k <= kBendLimit)) k = k != k ? 0 : kBendLimit;
    if (k < -kBendLimit) k = -kBendLimit;
    float r = sqrtf(1 - k * k);
    mid->SetDirty();
    Orv::Matrix3 &m = mid->LocalXfm().m;
    // Replaces the joint's rotation with a turn about z. For bones lying along x, with lengths 3
    // and 4 and k at 0, the hand lands at (4, -3, 0) from the root, which is 5 away.
    m.x.Set(k, -r, 0);
    m.y.Set(r, k, 0);
    m.z.Set(0, 0, 1);
    // The matrix was written in place, so the joint is marked again before the hand's world
    // position is read below.
    mid->SetDirty();

    const Transform &sw = root->WorldXfm();
    // Taken after the bend, so u is where the hand is now and v where it should be, both in the
    // root joint's own axes.
    Vector3 u = InFrame(sw, hand->WorldXfm().v);
    Vector3 v = InFrame(sw, mTarget);
    // A target on the shoulder, or a hand folded onto it, gives no direction to swing by.
    if (LengthSquared(u) > 0 && LengthSquared(v) > 0) {
        Orv::Quat q;
        MakeRotQuat(u, v, q);
        Orv::Matrix3 rot;
        MakeRotMatrix(q, rot);
        root->SetDirty();
        // The turn is expressed in the joint's own axes, so it has to apply before the existing
        // local rotation.
        PreRotate(rot, root->LocalXfm().m);
        root->SetDirty();
    }

    if (!mOrientation && !mStretch) return;
    Transform x = hand->WorldXfm();
    // Closes whatever gap the bend limit left by moving the hand alone; the two joints keep their
    // pose.
    if (mStretch) x.v = mTarget;
    if (mOrientation) {
        const Orv::Matrix3 &dm = dest->WorldXfm().m;
        if (w < 1) {
            // Copied because x.m is also the output of the blend.
            Orv::Matrix3 hm = x.m;
            Interp(hm, dm, w, x.m);
        } else {
            x.m = dm;
        }
    }
    hand->SetWorldXfm(x);
}

void CharIKHand::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    change.push_back(mHand.Ptr());
    changedBy.push_back(mHand.Ptr());
    changedBy.push_back(mDest.Ptr());
}

DataNode CharIKHand::Handle(DataArray *msg, bool warn) { return CharWeightable::Handle(msg, warn); }

bool CharIKHand::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol hand("hand"), dest("dest"), orientation("orientation"), stretch("stretch"), scalable("scalable");
    Symbol name = path->Sym(0);
    if (name == hand) {
        ORV_ASSERT(path->Size() == 1 && op <= kPropInsert);
        // Setting goes through SetHand so that the new chain is measured; an object that is not a
        // transform clears the hand.
        if (op == kPropGet) val = DataNode(static_cast<Orv::Object *>(mHand.Ptr()));
        else SetHand(dynamic_cast<RndTransformable *>(val.GetObj()));
        return true;
    }
    if (name == dest) return PropSync(mDest, val, path, 1, op);
    if (name == orientation) return PropSync(mOrientation, val, path, 1, op);
    if (name == stretch) return PropSync(mStretch, val, path, 1, op);
    if (name == scalable) return PropSync(mScalable, val, path, 1, op);
    return CharWeightable::SyncProperty(path, val, op);
}

void CharIKHand::Save(BinStream &s) {
    s << IKHAND_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    s << mHand << mDest << mOrientation << mStretch << mScalable;
}

void CharIKHand::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    CharWeightable::Load(s);
    s >> mHand >> mDest >> mOrientation >> mStretch;
    // Older records lack this field, and the current value is kept.
    if (rev >= 2) s >> mScalable;
    // The handle was filled directly by the stream, so this call is needed to have its bones
    // measured.
    SetHand(mHand);
}

void CharIKHand::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    const CharIKHand *h = dynamic_cast<const CharIKHand *>(from);
    if (!h) return;
    SetHand(h->mHand);
    mDest = h->mDest.Ptr();
    mOrientation = h->mOrientation;
    mStretch = h->mStretch;
    mScalable = h->mScalable;
}

CharIKFoot::CharIKFoot() : mOther(this), mToe(this), mStep(0), mSpot(Orv::Object::New<RndTransformable>()) {
    ORV_ASSERT(mSpot);
    // Poll uses the spot without checking it, so a plain one stands in if creation by type gives
    // nothing.
    if (!mSpot) mSpot = new RndTransformable;
}

CharIKFoot::~CharIKFoot() {
    // The handle must let go before the spot does.
    if (mDest.Ptr() == mSpot) mDest = nullptr;
    delete mSpot;
}

// Alternates between two states. Without a destination the solver does nothing and the foot
// follows its animation until it comes low enough to plant; with one, the foot is held on the
// spot, which moves only during a step.
void CharIKFoot::Poll() {
    RndTransformable *hand = mHand;
    if (!mToe.Ptr() || !hand) return;
    // Outside a character there is no beat to step on.
    if (!mParent) return;
    if (!mDest.Ptr()) {
        if (hand->WorldXfm().v.z < kPlantHeight) {
            mSpot->SetWorldXfm(hand->WorldXfm());
            // The planted height is the base for the lift of the next step.
            mSpotPos = mSpot->WorldXfm().v;
            mDest = mSpot;
            mStep = 0;
        }
    } else {
        float beat = mParent->Beat(), delta = mParent->DeltaBeat();
        // True when a whole beat was crossed in this poll: at beat 4.1 with a delta of 0.2 the
        // floors are 4 and 3.
        bool newBeat = floorf(beat) != floorf(beat - delta);
        RndTransformable *dest = mDest;
        const Vector3 handPos = hand->WorldXfm().v;
        float d = Distance(dest->WorldXfm().v, handPos);
        CharIKFoot *other = mOther;
        // A step under way runs to its end. A new one needs the foot to have drifted more than 3,
        // the other foot not to be stepping, and a new beat.
        if (mStep > 0 || (d > kStepDistance && (!other || !(other->mStep > 0)) && newBeat)) {
            // Share of the remaining way, so it must be taken before mStep advances. A step lasts
            // half a beat: with a delta of 0.125, f is 1/4, 1/3, 1/2 and then 1, landing on the
            // hand even if it moved meanwhile.
            float f = 2 * delta / (1 - mStep);
            mStep += 2 * delta;
            const Transform &dw = dest->WorldXfm();
            const Transform &hw = hand->WorldXfm();
            Transform x;
            Interp(dw.m, hw.m, f, x.m);
            if (f == 0) x.v = dw.v;
            else if (f == 1) x.v = hw.v;
            else x.v = hw.v * f + dw.v * (1 - f);
            // A lower bound on height that peaks 0.5 above the planted spot at mid-step and is
            // back at its level when mStep is 1.
            float lift = mSpotPos.z + kLift - fabsf(mStep - 0.5f);
            if (x.v.z < lift) x.v.z = lift;
            dest->SetWorldXfm(x);
            TheDebug.Print(MakeString("step %g dist %g\n", mStep, d));
        }
        if (mStep >= 1) {
            // Without a destination the solve below does nothing, so the foot is free until a
            // later poll plants it again.
            mDest = nullptr;
            mStep = 0;
        }
    }
    PollHand();
}

void CharIKFoot::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    CharIKHand::PollDeps(changedBy, change);
}

DataNode CharIKFoot::Handle(DataArray *msg, bool warn) { return CharIKHand::Handle(msg, warn); }

bool CharIKFoot::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol toe("toe"), other("other");
    Symbol name = path->Sym(0);
    if (name == toe) return PropSync(mToe, val, path, 1, op);
    if (name == other) return PropSync(mOther, val, path, 1, op);
    return CharIKHand::SyncProperty(path, val, op);
}

void CharIKFoot::Save(BinStream &s) {
    s << IKFOOT_REV;
    // The foot and the hand part each write their own revision, so Load reads two and can tell
    // their layouts apart.
    CharIKHand::Save(s);
    s << mToe << mOther;
}

void CharIKFoot::Load(BinStream &s) {
    int rev;
    s >> rev;
    CharIKHand::Load(s);
    s >> mToe;
    if (rev >= 2) s >> mOther;
}

void CharIKFoot::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharIKHand::Copy(from, type);
    const CharIKFoot *f = dynamic_cast<const CharIKFoot *>(from);
    if (!f) return;
    // Step progress and the planted height are not copied.
    mToe = f->mToe.Ptr();
    mOther = f->mOther.Ptr();
}
