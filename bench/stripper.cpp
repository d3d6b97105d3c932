// Triangle stripper on grid meshes.
#include "math/Striper.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

// Times the stripper on a flat grid of indexed triangles, with a fresh Striper built, initialised
// and run in each timed pass.
std::vector<unsigned int> Grid(int triangles) {
    int w = (int)std::sqrt(triangles / 2.0);
    int h = triangles / 2 / w;
    std::vector<unsigned int> faces;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Rows hold w + 1 vertices, so c sits below a; both triangles share the diagonal a-d
            // and wind the same way.
            unsigned int a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            faces.insert(faces.end(), {a, b, d, a, d, c});
        }
    }
    return faces;
}

void BM_Stripper(benchmark::State &state) {
    std::vector<unsigned int> faces = Grid((int)state.range(0));
    STRIPERCREATE sc;
    // Counted from the mesh, since Grid rounds down: 10000 asked gives 70 by 71 cells, 9940
    // triangles.
    sc.faceCount = (unsigned int)faces.size() / 3;
    sc.indices32 = faces.data();
    sc.oneSided = true;
    for (auto _ : state) {
        Striper striper;
        bool ok = striper.Init(sc);
        STRIPERRESULT sr;
        ok = ok && striper.Compute(sr);
        if (!ok) state.SkipWithError("stripping failed");
        benchmark::DoNotOptimize(sr.runs);
    }
    // Items are triangles, so rates compare across both sizes.
    state.SetItemsProcessed(state.iterations() * sc.faceCount);
}
BENCHMARK(BM_Stripper)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
