/*
 * Keeps a hand outside a list of spheres by steering the base hand IK. Poll finds the first sphere
 * that holds the hand, places the owned target on its surface, and passes the result to the base
 * class through mDest and the weight: 1 on a hit, 0 otherwise. Only the radius is stored and
 * copied on top of the base state.
 */
#include "char/CharCollide.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSync_p.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include <algorithm>
#include <cmath>

CharCollide::CharCollide() : mRadius(0), mTarget(Orv::Object::New<RndTransformable>()) {}

CharCollide::~CharCollide() { delete mTarget; }

void CharCollide::Enter() {
    SetWeight(0);
    RndPollable::Enter();
}

void CharCollide::Poll() {
    UpdateHand();
    if (!mHand) return;
    SetWeight(0);
    Vector3 h = mHand->WorldXfm().v;
    for (const Sphere &s : mSpheres) {
        if (!s.bone) continue;
        const Transform &b = s.bone->WorldXfm();
        Vector3 m = b.m.x * s.offset.x + b.m.y * s.offset.y + b.m.z * s.offset.z + b.v;
        float r = s.radius;
        if (s.scaler) {
            const Orv::Matrix3 &l = s.scaler->LocalXfm().m;
            float y = l.y.x * l.y.x + l.y.y * l.y.y + l.y.z * l.y.z;
            float z = l.z.x * l.z.x + l.z.y * l.z.y + l.z.z * l.z.z;
            // The larger squared row length wins, so one root is enough: rows of length 2 and 3
            // give max(4, 9), and the radius grows by 3.
            r *= std::sqrt(std::max(y, z));
        }
        Vector3 v = h - m;
        float reach = r + mRadius;
        float len2 = v.x * v.x + v.y * v.y + v.z * v.z;
        if (!(len2 < reach * reach)) continue;
        // A hand at the very centre has no way out: it is pushed straight up.
        float len = std::sqrt(len2);
        Vector3 dir = len > 0 ? v * (1 / len) : Vector3(0, 0, 1);
        Transform t = mTarget->LocalXfm();
        // A world position goes into the local transform, so the target must have no parent. With
        // r 5 and mRadius 1, a hand 4 from the centre is aimed 6 from it.
        t.v = m + dir * reach;
        mTarget->SetLocalXfm(t);
        SetWeight(1);
        break;
    }
    mDest = mTarget;
    CharIKHand::Poll();
}

DataNode CharCollide::Handle(DataArray *msg, bool warn) {
    DataNode r = CharIKHand::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharCollide::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol radius("radius");
    if (path->Sym(0) == radius) {
        ORV_ASSERT(1 == path->Size() && op <= kPropInsert);
        return PropSync(mRadius, val, path, 1, op);
    }
    return CharIKHand::SyncProperty(path, val, op);
}

void CharCollide::Save(BinStream &s) {
    s << COLLIDE_REV;
    CharIKHand::Save(s);
    s << mRadius;
}

void CharCollide::Load(BinStream &s) {
    int rev;
    s >> rev;
    // Before revision 2 only the plain object record came ahead of the radius.
    if (rev >= 2) {
        CharIKHand::Load(s);
    } else {
        Orv::Object::Load(s);
    }
    s >> mRadius;
}

void CharCollide::Copy(const Orv::Object *from, Orv::CopyType type) {
    CharIKHand::Copy(from, type);
    const CharCollide *c = dynamic_cast<const CharCollide *>(from);
    if (c && c != this) mRadius = c->mRadius;
}
