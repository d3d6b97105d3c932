/*
 * Turns a pivot so that a source on it looks at a destination. Poll works out a weight, finds the
 * direction the pivot's y axis should take, moves it into the parent's frame, clamps it to the
 * limit box, smooths it, blends it by weight with the pivot's local y axis and rebuilds the local
 * rotation. The limits are kept in degrees, but Poll uses only the box SyncLimits derives from
 * them, so a changed limit must be followed by that call. The smoothed direction and the yaw
 * weight carry over between polls.
 */
#include "char/CharLookAt.h"
#include "char/Character.h"
#include "math/Color.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "render/Graph.h"
#include "utl/BinStream.h"
#include <algorithm>
#include <cmath>

namespace {

const float kDegToRad = 0.01745329238474369f;
const float kRadToDeg = 57.2957763671875f;

Vector3 Normalized(const Vector3 &v) {
    Vector3 out;
    Normalize(v, out);
    return out;
}

// The shortest turn of a onto b; none when either has no direction.
Orv::Matrix3 TurnOnto(const Vector3 &a, const Vector3 &b) {
    Orv::Matrix3 m;
    if (LengthSquared(a) == 0 || LengthSquared(b) == 0) return m;
    Orv::Quat q;
    MakeRotQuat(a, b, q);
    MakeRotMatrix(q, m);
    return m;
}

Vector3 Times(const Vector3 &v, const Orv::Matrix3 &m) {
    Vector3 out;
    Multiply(v, m, out);
    return out;
}

// One side of the limit box. A limit of 90 degrees or more leaves that side open: the tangent
// of the float nearest 90 degrees has the wrong sign and would fold the box inside out.
float Side(float limit, float k) {
    if (limit >= 90) return 1e30f;
    if (limit <= -90) return -1e30f;
    return tanf(limit * kDegToRad) * k;
}

// The horizontal angle between two directions, in degrees.
float YawBetween(const Vector3 &a, const Vector3 &b) {
    Vector3 ha = Normalized(Vector3(a.x, a.y, 0)), hb = Normalized(Vector3(b.x, b.y, 0));
    // Rounding can push the dot product of two unit vectors just past 1, where acosf gives no
    // number.
    float c = std::min(1.0f, std::max(-1.0f, Dot(ha, hb)));
    return acosf(c) * kRadToDeg;
}

}

// The defaults switch the extras off: a half time of 0 means no smoothing, a negative minimum
// weight yaw means no fade, and limits of 90 degrees leave all four sides open.
CharLookAt::CharLookAt()
    : mSource(this), mPivot(this), mDest(this), mHalfTime(0), mMinYaw(-90), mMaxYaw(90), mMinPitch(-90),
      mMaxPitch(90), mMinWeightYaw(-1), mMaxWeightYaw(-1), mWeightYawSpeed(10000), mSmoothed(0, 0, 0),
      mYawWeight(1), mShowRange(false) {
    SyncLimits();
}

void CharLookAt::SetMinYaw(float f) {
    mMinYaw = f;
    SyncLimits();
}
void CharLookAt::SetMaxYaw(float f) {
    mMaxYaw = f;
    SyncLimits();
}
void CharLookAt::SetMinPitch(float f) {
    mMinPitch = f;
    SyncLimits();
}
void CharLookAt::SetMaxPitch(float f) {
    mMaxPitch = f;
    SyncLimits();
}

void CharLookAt::SyncLimits() {
    // Limits become tangents scaled to a forward plane at k, the cosine of the widest. Yaw of 45
    // and pitch of 30 either way give k of about 0.707, z within 0.707 and x within 0.408. The cap
    // of 80 degrees keeps k above zero, at about 0.174.
    float widest = std::max(std::max(fabsf(mMinYaw), fabsf(mMaxYaw)), std::max(fabsf(mMinPitch), fabsf(mMaxPitch)));
    float k = cosf(std::min(widest, 80.0f) * kDegToRad);
    mBounds.min.Set(Side(mMinPitch, k), k, Side(mMinYaw, k));
    mBounds.max.Set(Side(mMaxPitch, k), 1e30f, Side(mMaxYaw, k));
}

// A zero vector adds no old direction to the first blend. At full weight the first poll with a
// positive time step therefore faces the target at once, because the shortened result is
// normalised later.
void CharLookAt::Enter() { mSmoothed.Set(0, 0, 0); }

void CharLookAt::Poll() {
    RndTransformable *dest = mDest, *source = mSource, *pivot = mPivot;
    if (!dest || !source || !pivot) return;
    RndTransformable *parent = pivot->TransParent();
    // Without a parent frame there are no limits to look within.
    if (!parent) return;
    float dt = mParent ? mParent->DeltaSeconds() : TheTaskMgr.DeltaSeconds();
    Vector3 v = dest->WorldXfm().v - source->WorldXfm().v;
    // Looking at oneself has no direction.
    if (LengthSquared(v) == 0) return;
    float w = Weight();
    if (mMinWeightYaw >= 0) {
        float a = YawBetween(source->WorldXfm().m.y, v);
        // The weight is 1 up to the minimum angle and 0 from the maximum on: with 30 and 90, a
        // destination 60 degrees aside gives 0.5.
        float t = (mMaxWeightYaw - a) / (mMaxWeightYaw - mMinWeightYaw);
        // Equal limits with the angle exactly on them divide zero by zero; that counts as no
        // weight.
        t = t != t ? 0 : std::min(1.0f, std::max(0.0f, t));
        // The weight drops at once but climbs by at most the speed times the time step: at speed 2
        // and a step of 0.1 it gains no more than 0.2. With no time passing it does not climb.
        if (t <= mYawWeight) {
            mYawWeight = t;
        } else if (dt > 0) {
            if ((t - mYawWeight) / dt > mWeightYawSpeed) mYawWeight += mWeightYawSpeed * dt;
            else mYawWeight = t;
        }
        w *= mYawWeight;
    }
    // Leaving here also skips the smoothing, so mSmoothed keeps its value from the last poll that
    // got that far.
    if (w == 0) return;

    Vector3 d;
    if (source == pivot) {
        d = Normalized(v);
    } else {
        // A source set off from the pivot moves when the pivot turns, so one turn would miss. The
        // pivot is turned first, the line to the destination is measured again from the source's
        // new place, and the remaining turn is applied to the pivot's y axis.
        Orv::Matrix3 r1 = TurnOnto(source->WorldXfm().m.y, v);
        Transform t = pivot->WorldXfm();
        for (int i = 0; i < 3; i++) t.m[i] = Times(t.m[i], r1);
        pivot->SetWorldXfm(t);
        Vector3 v2 = dest->WorldXfm().v - source->WorldXfm().v;
        d = Times(pivot->WorldXfm().m.y, TurnOnto(source->WorldXfm().m.y, v2));
    }

    const Orv::Matrix3 &p = parent->WorldXfm().m;
    // Dot products with the parent's axes bring the world direction into its frame. With yaw
    // limits of 45 as the widest, a look 60 degrees aside is (0, 0.5, 0.866); the clamp raises y
    // and cuts z to 0.707, exactly 45 degrees.
    Vector3 l(Dot(p.x, d), Dot(p.y, d), Dot(p.z, d));
    mBounds.Clamp(l);

    if (mHalfTime != 0 && dt + mHalfTime != 0) {
        l = Normalized(l);
        // The new direction's share grows with the time step: 0.02 against a half time of 0.06
        // gives 0.25, and equal values give 0.5. The direction is normalised first because the
        // clamp changes its length, which would skew the mix.
        float f = dt / (dt + mHalfTime);
        if (f == 0) l = mSmoothed;
        else if (f != 1) l = l * f + mSmoothed * (1 - f);
        mSmoothed = l;
    }

    if (mShowRange) {
        // Showing the range replaces the aim at full weight. The pivot steps through eight points
        // round the edge of the box, one a second, and the mask wraps second 9 to point 1.
        w = 1;
        const Vector3 &mn = mBounds.min, &mx = mBounds.max;
        float k = BoundsK();
        const Vector3 sweep[8] = {Vector3(mn.x, k, mn.z), Vector3(0, k, mn.z), Vector3(mx.x, k, mn.z),
                                  Vector3(mx.x, k, 0),    Vector3(mx.x, k, mx.z), Vector3(0, k, mx.z),
                                  Vector3(mn.x, k, mx.z), Vector3(mn.x, k, 0)};
        l = sweep[(int)TheTaskMgr.Seconds() & 7];
    }

    Orv::Matrix3 &m = pivot->LocalXfm().m;
    Vector3 y = w == 1 ? l : l * w + m.y * (1 - w);
    y = Normalized(y);
    Vector3 x;
    // The other axes are built from y and the parent's x axis alone, so no roll carries over from
    // the pivot's earlier pose.
    Cross(y, Vector3(-1, 0, 0), x);
    x = Normalized(x);
    // A look straight along the parent's x axis has no frame to build.
    if (LengthSquared(x) == 0 || !std::isfinite(x.x + x.y + x.z + y.x + y.y + y.z)) return;
    pivot->SetDirty();
    Vector3 z;
    Cross(x, y, z);
    m.x = x;
    m.y = y;
    m.z = z;
    // m refers straight into the pivot's local matrix, so the pivot has to be told that it
    // changed.
    pivot->SetDirty();
}

void CharLookAt::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    changedBy.push_back(mSource.Ptr());
    change.push_back(mPivot.Ptr());
}

#ifdef ORV_DEBUG
void DrawBounds(Vector3 dir, const Orv::Matrix3 &frame, const Vector3 &origin, RndGraph *graph) {
    dir = Normalized(dir);
    Vector3 world = frame.x * dir.x + frame.y * dir.y + frame.z * dir.z;
    graph->AddLine(origin, origin + world * 10, Orv::Color(0, 1, 0, 1));
}

void CharLookAt::Highlight() {
    RndTransformable *dest = mDest, *source = mSource, *pivot = mPivot;
    RndGraph *g = RndGraph::GetOneFrame();
    if (!g) return;
    if (source && dest) g->AddLine(source->WorldXfm().v, dest->WorldXfm().v, Orv::Color(1, 0, 0, 1));
    // The limits are drawn in the parent's frame, so without a parent only the look line appears.
    if (!pivot || !pivot->TransParent()) return;
    const Orv::Matrix3 &frame = pivot->TransParent()->WorldXfm().m;
    Vector3 o = pivot->WorldXfm().v;
    float k = BoundsK();
    const Vector3 &mn = mBounds.min, &mx = mBounds.max;
    DrawBounds(Vector3(mn.x, k, 0), frame, o, g);
    DrawBounds(Vector3(mx.x, k, 0), frame, o, g);
    DrawBounds(Vector3(0, k, mn.z), frame, o, g);
    DrawBounds(Vector3(0, k, mx.z), frame, o, g);
}
#else
void CharLookAt::Highlight() {}
#endif

DataNode CharLookAt::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }

bool CharLookAt::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol source("source"), pivot("pivot"), dest("dest"), half_time("half_time"), min_yaw("min_yaw"),
        max_yaw("max_yaw"), min_pitch("min_pitch"), max_pitch("max_pitch"), min_weight_yaw("min_weight_yaw"),
        max_weight_yaw("max_weight_yaw"), weight_yaw_speed("weight_yaw_speed"), show_range("show_range");
    Symbol name = path->Sym(0);
    if (name == source) return PropSync(mSource, val, path, 1, op);
    if (name == pivot) return PropSync(mPivot, val, path, 1, op);
    if (name == dest) return PropSync(mDest, val, path, 1, op);
    if (name == half_time) return PropSync(mHalfTime, val, path, 1, op);
    if (name == min_weight_yaw) return PropSync(mMinWeightYaw, val, path, 1, op);
    if (name == max_weight_yaw) return PropSync(mMaxWeightYaw, val, path, 1, op);
    if (name == weight_yaw_speed) return PropSync(mWeightYawSpeed, val, path, 1, op);
    if (name == show_range) return PropSync(mShowRange, val, path, 1, op);
    struct Limit {
        Symbol name;
        float CharLookAt::*field;
        void (CharLookAt::*set)(float);
    };
    // Limits go through their setters because a plain PropSync would write the degrees and leave
    // the box stale. Any operation other than a set just returns the value.
    const Limit limits[] = {{min_yaw, &CharLookAt::mMinYaw, &CharLookAt::SetMinYaw},
                            {max_yaw, &CharLookAt::mMaxYaw, &CharLookAt::SetMaxYaw},
                            {min_pitch, &CharLookAt::mMinPitch, &CharLookAt::SetMinPitch},
                            {max_pitch, &CharLookAt::mMaxPitch, &CharLookAt::SetMaxPitch}};
    for (const Limit &lim : limits) {
        if (name != lim.name) continue;
        if (op == kPropSet) (this->*lim.set)(val.Float());
        else val = DataNode(this->*lim.field);
        return true;
    }
    return CharWeightable::SyncProperty(path, val, op);
}

void CharLookAt::Save(BinStream &s) {
    s << LOOKAT_REV;
    Orv::Object::Save(s);
    CharWeightable::Save(s);
    s << mSource << mPivot << mDest;
    s << mHalfTime << mMinYaw << mMaxYaw << mMinPitch << mMaxPitch;
    s << mMinWeightYaw << mMaxWeightYaw << mWeightYawSpeed;
}

void CharLookAt::Load(BinStream &s) {
    int rev;
    s >> rev;
    Orv::Object::Load(s);
    CharWeightable::Load(s);
    s >> mSource >> mPivot >> mDest;
    s >> mHalfTime >> mMinYaw >> mMaxYaw >> mMinPitch >> mMaxPitch;
    // Revision 1 has no fade fields, so a newly made object keeps the constructor's values and
    // does not fade.
    if (rev >= 2) s >> mMinWeightYaw >> mMaxWeightYaw >> mWeightYawSpeed;
    SyncLimits();
}

void CharLookAt::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharWeightable::Copy(from, type);
    if (const CharLookAt *l = dynamic_cast<const CharLookAt *>(from)) {
        mSource = l->mSource.Ptr();
        mPivot = l->mPivot.Ptr();
        mDest = l->mDest.Ptr();
        mHalfTime = l->mHalfTime;
        mMinYaw = l->mMinYaw;
        mMaxYaw = l->mMaxYaw;
        mMinPitch = l->mMinPitch;
        mMaxPitch = l->mMaxPitch;
        mMinWeightYaw = l->mMinWeightYaw;
        mMaxWeightYaw = l->mMaxWeightYaw;
        mWeightYawSpeed = l->mWeightYawSpeed;
    }
    // The box is derived again here instead of being copied. The smoothed direction, yaw weight
    // and range display are not taken over either.
    SyncLimits();
}
