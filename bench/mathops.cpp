// Rotation and transform operations per second.
#include "math/Rot.h"
#include "math/Trig.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Each benchmark times one operation on rotations or transforms and reports it as items a second.
// Most run over a shared kind of input, 256 transforms from this function whose angles grow with
// the index, so a pass meets varied rotations; the Euler and interpolation ones vary a single
// value instead. All of them set up the trig table before they build any rotation.
std::vector<Transform> Transforms(int n) {
    std::vector<Transform> ts(n);
    for (int i = 0; i < n; i++) {
        MakeRotMatrix(Vector3(i * 0.01f, i * 0.02f, i * 0.03f), ts[i].m);
        ts[i].v.Set((float)i, 1, 2);
    }
    return ts;
}

void BM_MultiplyTransform(benchmark::State &state) {
    TrigTableInitSize(1024);
    std::vector<Transform> ts = Transforms(256);
    Transform out;
    for (auto _ : state) {
        // Multiplies neighbours, so 256 transforms give 255 products; the item count below uses
        // the same figure.
        for (size_t i = 0; i + 1 < ts.size(); i++) {
            Multiply(ts[i], ts[i + 1], out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * (ts.size() - 1));
}
BENCHMARK(BM_MultiplyTransform);

void BM_MakeRotMatrixEuler(benchmark::State &state) {
    TrigTableInitSize(1024);
    Orv::Matrix3 m;
    float a = 0;
    for (auto _ : state) {
        MakeRotMatrix(Vector3(a, a * 0.5f, a * 2), m);
        benchmark::DoNotOptimize(m);
        // The angles keep growing and are not wrapped, so every iteration has a new input.
        a += 0.001f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeRotMatrixEuler);

void BM_MatrixToEuler(benchmark::State &state) {
    TrigTableInitSize(1024);
    std::vector<Transform> ts = Transforms(256);
    Vector3 e;
    for (auto _ : state) {
        for (const Transform &t : ts) {
            MakeEuler(t.m, e);
            benchmark::DoNotOptimize(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * ts.size());
}
BENCHMARK(BM_MatrixToEuler);

void BM_QuatFromMatrixAndBack(benchmark::State &state) {
    TrigTableInitSize(1024);
    std::vector<Transform> ts = Transforms(256);
    Orv::Matrix3 m;
    for (auto _ : state) {
        for (const Transform &t : ts) {
            // One item is the full round trip, matrix to quaternion and back, not a single
            // conversion.
            Orv::Quat q(t.m);
            MakeRotMatrix(q, m);
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * ts.size());
}
BENCHMARK(BM_QuatFromMatrixAndBack);

void BM_QuatInterp(benchmark::State &state) {
    TrigTableInitSize(1024);
    Orv::Quat a(Vector3(0.1f, 0.2f, 0.3f)), b(Vector3(1.1f, -0.7f, 2.0f)), out;
    float t = 0.01f;
    for (auto _ : state) {
        Interp(a, b, t, out);
        benchmark::DoNotOptimize(out);
        // The fraction climbs in steps of 0.01 and returns to 0.01 once it reaches about 0.98, so
        // it stays strictly between the two ends.
        t = t < 0.98f ? t + 0.01f : 0.01f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QuatInterp);

void BM_InvertMatrix(benchmark::State &state) {
    TrigTableInitSize(1024);
    std::vector<Transform> ts = Transforms(256);
    Orv::Matrix3 out;
    for (auto _ : state) {
        for (const Transform &t : ts) {
            // The result goes to a separate matrix, which leaves the inputs the same for every
            // iteration.
            Invert(t.m, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * ts.size());
}
BENCHMARK(BM_InvertMatrix);

} // namespace
