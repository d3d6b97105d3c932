/*
 * Poses the skeleton from the bone block, then decides who carries the clips' facing: the pelvis,
 * or the character itself when move-self is on. ReallocateInternal finds the facing channels in
 * the block, and Poll depends on the pointers it leaves. Each Poll poses first, applies the facing
 * or its deltas, and ends by zeroing the deltas so that they count once. On the frame where
 * move-self switches, Poll recomputes the character's transform so that the pelvis does not jump.
 * Regulate adds a small steering correction after the move-self step.
 */
#include "char/CharServoBone.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharUtl.h"
#include "char/Character.h"
#include "math/Mtx.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/PropSync_p.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"

namespace {

const float kHalfPi = 1.5707964f;

// Row 1 kept: row 0 = row 1 × row 2, row 2 = row 0 × row 1.
void Reorthonormalise(Orv::Matrix3 &m) {
    Normalize(m.y, m.y);
    Cross(m.y, m.z, m.x);
    Normalize(m.x, m.x);
    Cross(m.x, m.y, m.z);
}

void TurnZ(Orv::Matrix3 &m, float angle) {
    Orv::Matrix3 r;
    RotateAboutZ(m, angle, r);
    m = r;
    Reorthonormalise(m);
}

// A point maps to p * m + v, so the inverse is (p - v) times the inverted matrix; the negated
// position therefore has to go through out.m, not t.m.
Transform Inverse(const Transform &t) {
    Transform out;
    FastInvert(t.m, out.m);
    Vector3 neg(-t.v.x, -t.v.y, -t.v.z);
    Multiply(neg, out.m, out.v);
    return out;
}

// Applies a first and b second, so a reads as the child and b as its parent.
Transform Then(const Transform &a, const Transform &b) {
    Transform out;
    Multiply(a, b, out);
    return out;
}

}

CharServoBone::CharServoBone()
    : mPelvis(nullptr), mFacingRotDelta(nullptr), mFacingPosDelta(nullptr), mFacingRot(nullptr),
      mFacingPos(nullptr), mMoveSelf(false), mMoveSelfChanged(false), mRegulate(this), mOverrideClip(this),
      mOverrideFrame(0), mOverrideWaypoint(this) {}

CharServoBone::~CharServoBone() {}

// The facing pointers lead into the block, so they are looked up again after the base class has
// reallocated it. A null mFacingPosDelta is what turns facing off in Poll; the two rotation
// channels may be missing on their own.
void CharServoBone::ReallocateInternal() {
    CharBonesMeshes::ReallocateInternal();
    static Symbol posDelta("bone_facing_delta.pos"), pos("bone_facing.pos"), rot("bone_facing.rotz"),
        rotDelta("bone_facing_delta.rotz");
    mFacingRotDelta = nullptr;
    mFacingRot = nullptr;
    mFacingPos = nullptr;
    mPelvis = nullptr;
    mFacingPosDelta = (Vector3 *)FindPtr(posDelta);
    if (!mFacingPosDelta) return;
    mFacingPos = (Vector3 *)FindPtr(pos);
    mPelvis = CharUtlFindBone("bone_pelvis", Dir());
    if (!mFacingPos || !mPelvis) {
        // Without either there is nothing to move the facing between: pose only.
        ORV_NOTIFY("%s: facing delta channel without bone_facing.pos or bone_pelvis, no facing", Name());
        mFacingPosDelta = nullptr;
        mFacingPos = nullptr;
        mPelvis = nullptr;
        return;
    }
    mFacingRot = (float *)FindPtr(rot);
    mFacingRotDelta = (float *)FindPtr(rotDelta);
}

void CharServoBone::Enter() {
    ZeroDeltas();
    mRegulate = nullptr;
    mMoveSelfChanged = false;
    static Symbol posDelta("bone_facing_delta.pos");
    // Move-self starts on whenever the block has the delta channel, whatever was set before. The
    // changed flag is cleared above, so the first Poll does not treat this as a switch.
    mMoveSelf = FindPtr(posDelta) != nullptr;
    CharPollable::Enter();
}

void CharServoBone::PollDeps(std::list<Orv::Object *> &, std::list<Orv::Object *> &change) { StuffMeshes(change); }

void CharServoBone::SetMoveSelf(bool b) {
    if (b == mMoveSelf) return;
    mMoveSelf = b;
    // Held until the next Poll, which hands the facing over between pelvis and character and then
    // clears it.
    mMoveSelfChanged = true;
}

void CharServoBone::Recenter() {
    if (mRegulate && mParent) mParent->Teleport(mRegulate);
}

void CharServoBone::ZeroDeltas() {
    if (mFacingPosDelta) {
        mFacingPosDelta->Set(0, 0, 0);
        mFacingPosDelta->pad = 1.0f;
    }
    if (mFacingRotDelta) *mFacingRotDelta = 0;
    for (int t = TYPE_DROTX; t <= TYPE_DROTZ; t++) {
        // The counts are where each type's channels begin.
        int n = Count(t + 1) - Count(t);
        if (n == 0 || !Start(t)) continue;
        // Compressed blocks hold these angles as shorts and others as floats, so the element width
        // must follow Compression().
        if (Compression()) {
            short *v = (short *)Start(t);
            for (int i = 0; i < n; i++) v[i] = 0;
        } else {
            float *v = (float *)Start(t);
            for (int i = 0; i < n; i++) v[i] = 0;
        }
    }
}

void CharServoBone::MoveToFacing(Transform &xfm) const {
    ::MoveToFacing(xfm, mFacingRot, mFacingPos);
}

// Needs a non-null mFacingPosDelta. The delta is turned by the current rotation before that
// rotation changes, so the step follows the heading at the start of the frame.
void CharServoBone::MoveToDeltaFacing(Transform &xfm) const {
    Vector3 d;
    Multiply(*mFacingPosDelta, xfm.m, d);
    xfm.v = xfm.v + d;
    if (mFacingRotDelta) TurnZ(xfm.m, *mFacingRotDelta);
}

void CharServoBone::Poll() {
    if (Bones().empty()) return;
    PoseMeshes();
    if (!mFacingPosDelta) {
        ZeroDeltas();
        return;
    }
    RndTransformable *self = mParent;
    if (!mMoveSelf) {
        Transform &p = mPelvis->LocalXfm();
        if (!mMoveSelfChanged || !self) {
            MoveToFacing(p);
        } else {
            // Move-self just went off: the pelvis takes the facing, the character keeps what
            // the pelvis placement was, after this frame's deltas.
            Transform c = self->LocalXfm();
            MoveToDeltaFacing(c);
            // s is the pelvis placement under the moved character. Once p has taken the facing, a
            // character of inverse(p) then s gives p then inverse(p) then s, which is s again.
            Transform s = Then(p, c);
            MoveToFacing(p);
            self->SetLocalXfm(Then(Inverse(p), s));
        }
        mPelvis->SetDirty();
    } else if (self) {
        if (mMoveSelfChanged) {
            // Just turned on: the facing moves from the pelvis into the character.
            Transform f = mPelvis->LocalXfm();
            MoveToFacing(f);
            // The pelvis keeps its bare pose, and the character is solved so that pose then
            // character equals pose with facing then the old character. This frame's deltas are
            // not applied on top.
            self->SetLocalXfm(Then(Inverse(mPelvis->LocalXfm()), Then(f, self->LocalXfm())));
        } else {
            MoveToDeltaFacing(self->LocalXfm());
            self->SetDirty();
        }
        Regulate();
    }
    mMoveSelfChanged = false;
    ZeroDeltas();
}

// Stores a waypoint that replaces the regulate one while the given clip is last in the driver.
// With a bone name, the offset becomes that bone's predicted world position at the frame; without
// a bone or clip it stays zero.
void CharServoBone::RegulateOverride(CharClip *clip, float frame, Waypoint *w, const char *bone) {
    mOverrideClip = clip;
    mOverrideFrame = frame;
    mOverrideWaypoint = w;
    mOverrideOffset.Set(0, 0, 0);
    if (!bone || !*bone || !clip) return;
    const char *bones[] = {bone, nullptr};
    ClipBonePredict predict(bones, clip->GetCharClipSet());
    predict.Predict(clip, frame);
    if (RndTransformable *b = predict.Bone(0)) mOverrideOffset = b->WorldXfm().v;
}

void CharServoBone::Regulate() {
    if (!mRegulate && !mOverrideWaypoint) return;
    CharDriver *driver = mParent ? mParent->Driver() : nullptr;
    if (!driver) return;
    CharClipDriver *b = driver->Last();
    CharClipDriver *a = driver->Before(b);
    if (!a || !(a->mDelay > 0)) return;
    RndTransformable *self = mParent;
    Transform &c = self->LocalXfm();
    ClipPredict predict(b->mClip, c.v, GetZAngle(c.m));
    float span = a->mDelay;
    float steps = a->mDelay / 1.5f;
    // A delay of 6 gives 4 steps; a delay of 1.5 would give 1 and is raised to 2, so a short delay
    // cannot make the correction abrupt.
    if (steps < 2.0f) steps = 2.0f;
    Waypoint *w = mRegulate;
    if (mOverrideWaypoint && b->mClip == mOverrideClip) {
        span = mOverrideFrame - b->mFrame;
        // The override frame has been reached or passed: nothing is left to steer, and a zero span
        // would divide by zero below.
        if (!(span > 0)) return;
        steps = span / 1.5f;
        w = mOverrideWaypoint;
    }
    // Reached with null when only an override waypoint is set and another clip is last.
    if (!w) return;
    predict.Predict(b->mFrame, b->mFrame + span);
    // The share of the remaining error corrected in this poll: a DeltaBeat of 0.5 over 4 steps
    // gives 0.125. The prediction is redone from the current transform each time, so errors do not
    // build up.
    float k = mParent->DeltaBeat() / steps;
    float cs = Sine(predict.mAng + kHalfPi), sn = Sine(predict.mAng);
    const Vector3 &o = mOverrideOffset;
    // The override offset is turned by the predicted heading and added to the predicted position,
    // so it is the bone, not the root, that is steered to the waypoint.
    Vector3 target(o.x * cs - o.y * sn + predict.mPos.x, o.x * sn + o.y * cs + predict.mPos.y, o.z + predict.mPos.z);
    Vector3 d;
    w->ShapeDelta(target, d);
    c.v = c.v + Vector3(d.x * k, d.y * k, d.z * k);
    Orv::Matrix3 r;
    RotateAboutZ(c.m, w->ShapeDelta(predict.mAng) * k, r);
    c.m = r;
    self->SetDirty();
}

DataNode CharServoBone::Handle(DataArray *msg, bool warn) {
    static Symbol regulate_override("regulate_override");
    DataNode r = CharPollable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    if (msg->Sym(1) == regulate_override) {
        // Arguments are clip, frame, waypoint and bone name. A null waypoint ends the override,
        // and Regulate falls back to mRegulate.
        CharClip *clip = dynamic_cast<CharClip *>(msg->GetObj(2));
        Waypoint *w = dynamic_cast<Waypoint *>(msg->GetObj(4));
        RegulateOverride(clip, msg->Float(3), w, msg->Str(5));
        return DataNode(0);
    }
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharServoBone::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol move_self("move_self"), regulate("regulate");
    Symbol name = path->Sym(0);
    if (name == move_self && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode(mMoveSelf ? 1 : 0);
            return true;
        }
        if (op == kPropSet) {
            SetMoveSelf(val.Int() != 0);
            return true;
        }
    }
    if (name == regulate && path->Size() == 1) {
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)mRegulate.Ptr());
            return true;
        }
        if (op == kPropSet) {
            // Null or an object of another type clears the waypoint.
            mRegulate = dynamic_cast<Waypoint *>(val.GetObj());
            return true;
        }
    }
    return false;
}

void CharServoBone::Save(BinStream &s) {
    s << SERVO_REV;
    Orv::Object::Save(s);
}

void CharServoBone::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
}

void CharServoBone::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    // Copied without SetMoveSelf, so the next Poll does not take it for a switch.
    if (const CharServoBone *s = dynamic_cast<const CharServoBone *>(from)) mMoveSelf = s->mMoveSelf;
}
