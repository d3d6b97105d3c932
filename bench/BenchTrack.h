#pragma once
// The note highway's benchmarks, on the null renderer or, built with ORV_BENCH_PS2, through the
// console back end: the renderer's configuration with the game's track sections and `sections`
// beyond them, the renderer started and the built track scene loaded as the track directory.
#include "BenchRnd.h"
#ifdef ORV_BENCH_PS2
#include "BenchPsRnd.h"
#endif
#include "game/track/GraphicsUtl.h"
#include "obj/DirLoader.h"
#include "render/Dir.h"
#include <fstream>
#include <sstream>
#include <string>

// `types`: object types beyond the highway's renderer classes, as the configuration lists them.
// The configuration stays the system's; it is returned for the sections the caller reads.
inline DataArray *BenchTrackStart(const char *types, const std::string &sections) {
#ifdef ORV_BENCH_PS2
    BenchPsMemory(50000000);
#endif
    BenchObjectSystem();
    std::ifstream in(std::string(DATA_CONFIG_DIR) + "/track.dta");
    std::stringstream track;
    track << in.rdbuf();
    std::string text = std::string("(system (main_dir 200 8000))"
                                   "(objects (Object (types)) (ObjectDir (types)) (RndDir (types)) (Draw (types))"
                                   " (Trans (types)) (Anim (types)) (Group (types)) (Mesh (types)) (MultiMesh (types))"
                                   " (Cam (types)) (Light (types)) (Environ (types)) (Tex (types)) (Mat (types))"
                                   " (MatAnim (types)) (TransAnim (types)) (AnimFilter (types)) (ParticleSys (types))") +
                       types +
                       ")(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0)"
                       " (show_timers 0) (sync 0) (shadow_plane 0 0 1 0) (limit_uv_range 2) (guard_band 0 0)"
                       " (console_buffer 20) (overlays (rate (lines 1)) (heap (lines 1)) (stats (lines 1))"
                       " (paramedit (lines 1)) (output (lines 4)) (input (lines 1)))"
                       " (font";
    for (int c = 0; c < 127; c++) text += " ()";
    text += "))" + sections + track.str();
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    TrigTableInitSize(32);
#ifdef ORV_BENCH_PS2
    BenchPsGraphics(8 << 20);
    TheRnd = &ThePsRnd;
#else
    TheRnd = &TheNullRnd;
#endif
    TheRnd->Init();
    std::string scene = std::string(BUILT_DATA_DIR) + "/track/track.kr";
    TheTrackDir = dynamic_cast<RndDir *>(DirLoader::LoadObjects(FilePath(scene.c_str()), nullptr, nullptr));
    return config;
}
