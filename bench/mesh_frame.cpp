// A frame of the PS2 renderer drawing 300 static meshes of 500 faces each, lit by the default
// environment, on the graphics stand-ins: the CPU's packets and the stand-ins' VIF, VU1 and GS
// work together (rasteriser included), up to the frame's end taken in. The aim: 60 frames a
// second, which the counter per_60hz_frame shows above 1. The anchor draws the same frame from
// the same face packets with the matrices and tags already written: each mesh's model matrix
// and its two tags copied in and its face packet chained, after one material selection, so the
// VU1 and GS work is the same and the engine's part is walking its meshes and writing them.
#include "BenchPsRnd.h"
#include "BenchRatio.h"
#include "platform/gs/GsLib.h"
#include "platform/vu1/Vu1Code.h"
#include "render/Cam.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsVif.h"
#include "utl/MemHandle.h"
#include <cstring>
#include <vector>

namespace {

const int kMeshes = 300;
// 25 x 10 cells of two faces.
const int kCellsX = 25, kCellsY = 10;

struct Rig {
    Rig() {
        BenchPsRnd(40000000, 16 << 20, "(Mesh (superclasses Draw Trans) (types))");
        mCam = ThePsRnd.DefaultCam();
        mMat = dynamic_cast<PsMat *>(Orv::Object::New<RndMat>());
        // Each mesh a small sheet facing the camera, 20 across and 15 down the screen.
        for (int i = 0; i < kMeshes; i++) {
            PsMesh *m = dynamic_cast<PsMesh *>(Orv::Object::New<RndMesh>());
            RndMesh::VertVector &v = m->Verts();
            v.resize((kCellsX + 1) * (kCellsY + 1));
            for (int y = 0; y <= kCellsY; y++)
                for (int x = 0; x <= kCellsX; x++) {
                    RndMesh::Vert &vert = v[y * (kCellsX + 1) + x];
                    vert.pos.Set(0.04f * x, 0, 0.06f * y);
                    vert.norm.Set(0, -1, 0);
                    vert.color.Set(0.8f, 0.6f, 0.4f, 1);
                    vert.tex.Set((float)x / kCellsX, (float)y / kCellsY);
                }
            for (int y = 0; y < kCellsY; y++)
                for (int x = 0; x < kCellsX; x++) {
                    int a = y * (kCellsX + 1) + x, b = a + 1, c = a + kCellsX + 1, d = c + 1;
                    m->Faces().push_back(RndMesh::Face(a, c, d));
                    m->Faces().push_back(RndMesh::Face(a, d, b));
                }
            m->Sync(RndMesh::kSyncAll);
            m->SetMat(mMat);
            Transform t;
            t.Reset();
            t.v.Set(-11 + 1.1f * (i % 20), 20, -6 + 0.8f * (i / 20));
            m->SetLocalXfm(t);
            mMeshes.push_back(m);
        }
    }
    RndCam *mCam;
    PsMat *mMat;
    std::vector<PsMesh *> mMeshes;
};

Rig &TheRig() {
    static Rig *sRig = new Rig;
    return *sRig;
}

void Counters(benchmark::State &state) {
    state.SetItemsProcessed(state.iterations() * (int64_t)kMeshes * kCellsX * kCellsY * 2);
    state.counters["per_60hz_frame"] = benchmark::Counter(state.iterations() * (1.0 / 60), benchmark::Counter::kIsRate);
}

void BM_ThreeHundredMeshesFrame(benchmark::State &state) {
    Rig &rig = TheRig();
    if (!rig.mMeshes[0]->FacePacket()) return state.SkipWithError("no face packet");
    for (auto _ : state) {
        ThePsRnd.BeginDrawing();
        rig.mCam->Select();
        for (PsMesh *m : rig.mMeshes) m->DrawShowing(RndDrawable::kDrawNormal);
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    }
    Counters(state);
}
BENCHMARK(BM_ThreeHundredMeshesFrame)->Unit(benchmark::kMillisecond);

// The strip and fan tags, as a mesh's draw writes them.
void PutTag(DmaPacket &p, int addr, unsigned long prim) {
    QWord &c = p.Next();
    c.w[3] = VifUnpack(kUnpackV4_32, 1, addr, false);
    p.Put(1ull << 15 | 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47 | 3ull << 60, 0x412);
}

void BM_SameFacePacketsChained(benchmark::State &state) {
    Rig &rig = TheRig();
    for (auto _ : state) {
        ThePsRnd.BeginDrawing();
        rig.mCam->Select();
        DmaPacket &p = ThePsRnd.Packet();
        unsigned long prim = 4;
        rig.mMat->Select(prim);
        for (PsMesh *m : rig.mMeshes) {
            if (ThePsRnd.PacketQWords() < 32) ThePsRnd.FlushPacket();
            p.CloseGifTag(true, 0);
            QWord &c = p.Next();
            c.w[2] = kVifFlushe;
            c.w[3] = VifUnpack(kUnpackV4_32, 4, kVu1Model, false);
            PsPutXfm(m->WorldXfm());
            PutTag(p, kVu1StripTag, prim);
            PutTag(p, kVu1FanTag, (prim & ~7ul) | 5);
            PsMesh::ChainBlock((QWord *)m->FacePacket()->Lock(), m->PacketQWords(), false);
            m->FacePacket()->Unlock();
            ThePsRnd.FlushPacket();
        }
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    }
    Counters(state);
}
BENCHMARK(BM_SameFacePacketsChained)->Unit(benchmark::kMillisecond);

}

ORV_BENCH_RATIO_MAIN({"BM_ThreeHundredMeshesFrame", "BM_SameFacePacketsChained", 1.5})
