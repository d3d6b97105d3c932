#pragma once
#include "math/Color.h"
#include "math/Quat.h"
#include "math/Vec.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "render/Anim.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <cstdint>
#include <utility>
#include <vector>

class BinStream;
class RndEnviron;
class RndLight;
class RndTransformable;
class Spotlight;

// A venue look over time: keyframes holding one entry for each spotlight, environment and light
// the preset drives, in the order of its object lists.
class LightPreset : public RndAnimatable {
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

    void Replace(Orv::Object *from, Orv::Object *to) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void StartAnim() override;
    void SetFrame(float frame, float blend) override { SetFrameEx(frame, blend, false); }
    float EndFrame() override { return mEndFrame; }
    virtual Orv::Object *AnimTarget() const;

    // Shows the preset at frame with weight blend; skip leaves the venue objects alone when the
    // target keyframe and weight are those of the call before.
    void SetFrameEx(float frame, float blend, bool skip);
    void GetKey(float frame, int &before, int &after, float &weight) const;
    void AdvanceManual(int step);
    // Manual steps, due four beats from now, taken by whichever manual preset shows next.
    void OnNext() { QueueStep(1); }
    void OnPrev() { QueueStep(-1); }
    void OnFirst() { QueueStep(0); }
    static void QueueNext() { QueueStep(1); }
    static void QueuePrev() { QueueStep(-1); }
    static void QueueFirst() { QueueStep(0); }
    static void ResetEvents() { sManualEvents.clear(); }

    void ApplyState(const Keyframe &k);
    void AnimateState(const Keyframe &from, const Keyframe &to, float t);
    void Animate(float blend);

    const std::vector<ObjOwnerPtr<Spotlight>> &Spotlights() const { return mSpotlights; }
    const std::vector<ObjOwnerPtr<RndEnviron>> &Environments() const { return mEnvironments; }
    const std::vector<ObjOwnerPtr<RndLight>> &Lights() const { return mLights; }
    void AddSpotlight(Spotlight *s, bool dark);
    void AddEnvironment(RndEnviron *e);
    void AddLight(RndLight *l);
    void RemoveSpotlight(int i);
    void RemoveEnvironment(int i);
    void RemoveLight(int i);
    void SyncNewSpotlights();
    void SyncKeyframeTargets();
    // A spotlight's own edit (mask 1 colouring, 2 targeting) into every keyframe.
    void SetSpotlight(Spotlight *s, int mask);
    void Clear();

    // Start frames, the timeline's length and each keyframe's change flags against the one
    // played before it.
    void CacheFrames();
    bool Looping() const { return mLooping; }
    void SetLooping(bool l) { mLooping = l; }
    bool Manual() const { return mManual; }
    Symbol Category() const { return mCategory; }
    const std::vector<Symbol> &Adjectives() const { return mAdjectives; }
    int MinExcitement() const { return mMinExcitement; }
    int MaxExcitement() const { return mMaxExcitement; }
    float FadeIn() const { return mFadeIn; }
    int ManualKey() const { return mManualKey; }
    int ManualPrevKey() const { return mManualPrevKey; }
    // The target keyframe and weight last put into the working state; -1 when none.
    int LastKey() const { return mLastKey; }
    float LastWeight() const { return mLastWeight; }
    // A flag the cache did not size (an entry added since) counts as changed.
    static bool Changed(const std::vector<bool> &flags, size_t j) { return j >= flags.size() || flags[j]; }

    // Captures the current look of every driven object into k.
    void SetKeyframe(Keyframe &k);

    static void FillEnvPresetData(RndEnviron *env, EnvironmentEntry &e);
    static void AnimateEnvFromPreset(RndEnviron *env, const EnvironmentEntry &e, float t);
    static void FillLightPresetData(RndLight *light, EnvLightEntry &e);
    static void AnimateLightFromPreset(RndLight *light, const EnvLightEntry &e, float t);

    static const int REV = 8;
    // Set while a preset record is read: keyframes made then capture nothing.
    static bool sLoading;
    // The revision of the preset record being read; its keyframes and entries branch on it.
    static int gRev;
    static std::vector<std::pair<int, float>> sManualEvents;

    std::vector<Keyframe> mKeyframes;
    std::vector<SpotlightEntry> mSpotlightState;
    std::vector<EnvironmentEntry> mEnvironmentState;
    std::vector<EnvLightEntry> mLightState;

private:
    static void QueueStep(int step);
    // Keyframes of an old or bad record are made as long as the object lists.
    void MatchKeyframes();
    void ClampManual();
    // An edit of the keyframe list: indices into it are no longer trusted.
    void KeyframesEdited();

    std::vector<ObjOwnerPtr<Spotlight>> mSpotlights;
    std::vector<ObjOwnerPtr<RndEnviron>> mEnvironments;
    std::vector<ObjOwnerPtr<RndLight>> mLights;
    bool mLooping;
    Symbol mCategory;
    std::vector<Symbol> mAdjectives;
    int mMinExcitement;
    int mMaxExcitement;
    ObjPtr<Orv::Object> mTrigger;
    float mFadeIn;
    bool mManual;
    bool mLocked;
    int mLastKey;
    float mLastWeight;
    float mStartBeat;
    float mManualFadeStart;
    int mManualKey;
    int mManualPrevKey;
    float mManualFadeLength;
    float mEndFrame;
};

// Colour and intensity packing: × 255 truncated and masked to the field's width, through a wide
// integer so out-of-range values wrap and NaN packs as 0.
uint32_t LightPackChannel(float v, uint32_t mask);
uint32_t LightPackColor(const Orv::Color &c);
Orv::Color LightUnpackColor(uint32_t packed);
