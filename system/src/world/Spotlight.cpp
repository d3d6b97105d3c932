#include "world/Spotlight.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "world/Dir.h"
#include "math/Rot.h"
#include <cmath>

Spotlight::Spotlight() : mColor(1, 1, 1, 1), mIntensity(1.0f), mTarget(this), mTargetShadow(false), mAnimateFromPreset(true) {}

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
    Vector3 from = WorldXfm().v, to = aim->WorldXfm().v;
    Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(len > 0) || !std::isfinite(len)) return false;
    // Straight up or down the z axis cannot be the up hint: x serves.
    Vector3 up(0, 0, 1);
    if (std::fabs(d.z) >= len * 0.9999f) up = Vector3(1, 0, 0);
    MakeRotMatrix(d, up, m);
    return true;
}

void Spotlight::FillPresetData(LightPreset::SpotlightEntry &e, int mask) {
    if (mask & 1) {
        e.mIntensity = (uint16_t)LightPackChannel(mIntensity, 0xffff);
        e.mColor = LightPackColor(mColor);
    }
    if (mask & 2) {
        e.mTarget = mTarget.Ptr();
        if (mTarget.Ptr()) e.mDirection.Set(0, 0, 0, 0);
        else e.mDirection.Set(WorldXfm().m);
        e.mFlags |= 2;
    }
}

void Spotlight::AnimateFromPreset(const LightPreset::SpotlightEntry &e, float blend) {
    Orv::Color c = LightUnpackColor(e.mColor), now = mColor;
    float i = mIntensity + (e.mIntensity / 255.0f - mIntensity) * blend;
    Orv::Color to(now.r + (c.r - now.r) * blend, now.g + (c.g - now.g) * blend, now.b + (c.b - now.b) * blend, now.a);
    SetColorIntensity(to, i);
    Orv::Quat q;
    e.CalculateDirection(this, q);
    // An entry with no direction turns the lamp to the identity.
    if (q == Orv::Quat(0, 0, 0, 0)) q.Reset();
    Transform w = WorldXfm();
    Orv::Matrix3 target, rot;
    MakeRotMatrix(q, target);
    Interp(w.m, target, blend, rot);
    SetWorldXfm(Transform(rot, w.v));
}

void Spotlight::DrawWorld(WorldDir *, RndDrawable::DrawType) {}

DataNode Spotlight::Handle(DataArray *msg, bool warn) {
    DataNode r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndTransformable::Handle(msg, false);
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
    static Symbol animate_from_preset("animate_from_preset");
    if (name == animate_from_preset) return PropSync(mAnimateFromPreset, val, path, 1, op);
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
