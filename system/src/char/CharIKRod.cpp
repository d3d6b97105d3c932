/*
 * Builds a frame from two end transforms and keeps another transform, dest, at a fixed offset from
 * it. SyncBones captures the offset from the current poses, and Poll multiplies it by the present
 * frame to place dest. Both get the frame from ComputeRod; when that fails, the offset or dest is
 * left as it was.
 */
#include "char/CharIKRod.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include <cmath>

namespace {

const float kMaxOffset = 1e6f;

bool Finite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}

CharIKRod::CharIKRod()
    : mLeftEnd(this), mRightEnd(this), mDestPos(0.5f), mSideAxis(this), mVertical(false), mDest(this) {
    // Polled before anything captured an offset, the rod puts dest on its frame.
    mOffset.Reset();
}

bool CharIKRod::ComputeRod(Transform &x) {
    RndTransformable *l = mLeftEnd, *r = mRightEnd, *d = mDest;
    if (!d || !l || !r) return false;
    // A rod that places its own end or side would feed each frame's result into the next.
    if (d == l || d == r || d == mSideAxis.Ptr()) return false;
    const Transform lw = l->WorldXfm();
    const Transform &rw = r->WorldXfm();
    // The position is a blend from left to right: 0.25 lies a quarter of the way from the left
    // end. It is not clamped, so 1.5 lands beyond the right end, and exactly 0 or 1 copies that
    // end without arithmetic.
    float t = mDestPos;
    if (t == 0) x.v = lw.v;
    else if (t == 1) x.v = rw.v;
    else x.v = rw.v * t + lw.v * (1 - t);
    Vector3 ax;
    // A vertical rod ignores how the ends are turned and runs its x axis straight down the world's
    // z.
    if (mVertical) ax.Set(0, 0, -1);
    else if (t == 0) ax = lw.m.x;
    else if (t == 1) ax = rw.m.x;
    else Normalize(rw.m.x * t + lw.m.x * (1 - t), ax);
    Vector3 side = mSideAxis.Ptr() ? mSideAxis->WorldXfm().m.z : lw.v - rw.v;
    Vector3 c, ay, az;
    // The two cross products leave az as the side without its part along ax. With ax (0, 0, -1)
    // and side (2, 0, 1), az comes out as (1, 0, 0).
    Cross(side, ax, c);
    Normalize(c, ay);
    // A side along the x axis, or none, spans no frame.
    if (LengthSquared(ay) == 0 || LengthSquared(ax) == 0 || !Finite(ay) || !Finite(x.v)) return false;
    Cross(ax, ay, az);
    x.m.x = ax;
    x.m.y = ay;
    x.m.z = az;
    return true;
}

void CharIKRod::SyncBones() {
    Transform x;
    if (!ComputeRod(x)) return;
    Transform inv;
    // This is a full matrix inverse because ax, taken straight from an end, is not normalised here
    // and may carry scale. The offset times the frame then gives back dest's present pose, so a
    // poll straight after a capture does not move it.
    Invert(x.m, inv.m);
    Multiply(-x.v, inv.m, inv.v);
    Multiply(mDest->WorldXfm(), inv, mOffset);
}

void CharIKRod::Poll() {
    Transform x;
    if (!ComputeRod(x)) return;
    Transform out;
    Multiply(mOffset, x, out);
    // A bad offset or end pose stops here, before it can reach dest and whatever hangs from it.
    if (!Finite(out.v) || !Finite(out.m.x) || !Finite(out.m.y) || !Finite(out.m.z)) return;
    mDest->SetWorldXfm(out);
}

void CharIKRod::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    change.push_back(mDest.Ptr());
    changedBy.push_back(mLeftEnd.Ptr());
    changedBy.push_back(mRightEnd.Ptr());
    changedBy.push_back(mSideAxis.Ptr());
}

DataNode CharIKRod::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharIKRod::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol left_end("left_end"), right_end("right_end"), side_axis("side_axis"), dest("dest"),
        dest_pos("dest_pos"), vertical("vertical");
    Symbol name = path->Sym(0);
    bool handled = true;
    if (name == left_end) PropSync(mLeftEnd, val, path, 1, op);
    else if (name == right_end) PropSync(mRightEnd, val, path, 1, op);
    else if (name == side_axis) PropSync(mSideAxis, val, path, 1, op);
    else if (name == dest) PropSync(mDest, val, path, 1, op);
    else if (name == dest_pos) PropSync(mDestPos, val, path, 1, op);
    else if (name == vertical) PropSync(mVertical, val, path, 1, op);
    else handled = false;
    // Editing a property captures the offset again, so dest stays where it is instead of jumping
    // to suit the new setup. Reads must not do this, or merely inspecting the rod would change it.
    if (handled && op != kPropGet && op != kPropSize) SyncBones();
    return handled;
}

void CharIKRod::Save(BinStream &s) {
    s << IKROD_REV;
    Orv::Object::Save(s);
    s << mLeftEnd << mRightEnd << mDestPos << mSideAxis << mVertical << mDest;
    // The rows go out as twelve floats, x, y, z and then position; Load reads them in the same
    // order.
    const Vector3 *rows[4] = {&mOffset.m.x, &mOffset.m.y, &mOffset.m.z, &mOffset.v};
    for (const Vector3 *r : rows) s << r->x << r->y << r->z;
}

void CharIKRod::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    s >> mLeftEnd >> mRightEnd >> mDestPos >> mSideAxis >> mVertical >> mDest;
    Vector3 *rows[4] = {&mOffset.m.x, &mOffset.m.y, &mOffset.m.z, &mOffset.v};
    bool sane = true;
    for (Vector3 *r : rows) {
        s >> r->x >> r->y >> r->z;
        // The comparison is also false for a value that is not a number, so one test rejects both
        // cases.
        for (int i = 0; i < 3; i++) sane = sane && std::fabs((*r)[i]) <= kMaxOffset;
    }
    // Not a number, or far past any stage: the bones it placed would overflow.
    if (!sane) {
        ORV_NOTIFY("%s: offset out of range, using none", Name());
        mOffset.Reset();
    }
}

void CharIKRod::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharIKRod *r = dynamic_cast<const CharIKRod *>(from);
    if (!r) return;
    mLeftEnd = r->mLeftEnd.Ptr();
    mRightEnd = r->mRightEnd.Ptr();
    mDestPos = r->mDestPos;
    mSideAxis = r->mSideAxis.Ptr();
    mVertical = r->mVertical;
    mDest = r->mDest.Ptr();
    // The offset is copied, not captured again, so the copy does not depend on how the bones are
    // posed at that moment.
    mOffset = r->mOffset;
}
