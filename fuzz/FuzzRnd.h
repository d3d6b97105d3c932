#pragma once
// What the renderer's fuzz targets start once: the symbols and a quiet failure service, the
// script core without functions, a configuration of the renderer's own object types and the
// null renderer's settings (a debug font of empty glyphs), the load manager on a platform and
// the main directory. The renderer itself, and what else a target needs, the target starts.
#include "FuzzSupport.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include <string>

namespace fuzz {

// `types`: the object types the target makes beyond the renderer's own, as the configuration
// lists them ("(Font (types))").
inline void StartRndObjects(const char *types, Platform platform) {
    Init(false);
    DataInit();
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
    TheLoadMgr.Init();
    TheLoadMgr.SetPlatform(platform);
    ObjectDir::Init();
}

} // namespace fuzz
