// Screen and panel type definitions from arbitrary arrays, driven through the UI manager: the
// input's text up to its first zero byte is read as script, each of its first arrays becoming
// the type of a panel (p0 to p3) and then of a screen (s0 to s3); each byte after the zero is
// one step: go to, force to, back to, push or pop a screen, poll, or press a button. Whatever
// the types say, the manager must end every run whole, and every screen must unload.
#include "FuzzSupport.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/JoypadMsgs.h"
#include "render/NullRnd.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char kConfig[] = "(system (main_dir 100 4000))"
                       "(joypad (hold_ms 500) (repeat_ms 100))"
                       "(ui (min_splash_time 0) (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
                       " (env (ambient 1 1 1)) (init))"
                       "(objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (UIPanel (types))"
                       " (UIComponent (select_frames 10) (types))"
                       " (UIScreen (types)) (Cam (superclasses Trans) (types)) (Environ (types)) (Draw (types))"
                       " (Trans (types)) (Mat (types)) (Tex (types)) (Light (superclasses Trans) (types))"
                       " (PostProc (types)) (Mesh (types)))"
                       "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0) (show_timers 0)"
                       " (sync 0) (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2)"
                       " (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))"
                       " (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))";

void Init() {
    fuzz::Init(false);
    DataInit();
    // The debug font: every glyph empty.
    std::string text = kConfig;
    text += " (font";
    for (int c = 0; c < 127; c++) text += " ()";
    text += "))";
    DataArray *config = DataReadString(text.c_str());
    SetSystemConfig(config);
    config->Release();
    TheLoadMgr.Init();
    TheTaskMgr.Init();
    ObjectDir::Init();
    TheRnd = &TheNullRnd;
    TheNullRnd.Init();
    TheUI.Init();
    DataTermFuncs();
}

const int kSlots = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    const uint8_t *zero = (const uint8_t *)memchr(data, 0, size);
    size_t textSize = zero ? (size_t)(zero - data) : size;
    std::string text((const char *)data, textSize);
    const uint8_t *steps = zero ? zero + 1 : data + size;
    size_t numSteps = (size_t)(data + size - steps);

    DataArray *types = nullptr;
    fuzz::Run([&] { types = DataReadString(text.c_str()); });
    UIPanel *panels[kSlots];
    UIScreen *screens[kSlots];
    for (int i = 0; i < kSlots; i++) {
        panels[i] = new UIPanel;
        panels[i]->SetName(MakeString("p%d", i), ObjectDir::sMainDir);
    }
    for (int i = 0; i < kSlots; i++) {
        screens[i] = new UIScreen;
        screens[i]->SetName(MakeString("s%d", i), ObjectDir::sMainDir);
    }
    if (types) {
        int n = 0;
        for (int i = 0; i < types->Size() && n < 2 * kSlots; i++) {
            if (types->Type(i) != kDataArray) continue;
            DataArray *def = types->Array(i);
            if (n < kSlots) fuzz::Run([&] { panels[n]->SetTypeDef(def); });
            else fuzz::Run([&] { screens[n - kSlots]->SetTypeDef(def); });
            n++;
        }
    }
    for (size_t i = 0; i < numSteps; i++) {
        uint8_t b = steps[i];
        UIScreen *s = (b >> 4) % (kSlots + 1) == kSlots ? nullptr : screens[(b >> 4) % (kSlots + 1)];
        fuzz::Run([&] {
            switch (b & 7) {
            case 0: TheUI.GotoScreen(s, false, false); break;
            case 1: TheUI.GotoScreen(s, true, false); break;
            case 2: TheUI.GotoScreen(s, false, true); break;
            case 3: TheUI.PushScreen(s); break;
            case 4: TheUI.PopScreen(s); break;
            case 5: TheUI.Handle(ButtonDownMsg(b >> 3 & 15, b >> 7), false); break;
            default:
                TheLoadMgr.Poll();
                TheUI.Poll();
                TheUI.Draw();
                break;
            }
        });
    }
    // Back to nothing: every screen's panels let go.
    fuzz::Run([&] {
        TheUI.CancelTransition();
        while (!TheUI.PushedScreens().empty()) {
            TheUI.PopScreen(nullptr);
            for (int i = 0; i < 8 && TheUI.InTransition(); i++) TheUI.Poll();
            TheUI.CancelTransition();
        }
        TheUI.GotoScreen(nullptr, false, false);
        TheUI.Poll();
        TheUI.CancelTransition();
    });
    for (UIScreen *s : screens) {
        // Whatever a failure left half done.
        for (UIPanel *p : s->Panels())
            while (p->LoadRefs() > 0) fuzz::Run([&] { p->CheckUnload(); });
    }
    for (UIScreen *s : screens) delete s;
    for (UIPanel *p : panels) delete p;
    if (types) types->Release();
    return 0;
}
