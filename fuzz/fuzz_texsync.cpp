// Any bytes as a texture's bitmap record on the PS2 renderer: adopted as a cached file's image
// is (any size, depth, order, palette and mip count), converted as a bitmap given to a texture
// is, or as an empty texture of any kind and size; the texture is then synced, selected in a
// frame, locked and selected again. Whatever it holds, every range it takes lies in the texture
// area and the GS sees no transfer outside local memory (a device fault is a crash here).
#include "FuzzSupport.h"
#include "obj/DataFile.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "utl/BufStream.h"
#include "os/MemConfig.h"
#include "utl/Mem.h"
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Crash(const char *) { __builtin_trap(); }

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
(system (main_dir 50 2048))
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

void Start() {
    fuzz::Init(true);
    StartMemory();
    DataArray *config = DataReadString(Config().c_str());
    SetSystemConfig(config);
    config->Release();
    ObjectDir::Init();
    TrigTableInitSize(32);
    AutoTimer::Init(nullptr);
    GraphicsPowerOn();
    DmacSetDrainMode(kDmacDrainEager);
    RegSetWaitLimit(1000);
    DeviceSetFaultHandler([](const char *text) { Crash(text); });
    TheRnd = &ThePsRnd;
    ThePsRnd.Init();
}

// A texture whose bitmap is a cached file's image, taken as it stands.
class FuzzTex : public PsTex {
public:
    void Adopt(const uint8_t *data, int size) {
        PresyncBitmap();
        mType = kRegular;
        void *block = MemAlloc(size ? size : 1, "fuzz");
        if (size) memcpy(block, data, (size_t)size);
        if (!mBitmap.Create(block, size)) {
            MemFree(block);
            mBitmap.Reset();
        }
        mWidth = mBitmap.Width();
        mHeight = mBitmap.Height();
        mBpp = mBitmap.Bpp();
        mNumMips = mBitmap.NumMips();
        SyncBitmap();
    }
};

void CheckRanges(const PsTex &t) {
    for (const PsTex::UsedRange &r : t.mRanges)
        if (r.start && (r.start < PsTex::FirstBlock() || r.start + r.mSize > PsTex::NumTotalBlocks() + PsTex::FirstBlock()))
            __builtin_trap();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Start(), true);
    (void)sInit;
    if (size < 1) return 0;
    FuzzTex *t = new FuzzTex;
    fuzz::Run([&] {
        const uint8_t *rest = data + 1;
        int n = (int)size - 1;
        switch ((data[0] & 0x7F) % 3) {
        case 0: t->Adopt(rest, n); break;
        case 1: {
            BufStream s((void *)rest, n, true);
            RndBitmap bm;
            if (bm.Load(s)) t->SetBitmap(bm);
            break;
        }
        default: {
            if (n < 7) return;
            int w = rest[0] | rest[1] << 8, h = rest[2] | rest[3] << 8;
            static const int kBpp[] = {4, 8, 16, 24, 32};
            t->SetBitmap(w, h, kBpp[rest[4] % 5], (RndTex::Type)rest[5], rest[6] & 1);
            break;
        }
        }
        CheckRanges(*t);
        ThePsRnd.BeginDrawing();
        t->Select(PsTex::MODULATE);
        CheckRanges(*t);
        if (data[0] & 0x80) {
            RndBitmap view;
            t->LockBitmap(view, PsTex::kWritePixels);
            t->UnlockBitmap();
            t->Select(PsTex::DECAL);
            CheckRanges(*t);
        }
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    });
    if (ThePsRnd.Drawing()) {
        ThePsRnd.EndDrawing();
        sceGsSyncPath(0, 0);
    }
    delete t;
    return 0;
}
