// BSP tree build time for meshes of scattered boxes.
#include "math/BSP.h"
#include "utl/Rand.h"
#include <benchmark/benchmark.h>

namespace {

// Spans a quad from its centre c by the half edges u and v, as two triangles sharing the diagonal
// p0 to p2. Both wind counter-clockwise seen from the side u x v points to, so the order of the
// two arguments decides which way the quad faces.
void AddQuad(std::list<BSPFace> &faces, const Vector3 &c, const Vector3 &u, const Vector3 &v) {
    Vector3 p0 = c - u - v, p1 = c + u - v, p2 = c + u + v, p3 = c - u + v;
    faces.emplace_back();
    faces.back().Set(p0, p1, p2);
    faces.emplace_back();
    faces.back().Set(p0, p2, p3);
}

// Boxes of twelve triangles each, scattered without overlap on a grid.
std::list<BSPFace> Boxes(int faceCount) {
    // The fixed seed gives the same boxes on each run.
    Rand rand(7);
    std::list<BSPFace> faces;
    int boxes = faceCount / 12;
    // Smallest cube that holds the boxes: 1000 faces make 83 boxes (996 faces) on a side of 5,
    // since 4 cubed is only 64.
    int side = 1;
    while (side * side * side < boxes) side++;
    for (int i = 0; i < boxes; i++) {
        Vector3 c((float)(i % side) * 4, (float)(i / side % side) * 4, (float)(i / (side * side)) * 4);
        // A shift of up to 1 and a half size of up to 0.9 reach 1.9 from the grid point, under
        // half the spacing of 4, so neighbours stay apart.
        c += Vector3(rand.Float(-1, 1), rand.Float(-1, 1), rand.Float(-1, 1));
        float s = rand.Float(0.3f, 0.9f);
        Vector3 x(s, 0, 0), y(0, s, 0), z(0, 0, s);
        // The edge order is swapped between opposite sides to keep each quad facing outward.
        AddQuad(faces, c + x, y, z);
        AddQuad(faces, c - x, z, y);
        AddQuad(faces, c + y, z, x);
        AddQuad(faces, c - y, x, z);
        AddQuad(faces, c + z, x, y);
        AddQuad(faces, c - z, y, x);
    }
    return faces;
}

void BM_MakeBSPTree(benchmark::State &state) {
    SetBSPParams(0.01f, 0.985f, 64, 40, 1.1f);
    const std::list<BSPFace> source = Boxes((int)state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The build takes a list it may change, so each iteration gets a fresh copy, made off the
        // clock.
        std::list<BSPFace> faces = source;
        state.ResumeTiming();
        BSPNode *tree = nullptr;
        bool ok = MakeBSPTree(tree, faces, 0);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        if (!ok) state.SkipWithError("build failed");
        delete tree;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * source.size());
}
BENCHMARK(BM_MakeBSPTree)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
