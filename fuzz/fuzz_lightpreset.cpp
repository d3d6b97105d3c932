// A lighting preset's record of any revision, with its keyframes and their entries, read in a
// venue that holds what it may name (a spotlight, an environment with a light, a target), then
// shown over a few frames on its timeline and by manual steps, saved and read back whole. The
// first byte picks the byte order. Bad counts must be refused and every keyframe must come out
// as long as the preset's object lists.
#include "FuzzDir.h"
#include "FuzzWorld.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include <cstdio>
#include <cstdlib>

namespace {

void Init() { fuzz::StartWorld("(WorldDir (types)) (LightPreset (types)) (Spotlight (types))"); }

WorldDir *Venue() {
    WorldDir *w = fuzz::VenueWithCam("venue");
    (new Spotlight)->SetName("spot", w);
    RndEnviron *env = new RndEnviron;
    env->SetName("stage.env", w);
    RndLight *light = new RndLight;
    light->SetName("key.lit", w);
    env->AddLight(light);
    RndTransformable *t = new RndTransformable;
    t->SetName("t", w);
    return w;
}

void CheckLists(LightPreset *p) {
    for (const LightPreset::Keyframe &k : p->mKeyframes) {
        if (k.mSpotlightEntries.size() != p->Spotlights().size() ||
            k.mEnvironmentEntries.size() != p->Environments().size() || k.mLightEntries.size() != p->Lights().size()) {
            fprintf(stderr, "keyframe lists out of step with the preset's objects\n");
            abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    WorldDir *w = Venue();
    LightPreset *p = new LightPreset;
    p->SetName("preset", w);
    bool loaded = fuzz::LoadRecord(p, data + 1, size - 1, little);
    LightPreset::sLoading = false;
    if (loaded) {
        CheckLists(p);
        fuzz::Run([&] {
            p->StartAnim();
            for (int f = 0; f < 6; f++) {
                TheTaskMgr.SetSecondsBeat(f * 0.5f, f * 3.0f);
                if (f == 2) p->OnNext();
                p->SetFrameEx(f * 200.0f, 1.0f, false);
            }
        });
        LightPreset *back = fuzz::RecordReadsBack(p, w, little);
        LightPreset::sLoading = false;
        if (back->mKeyframes.size() != p->mKeyframes.size()) {
            fprintf(stderr, "preset readback: %d keyframes of %d\n", (int)back->mKeyframes.size(),
                    (int)p->mKeyframes.size());
            abort();
        }
    }
    LightPreset::ResetEvents();
    TheTaskMgr.SetSecondsBeat(0, 0);
    delete w;
    return 0;
}
