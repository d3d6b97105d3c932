// Loading a mesh record of 50,000 vertices against reading its bytes alone; and segments tested
// against a mesh of 5,004 faces, face by face and through the faces' BSP tree.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "render/Mesh.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include "utl/Rand.h"
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// A 250 x 200 grid of vertices with two faces a cell, its patches cut in face order.
struct RecordFixture {
    // Holds a copy of the saved record, which both record benchmarks read, so they go through
    // exactly the same bytes.
    std::string bytes;
    RecordFixture() {
        BenchObjectSystem();
        RndMesh m;
        const int w = 250, h = 200;
        // 250 x 200 gives 50,000 vertices, which keeps the highest index, 49,999, within the 16
        // bits used for face indices below.
        m.Verts().resize(w * h);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                RndMesh::Vert &v = m.Verts()[y * w + x];
                // The heights run from 0 to 4 and differ between neighbours, so the sheet is not
                // flat: x 1, y 0 gives 7 % 5 = 2, and x 1, y 1 gives 10 % 5 = 0.
                v.pos.Set((float)x, (float)y, (float)((x * 7 + y * 3) % 5));
                v.norm.Set(0, 0, 1);
                v.tex.Set((float)x / w, (float)y / h);
            }
        }
        // Both loops stop one short of the edge because a cell reaches to the next row and column:
        // 249 x 199 cells, 99,102 faces.
        for (int y = 0; y + 1 < h; y++) {
            for (int x = 0; x + 1 < w; x++) {
                uint16_t a = (uint16_t)(y * w + x);
                // The two faces share the diagonal from a to a + w + 1; the first cell gives 0, 1,
                // 251 and 0, 251, 250.
                m.Faces().push_back(RndMesh::Face(a, a + 1, a + w + 1));
                m.Faces().push_back(RndMesh::Face(a, a + w + 1, a + w));
            }
        }
        m.Sync(RndMesh::kSyncFaces | RndMesh::kSyncLinearPatches);
        MemStream s;
        m.Save(s);
        // The length is passed because the record is binary and may contain zero bytes, and the
        // copy is needed because the stream ends with this constructor.
        bytes.assign(s.Buffer(), s.BufferSize());
    }
};

RecordFixture &Record() {
    static RecordFixture f;
    return f;
}

void BM_MeshRecordLoad(benchmark::State &state) {
    RecordFixture &f = Record();
    // One mesh takes every load, so making and destroying it stays out of the timing.
    RndMesh m;
    for (auto _ : state) {
        // A new stream each pass starts again at the first byte.
        BufStream s(&f.bytes[0], (int)f.bytes.size(), true);
        m.Load(s);
        benchmark::DoNotOptimize(m.Verts().begin());
        // A load that stopped early would look fast, so leftover bytes turn the result into an
        // error.
        if (!s.Eof()) state.SkipWithError("record not read whole");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_MeshRecordLoad)->Unit(benchmark::kMillisecond);

// The same bytes through the same stream into a buffer, with nothing made of them.
void BM_MeshRecordBytes(benchmark::State &state) {
    RecordFixture &f = Record();
    // Sized before the loop, so the timing covers the read and not the allocation.
    std::vector<char> out(f.bytes.size());
    for (auto _ : state) {
        BufStream s(&f.bytes[0], (int)f.bytes.size(), true);
        s.Read(out.data(), (int)out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)f.bytes.size());
}
BENCHMARK(BM_MeshRecordBytes)->Unit(benchmark::kMillisecond);

// Appends a quad centred on c with half-edges u and v. Its winding makes both faces look along u x
// v, so swapping u and v turns the quad round. It shares no vertices with earlier quads, which
// gives a box 24 vertices.
void AddQuad(RndMesh &m, const Vector3 &c, const Vector3 &u, const Vector3 &v) {
    RndMesh::VertVector &verts = m.Verts();
    int base = verts.size();
    verts.resize(base + 4);
    verts[base].pos = c - u - v;
    verts[base + 1].pos = c + u - v;
    verts[base + 2].pos = c + u + v;
    verts[base + 3].pos = c - u + v;
    m.Faces().push_back(RndMesh::Face(base, base + 1, base + 2));
    m.Faces().push_back(RndMesh::Face(base, base + 2, base + 3));
}

// 417 boxes of twelve faces scattered on a grid, once per volume kind, and 1,000 segments
// across them.
// Kept to the end of the program, as the object system is.
struct CollideFixture {
    RndMesh &triangles = *new RndMesh;
    RndMesh &bsp = *new RndMesh;
    std::vector<Segment> segments;
    CollideFixture() {
        BenchObjectSystem();
        // Deep enough for the scattered boxes.
        SetBSPParams(0.01f, 0.985f, 64, 40, 1.1f);
        Rand rand(7);
        const int boxes = 417, side = 8;
        {
            RndMesh *m = &triangles;
            for (int i = 0; i < boxes; i++) {
                // Boxes stand 4 apart, 64 to a layer: box 100 goes to column 4, row 4, layer 1, so
                // its centre starts at (16, 16, 4).
                Vector3 c((float)(i % side) * 4, (float)(i / side % side) * 4, (float)(i / (side * side)) * 4);
                // A shift of up to 1 plus a half-size of up to 0.9 stays under half the spacing of
                // 2, so neighbouring boxes cannot overlap.
                c += Vector3(rand.Float(-1, 1), rand.Float(-1, 1), rand.Float(-1, 1));
                float s = rand.Float(0.3f, 0.9f);
                Vector3 x(s, 0, 0), y(0, s, 0), z(0, 0, s);
                // In each of the six calls the half-edges are ordered so that their cross product
                // points out of the box.
                AddQuad(*m, c + x, y, z);
                AddQuad(*m, c - x, z, y);
                AddQuad(*m, c + y, z, x);
                AddQuad(*m, c - y, x, z);
                AddQuad(*m, c + z, x, y);
                AddQuad(*m, c - z, y, x);
            }
        }
        // Copied rather than generated again, since further draws from rand would give different
        // boxes.
        bsp.Verts() = triangles.Verts();
        bsp.Faces() = triangles.Faces();
        triangles.Sync(RndMesh::kSyncAll);
        bsp.Sync(RndMesh::kSyncAll);
        triangles.SetVolume(RndMesh::kVolumeTriangles);
        bsp.SetVolume(RndMesh::kVolumeBSP);
        for (int i = 0; i < 1000; i++) {
            // The ranges enclose all the boxes, which span at most -1.9 to 29.9 in x and y and
            // -1.9 to 25.9 in z.
            Vector3 a(rand.Float(-2, 32), rand.Float(-2, 32), rand.Float(-2, 30));
            Vector3 b(rand.Float(-2, 32), rand.Float(-2, 32), rand.Float(-2, 30));
            segments.push_back(Segment(a, b));
        }
    }
};

CollideFixture &Collide() {
    static CollideFixture f;
    return f;
}

void RunSegments(benchmark::State &state, RndMesh &m) {
    CollideFixture &f = Collide();
    for (auto _ : state) {
        int hits = 0;
        for (const Segment &s : f.segments) {
            float dist;
            Plane plane;
            // Adds 1 for a hit and 0 for a miss; the distance and plane are ignored, and the total
            // is kept only so that the calls cannot be optimised away.
            hits += m.CollideShowing(s, dist, plane) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)f.segments.size());
}

void BM_SegmentTriangles(benchmark::State &state) { RunSegments(state, Collide().triangles); }
BENCHMARK(BM_SegmentTriangles)->Unit(benchmark::kMicrosecond);

void BM_SegmentBSP(benchmark::State &state) {
    // An error set before the timing loop makes it run no passes, so going on to RunSegments is
    // harmless.
    if (!Collide().bsp.BSPTree()) state.SkipWithError("no tree was built");
    RunSegments(state, Collide().bsp);
}
BENCHMARK(BM_SegmentBSP)->Unit(benchmark::kMicrosecond);

} // namespace

// The benchmarks are matched by name as strings, so renaming a function above means changing it
// here too.
ORV_BENCH_RATIO_MAIN({"BM_MeshRecordLoad", "BM_MeshRecordBytes", 16.0}, {"BM_SegmentBSP", "BM_SegmentTriangles", 0.02})
