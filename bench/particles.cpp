// A frame of a particle system with 10,000 live particles on the null renderer: the step that
// moves, pulls and ages them all (the pool full, so nothing is born) and the draw that brings
// particle space after its parent, against the same arithmetic over a plain array.
#include "BenchRatio.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "render/NullRnd.h"
#include "render/Part.h"
#include "utl/Symbol.h"
#include <string>
#include <vector>

namespace {

void Quiet(bool &, char *) {}

const int kParticles = 10000;

void Init() {
    static bool sInit = [] {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(Quiet);
        DataInit();
        std::string text = "(system (main_dir 100 4000))"
                           "(objects (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types))"
                           " (Cam (types)) (Light (types)) (Environ (types)) (PostProc (types)) (Tex (types))"
                           " (Mat (types)) (ParticleSys (types)))"
                           "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0)"
                           " (show_timers 0) (sync 0) (shadow_plane 0 0 1 0) (limit_uv_range 2)"
                           " (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1)))"
                           " (font";
        for (int c = 0; c < 127; c++) text += " ()";
        text += "))";
        DataArray *config = DataReadString(text.c_str());
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        TheLoadMgr.Init();
        TrigTableInitSize(32);
        ClockSetMode(kClockReal);
        TheRnd = &TheNullRnd;
        TheRnd->Init();
        return true;
    }();
    (void)sInit;
}

void BM_ParticleFrame(benchmark::State &state) {
    Init();
    RndParticleSys *p = Orv::Object::New<RndParticleSys>();
    p->SetPool(kParticles, RndParticleSys::kBasicParticle, nullptr);
    p->mLife.Set(1e8f, 1e8f);
    p->mEmitRate.Set(kParticles, kParticles);
    p->mForce.Set(0, 0, -0.01f);
    p->mPosLow.Set(-1, -1, 0);
    p->mPosHigh.Set(1, 1, 0);
    p->mPitch.Set(0.5f, 1.2f);
    p->mYaw.Set(-3, 3);
    float frame = 0;
    p->SetFrame(frame, 1);
    p->SetFrame(++frame, 1);
    for (auto _ : state) {
        p->SetFrame(++frame, 1);
        p->Draw(RndDrawable::kDrawNormal);
    }
    state.counters["live"] = p->CalcActive();
    delete p;
}
BENCHMARK(BM_ParticleFrame)->Unit(benchmark::kMicrosecond);

// The same work over an array: the life test, motion, the force and the colour and size ramps.
struct Plain {
    Orv::Color col, colVel;
    Vector3 pos, vel;
    float deathFrame, birthFrame, size, sizeVel;
};

void BM_PlainArrayFrame(benchmark::State &state) {
    std::vector<Plain> ps(kParticles);
    for (int i = 0; i < kParticles; i++) {
        Plain &q = ps[i];
        q.vel.Set(0.01f * (i % 7), 0.02f, 0.5f);
        q.colVel = Orv::Color(0.001f, 0, 0, -0.001f);
        q.deathFrame = 1e8f;
        q.birthFrame = 0;
        q.size = 1;
        q.sizeVel = 0.001f;
    }
    Vector3 g(0, 0, -0.01f);
    float frame = 1;
    for (auto _ : state) {
        float f = ++frame, dt = 1;
        for (Plain &q : ps) {
            if (q.deathFrame <= f || f <= q.birthFrame) continue;
            q.pos += q.vel * dt;
            q.vel += g;
            q.col.r += q.colVel.r * dt;
            q.col.g += q.colVel.g * dt;
            q.col.b += q.colVel.b * dt;
            q.col.a += q.colVel.a * dt;
            q.size += q.sizeVel * dt;
        }
        benchmark::DoNotOptimize(ps.data());
    }
}
BENCHMARK(BM_PlainArrayFrame)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_ParticleFrame", "BM_PlainArrayFrame", 2.0})
