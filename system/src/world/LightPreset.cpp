#include "world/LightPreset.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "world/Spotlight.h"

bool LightPreset::sLoading = false;
int LightPreset::gRev = 0;

LightPreset::LightPreset() : mSpotlights(this), mEnvironments(this), mLights(this) {}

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
