#include "world/Spotlight.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "world/Dir.h"
#include "math/Rot.h"
#include "obj/LoadMgr.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include <cmath>

Spotlight::Spotlight() : mColor(1, 1, 1, 1), mIntensity(1.0f), mTarget(this), mTargetShadow(false), mAnimateFromPreset(true),
      mTargetFound(true), mSnap(true), mDampingConstant(1), mLastTargetPos(0, 0, 0), mPresetPending(false),
      mFlareEnabled(true) {
    mAimRotation.Identity();
}

Spotlight::~Spotlight() {
    if (TheWorldDir) TheWorldDir->SpotlightRemoved(this);
}

Orv::Color Spotlight::EffectiveColor() const {
    return Orv::Color(mColor.r * mIntensity, mColor.g * mIntensity, mColor.b * mIntensity, mColor.a * mIntensity);
}

void Spotlight::SetColorIntensity(const Orv::Color &color, float intensity) {
    Orv::Color old = EffectiveColor();
    mColor = color;
    mIntensity = intensity;
    if (TheWorldDir) TheWorldDir->SpotlightColorChanged(this, old);
}

bool Spotlight::CalculateDirection(RndTransformable *aim, Orv::Matrix3 &m) {
    ORV_ASSERT_MSG(aim, "target");
    if (!aim) return false;
    Vector3 from = WorldXfm().v, to = aim->WorldXfm().v;
    Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    Vector3 up;
    Cross(d, Vector3(1, 0, 0), up);
    float dl = d.x * d.x + d.y * d.y + d.z * d.z, ul = up.x * up.x + up.y * up.y + up.z * up.z;
    if (!(dl > 0) || !(ul > 0) || !std::isfinite(dl) || !std::isfinite(ul)) return false;
    Normalize(up, up);
    MakeRotMatrix(d, up, m);
    return true;
}

void Spotlight::Poll() {
    if (!TheLoadMgr.EditMode() && mIntensity == 0) return;
    Orv::Matrix3 m;
    if (mPresetPending) {
        MakeRotMatrix(mPresetRotation, m);
    } else {
        RndTransformable *target = mTargetFound ? mTarget.Ptr() : nullptr;
        if (target && mTargetSubpart != Symbol()) {
            if (ObjectDir *d = dynamic_cast<ObjectDir *>(target)) {
                if (RndTransformable *sub = d->Find<RndTransformable>(mTargetSubpart.Str(), false)) target = sub;
            }
        }
        if (!target) {
            mAimRotation = WorldXfm().m;
            return;
        }
        Vector3 at = target->WorldXfm().v;
        if (!TheLoadMgr.EditMode() && !mSnap && at == mLastTargetPos) {
            mAimRotation = WorldXfm().m;
            return;
        }
        mLastTargetPos = at;
        // Aimed at itself there is no direction: the lamp keeps its rotation.
        if (!CalculateDirection(target, m)) m = mAimRotation;
        if (mSnap) {
            mSnap = false;
        } else if (mDampingConstant != 1.0f) {
            Orv::Matrix3 blended;
            Interp(mAimRotation, m, mDampingConstant * TheTaskMgr.DeltaSeconds(), blended);
            m = blended;
        }
    }
    Transform local = LocalXfm();
    local.m = m;
    SetLocalXfm(local);
    mAimRotation = m;
    mPresetPending = false;
}

void Spotlight::FillPresetData(LightPreset::SpotlightEntry &e, int mask) {
    if (mask & 1) {
        e.mIntensity = (uint16_t)LightPackChannel(mIntensity, 0xffff);
        e.mColor = LightPackColor(mColor);
    }
    if (mask & 2) {
        e.mTarget = mTarget.Ptr();
        e.mTargetSubpart = mTargetSubpart;
        if (mTarget.Ptr()) e.mDirection.Set(0, 0, 0, 0);
        else e.mDirection.Set(LocalXfm().m);
    }
    if (mask) {
        e.mFlags = (e.mFlags & ~1) | (mFlareEnabled ? 1 : 0);
        e.mFlareSteps = 0;
    }
}

void Spotlight::AnimateFromPreset(const LightPreset::SpotlightEntry &e, float t) {
    Orv::Color c = LightUnpackColor(e.mColor), now = mColor;
    Orv::Color to(c.r * t + now.r * (1 - t), c.g * t + now.g * (1 - t), c.b * t + now.b * (1 - t),
                  c.a * t + now.a * (1 - t));
    SetColorIntensity(to, mIntensity + (e.mIntensity / 255.0f - mIntensity) * t);
    if (t == 1.0f) mFlareEnabled = e.mFlags & 1;
    Orv::Quat goal(0, 0, 0, 1);
    if (!(e.mFlags & 2)) {
        mTargetFound = false;
    } else if (e.mDirection != Orv::Quat(0, 0, 0, 0)) {
        goal = e.mDirection;
    } else {
        e.CalculateDirection(this, goal);
        if (goal == Orv::Quat(0, 0, 0, 0)) goal.Reset();
    }
    Orv::Quat q;
    Interp(mPresetRotation, goal, t, q);
    mPresetRotation = q;
    if (t == 1.0f) {
        mTarget = e.mTarget.Ptr();
        mTargetSubpart = e.mTargetSubpart;
    }
    mPresetPending = true;
}

void Spotlight::DrawWorld(WorldDir *, RndDrawable::DrawType) {}

DataNode Spotlight::Handle(DataArray *msg, bool warn) {
    static Symbol propogate_targeting("propogate_targeting_to_presets"),
        propogate_coloring("propogate_coloring_to_presets");
    Symbol m = msg->Sym(1);
    if (m == propogate_targeting || m == propogate_coloring) {
        for (ObjDirItr<LightPreset> it(Dir(), false); it; ++it) it->SetSpotlight(this, m == propogate_coloring ? 1 : 2);
        return DataNode(0);
    }
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

bool Spotlight::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol color("color"), intensity("intensity"), target("target"), target_shadow("target_shadow");
    Symbol name = path->Sym(0);
    if (name == color || name == intensity) {
        Orv::Color c = mColor;
        float i = mIntensity;
        bool ret = name == color ? PropSync(c, val, path, 1, op) : PropSync(i, val, path, 1, op);
        if (op != kPropGet) SetColorIntensity(c, i);
        return ret;
    }
    if (name == target) return PropSync(mTarget, val, path, 1, op);
    if (name == target_shadow) return PropSync(mTargetShadow, val, path, 1, op);
    static Symbol animate_from_preset("animate_from_preset"), damping_constant("damping_constant"),
        target_subpart("target_subpart");
    if (name == animate_from_preset) return PropSync(mAnimateFromPreset, val, path, 1, op);
    if (name == damping_constant) return PropSync(mDampingConstant, val, path, 1, op);
    if (name == target_subpart) return PropSync(mTargetSubpart, val, path, 1, op);
    return RndDrawable::SyncProperty(path, val, op) || RndTransformable::SyncProperty(path, val, op);
}

void Spotlight::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mColor.r << mColor.g << mColor.b << mColor.a << mIntensity << mTarget << mTargetShadow;
}

void Spotlight::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) ORV_FAIL("Can't load new Spotlight");
    Orv::Object::Load(s);
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    Orv::Color c;
    float i;
    s >> c.r >> c.g >> c.b >> c.a >> i >> mTarget >> mTargetShadow;
    SetColorIntensity(c, i);
}

void Spotlight::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    RndDrawable::Copy(from, type);
    RndTransformable::Copy(from, type);
    if (const Spotlight *f = dynamic_cast<const Spotlight *>(from)) {
        mTarget = f->mTarget.Ptr();
        mTargetShadow = f->mTargetShadow;
        SetColorIntensity(f->mColor, f->mIntensity);
    }
}
