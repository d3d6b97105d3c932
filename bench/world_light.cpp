// A lighting frame: three presets over 30 spotlights, 2 environments and 4 lights, the venue's
// preset manager cross-fading from one into the next (both presets blended and pushed into the
// venue each frame). Each preset's two keyframes differ in 6 spotlights, one environment and one
// light, so the change flags let a fade blend only those. The anchor is the same frame with every
// flag set, blending every entry as a preset without the cache would. The aim: the flagged frame
// no slower than the anchor; against the console's 16.7 ms frame both are far under.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/NullRnd.h"
#include "world/Dir.h"
#include "world/LightPreset.h"
#include "world/Spotlight.h"
#include "world/WorldInit.h"
#include <string>

namespace {

// Script text such as "(keyframes 0)" as an array; set up once, so never released.
DataArray *Array(const std::string &text) { return DataReadString(text.c_str())->Array(0); }

struct Scene {
    WorldDir *venue;
    LightPreset *presets[3];
};

Scene &TheScene() {
    static Scene s = [] {
        Scene sc;
        BenchObjectSystem();
        TrigTableInitSize(32);
        TheRnd = &TheNullRnd;
        WorldInit();
        sc.venue = new WorldDir;
        sc.venue->SetName("venue", sc.venue);
        RndCam *cam = new RndCam;
        cam->SetName("venue.cam", sc.venue);
        sc.venue->SetCam(cam);
        RndTransformable *target = new RndTransformable;
        target->SetName("target", sc.venue);
        std::vector<Spotlight *> spots;
        for (int i = 0; i < 30; i++) {
            Spotlight *s = new Spotlight;
            s->SetName(("spot" + std::to_string(i)).c_str(), sc.venue);
            Transform x;
            x.Reset();
            x.v.Set(i - 15.0f, 0, 20);
            s->SetLocalXfm(x);
            s->SetProperty(Symbol("target"), DataNode(target));
            spots.push_back(s);
        }
        std::vector<RndEnviron *> envs;
        std::vector<RndLight *> lights;
        for (int i = 0; i < 2; i++) {
            RndEnviron *e = new RndEnviron;
            e->SetName(("env" + std::to_string(i)).c_str(), sc.venue);
            envs.push_back(e);
            for (int j = 0; j < 2; j++) {
                RndLight *l = new RndLight;
                l->SetName(("light" + std::to_string(i * 2 + j)).c_str(), sc.venue);
                e->AddLight(l);
                lights.push_back(l);
            }
        }
        for (int p = 0; p < 3; p++) {
            LightPreset *lp = new LightPreset;
            lp->SetName(("preset" + std::to_string(p)).c_str(), sc.venue);
            lp->SetProperty(Symbol("category"), DataNode(Symbol("bench")));
            lp->SetProperty(Symbol("fade_in"), DataNode(1e9f));
            lp->SetProperty(Symbol("looping"), DataNode(1));
            for (int k = 0; k < 2; k++) {
                for (int i = 0; i < 30; i++) spots[i]->SetColorIntensity(Orv::Color(1, 1, 1, 1), i < 6 ? k * 0.5f + p * 0.1f : 1);
                envs[0]->SetAmbientColor(Orv::Color(k * 0.5f, 0, p * 0.3f, 1));
                lights[0]->SetColor(Orv::Color(k * 0.5f, p * 0.3f, 0, 1));
                lp->InsertProperty(Array("(keyframes " + std::to_string(k) + ")"), DataNode(0));
                lp->Handle(Array("(0 set_keyframe " + std::to_string(k) + ")"), false);
                lp->SetProperty(Array("(keyframes " + std::to_string(k) + " duration)"), DataNode(0.0f));
                lp->SetProperty(Array("(keyframes " + std::to_string(k) + " fade_out)"), DataNode(1e6f));
            }
            sc.presets[p] = lp;
        }
        sc.venue->SyncObjects();
        return sc;
    }();
    return s;
}

// Starts presets 0, then 1 so that the manager cross-fades the two for the whole run.
void StartFade(Scene &s, bool allFlags) {
    for (LightPreset *p : s.presets) {
        p->CacheFrames();
        if (!allFlags) continue;
        for (LightPreset::Keyframe &k : p->mKeyframes) {
            k.mSpotlightChanged.assign(k.mSpotlightEntries.size(), true);
            k.mEnvironmentChanged.assign(k.mEnvironmentEntries.size(), true);
            k.mLightChanged.assign(k.mLightEntries.size(), true);
        }
    }
    LightPresetManager &m = s.venue->GetLightPresetManager();
    m.Enter();
    TheTaskMgr.SetSecondsBeat(0, 0);
    m.StartPreset(s.presets[0], 0);
    m.StartPreset(s.presets[1], 0);
}

void Run(benchmark::State &state, bool allFlags) {
    Scene &s = TheScene();
    StartFade(s, allFlags);
    int i = 0;
    for (auto _ : state) {
        float t = 1 + (i++ % 100000) * (1 / 30.0f);
        TheTaskMgr.SetSecondsBeat(t, t * 2);
        s.venue->GetLightPresetManager().Poll();
        benchmark::DoNotOptimize(s.presets[1]->LastWeight());
    }
}

void BM_LightFrame(benchmark::State &state) { Run(state, false); }
BENCHMARK(BM_LightFrame);

void BM_LightFrameBlendAll(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_LightFrameBlendAll);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_LightFrame", "BM_LightFrameBlendAll", 1.0})
