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
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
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

// A new object of class T named in the main directory.
template <class T> T *Fresh(const char *name) {
    T *obj = Orv::Object::New<T>();
    obj->SetName(name, ObjectDir::sMainDir);
    return obj;
}

// A text named `name` in the font "font" over `mat`, whose characters `first` to `last` each
// take a whole cell: what the records under test name.
inline RndText *TextInFont(const char *name, RndMat *mat, char first, char last) {
    RndFont *font = Fresh<RndFont>("font");
    font->SetMat(mat);
    for (int c = first; c <= last; c++) font->OwnCharInfo(c) = {0, 0, 1, 1};
    RndText *t = Fresh<RndText>(name);
    t->SetFont(font);
    return t;
}

// A new "fuzz" object of class T that read the input as its record, as far as it could.
template <class T> T *LoadFresh(const uint8_t *data, size_t size, bool little) {
    T *obj = Fresh<T>("fuzz");
    Run([&] {
        BufStream s((void *)data, (int)size, little);
        obj->Load(s);
    });
    return obj;
}

// The object's record saved must read back whole into a fresh one; aborts where it does not.
template <class T> void SavedReadsBackWhole(T *obj, bool little) {
    MemStream out(little);
    obj->Save(out);
    int saved = out.Tell();
    out.Seek(0, BinStream::kSeekBegin);
    T *back = Fresh<T>("back");
    back->Load(out);
    if (out.Tell() != saved) abort();
    delete back;
}

} // namespace fuzz
