#pragma once
#include "math/Color.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <cstdint>
#include <vector>

class BinStream;
class RndEnviron;
class RndLight;
class RndTransformable;
class Spotlight;

// A venue look over time: keyframes holding one entry for each spotlight, environment and light
// the preset drives, in the order of its object lists.
class LightPreset : public Orv::Object {
    ORV_DECLARE_OBJECT(LightPreset)
public:
    // The look of one spotlight, packed the way the lighting designer's records keep it.
    class SpotlightEntry {
    public:
        explicit SpotlightEntry(Orv::Object *owner);

        void Save(BinStream &s) const;
        void Load(BinStream &s);
        bool operator!=(const SpotlightEntry &e) const;
        bool operator==(const SpotlightEntry &e) const { return !(*this != e); }
        void Animate(Spotlight *spot, const SpotlightEntry &other, float t);
        void CalculateDirection(Spotlight *spot, Orv::Quat &q) const;

        uint16_t mIntensity;
        uint32_t mColor;
        uint8_t mFlags;
        uint8_t mFlareSteps;
        ObjPtr<RndTransformable> mTarget;
        Symbol mTargetSubpart;
        Orv::Quat mDirection;
    };

    class EnvironmentEntry {
    public:
        EnvironmentEntry();
        void Save(BinStream &s) const;
        void Load(BinStream &s);
        bool operator!=(const EnvironmentEntry &e) const;
        bool operator==(const EnvironmentEntry &e) const { return !(*this != e); }
        void Animate(const EnvironmentEntry &other, float t);

        Orv::Color mAmbientColor;
        bool mFogEnable;
        float mFogStart;
        float mFogEnd;
        Orv::Color mFogColor;
    };

    class EnvLightEntry {
    public:
        EnvLightEntry();
        void Save(BinStream &s) const;
        void Load(BinStream &s);
        bool operator!=(const EnvLightEntry &e) const;
        bool operator==(const EnvLightEntry &e) const { return !(*this != e); }
        void Animate(const EnvLightEntry &other, float t);

        Orv::Quat mRotation;
        Vector3 mPosition;
        Orv::Color mColor;
        float mRange;
        int32_t mType;
    };

    class Keyframe {
    public:
        explicit Keyframe(Orv::Object *owner);

        void Save(BinStream &s) const;
        void Load(BinStream &s);
        // description, duration and fade_out; i indexes the path's element naming one of them.
        bool SyncProperty(DataArray *path, DataNode &val, int i, PropOp op);
        // Makes the entry lists as long as the preset's object lists: missing entries are taken
        // from the working state, extra ones dropped. True when anything had to change.
        bool MatchLists(const Keyframe &working);

        LightPreset *mPreset;
        String description;
        std::vector<SpotlightEntry> mSpotlightEntries;
        std::vector<EnvironmentEntry> mEnvironmentEntries;
        std::vector<EnvLightEntry> mLightEntries;
        std::vector<bool> mSpotlightChanged;
        std::vector<bool> mEnvironmentChanged;
        std::vector<bool> mLightChanged;
        float duration;
        float mFadeOutTime;
        float mFrame;
    };

    LightPreset();
    virtual ~LightPreset();

    const ObjPtrList<Spotlight> &Spotlights() const { return mSpotlights; }
    const ObjPtrList<RndEnviron> &Environments() const { return mEnvironments; }
    const ObjPtrList<RndLight> &Lights() const { return mLights; }
    void AddSpotlight(Spotlight *s);
    void AddEnvironment(RndEnviron *e);
    void AddLight(RndLight *l);

    // Start frames, the timeline's length and each keyframe's change flags against the one
    // played before it.
    void CacheFrames();
    float EndFrame() const { return mEndFrame; }
    bool Looping() const { return mLooping; }
    void SetLooping(bool l) { mLooping = l; }
    // A flag the cache did not size (an entry added since) counts as changed.
    static bool Changed(const std::vector<bool> &flags, size_t j) { return j >= flags.size() || flags[j]; }

    // Captures the current look of every driven object into k.
    void SetKeyframe(Keyframe &k);

    static void FillEnvPresetData(RndEnviron *env, EnvironmentEntry &e);
    static void AnimateEnvFromPreset(RndEnviron *env, const EnvironmentEntry &e, float t);
    static void FillLightPresetData(RndLight *light, EnvLightEntry &e);
    static void AnimateLightFromPreset(RndLight *light, const EnvLightEntry &e, float t);

    // Set while a preset record is read: keyframes made then capture nothing.
    static bool sLoading;
    // The revision of the preset record being read; its keyframes and entries branch on it.
    static int gRev;

    std::vector<Keyframe> mKeyframes;

private:
    bool mLooping;
    float mEndFrame;
    ObjPtrList<Spotlight> mSpotlights;
    ObjPtrList<RndEnviron> mEnvironments;
    ObjPtrList<RndLight> mLights;
};

// Colour and intensity packing: × 255 truncated and masked to the field's width, through a wide
// integer so out-of-range values wrap and NaN packs as 0.
uint32_t LightPackChannel(float v, uint32_t mask);
uint32_t LightPackColor(const Orv::Color &c);
Orv::Color LightUnpackColor(uint32_t packed);
