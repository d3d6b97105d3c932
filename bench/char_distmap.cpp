// The distance map of two 60-frame clips of 16 positioned bones at a step of 0.1 frame (600 x
// 600 cells, three poses a sample). Anchor: posing the same samples alone, the part of the work
// that does not grow with the cells.
#include "BenchRnd.h"
#include "char/CharBone.h"
#include "char/CharBonesMeshes.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharInit.h"
#include "char/CharUtl.h"
#include "char/ClipDistMap.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#ifdef ORV_DEBUG
namespace {

const int kBones = 16;
const int kFrames = 60;
const float kStep = 0.1f;

// The comma operator runs the renderer's setup, then CharInit, and yields true; being a static's
// initializer, it does so once.
void Init() {
    static bool sInit = (BenchNullRnd("(CharClipSamples (types)) (CharClipSet (types))"), CharInit(), true);
    (void)sInit;
}

// The set is the directory the bones and clips are named into, and the benchmarks delete the set
// alone.
struct Pair {
    CharClipSet *set;
    CharClipSamples *a, *b;
};

CharClipSamples *Clip(CharClipSet *set, const char *name, float phase) {
    std::vector<Symbol> names;
    for (int i = 0; i < kBones; i++) names.push_back(Symbol(MakeString("bone_%02d.pos", i)));
    CharClipSamples *c = new CharClipSamples;
    c->SetName(name, set);
    c->SetRange(0, kFrames, 30);
    c->SetBlendWidth(1);
    // Frames 0 to 60 inclusive need 61 samples. All the bones go in the full set, the other two
    // stay empty, and Allocate has to follow the three so that the sample storage exists before it
    // is written.
    c->Full().Set(names, kFrames + 1, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, kFrames + 1, false);
    c->Allocate();
    for (int s = 0; s <= kFrames; s++) {
        for (int b = 0; b < kBones; b++) {
            // Sample s starts at s times the size of one sample, and the bone's offset is added to
            // that. Writing plain floats works because the set was made uncompressed.
            float *p = (float *)(c->Full().RawData() + s * c->Full().TotalSize() + c->Full().FindOffset(names[b]));
            // Only x moves over time. The phase, 0 for one clip and 1.5 for the other, keeps the
            // two from being the same motion.
            p[0] = std::sin(0.3f * s + phase + b);
            p[1] = 0.1f * b;
            p[2] = 1 + b;
        }
    }
    return c;
}

Pair Make() {
    Init();
    Pair p;
    p.set = new CharClipSet;
    p.set->SetName("bench_clips", p.set);
    for (int i = 0; i < kBones; i++) {
        CharBone *b = new CharBone;
        b->SetName(MakeString("bone_%02d.trans", i), p.set);
        // Matches the .pos channels that Clip writes.
        b->SetPosition(true);
    }
    p.a = Clip(p.set, "a", 0);
    p.b = Clip(p.set, "b", 1.5f);
    return p;
}

void BM_FindDists(benchmark::State &state) {
    Pair p = Make();
    ClipDistMap map(p.a, p.b, kStep, 0, 0, nullptr);
    for (auto _ : state) {
        map.FindDists(3, 0.25f, 0, nullptr);
        benchmark::DoNotOptimize(map.LargestDist());
    }
    // Widened before the product, which comes to 360,000 for 600 by 600.
    state.counters["cells"] = (double)map.Width() * map.Height();
    delete p.set;
}
BENCHMARK(BM_FindDists)->Unit(benchmark::kMillisecond);

void BM_PoseSamplesAlone(benchmark::State &state) {
    Pair p = Make();
    CharBonesMeshes *pose = new CharBonesMeshes;
    pose->SetName("tmp_bones", p.set);
    p.set->StuffBones(*pose);
    // 60 / 0.1 gives 600 samples for each clip.
    int samples = (int)(kFrames / kStep);
    for (auto _ : state) {
        for (CharClip *c : {(CharClip *)p.a, (CharClip *)p.b}) {
            for (int i = 0; i < samples; i++) {
                for (int k = 0; k < 3; k++) {
                    // ScaleAdd adds to what the pose holds, so the pose is zeroed for each sample,
                    // and the bones reset, to keep one sample out of the next.
                    CharUtlResetTransform(p.set);
                    pose->Zero();
                    // Three poses a quarter frame apart around each sample: the first sample takes
                    // frames -0.325, -0.075 and 0.175, so the ends reach slightly outside the
                    // clip.
                    c->ScaleAdd(*pose, 1, (i + 0.5f) * kStep - 0.375f + k * 0.25f, 0);
                    pose->PoseMeshes();
                }
            }
        }
        benchmark::ClobberMemory();
    }
    // The pose is named into the set, so it goes first.
    delete pose;
    delete p.set;
}
BENCHMARK(BM_PoseSamplesAlone)->Unit(benchmark::kMillisecond);

} // namespace
#endif
