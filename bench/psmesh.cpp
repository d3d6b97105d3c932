// The PS2 mesh's face packet: UpdateFacePacket of a 3,042-face grid mesh (a static packet of
// 10,000 faces is past the packet's 196,608 bytes) (stripping each patch,
// the vertex cache, the packet written and truncated) against the same stripping and a copy of
// each patch's vertex data, which is what the packet must at least do.
#include "BenchPsRnd.h"
#include "render_ps2/PsMesh.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// 39 x 39 cells, two faces each: 3,042 faces; patches cut greedily.
PsMesh *Grid() {
    static bool sInit = [] {
        BenchObjectSystem();
        BenchPsGraphics(16 << 20);
        return true;
    }();
    (void)sInit;
    PsMesh *m = new PsMesh;
    m->SetMutable(RndMesh::kSyncFaces);
    const int n = 40;
    m->Verts().resize(n * n);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) m->Verts()[y * n + x].pos.Set((float)x, (float)y, 0);
    for (int y = 0; y + 1 < n; y++)
        for (int x = 0; x + 1 < n; x++) {
            uint16_t a = (uint16_t)(y * n + x), b = a + 1, c = a + n, d = c + 1;
            m->Faces().push_back(RndMesh::Face(a, b, d));
            m->Faces().push_back(RndMesh::Face(a, d, c));
        }
    // Faces only: the vertices stay for the next build.
    m->Sync(RndMesh::kSyncFaces);
    return m;
}

void BM_UpdateFacePacket(benchmark::State &state) {
    PsMesh *m = Grid();
    for (auto _ : state) {
        m->UpdateFacePacket();
        if (!m->FacePacket()) state.SkipWithError("no packet");
        ThePsRnd.FreePackets();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)m->Faces().size());
    delete m;
    ThePsRnd.FreePackets();
}
BENCHMARK(BM_UpdateFacePacket)->Unit(benchmark::kMillisecond);

void BM_StripPatchesAndCopyVertices(benchmark::State &state) {
    PsMesh *m = Grid();
    std::vector<float> out(m->Verts().size() * 12 * 2);
    for (auto _ : state) {
        Striper striper;
        int first = 0;
        size_t at = 0;
        for (unsigned char p : m->Patches()) {
            STRIPERRESULT r;
            m->CreateStrip(first, p, striper, r, false);
            const uint16_t *runs = (const uint16_t *)r.runs;
            int total = r.stripCount ? (int)r.lengths[r.stripCount - 1] : 0;
            for (int k = 0; k < total && at + 12 <= out.size(); k++, at += 12)
                memcpy(&out[at], &m->Verts()[runs[k]], 12 * sizeof(float));
            first += p;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)m->Faces().size());
    delete m;
}
BENCHMARK(BM_StripPatchesAndCopyVertices)->Unit(benchmark::kMillisecond);

} // namespace
