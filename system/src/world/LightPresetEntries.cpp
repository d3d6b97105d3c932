/*
 * Packs, stores, compares and blends the values that a light preset's keyframes hold for
 * spotlights, environments and lights. Colours and spotlight intensities are kept as integers and
 * become floats for saving and blending. An entry's Animate moves it in place toward another
 * entry, while the static Fill and Animate helpers read and drive a live environment or light.
 * Loading relies on LightPreset::gRev already holding the record's revision, and building a
 * keyframe relies on sLoading to tell reading from capturing.
 */
#include "char/Character.h"
#include "math/Key.h"
#include "math/Mtx.h"
#include "math/Rot.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSync_p.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "utl/BinStream.h"
#include "utl/Fail.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include <cfloat>
#include <cmath>

// With mask 0xff, 1.0 packs as 255, 0.5 as 127 (127.5 truncated) and 2.0 wraps to 254 (510 &
// 0xff). With mask 0xffff, 2.0 stays 510, so intensities above 1 survive.
uint32_t LightPackChannel(float v, uint32_t mask) {
    float f = v * 255.0f;
    // NaN is the one value unequal to itself; it has to be caught before the integer cast, whose
    // result would be undefined for it.
    if (!(f == f)) return 0;
    // Past int64's range the low bits are all zero anyway.
    if (f >= 9.2e18f || f <= -9.2e18f) return 0;
    return (uint32_t)((uint64_t)(int64_t)f & mask);
}

// Red sits in the low byte, then green, then blue; alpha is dropped. (1, 0.5, 0) packs as
// 0x007fff.
uint32_t LightPackColor(const Orv::Color &c) {
    return LightPackChannel(c.r, 0xff) | LightPackChannel(c.g, 0xff) << 8 | LightPackChannel(c.b, 0xff) << 16;
}

Orv::Color LightUnpackColor(uint32_t p) {
    return Orv::Color((p & 0xff) / 255.0f, (p >> 8 & 0xff) / 255.0f, (p >> 16 & 0xff) / 255.0f, 1.0f);
}

namespace {

const char kPelvis[] = "bone_pelvis.mesh";

float Blend(float a, float b, float t) { return a + (b - a) * t; }

Vector3 Blend(const Vector3 &a, const Vector3 &b, float t) {
    return Vector3(Blend(a.x, b.x, t), Blend(a.y, b.y, t), Blend(a.z, b.z, t));
}

Orv::Color BlendColor(const Orv::Color &a, const Orv::Color &b, float t) {
    Orv::Color out;
    Interp(a, b, t, out);
    return out;
}

// Where faded-out fog is pushed before it is switched off.
float FogFarPlane() { return RndCam::sCurrent ? RndCam::sCurrent->FarPlane() : FLT_MAX; }

template <class T> void SaveList(BinStream &s, const std::vector<T> &v) {
    s << (int)v.size();
    for (const T &e : v) e.Save(s);
}

// make builds each blank entry because a SpotlightEntry can't be constructed without an owner.
template <class T, class Make> void LoadList(BinStream &s, std::vector<T> &v, Make make) {
    int n;
    s >> n;
    if (n < 0) ORV_FAIL("Bad lighting entry count %d", n);
    v.clear();
    for (int i = 0; i < n; i++) {
        v.push_back(make());
        v.back().Load(s);
        // Tested after each entry, so a count larger than the data is reported at the first entry
        // that runs dry.
        if (s.Fail()) ORV_FAIL("Lighting keyframe record ends early");
    }
}

}

// Both flag bits start set: bit 1 is the flare flag kept in the record, bit 2 lets the entry aim
// at mTarget instead of using mDirection.
LightPreset::SpotlightEntry::SpotlightEntry(Orv::Object *owner)
    : mIntensity(0), mColor(0), mFlags(3), mFlareSteps(0), mTarget(owner), mDirection(0, 0, 0, 0) {}

// The record holds floats, with a constant 1 for alpha, and names the target instead of pointing
// to it. Only flag bit 1 is written; Load works out bit 2 from whether the named target is found.
void LightPreset::SpotlightEntry::Save(BinStream &s) const {
    Orv::Color c = LightUnpackColor(mColor);
    s << mIntensity / 255.0f << mDirection.x << mDirection.y << mDirection.z << mDirection.w;
    s << c.r << c.g << c.b << 1.0f;
    s << ObjStream::RefName(mTarget.Ptr()) << mTargetSubpart;
    s << (unsigned char)(mFlags & 1) << (int)mFlareSteps;
}

void LightPreset::SpotlightEntry::Load(BinStream &s) {
    float intensity, r, g, b, a;
    s >> intensity >> mDirection.x >> mDirection.y >> mDirection.z >> mDirection.w;
    s >> r >> g >> b >> a;
    mIntensity = (uint16_t)LightPackChannel(intensity, 0xffff);
    mColor = LightPackChannel(r, 0xff) | LightPackChannel(g, 0xff) << 8 | LightPackChannel(b, 0xff) << 16;
    char name[ObjStream::kNameSize];
    s.ReadString(name, sizeof(name));
    s >> mTargetSubpart;
    // The target is looked up by name in the owner's directory, so an entry whose owner has no
    // directory ends up without one.
    ObjectDir *dir = mTarget.Owner() ? mTarget.Owner()->Dir() : nullptr;
    RndTransformable *target = dir && *name ? dynamic_cast<RndTransformable *>(dir->FindObject(name, false)) : nullptr;
    mTarget = target;
    // A named target that can't be found turns aiming off; an empty name leaves the bit as it was.
    if (*name && !target) mFlags &= ~2;
    if (LightPreset::gRev >= 2) {
        unsigned char flare;
        int steps;
        s >> flare >> steps;
        // Only bit 1 is replaced, which keeps the aiming bit settled just above.
        mFlags = (mFlags & ~1) | (flare ? 1 : 0);
        mFlareSteps = (uint8_t)(steps & 0xff);
    }
    // Records before revision 8 that aim at a character are redirected to its pelvis bone,
    // provided the character has one. This needs the subpart and the target to be read already.
    if (LightPreset::gRev < 8) {
        if (Character *c = dynamic_cast<Character *>(target)) {
            if (mTargetSubpart != Symbol(kPelvis) && c->Find<RndTransformable>(kPelvis, false))
                mTargetSubpart = Symbol(kPelvis);
        }
    }
    // A stored direction counts only for an entry with no named target. With a target the
    // direction is computed when needed, and zeroing it here keeps stale values out of operator!=.
    if (target || !(mFlags & 2)) mDirection.Set(0, 0, 0, 0);
}

// Intensity and colour are compared packed, so differences lost in packing don't count: 0.5 and
// 0.501 both pack as 127. Direction components must match exactly.
bool LightPreset::SpotlightEntry::operator!=(const SpotlightEntry &e) const {
    return mIntensity != e.mIntensity || mFlags != e.mFlags || mFlareSteps != e.mFlareSteps ||
           mTarget.Ptr() != e.mTarget.Ptr() || mTargetSubpart != e.mTargetSubpart || mColor != e.mColor ||
           mDirection.x != e.mDirection.x || mDirection.y != e.mDirection.y || mDirection.z != e.mDirection.z ||
           mDirection.w != e.mDirection.w;
}

// Falls back in steps: the stored direction when aiming is off or there is no target, the computed
// aim when the spotlight can supply one, otherwise the spotlight's present world rotation.
void LightPreset::SpotlightEntry::CalculateDirection(Spotlight *spot, Orv::Quat &q) const {
    q = mDirection;
    if (!(mFlags & 2) || !mTarget.Ptr()) return;
    RndTransformable *aim = mTarget.Ptr();
    // A subpart can only be searched for inside a target that is a directory. Any other target is
    // reported and then aimed at as a whole.
    if (mTargetSubpart != Symbol()) {
        if (ObjectDir *d = dynamic_cast<ObjectDir *>(aim)) {
            aim = d->Find<RndTransformable>(mTargetSubpart.Str(), false);
            if (!aim) {
                ORV_FAIL("Could not find %s", mTargetSubpart.Str());
                return;
            }
        } else {
            ORV_NOTIFY("Spotlight %s: Target %s does not have subpart %s", spot->Name(), mTarget->Name(),
                       mTargetSubpart.Str());
        }
    }
    Orv::Matrix3 m;
    if (spot->CalculateDirection(aim, m)) q.Set(m);
    else q.Set(spot->WorldXfm().m);
}

// Works on the entry itself, so a second call starts from the blended result of the first. From
// intensity 0 to 255 at t 0.5 the entry holds 127.
void LightPreset::SpotlightEntry::Animate(Spotlight *spot, const SpotlightEntry &other, float t) {
    float i = mIntensity / 255.0f, j = other.mIntensity / 255.0f;
    mIntensity = (uint16_t)LightPackChannel((j - i) * t + i, 0xffff);
    mColor = LightPackColor(BlendColor(LightUnpackColor(mColor), LightUnpackColor(other.mColor), t));
    Orv::Quat d1, d2;
    // Both directions are resolved before mDirection is written, since this entry's own result may
    // be read from it.
    CalculateDirection(spot, d1);
    other.CalculateDirection(spot, d2);
    Interp(d1, d2, t, mDirection);
    // Flags, flare steps and target can't be blended, so they switch over only when t is exactly
    // 1. Until then the entry keeps its own.
    if (t == 1.0f) {
        mFlags = other.mFlags;
        mFlareSteps = other.mFlareSteps;
        mTarget = other.mTarget.Ptr();
        mTargetSubpart = other.mTargetSubpart;
    }
}

LightPreset::EnvironmentEntry::EnvironmentEntry()
    : mAmbientColor(0, 0, 0, 0), mFogEnable(false), mFogStart(0), mFogEnd(0), mFogColor(0, 0, 0, 0) {}

void LightPreset::EnvironmentEntry::Save(BinStream &s) const {
    s << mAmbientColor << mFogEnable << mFogStart << mFogEnd << mFogColor;
}

// Fields must be read in the order Save writes them; this layout doesn't branch on the revision.
void LightPreset::EnvironmentEntry::Load(BinStream &s) {
    s >> mAmbientColor >> mFogEnable >> mFogStart >> mFogEnd >> mFogColor;
}

bool LightPreset::EnvironmentEntry::operator!=(const EnvironmentEntry &e) const {
    return mFogEnable != e.mFogEnable || mFogStart != e.mFogStart || mFogEnd != e.mFogEnd ||
           mAmbientColor != e.mAmbientColor || mFogColor != e.mFogColor;
}

// Fog that the other entry has on is blended normally. Fog that it has off recedes toward the far
// plane with its colour unchanged: a start of 10 with the plane at 1000 reaches 505 at t 0.5.
void LightPreset::EnvironmentEntry::Animate(const EnvironmentEntry &other, float t) {
    mAmbientColor = BlendColor(mAmbientColor, other.mAmbientColor, t);
    if (other.mFogEnable) {
        mFogColor = BlendColor(mFogColor, other.mFogColor, t);
        mFogStart = Blend(mFogStart, other.mFogStart, t);
        mFogEnd = Blend(mFogEnd, other.mFogEnd, t);
    } else {
        float d = FogFarPlane();
        mFogStart = Blend(mFogStart, d, t);
        mFogEnd = Blend(mFogEnd, d, t);
    }
    // The switch waits for t of exactly 1 in both directions, so fog being faded out stays enabled
    // while it recedes.
    if (t == 1.0f) mFogEnable = other.mFogEnable;
}

LightPreset::EnvLightEntry::EnvLightEntry()
    : mRotation(0, 0, 0, 0), mPosition(0, 0, 0), mColor(0, 0, 0, 0), mRange(0), mType(0) {}

void LightPreset::EnvLightEntry::Save(BinStream &s) const {
    s << mRotation << mPosition << mColor << mRange << mType;
}

void LightPreset::EnvLightEntry::Load(BinStream &s) {
    s >> mRotation >> mPosition >> mColor >> mRange >> mType;
    // Whatever alpha the record holds is replaced by full opacity.
    mColor.a = 1.0f;
}

bool LightPreset::EnvLightEntry::operator!=(const EnvLightEntry &e) const {
    return mRange != e.mRange || mType != e.mType || mRotation != e.mRotation || mPosition.x != e.mPosition.x ||
           mPosition.y != e.mPosition.y || mPosition.z != e.mPosition.z || mColor != e.mColor;
}

// mType takes no part in the blend and keeps this entry's value.
void LightPreset::EnvLightEntry::Animate(const EnvLightEntry &other, float t) {
    mColor = BlendColor(mColor, other.mColor, t);
    mRange = Blend(mRange, other.mRange, t);
    Orv::Quat q;
    Interp(mRotation, other.mRotation, t, q);
    mRotation = q;
    // The ends are handled apart so that t of 1 gives the other position exactly, without the
    // rounding of a + (b - a), and t of 0 leaves it untouched.
    if (t == 1.0f) mPosition = other.mPosition;
    else if (t != 0.0f) mPosition = Blend(mPosition, other.mPosition, t);
}

void LightPreset::FillEnvPresetData(RndEnviron *env, EnvironmentEntry &e) {
    e.mAmbientColor = env->AmbientColor();
    e.mFogEnable = env->FogEnable();
    e.mFogStart = env->FogStart();
    e.mFogEnd = env->FogEnd();
    e.mFogColor = env->FogColor();
}

// Captures the environment as it is now, blends that toward e and writes it back. The starting
// point is the live look, so repeated calls with the same t below 1 keep moving closer to e.
void LightPreset::AnimateEnvFromPreset(RndEnviron *env, const EnvironmentEntry &e, float t) {
    EnvironmentEntry cur;
    FillEnvPresetData(env, cur);
    cur.Animate(e, t);
    env->SetAmbientColor(cur.mAmbientColor);
    env->SetFogColor(cur.mFogColor);
    env->SetFogRange(cur.mFogStart, cur.mFogEnd);
    // Set through the property, and only when the value really flips, so a steady blend doesn't
    // set it on each call.
    if (cur.mFogEnable != env->FogEnable()) env->SetProperty(Symbol("fog_enable"), DataNode(cur.mFogEnable ? 1 : 0));
}

// Rotation and position are taken in world space, which is also how AnimateLightFromPreset puts
// them back.
void LightPreset::FillLightPresetData(RndLight *light, EnvLightEntry &e) {
    e.mColor = light->GetColor();
    e.mRange = light->Range();
    e.mType = light->LightType();
    const Transform &w = light->WorldXfm();
    e.mRotation.Set(w.m);
    e.mPosition = w.v;
}

// The light itself decides which half applies: colour with range, position with rotation, both or
// neither. The type in e isn't applied.
void LightPreset::AnimateLightFromPreset(RndLight *light, const EnvLightEntry &e, float t) {
    if (light->AnimateColorFromPreset()) {
        light->SetColor(BlendColor(light->GetColor(), e.mColor, t));
        light->SetRange(Blend(light->Range(), e.mRange, t));
    }
    if (light->AnimatePositionFromPreset()) {
        Orv::Matrix3 target;
        MakeRotMatrix(e.mRotation, target);
        // Copied by value because the blend below still needs the old transform.
        Transform w = light->WorldXfm();
        Vector3 pos = t == 0.0f ? w.v : t == 1.0f ? e.mPosition : Blend(w.v, e.mPosition, t);
        Orv::Matrix3 rot;
        Interp(w.m, target, t, rot);
        light->SetWorldXfm(Transform(rot, pos));
    }
}

// The owner must be a LightPreset. Lists are sized to its object lists first, so that entry j
// belongs to object j.
LightPreset::Keyframe::Keyframe(Orv::Object *owner)
    : mPreset(dynamic_cast<LightPreset *>(owner)), duration(0), mFadeOutTime(0), mFrame(-1) {
    ORV_ASSERT_MSG(mPreset, "preset");
    if (!mPreset) return;
    mSpotlightEntries.resize(mPreset->Spotlights().size(), SpotlightEntry(mPreset));
    mEnvironmentEntries.resize(mPreset->Environments().size());
    mLightEntries.resize(mPreset->Lights().size());
    // While a record is being read the entries come from Load, so the current look is captured
    // only for keyframes made at other times.
    if (!LightPreset::sLoading) mPreset->SetKeyframe(*this);
}

void LightPreset::Keyframe::Save(BinStream &s) const {
    s << duration << mFadeOutTime;
    SaveList(s, mSpotlightEntries);
    SaveList(s, mEnvironmentEntries);
    SaveList(s, mLightEntries);
    s << description;
}

// Start frame and change flags aren't in the record and keep their constructed values here. The
// description comes last and exists only from revision 6 on.
void LightPreset::Keyframe::Load(BinStream &s) {
    s >> duration >> mFadeOutTime;
    Orv::Object *owner = mPreset;
    LoadList(s, mSpotlightEntries, [owner] { return SpotlightEntry(owner); });
    LoadList(s, mEnvironmentEntries, [] { return EnvironmentEntry(); });
    LoadList(s, mLightEntries, [] { return EnvLightEntry(); });
    if (LightPreset::gRev >= 6) s >> description;
}

// With 2 entries against 5 in the working state, entries 2 to 4 are copied over; with 7 against 5,
// the last two go. Existing entries keep their index, which ties them to their object.
bool LightPreset::Keyframe::MatchLists(const Keyframe &working) {
    bool changed = false;
    auto match = [&changed](auto &mine, const auto &theirs) {
        size_t n = theirs.size();
        if (mine.size() == n) return;
        changed = true;
        // erase is used because shrinking with resize would need a default constructor, which
        // SpotlightEntry lacks.
        if (mine.size() > n) mine.erase(mine.begin() + n, mine.end());
        else mine.insert(mine.end(), theirs.begin() + mine.size(), theirs.end());
    };
    match(mSpotlightEntries, working.mSpotlightEntries);
    match(mEnvironmentEntries, working.mEnvironmentEntries);
    match(mLightEntries, working.mLightEntries);
    return changed;
}

bool LightPreset::Keyframe::SyncProperty(DataArray *path, DataNode &val, int i, PropOp op) {
    // A path that ends here names the keyframe itself, so it is accepted with val untouched.
    if (i == path->Size()) return true;
    static Symbol desc("description"), dur("duration"), fade("fade_out");
    Symbol name = path->Sym(i);
    bool scalar = name == desc || name == dur || name == fade;
    if (!scalar) return false;
    ORV_ASSERT_MSG(i + 1 == path->Size() && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
    if (name == desc) {
        if (op == kPropGet) val = DataNode(description.c_str());
        else description = val.Str();
        return true;
    }
    return PropSync(name == dur ? duration : mFadeOutTime, val, path, i + 1, op);
}
