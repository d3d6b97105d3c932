#pragma once
// The renderer's benchmarks on the null renderer: the object system, a configuration of the
// renderer's own object types and the null renderer's settings (a debug font of empty glyphs),
// the table sines and the null renderer started.
#include "BenchSystem.h"
#include "math/Trig.h"
#include "render/NullRnd.h"
#include <string>

// `types`: the object types the benchmark makes beyond the renderer's own, as the configuration
// lists them ("(Font (types))").
inline void BenchNullRnd(const char *types) {
    BenchObjectSystem();
    std::string text = std::string("(system (main_dir 100 4000))"
                                   "(objects (Object (types)) (ObjectDir (types)) (Draw (types)) (Trans (types))"
                                   " (Cam (types)) (Light (types)) (Environ (types)) (PostProc (types)) (Tex (types))"
                                   " (Mat (types)) ") +
                       types +
                       ")"
                       "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0)"
                       " (show_timers 0) (sync 0) (shadow_plane 0 0 1 0) (limit_uv_range 2) (console_buffer 20)"
                       " (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1)) (paramedit (lines 1))"
                       " (output (lines 4)) (input (lines 1)))"
                       " (font";
    for (int c = 0; c < 127; c++) text += " ()";
    text += "))";
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    TrigTableInitSize(32);
    TheRnd = &TheNullRnd;
    TheRnd->Init();
}
