// A frame of the PS2 renderer with a crowd of 2,000 instances of a small mesh (one multi-mesh)
// and a fountain of 10,000 live particles: the CPU's packet building and the stand-ins' VIF,
// VU1 and GS work together, up to the frame's end taken in. The aim: under 6 ms in the final
// preset. The anchor does the same frame with the batches already written: the face packet by
// reference and the same quadwords of transforms and particles copied into the frame packet,
// started by the same programs, so the VU1 and GS work is the same and the engine's part is
// walking its lists and writing the batches.
#include "BenchRatio.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/MemConfig.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsStandIn.h"
#include "platform/vu1/Vu1Code.h"
#include "render/Cam.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsMultiMesh.h"
#include "render_ps2/PsParticleSys.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsVif.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kInstances = 2000, kParticles = 10000;

Transform At(float x, float y, float z) {
    Transform t;
    t.Reset();
    t.v.Set(x, y, z);
    return t;
}

void Quiet(bool &fail, char *text) {
    if (fail) fprintf(stderr, "%s\n", text);
}

void StartMemory() {
    DataArray *config = DataReadString("(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0) (ps2_clamp_32 0)"
                                       " (track_stl 0) (pool (big_hunk 262144)) (arena_size 67108864)"
                                       " (heaps (main (size 50000000))))");
    SetSystemConfig(config);
    config->Release();
    MemInit();
    SetSystemConfig(nullptr);
}

std::string Config() {
    std::string font = "(font";
    for (int c = 0; c < 127; c++) font += " ()";
    return R"(
(system (main_dir 100 4000))
(objects
   (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types)) (Cam (superclasses Trans) (types))
   (Light (superclasses Trans) (types)) (Environ (types)) (PostProc (types)) (Tex (types)) (Mat (types))
   (Flare (types)) (Mesh (superclasses Draw Trans) (types)) (MultiMesh (superclasses Draw) (types))
   (ParticleSys (superclasses Trans) (types)))
(rnd
   (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0.3 0.3 0.3) (show_timers 0) (sync 0)
   (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2) (guard_band 0 0)
   (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))
      (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))
   )" + font + "))";
}

struct Rig {
    Rig() {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(Quiet);
        StartMemory();
        DataInit();
        DataArray *config = DataReadString(Config().c_str());
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        TrigTableInitSize(32);
        AutoTimer::Init(nullptr);
        GraphicsPowerOn();
        DmacSetDrainMode(kDmacDrainLazy);
        DeviceSetFaultHandler([](const char *text) { fprintf(stderr, "device fault: %s\n", text); });
        if (MemFindHeap("rnd") < 0) AddHeap("rnd", 8 << 20, true, Heap::kFirstFit, 0);
        TheRnd = &ThePsRnd;
        ThePsRnd.Init();
        TheDebug.SetModalCallback(Quiet);
        // A small figure: a strip of 20 triangles, static.
        mMesh = dynamic_cast<PsMesh *>(Orv::Object::New<RndMesh>());
        RndMesh::VertVector &v = mMesh->Verts();
        v.resize(22);
        for (int i = 0; i < 22; i++) {
            v[i].pos.Set(0.05f * (i / 2), 0, 0.1f * (i % 2) + 0.02f * i);
            v[i].norm.Set(0, -1, 0);
            v[i].color.Set(0.8f, 0.6f, 0.4f, 1);
        }
        for (int i = 0; i < 20; i++) mMesh->Faces().push_back(i % 2 ? RndMesh::Face(i + 1, i, i + 2) : RndMesh::Face(i, i + 1, i + 2));
        mMesh->Sync(RndMesh::kSyncAll);
        mCrowd = dynamic_cast<PsMultiMesh *>(Orv::Object::New<RndMultiMesh>());
        mCrowd->SetMesh(mMesh);
        {
            RndMultiMesh::Locker lock(mCrowd);
            for (int i = 0; i < kInstances; i++)
                lock.Instances().push_back(At(-10 + 0.5f * (i % 40), 20 + 0.5f * (i / 40), -3));
        }
        mFountain = dynamic_cast<PsParticleSys *>(Orv::Object::New<RndParticleSys>());
        mFountain->SetPool(kParticles, RndParticleSys::kBasicParticle, nullptr);
        for (int i = 0; i < kParticles; i++) {
            RndParticle *p = mFountain->AllocParticle();
            p->pos.Set(-2 + 0.04f * (i % 100), 15, -1 + 0.04f * (i / 100));
            p->col = Orv::Color(0.5f, 0.7f, 1, 0.5f);
            p->size = 0.05f;
        }
        mCam = ThePsRnd.DefaultCam();
        // The same batches, written once, for the anchor.
        MemHandle *packet;
        int qwords;
        mMesh->GetMultiMeshPacket(packet, qwords, mPatch);
        mFaceQwords = qwords;
        int limit = PsMultiMesh::BatchLimit(mPatch);
        auto it = mCrowd->Instances().begin();
        for (int left = kInstances, first = 1; left > 0; first = 0) {
            int n = std::min(limit, left);
            std::vector<QWord> b(2 + 4 * n + 1);
            b[0].w[3] = VifUnpack(kUnpackV4_32, 4 * n + 1, mPatch, false) | 0x8000u;
            b[1].w[0] = (uint32_t)n;
            for (int i = 0; i < n; i++, ++it) {
                const Transform &t = *it;
                const Vector3 *rows[4] = {&t.m.x, &t.m.y, &t.m.z, &t.v};
                for (int r = 0; r < 4; r++) {
                    float f[4] = {rows[r]->x, rows[r]->y, rows[r]->z, r == 3 ? 1.0f : 0.0f};
                    memcpy(b[2 + 4 * i + r].w, f, 16);
                }
            }
            b.back().w[0] = first ? 0x14000000u | kVu1Mmesh : 0x17000000u;
            mXfmBatches.push_back(b);
            left -= n;
        }
        RndParticle *p = mFountain->ActiveParticles();
        for (bool first = true; p; first = false) {
            std::vector<QWord> b(3 + 2 * PsParticleSys::kBatch);
            int n = PsParticleSys::WriteBatch(b.data(), (int)b.size(), p, first);
            b.resize(n);
            mPartBatches.push_back(b);
        }
    }
    PsMesh *mMesh;
    PsMultiMesh *mCrowd;
    PsParticleSys *mFountain;
    RndCam *mCam;
    int mPatch = 0, mFaceQwords = 0;
    std::vector<std::vector<QWord>> mXfmBatches, mPartBatches;
};

Rig &TheRig() {
    static Rig *sRig = new Rig;
    return *sRig;
}

void BM_CrowdAndFountainFrame(benchmark::State &state) {
    Rig &rig = TheRig();
    for (auto _ : state) {
        ThePsRnd.BeginDrawing();
        rig.mCam->Select();
        rig.mCrowd->DrawShowing(RndDrawable::kDrawNormal);
        rig.mFountain->DrawShowing(RndDrawable::kDrawNormal);
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    }
    state.SetItemsProcessed(state.iterations() * (kInstances + kParticles));
}
BENCHMARK(BM_CrowdAndFountainFrame)->Unit(benchmark::kMillisecond);

// Each batch copied into the frame packet and flushed, as the draws flush theirs.
void CopyBatches(const std::vector<std::vector<QWord>> &batches) {
    DmaPacket &p = ThePsRnd.Packet();
    for (const std::vector<QWord> &b : batches) {
        if (ThePsRnd.PacketQWords() < (int)b.size()) ThePsRnd.FlushPacket();
        memcpy(p.Pos(), b.data(), b.size() * 16);
        p.Skip((int)b.size());
        ThePsRnd.FlushPacket();
    }
}

// The tags a pass needs before its batches: the strip tag for VU1.
void PutTag(unsigned long prim, int nreg, uint64_t regs) {
    PsEndGif(4);
    uint32_t *w = PsNextWords();
    w[0] = w[1] = kVifNop;
    w[2] = kVifFlushe;
    w[3] = VifUnpack(kUnpackV4_32, 1, kVu1StripTag, false);
    ThePsRnd.Packet().Put(1ull << 15 | 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47 | (uint64_t)nreg << 60, regs);
}

void BM_SameBatchesCopied(benchmark::State &state) {
    Rig &rig = TheRig();
    for (auto _ : state) {
        ThePsRnd.BeginDrawing();
        rig.mCam->Select();
        unsigned long prim = 4;
        PsMat::sDefault->Select(prim);
        PutTag(prim, 3, 0x412);
        PsMesh::ChainBlock((QWord *)rig.mMesh->FacePacket()->Lock(), rig.mFaceQwords, false);
        rig.mMesh->FacePacket()->Unlock();
        CopyBatches(rig.mXfmBatches);
        PsEndGif(6);
        uint32_t *w = PsNextWords();
        w[0] = w[1] = kVifNop;
        w[2] = kVifFlushe;
        w[3] = VifUnpack(kUnpackV4_32, 4, kVu1Model, false);
        PsPutXfm(rig.mFountain->RelativeXfm());
        prim = 6;
        PsMat::sDefault->Select(prim);
        PutTag(prim & ~0x20ul, 6, 0x412412);
        CopyBatches(rig.mPartBatches);
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    }
    state.SetItemsProcessed(state.iterations() * (kInstances + kParticles));
}
BENCHMARK(BM_SameBatchesCopied)->Unit(benchmark::kMillisecond);

}

ORV_BENCH_RATIO_MAIN({"BM_CrowdAndFountainFrame", "BM_SameBatchesCopied", 1.5})
