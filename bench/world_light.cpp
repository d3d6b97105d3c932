// A lighting frame: three presets over 30 spotlights, 2 environments and 4 lights, the venue's
// preset manager cross-fading from one into the next (both presets blended and pushed into the
// venue each frame). Each preset's two keyframes differ in 6 spotlights, one environment and one
// light, so the change flags let a fade blend only those. The anchor is the same frame with every
// flag set, blending every entry as a preset without the cache would. The aim: the flagged frame
// no slower than the anchor; against the console's 16.7 ms frame both are far under.
// The same 30 spotlights, each with a cone and a flat beam, a lens board and a floor spot, in 6
// colour groups of 5: the venue's drawing of them by group, against the anchor of each lamp
// drawing itself (the same meshes, the environment set once a lamp instead of once a group); and
// their Generate, against copying the meshes it makes (the same allocation and vertex writes,
// without working out the geometry).
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/TaskMgr.h"
#include "render/Cam.h"
#include "render/Env.h"
#include "render/Lit.h"
#include "render/Mat.h"
#include "render/Mesh.h"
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

// The spotlights with their beams and boards, coloured in 6 groups of 5.
std::vector<Spotlight *> &Spots() {
    static std::vector<Spotlight *> spots = [] {
        Scene &s = TheScene();
        // The null renderer's meshes, and the lamps' shared environment, without its start-up.
        Orv::Object::RegisterFactory(RndMesh::StaticClassName(), NullMesh::NewObject);
        Orv::Object::RegisterFactory(RndEnviron::StaticClassName(), RndEnviron::NewObject);
        RndMat *beam = new RndMat, *board = new RndMat;
        beam->SetName("beam.mat", s.venue);
        board->SetName("board.mat", s.venue);
        std::vector<Spotlight *> out;
        for (int i = 0; i < 30; i++) {
            Spotlight *spot = s.venue->Find<Spotlight>(("spot" + std::to_string(i)).c_str(), false);
            spot->SetProperty(Symbol("lens_material"), DataNode(board));
            spot->SetProperty(Symbol("spot_material"), DataNode(board));
            for (int b = 0; b < 2; b++) {
                Spotlight::BeamDef def(spot);
                def.mIsCone = b == 0;
                def.mMat = beam;
                spot->Beams().push_back(def);
            }
            spot->Generate();
            out.push_back(spot);
        }
        return out;
    }();
    return spots;
}

void ColourGroups() {
    std::vector<Spotlight *> &spots = Spots();
    for (int i = 0; i < 30; i++) spots[i]->SetColorIntensity(Orv::Color(1, (i / 5) / 6.0f, 0.5f, 1), 1);
}

void BM_SpotDrawWorld(benchmark::State &state) {
    ColourGroups();
    for (auto _ : state) Spotlight::DrawWorld(TheScene().venue, RndDrawable::kDrawNormal);
}
BENCHMARK(BM_SpotDrawWorld);

void BM_SpotDrawEach(benchmark::State &state) {
    ColourGroups();
    std::vector<Spotlight *> &spots = Spots();
    for (auto _ : state) {
        for (Spotlight *s : spots) s->DrawShowing(RndDrawable::kDrawHighlight);
    }
}
BENCHMARK(BM_SpotDrawEach);

void BM_SpotGenerate(benchmark::State &state) {
    std::vector<Spotlight *> &spots = Spots();
    for (auto _ : state) {
        for (Spotlight *s : spots) s->Generate();
    }
}
BENCHMARK(BM_SpotGenerate);

void BM_SpotCopyMeshes(benchmark::State &state) {
    std::vector<Spotlight *> &spots = Spots();
    for (auto _ : state) {
        for (Spotlight *s : spots) {
            std::vector<RndMesh *> made;
            for (Spotlight::BeamDef &b : s->Beams()) made.push_back(b.mBeam);
            made.push_back(s->FloorSpotMesh());
            made.push_back(s->LensMesh());
            for (RndMesh *from : made) {
                RndMesh *m = Orv::Object::New<RndMesh>();
                m->Copy(from, Orv::kCopyFull);
                benchmark::DoNotOptimize(m);
                delete m;
            }
        }
    }
}
BENCHMARK(BM_SpotCopyMeshes);

void BM_LightFrame(benchmark::State &state) { Run(state, false); }
BENCHMARK(BM_LightFrame);

void BM_LightFrameBlendAll(benchmark::State &state) { Run(state, true); }
BENCHMARK(BM_LightFrameBlendAll);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_LightFrame", "BM_LightFrameBlendAll", 1.0}, {"BM_SpotDrawWorld", "BM_SpotDrawEach", 1.0},
                     {"BM_SpotGenerate", "BM_SpotCopyMeshes", 0})
