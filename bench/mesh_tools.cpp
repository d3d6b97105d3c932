// The renderer's editing tools on large inputs: normals and the clean-up of a 20,000-vertex
// mesh whose seams repeat vertices, each measured against the scan of every vertex pair that
// must give the same result; and linearising 2,000 keys, against the same removals over plain
// arrays.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "render/Mesh.h"
#include "render/MeshWeld.h"
#include "render/TransAnim.h"
#include "render/Utl.h"
#include <vector>

namespace {

const int kSide = 100;
const int kKeys = 2000;

void Init() {
    static bool sInit = (BenchNullRnd("(Mesh (types)) (Anim (types)) (TransAnim (types))"), true);
    (void)sInit;
}

// Bands of 100 x 50 vertices on a wavy sheet, each band's first row repeating the last row of
// the band before: 20,000 vertices, 300 of them seams to weld.
void Sheet(RndMesh *m) {
    m->Verts().resize(kSide * kSide * 2);
    m->Faces().clear();
    int v = 0;
    for (int band = 0; band < 4; band++) {
        for (int r = 0; r < 50; r++) {
            int row = band * 49 + r;
            for (int c = 0; c < kSide; c++, v++) {
                RndMesh::Vert &vert = m->Verts()[v];
                vert.pos.Set(c * 0.1f, row * 0.1f, 0.05f * ((c + row) % 7));
                vert.tex.Set(c / (float)kSide, row / 200.0f);
                if (r == 0 || c == 0) continue;
                int a = v - kSide - 1;
                m->Faces().push_back(RndMesh::Face((uint16_t)a, (uint16_t)(a + 1), (uint16_t)(v - 1)));
                m->Faces().push_back(RndMesh::Face((uint16_t)(a + 1), (uint16_t)v, (uint16_t)(v - 1)));
            }
        }
    }
}

void Normals(benchmark::State &state, NearSearch search) {
    Init();
    RndMesh *m = Orv::Object::New<RndMesh>();
    Sheet(m);
    for (auto _ : state) MakeNormals(m, search);
    state.counters["verts"] = m->Verts().size();
    delete m;
}
void BM_MakeNormals(benchmark::State &state) { Normals(state, kNearGrid); }
void BM_MakeNormalsPairs(benchmark::State &state) { Normals(state, kNearPairs); }
BENCHMARK(BM_MakeNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeNormalsPairs)->Unit(benchmark::kMillisecond);

void Cleanup(benchmark::State &state, NearSearch search) {
    Init();
    RndMesh *m = Orv::Object::New<RndMesh>();
    int kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sheet(m);
        state.ResumeTiming();
        CleanupMesh(m, false, search);
        kept = m->Verts().size();
    }
    state.counters["kept"] = kept;
    delete m;
}
void BM_CleanupMesh(benchmark::State &state) { Cleanup(state, kNearGrid); }
void BM_CleanupMeshPairs(benchmark::State &state) { Cleanup(state, kNearPairs); }
BENCHMARK(BM_CleanupMesh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanupMeshPairs)->Unit(benchmark::kMillisecond);

// Straight runs with a corner every 50 keys: most keys go, each removal re-measured.
Vector3 PathPoint(int k) { return Vector3((float)k, (float)((k / 50) % 2 ? 50 - k % 50 : k % 50), 0); }

void BM_LinearizeKeys(benchmark::State &state) {
    Init();
    RndTransAnim *a = Orv::Object::New<RndTransAnim>();
    size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        a->TransKeys().clear();
        for (int k = 0; k < kKeys; k++) a->TransKeys().push_back(Key<Vector3>(PathPoint(k), (float)k));
        state.ResumeTiming();
        LinearizeKeys(a, 0.01f, 0, 0, 0, 0);
        kept = a->TransKeys().size();
    }
    state.counters["kept"] = (double)kept;
    delete a;
}
BENCHMARK(BM_LinearizeKeys)->Unit(benchmark::kMillisecond);

// The same removals and re-measures over plain arrays, linear blends found by bisection.
void BM_PlainLinearize(benchmark::State &state) {
    std::vector<Vector3> vals;
    std::vector<float> frames;
    size_t kept = 0;
    auto at = [&](float f) {
        size_t hi = std::upper_bound(frames.begin(), frames.end(), f) - frames.begin();
        if (hi == 0) return vals.front();
        if (hi == frames.size()) return vals.back();
        float r = (f - frames[hi - 1]) / (frames[hi] - frames[hi - 1]);
        return vals[hi - 1] + (vals[hi] - vals[hi - 1]) * r;
    };
    for (auto _ : state) {
        state.PauseTiming();
        vals.clear();
        frames.clear();
        for (int k = 0; k < kKeys; k++) {
            vals.push_back(PathPoint(k));
            frames.push_back((float)k);
        }
        state.ResumeTiming();
        std::vector<std::pair<Vector3, float> > removed;
        int i = 1, last = kKeys - 1;
        while (i < last - (int)removed.size()) {
            removed.push_back(std::make_pair(vals[i], frames[i]));
            vals.erase(vals.begin() + i);
            frames.erase(frames.begin() + i);
            for (const auto &r : removed) {
                if (Length(at(r.second) - r.first) > 0.01f) {
                    vals.insert(vals.begin() + i, removed.back().first);
                    frames.insert(frames.begin() + i, removed.back().second);
                    removed.pop_back();
                    i++;
                    break;
                }
            }
        }
        kept = vals.size();
    }
    state.counters["kept"] = (double)kept;
}
BENCHMARK(BM_PlainLinearize)->Unit(benchmark::kMillisecond);

}

ORV_BENCH_RATIO_MAIN({"BM_MakeNormals", "BM_MakeNormalsPairs", 0}, {"BM_CleanupMesh", "BM_CleanupMeshPairs", 0},
                     {"BM_LinearizeKeys", "BM_PlainLinearize", 0})
