/*
 * Spreads an arm bone's twist over helper bones whenever it is polled. Both pollables measure the
 * twist with MeasureTwist, turn a share of it into a matrix with RotX and write that through
 * SetRotation, which leaves positions alone. Poll reads the driving bone's local matrix, so that
 * bone has to be posed first; PollDeps names it as the input. An unset bone, or a twist that is
 * not a number, leaves the twist bones as they were.
 */
#include "char/CharTwist.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "utl/BinStream.h"
#include <cmath>

namespace {

const float kPi = 3.14159274f;
const float kTwoPi = 6.28318548f;

// Writes a bone's local rotation, keeping its position.
void SetRotation(RndTransformable *t, const Orv::Matrix3 &m) {
    t->SetDirty();
    t->LocalXfm().m = m;
    t->SetDirty();
}

}

// The quaternion carries only the swing of the x axis. Once that is taken out of y, y lies in the
// plane across x and atan2f reads its angle, from -pi to pi. RotX(0.5) has no swing and a y row of
// (0, cos 0.5, sin 0.5), so it measures 0.5.
float MeasureTwist(const Orv::Matrix3 &local) {
    Orv::Quat q;
    MakeRotQuatUnitX(local.x, q);
    Vector3 y;
    Multiply(local.y, q, y);
    return atan2f(y.z, y.y);
}

Orv::Matrix3 RotX(float t) {
    float c = Sine(t + kPi / 2), s = Sine(t);
    return Orv::Matrix3(1, 0, 0, 0, c, s, 0, -s, c);
}

CharForeTwist::CharForeTwist() : mHand(this), mTwist2(this), mOffset(0) {}

void CharForeTwist::Poll() {
    RndTransformable *hand = mHand, *twist2 = mTwist2;
    if (!hand || !twist2 || !hand->TransParent() || !twist2->TransParent()) return;
    float a = MeasureTwist(hand->LocalXfm().m) + mOffset * 0.0174532924f;
    // A pose or offset that is not a number has no twist to share.
    if (!std::isfinite(a)) return;
    // Wrapped to [-pi, pi) before it is divided, since a third of 200 degrees and a third of -160
    // are different poses. 200 becomes 380, then 20, then -160. fmodf keeps the sign of its input,
    // hence the two branches.
    a = fmodf(a + kPi, kTwoPi);
    a = a < 0 ? a + kPi : a - kPi;
    float t = a * 0.333332986f;
    Orv::Matrix3 r = RotX(t);
    SetRotation(twist2, r);
    Orv::Matrix3 up;
    // The third goes on the left of the forearm's own rotation, so it turns about the bone's x
    // axis and keeps the forearm's swing. twist2 then adds its own third on top of this parent.
    Multiply(r, hand->TransParent()->LocalXfm().m, up);
    SetRotation(twist2->TransParent(), up);
    twist2->SetDirty();
    twist2->LocalXfm().v.x = hand->LocalXfm().v.x * 0.5f;
    twist2->SetDirty();
}

void CharForeTwist::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    changedBy.push_back(mHand.Ptr());
    change.push_back(mTwist2.Ptr());
}

DataNode CharForeTwist::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharForeTwist::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol hand("hand"), twist2("twist2"), offset("offset");
    Symbol name = path->Sym(0);
    if (name == hand) return PropSync(mHand, val, path, 1, op);
    if (name == twist2) return PropSync(mTwist2, val, path, 1, op);
    if (name == offset) return PropSync(mOffset, val, path, 1, op);
    return false;
}

void CharForeTwist::Save(BinStream &s) {
    s << FORETWIST_REV;
    Orv::Object::Save(s);
    s << mOffset << mHand << mTwist2;
}

void CharForeTwist::Load(BinStream &s) {
    int rev;
    // Read to move the stream past it; the fields must follow in the order Save wrote them.
    s >> rev;
    Orv::Object::Load(s);
    s >> mOffset >> mHand >> mTwist2;
}

void CharForeTwist::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharForeTwist *f = dynamic_cast<const CharForeTwist *>(from);
    if (!f) return;
    mHand = f->mHand.Ptr();
    mTwist2 = f->mTwist2.Ptr();
    mOffset = f->mOffset;
}

CharUpperTwist::CharUpperTwist() : mUpperArm(this), mTwist1(this), mTwist2(this) {}

void CharUpperTwist::Poll() {
    RndTransformable *arm = mUpperArm, *t1 = mTwist1, *t2 = mTwist2;
    if (!arm || !t1 || !t2) return;
    float a = MeasureTwist(arm->LocalXfm().m);
    if (!std::isfinite(a)) return;
    const Orv::Matrix3 &am = arm->LocalXfm().m;
    Orv::Matrix3 m;
    if (t2->TransParent() == t1) {
        // Chained bones add up: with 90 degrees of twist, twist1 is the arm turned back by 60,
        // which leaves 30, and twist2 adds 30 relative to it, reaching 60.
        Multiply(RotX(a * -0.666000009f), am, m);
        SetRotation(t1, m);
        SetRotation(t2, RotX(a * 0.333000004f));
    } else {
        Orv::Matrix3 r = RotX(a * -0.5f);
        Multiply(r, am, m);
        SetRotation(t2, m);
        Orv::Matrix3 m1;
        // Starts from the matrix just written to twist2, so the order matters: 90 degrees becomes
        // 45 on twist2, and the same turn back again leaves 0 on twist1.
        Multiply(r, t2->LocalXfm().m, m1);
        SetRotation(t1, m1);
    }
}

void CharUpperTwist::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    changedBy.push_back(mUpperArm.Ptr());
    change.push_back(mTwist1.Ptr());
    change.push_back(mTwist2.Ptr());
}

DataNode CharUpperTwist::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharUpperTwist::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol upper_arm("upper_arm"), twist1("twist1"), twist2("twist2");
    Symbol name = path->Sym(0);
    if (name == upper_arm) return PropSync(mUpperArm, val, path, 1, op);
    if (name == twist1) return PropSync(mTwist1, val, path, 1, op);
    if (name == twist2) return PropSync(mTwist2, val, path, 1, op);
    return false;
}

void CharUpperTwist::Save(BinStream &s) {
    s << UPPERTWIST_REV;
    Orv::Object::Save(s);
    s << mUpperArm << mTwist1 << mTwist2;
}

void CharUpperTwist::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mUpperArm >> mTwist1 >> mTwist2;
}

void CharUpperTwist::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharUpperTwist *u = dynamic_cast<const CharUpperTwist *>(from);
    if (!u) return;
    mUpperArm = u->mUpperArm.Ptr();
    mTwist1 = u->mTwist1.Ptr();
    mTwist2 = u->mTwist2.Ptr();
}
