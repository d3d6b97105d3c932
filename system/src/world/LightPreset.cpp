#include "world/LightPreset.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "world/Spotlight.h"

bool LightPreset::sLoading = false;
int LightPreset::gRev = 0;

LightPreset::LightPreset() : mLooping(false), mEndFrame(0), mSpotlights(this), mEnvironments(this), mLights(this) {}

LightPreset::~LightPreset() {}

void LightPreset::AddSpotlight(Spotlight *s) { mSpotlights.push_back(s); }
void LightPreset::AddEnvironment(RndEnviron *e) { mEnvironments.push_back(e); }
void LightPreset::AddLight(RndLight *l) { mLights.push_back(l); }

void LightPreset::SetKeyframe(Keyframe &k) {
    int i = 0;
    for (Spotlight *s : mSpotlights) {
        if (i < (int)k.mSpotlightEntries.size() && s) s->FillPresetData(k.mSpotlightEntries[i]);
        i++;
    }
    i = 0;
    for (RndEnviron *e : mEnvironments) {
        if (i < (int)k.mEnvironmentEntries.size() && e) FillEnvPresetData(e, k.mEnvironmentEntries[i]);
        i++;
    }
    i = 0;
    for (RndLight *l : mLights) {
        if (i < (int)k.mLightEntries.size() && l) FillLightPresetData(l, k.mLightEntries[i]);
        i++;
    }
}

namespace {

// An entry the keyframe before lacks counts as changed.
template <class T> void Flag(const std::vector<T> &prev, const std::vector<T> &cur, std::vector<bool> &flags) {
    flags.assign(cur.size(), false);
    for (size_t j = 0; j < cur.size(); j++) flags[j] = j >= prev.size() || prev[j] != cur[j];
}

}

void LightPreset::CacheFrames() {
    float total = 0;
    size_t n = mKeyframes.size();
    for (size_t i = 0; i < n; i++) {
        Keyframe &k = mKeyframes[i];
        k.mFrame = total;
        total += k.duration + k.mFadeOutTime;
        k.mSpotlightChanged.assign(k.mSpotlightEntries.size(), false);
        k.mEnvironmentChanged.assign(k.mEnvironmentEntries.size(), false);
        k.mLightChanged.assign(k.mLightEntries.size(), false);
        if (i == 0 && !mLooping) continue;
        const Keyframe &p = mKeyframes[i == 0 ? n - 1 : i - 1];
        Flag(p.mSpotlightEntries, k.mSpotlightEntries, k.mSpotlightChanged);
        Flag(p.mEnvironmentEntries, k.mEnvironmentEntries, k.mEnvironmentChanged);
        Flag(p.mLightEntries, k.mLightEntries, k.mLightChanged);
    }
    mEndFrame = total;
}
