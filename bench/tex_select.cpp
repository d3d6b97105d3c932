// A frame of the PS2 renderer selecting 500 materials over 100 textures of 128 x 128 x 32 bits
// (25,600 blocks against a texture area of under 3,000), so nearly every selection evicts and
// uploads: the time of building that frame's packet (selections, placements, uploads by
// reference), with evictions and uploads per frame as counters. The aim for the engine's own
// part: under 2 ms. The packet's flushes wait for the scratchpad copies, and that lets the
// stand-in GS take the uploads (64 KB each) then, which costs far more than the engine's work;
// so the anchor is the same frame's output replayed on the same stand-ins (the same TEX0
// writes, parameter blocks and image transfers, with no material, texture or cache work behind
// them), and the engine's part is the difference between the two.
#include "BenchRatio.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "render_ps2/PsVif.h"
#include "utl/Mem.h"
#include "utl/Symbol.h"
#include "os/MemConfig.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

const int kTextures = 100, kMaterials = 500, kSide = 128;

void Quiet(bool &fail, char *text) {
    if (fail) fprintf(stderr, "%s\n", text);
}

// The heaps, as the game's start-up builds them: texture pixels must lie in memory the DMA reaches.
void StartMemory() {
    DataArray *config = DataReadString("(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0) (ps2_clamp_32 0)"
                                       " (track_stl 0) (pool (big_hunk 262144)) (arena_size 67108864)"
                                       " (heaps (main (size 60000000))))");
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
   (Flare (types)) (Mesh (superclasses Draw Trans) (types)) (MultiMesh (superclasses Draw) (types)))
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
        TheRnd = &ThePsRnd;
        ThePsRnd.Init();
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
