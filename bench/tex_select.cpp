// A frame of the PS2 renderer selecting 500 materials over 100 textures of 128 x 128 x 32 bits
// (25,600 blocks against a texture area of under 3,000), so nearly every selection evicts and
// uploads: the time of building that frame's packet (selections, placements, uploads by
// reference), with evictions and uploads per frame as counters. The aim for the engine's own
// part: under 2 ms. The packet's flushes wait for the scratchpad copies, and that lets the
// stand-in GS take the uploads (64 KB each) then, which costs far more than the engine's work;
// so the anchor is the same frame's output replayed on the same stand-ins (the same TEX0
// writes, parameter blocks and image transfers, with no material, texture or cache work behind
// them), and the engine's part is the difference between the two.
#include "BenchPsRnd.h"
#include "BenchRatio.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/RegsControl.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include <vector>

namespace {

const int kTextures = 100, kMaterials = 500, kSide = 128;

struct Rig {
    Rig() {
        BenchPsRnd(60000000, 0,
                   "(Flare (types)) (Mesh (superclasses Draw Trans) (types)) (MultiMesh (superclasses Draw) (types))");
        // The overflow is the point: no notice for emptying the area.
        PsTex::sWarnOnClear = false;
        for (int i = 0; i < kTextures; i++) {
            PsTex *t = dynamic_cast<PsTex *>(Orv::Object::New<RndTex>());
            RndBitmap bm;
            bm.Create(kSide, kSide, 0, 32, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
            for (int y = 0; y < kSide; y++)
                for (int x = 0; x < kSide; x++) bm.SetPixelColor(x, y, (uint8_t)(x + i), (uint8_t)y, (uint8_t)i, 255);
            t->SetBitmap(bm);
            mTex.push_back(t);
        }
        for (int i = 0; i < kMaterials; i++) {
            PsMat *m = dynamic_cast<PsMat *>(Orv::Object::New<RndMat>());
            m->SetDiffuseTex(mTex[i % kTextures]);
            m->SetColor(Orv::Color(i / 500.0f, 0.5f, 1 - i / 500.0f));
            mMat.push_back(m);
        }
        // A few frames to reach the steady state, then one whose uploads the replay repeats.
        for (int f = 0; f < 4; f++) {
            ThePsRnd.BeginDrawing();
            Frame(f == 3 ? &mUploads : nullptr);
            ThePsRnd.EndDrawing();
            sceGsSyncPath(0, 0);
        }
    }
    // Every material selected once; the selections that found their texture out of memory.
    int Frame(std::vector<bool> *uploads) {
        int n = 0;
        if (uploads) uploads->clear();
        for (int i = 0; i < kMaterials; i++) {
            PsTex *t = mTex[i % kTextures];
            bool out = t->mRanges.empty() || !t->mRanges[0].start;
            n += out;
            if (uploads) uploads->push_back(out);
            unsigned long prim = 4;
            mMat[i]->Select(prim);
        }
        return n;
    }
    std::vector<PsTex *> mTex;
    std::vector<PsMat *> mMat;
    std::vector<bool> mUploads;
};

Rig &TheRig() {
    static Rig *sRig = new Rig;
    return *sRig;
}

void BM_SelectFrame(benchmark::State &state) {
    Rig &rig = TheRig();
    uint32_t evictions = 0;
    int64_t uploads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ThePsRnd.BeginDrawing();
        uint32_t before = PsTex::sEvictions;
        state.ResumeTiming();
        uploads += rig.Frame(nullptr);
        state.PauseTiming();
        evictions += PsTex::sEvictions - before;
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
        state.ResumeTiming();
    }
    state.counters["evictions/frame"] = benchmark::Counter((double)evictions / (double)state.iterations());
    state.counters["uploads/frame"] = benchmark::Counter((double)uploads / (double)state.iterations());
}
BENCHMARK(BM_SelectFrame)->Unit(benchmark::kMicrosecond);

// The same output with nothing behind it: per selection the TEX0 write (always sent), the
// parameter block and, where the frame uploaded, the level's transfer into one place.
void BM_ReplayFrame(benchmark::State &state) {
    Rig &rig = TheRig();
    const PsTex *t = rig.mTex[0];
    int base = PsTex::FirstBlock();
    float block[8][4] = {};
    for (auto _ : state) {
        state.PauseTiming();
        ThePsRnd.BeginDrawing();
        state.ResumeTiming();
        for (int i = 0; i < kMaterials; i++) {
            if (rig.mUploads[i]) {
                PsTex::LoadImage(base, PSMCT32, 32, kSide, kSide, rig.mTex[i % kTextures]->Bitmap().Pixels());
                ThePsRnd.SetRegister(GS_TEXFLUSH, 0, 0);
            }
            ThePsRnd.SetRegister(GS_TEX0_1, t->Tex0(), 0);
            PsEndGif(10);
            uint32_t *w = PsNextWords();
            w[0] = w[1] = kVifNop;
            w[2] = kVifFlushe;
            w[3] = VifUnpack(kUnpackV4_32, 8, kVu1Material, false);
            for (int q = 0; q < 8; q++) PsPutFloats(block[q][0], block[q][1], block[q][2], (float)i);
        }
        state.PauseTiming();
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReplayFrame)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_SelectFrame", "BM_ReplayFrame", 1.25})
