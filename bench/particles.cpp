// A frame of a particle system with 10,000 live particles on the null renderer: the step that
// moves, pulls and ages them all (the pool full, so nothing is born) and the draw that brings
// particle space after its parent, against the same arithmetic over a plain array.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "render/Part.h"
#include <vector>

namespace {

const int kParticles = 10000;

void Init() {
    static bool sInit = (BenchNullRnd("(ParticleSys (types))"), true);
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
