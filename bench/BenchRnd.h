#pragma once
// The renderer's benchmarks on the null renderer: the object system, a configuration of the
// renderer's own object types and the null renderer's settings (a debug font of empty glyphs),
// the table sines and the null renderer started.
#include "BenchSystem.h"
#include "math/Trig.h"
#include "render/NullRnd.h"
#include <string>

// The null renderer's settings: a 640 x 448 screen, every overlay.
inline const char kBenchRndSettings[] =
    "(width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0) (show_timers 0) (sync 0)"
    " (shadow_plane 0 0 1 0) (limit_uv_range 2) (console_buffer 20)"
    " (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1)) (paramedit (lines 1)) (output (lines 4))"
    " (input (lines 1)))";

// The configuration's text: the object system's and the renderer's own object types with
// `types` (as the configuration lists them, "(Font (types))"), the renderer's `settings` and a
// debug font of empty glyphs.
inline std::string BenchRndConfig(const char *types, const char *settings = kBenchRndSettings) {
    std::string text = std::string("(system (main_dir 100 4000))"
                                   "(objects (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types))"
                                   " (Cam (types)) (Light (types)) (Environ (types)) (PostProc (types)) (Tex (types))"
                                   " (Mat (types)) ") +
                       types + ")(rnd " + settings + " (font";
    for (int c = 0; c < 127; c++) text += " ()";
    return text + "))";
}

inline void BenchNullRnd(const char *types) {
    BenchObjectSystem();
    DataArray *config = DataReadString(BenchRndConfig(types).c_str());
    SetSystemConfig(config);
    config->Release();
    TrigTableInitSize(32);
    TheRnd = &TheNullRnd;
    TheRnd->Init();
}
