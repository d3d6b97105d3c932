#include "render/Trans.h"
#include "math/Rot.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Cam.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <vector>

Plane RndTransformable::sShadowPlane;

namespace {

// How many dirty ancestors WorldXfm brings up to date per buffer, and how many nodes SetDirty
// keeps waiting before it recurses: deep chains cost neither stack nor allocation.
const int kWalkMax = 64;

// The inverse of a transform whose matrix is orthonormal.
void OrthoInvert(const Transform &t, Transform &out) {
    Transpose(t.m, out.m);
    Vector3 p;
    Negate(t.v, p);
    Multiply(p, out.m, out.v);
}

}

RndTransformable::RndTransformable()
    : mParent(this), mDirty(true), mConstraint(kConstraintNone), mPreserveScale(false), mTarget(this) {
    mLocalXfm.Reset();
    mWorldXfm.Reset();
}

RndTransformable::~RndTransformable() {
    RndTransformable *parent = mParent;
    if (parent) {
        auto &sib = parent->mChildren;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    // The children become roots and keep their local transforms.
    std::vector<RndTransformable *> children;
    children.swap(mChildren);
    for (RndTransformable *child : children) {
        child->mParent = nullptr;
        child->SetDirty();
    }
    mTarget = nullptr;
    mParent = nullptr;
}

void RndTransformable::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    SystemConfig(Symbol("rnd"))->FindData(Symbol("shadow_plane"), sShadowPlane, true);
}

void RndTransformable::Highlight() { UtilDrawAxes(WorldXfm(), 3, Orv::Color(1, 1, 1, 1)); }

const Transform &RndTransformable::WorldXfm() {
    if (!mDirty) return mWorldXfm;
#ifdef ORV_DEBUG
    static Timer *sTimer = AutoTimer::GetTimer("updateworldxfm");
    AutoTimer timer(sTimer);
#endif
    // The dirty chain from this object up, recomputed from its top down, each node once.
    RndTransformable *path[kWalkMax];
    int n = 0;
    for (RndTransformable *t = this; t && t->mDirty && n < kWalkMax; t = t->mParent) path[n++] = t;
    RndTransformable *above = path[n - 1]->mParent;
    if (above && above->mDirty) above->WorldXfm();
    for (int i = n - 1; i >= 0; i--) path[i]->ComputeWorldXfm();
    return mWorldXfm;
}

void RndTransformable::ComputeWorldXfm() {
    mDirty = false;
    RndTransformable *parent = mParent;
    if (!parent) {
        mWorldXfm = mLocalXfm;
    } else if (mConstraint == kFollowParentWorld) {
        mWorldXfm = parent->mWorldXfm;
    } else if (mConstraint == kFollowParentPosition) {
        mWorldXfm.m = mLocalXfm.m;
        Multiply(mLocalXfm.v, parent->mWorldXfm, mWorldXfm.v);
    } else {
        Multiply(mLocalXfm, parent->mWorldXfm, mWorldXfm);
    }
    if (IsDynamic(mConstraint, mTarget)) {
        ApplyDynamicConstraint();
    } else {
        UpdatedWorldXfm();
    }
}

void RndTransformable::ApplyDynamicConstraint() {
    if (mConstraint == kTargetShadow) {
        Transform t = mTarget->WorldXfm();
        Transform inv;
        OrthoInvert(t, inv);
        Multiply(mWorldXfm, inv, mWorldXfm);
        Plane p;
        Multiply(sShadowPlane, inv, p);
        // A plane parallel to the target's y axis has no point to move along y onto: the
        // object is left unflattened.
        if (p.b != 0) {
            Transform proj;
            proj.m.x.Set(1, -p.a / p.b, 0);
            proj.m.y.Set(0, 0, 0);
            proj.m.z.Set(0, -p.c / p.b, 1);
            proj.v.Set(0, -p.d / p.b, 0);
            Multiply(mWorldXfm, proj, mWorldXfm);
        }
        Multiply(mWorldXfm, t, mWorldXfm);
        mDirty = true;
        return;
    }
    RndCam *cam = RndCam::sCurrent;
    if (cam) {
        const Transform &c = cam->WorldXfm();
        Orv::Matrix3 &m = mWorldXfm.m;
        Vector3 scale;
        if (mPreserveScale) MakeScale(m, scale);
        switch (mConstraint) {
        case kPointAtTarget:
            Subtract(mTarget->WorldXfm().v, mWorldXfm.v, m.y);
            OrthonormalizeFromY(m);
            break;
        case kFaceCameraAroundZ:
            Subtract(mWorldXfm.v, c.v, m.y);
            if (mPreserveScale) Normalize(m.z, m.z);
            Cross(m.y, m.z, m.x);
            Normalize(m.x, m.x);
            Cross(m.z, m.x, m.y);
            break;
        case kFaceCamera:
            Subtract(mWorldXfm.v, c.v, m.y);
            OrthonormalizeFromY(m);
            break;
        case kFaceCameraWithCameraUp:
            Subtract(mWorldXfm.v, c.v, m.y);
            m.z = c.m.z;
            OrthonormalizeFromY(m);
            break;
        case kCopyCameraRotation:
            m = c.m;
            break;
        default:
            break;
        }
        if (mPreserveScale) {
            m.x *= scale.x;
            m.y *= scale.y;
            m.z *= scale.z;
        }
    }
    mDirty = true;
}

void RndTransformable::SetDirty() {
    // An object with a dynamic constraint is dirty after every computation, yet its children
    // (a loaded or copied record can give it some) must still hear of a change.
    if (mDirty && !IsDynamic(mConstraint, mTarget)) return;
    mDirty = true;
    RndTransformable *stack[kWalkMax];
    int n = 0;
    RndTransformable *t = this;
    for (;;) {
        for (RndTransformable *c : t->mChildren) {
            if (c->mDirty && !IsDynamic(c->mConstraint, c->mTarget)) continue;
            if (n == kWalkMax) {
                c->SetDirty();
                continue;
            }
            c->mDirty = true;
            stack[n++] = c;
        }
        if (n == 0) break;
        t = stack[--n];
    }
}

void RndTransformable::SetWorldXfm(const Transform &xfm) {
    mWorldXfm = xfm;
    mDirty = false;
    UpdatedWorldXfm();
    for (RndTransformable *c : mChildren) c->SetDirty();
}

bool RndTransformable::WouldLoop(const RndTransformable *parent) const {
    if (parent == this) return true;
    // Only an object with children can be its own ancestor's parent.
    if (mChildren.empty()) return false;
    for (const RndTransformable *t = parent; t; t = t->mParent) {
        if (t == this) return true;
    }
    return false;
}

void RndTransformable::SetTransParent(RndTransformable *p, bool recalc) {
    // Scene files and scripts can ask for this: a loop would recompute for ever.
    if (WouldLoop(p)) {
        TheDebug.Notify(MakeString("%s can't have %s as trans parent: the parents would loop", PathName(this),
                                   PathName(p)));
        return;
    }
    RndTransformable *old = mParent;
    if (p == old) {
        SetDirty();
        return;
    }
    if (p && p->DynamicConstraint()) {
        TheDebug.Notify(MakeString("Parent %s has dynamic constraint and can't have trans children", p->Name()));
        return;
    }
    if (recalc) {
        Transform o, n, ninv, d;
        o.Reset();
        n.Reset();
        if (old) o = old->WorldXfm();
        if (p) n = p->WorldXfm();
        Invert(n.m, ninv.m);
        Vector3 neg;
        Negate(n.v, neg);
        Multiply(neg, ninv.m, ninv.v);
        Multiply(o, ninv, d);
        Multiply(mLocalXfm, d, mLocalXfm);
        // The paths that drive this object move with it into the new parent's space; lists
        // that several of them play move once.
        std::vector<RndTransAnim *> owners;
        for (ObjRef *ref : Refs()) {
            RndTransAnim *a = dynamic_cast<RndTransAnim *>(ref->RefOwner());
            if (!a || a->Trans() != this) continue;
            RndTransAnim *o = a->KeysOwner() ? a->KeysOwner() : a;
            if (std::find(owners.begin(), owners.end(), o) == owners.end()) owners.push_back(o);
        }
        for (RndTransAnim *o : owners) TransformKeys(o, d);
    }
    if (old) {
        auto &sib = old->mChildren;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    mParent = p;
    if (p) p->mChildren.push_back(this);
    SetDirty();
}

void RndTransformable::SetTransConstraint(Constraint c, RndTransformable *target, bool preserveScale) {
    ORV_ASSERT(target != this);
    if (!mChildren.empty() && IsDynamic(c, target)) {
        TheDebug.Notify(MakeString("Parent %s has trans children and can't have dynamic constraint", Name()));
        return;
    }
    mConstraint = c;
    mPreserveScale = preserveScale;
    mTarget = target;
    Invalidate();
}

void RndTransformable::Invalidate() {
    // Past the early stop of SetDirty: a constraint that stopped being dynamic leaves this
    // object dirty while its children may be clean.
    mDirty = false;
    SetDirty();
}

void RndTransformable::Replace(Orv::Object *from, Orv::Object *to) {
    // The registered object: a parent being destroyed can no longer be converted to one.
    if (mParent.Target() == from) SetTransParent(dynamic_cast<RndTransformable *>(to), false);
}
