// A frame of the PS2 renderer with a crowd of 2,000 instances of a small mesh (one multi-mesh)
// and a fountain of 10,000 live particles: the CPU's packet building and the stand-ins' VIF,
// VU1 and GS work together, up to the frame's end taken in. The aim: under 6 ms in the final
// preset. The anchor does the same frame with the batches already written: the face packet by
// reference and the same quadwords of transforms and particles copied into the frame packet,
// started by the same programs, so the VU1 and GS work is the same and the engine's part is
// walking its lists and writing the batches.
#include "BenchPsRnd.h"
#include "BenchRatio.h"
#include "platform/gs/GsLib.h"
#include "platform/vu1/Vu1Code.h"
#include "render/Cam.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMesh.h"
#include "render_ps2/PsMultiMesh.h"
#include "render_ps2/PsParticleSys.h"
#include "render_ps2/PsVif.h"
#include "utl/MemHandle.h"
#include <cstring>
#include <vector>

namespace {

const int kInstances = 2000, kParticles = 10000;

Transform At(float x, float y, float z) {
    Transform t;
    t.Reset();
    t.v.Set(x, y, z);
    return t;
}

struct Rig {
    Rig() {
        BenchPsRnd(50000000, 8 << 20,
                   "(Flare (types)) (Mesh (superclasses Draw Trans) (types)) (MultiMesh (superclasses Draw) (types))"
                   " (ParticleSys (superclasses Trans) (types))");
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
