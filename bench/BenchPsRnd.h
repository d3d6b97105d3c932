#pragma once
// The console renderer's benchmarks: the heaps in the memory the DMA reaches, the graphics
// stand-ins powered on with the mesh packets' heap, and the PS2 renderer started on the
// renderer benchmarks' configuration, its overlays hidden.
#include "BenchRnd.h"
#include "math/Trig.h"
#include "obj/AutoTimer.h"
#include "obj/SystemConfig.h"
#include "os/MemConfig.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "render_ps2/PsRnd.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include <cstdio>
#include <string>

inline void BenchPrintFailure(bool &fail, char *text) {
    if (fail) fprintf(stderr, "%s\n", text);
}

// First, before anything is allocated: the heaps as the game's start-up builds them, in the
// arena the DMA reaches (texture pixels and packets must lie there), `mainBytes` the main heap.
inline void BenchPsMemory(int mainBytes) {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    std::string text = "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0) (ps2_clamp_32 0)"
                       " (track_stl 0) (pool (big_hunk 262144)) (arena_size 67108864)"
                       " (heaps (main (size " +
                       std::to_string(mainBytes) + "))))";
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    MemInit();
    SetSystemConfig(nullptr);
}

// The graphics stand-ins powered on; the back end's mesh packets get a heap of `rndBytes` where
// there is none (0: no heap).
inline void BenchPsGraphics(int rndBytes) {
    GraphicsPowerOn();
    if (rndBytes && MemFindHeap("rnd") < 0) AddHeap("rnd", rndBytes, true, Heap::kFirstFit, 0);
}

// The whole start: memory, the script core, the configuration, the table sines and timers, the
// stand-ins draining DMA lazily with their faults printed, and ThePsRnd as TheRnd. `types`: the
// object types beyond the renderer's own, as the configuration lists them.
inline void BenchPsRnd(int mainBytes, int rndBytes, const char *types) {
    BenchPsMemory(mainBytes);
    TheDebug.SetModalCallback(BenchPrintFailure);
    DataInit();
    // The console's guard band; the overlays never drawn.
    std::string text = BenchRndConfig(
        types, "(width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0.3 0.3 0.3) (show_timers 0) (sync 0)"
               " (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2) (guard_band 0 0)"
               " (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))"
               " (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))");
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    ObjectDir::Init();
    TrigTableInitSize(32);
    AutoTimer::Init(nullptr);
    BenchPsGraphics(rndBytes);
    DmacSetDrainMode(kDmacDrainLazy);
    DeviceSetFaultHandler([](const char *text) { fprintf(stderr, "device fault: %s\n", text); });
    TheRnd = &ThePsRnd;
    ThePsRnd.Init();
    // The renderer's start sets its own failure handler.
    TheDebug.SetModalCallback(BenchPrintFailure);
}
