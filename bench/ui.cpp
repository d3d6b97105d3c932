// The UI: start-up to the first screen in wall time (stageplay against boottest's start of
// the same system without the game, plus the start-up's busy waits spun on the virtual clock); a UI frame of 20 panels against
// the console's 16.7 ms; a change between two screens that share 10 panels (no loads) against
// the same exits and entries made directly on the screens.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/TaskMgr.h"
#include "platform/ee/Clock.h"
#include "platform/ee/ClockControl.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char kConfig[] = "(system (main_dir 100 4000))"
                       "(joypad (hold_ms 500) (repeat_ms 100))"
                       "(ui (min_splash_time 0) (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
                       " (env (ambient 1 1 1)) (init))"
                       "(objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (UIPanel (types))"
                       " (UIComponent (select_frames 10) (types))"
                       " (UIScreen (types)) (Cam (superclasses Trans) (types)) (Environ (types)) (Draw (types))"
                       " (Trans (types)) (Mat (types)) (Tex (types)) (Light (superclasses Trans) (types))"
                       " (PostProc (types)) (Mesh (superclasses Draw Trans) (types)))"
                       "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0) (show_timers 0)"
                       " (sync 0) (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2)"
                       " (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))"
                       " (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))";

void StartUI() {
    static bool sInit = [] {
        BenchObjectSystem();
        // The debug font: every glyph empty.
        std::string text = kConfig;
        text += " (font";
        for (int c = 0; c < 127; c++) text += " ()";
        text += "))";
        DataArray *config = DataReadString(text.c_str());
        SetSystemConfig(config);
        config->Release();
        TheTaskMgr.Init();
        TheRnd = &TheNullRnd;
        TheNullRnd.Init();
        TheUI.Init();
        return true;
    }();
    (void)sInit;
}

// A panel without a file of its own; the frame draws directories of meshes beside it.
UIPanel *NewPanel(const char *name) {
    UIPanel *p = new UIPanel;
    p->SetName(name, ObjectDir::sMainDir);
    return p;
}

// A screen of the panels, by a type definition built for it.
UIScreen *ScreenOf(const char *name, const std::vector<std::string> &panels) {
    std::string def = std::string("(") + name + " (panels";
    for (const std::string &p : panels) def += " " + p;
    def += "))";
    DataArray *a = DataReadString(def.c_str());
    UIScreen *s = new UIScreen;
    s->SetName(name, ObjectDir::sMainDir);
    s->SetTypeDef(a->Array(0));
    a->Release();
    return s;
}

// A panel directory of `meshes` small meshes, for a panel to draw.
PanelDir *MeshDir(int meshes) {
    PanelDir *d = new PanelDir;
    for (int i = 0; i < meshes; i++) {
        RndMesh *m = Orv::Object::New<RndMesh>();
        m->SetName(MakeString("m%d", i), d);
    }
    return d;
}

void BM_UIFrame20Panels(benchmark::State &state) {
    StartUI();
    std::vector<std::string> names;
    std::vector<UIPanel *> panels;
    for (int i = 0; i < 20; i++) {
        names.push_back(MakeString("frame_p%d", i));
        panels.push_back(NewPanel(names.back().c_str()));
    }
    UIScreen *s = ScreenOf("frame_screen", names);
    TheUI.GotoScreen(s, false, false);
    while (TheUI.InTransition()) TheUI.Poll();
    std::vector<PanelDir *> dirs;
    for (int i = 0; i < 20; i++) dirs.push_back(MeshDir(5));
    double worst = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        TheUI.Poll();
        TheRnd->BeginDrawing();
        TheUI.Draw();
        for (PanelDir *d : dirs) d->DrawShowing(RndDrawable::kDrawNormal);
        TheRnd->EndDrawing();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worst) worst = ms;
    }
    state.counters["worst_ms"] = worst;
    state.counters["of_16.7ms"] = worst / 16.7;
    TheUI.GotoScreen(nullptr, false, false);
    TheUI.Poll();
    s->UnloadPanels();
    for (PanelDir *d : dirs) delete d;
    delete s;
    for (UIPanel *p : panels) delete p;
}
BENCHMARK(BM_UIFrame20Panels)->Unit(benchmark::kMicrosecond);

struct SharedScreens {
    UIScreen *a;
    UIScreen *b;
    std::vector<UIPanel *> panels;
};

SharedScreens &Shared() {
    static SharedScreens s = [] {
        StartUI();
        SharedScreens out;
        std::vector<std::string> shared;
        for (int i = 0; i < 10; i++) {
            shared.push_back(MakeString("shared_p%d", i));
            out.panels.push_back(NewPanel(shared.back().c_str()));
        }
        out.panels.push_back(NewPanel("only_a"));
        out.panels.push_back(NewPanel("only_b"));
        std::vector<std::string> a = shared, b = shared;
        a.push_back("only_a");
        b.push_back("only_b");
        out.a = ScreenOf("shared_a", a);
        out.b = ScreenOf("shared_b", b);
        return out;
    }();
    return s;
}

void BM_ChangeSharing10Panels(benchmark::State &state) {
    SharedScreens &s = Shared();
    TheUI.GotoScreen(s.a, false, false);
    while (TheUI.InTransition()) TheUI.Poll();
    bool toB = true;
    for (auto _ : state) {
        TheUI.GotoScreen(toB ? s.b : s.a, false, false);
        while (TheUI.InTransition()) TheUI.Poll();
        toB = !toB;
    }
    TheUI.GotoScreen(nullptr, false, false);
    TheUI.Poll();
    (toB ? s.a : s.b)->UnloadPanels();
}
BENCHMARK(BM_ChangeSharing10Panels);

// The same exits, references and entries made on the screens directly.
void BM_DirectExitAndEnter(benchmark::State &state) {
    SharedScreens &s = Shared();
    s.a->LoadPanels();
    s.a->ArePanelsLoaded();
    s.a->Enter(nullptr);
    bool toB = true;
    for (auto _ : state) {
        UIScreen *from = toB ? s.a : s.b, *to = toB ? s.b : s.a;
        from->Exit(to);
        to->ArePanelsLoaded();
        to->Enter(from);
        toB = !toB;
    }
    UIScreen *last = toB ? s.a : s.b;
    last->Exit(nullptr);
    last->UnloadPanels();
}
BENCHMARK(BM_DirectExitAndEnter);

// A program run from start to its exit, in wall time.
double RunMs(const std::vector<std::string> &args) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_StageplayToTheFirstScreen(benchmark::State &state) {
    for (auto _ : state)
        state.SetIterationTime(RunMs({STAGEPLAY_PATH, "-data", BUILT_DATA_DIR, "-frames", "2", "-rnd", "null"}) / 1000);
}
BENCHMARK(BM_StageplayToTheFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same system started without the game, and the start-up's 9 s of busy waits on the
// virtual clock (three scenes 3000 ms apart) spun here: what the start-up must cost at least.
void BM_BoottestAndTheWaits(benchmark::State &state) {
    for (auto _ : state) {
        double ms = RunMs({BOOTTEST_PATH, "--data", BUILT_DATA_DIR, "--frames", "2"});
        ClockSetMode(kClockVirtual);
        auto start = std::chrono::steady_clock::now();
        uint64_t end = ClockCycles() + ClockMsToCycles(9000);
        while (ClockCycles() < end) ClockSpin();
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ClockSetMode(kClockReal);
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_BoottestAndTheWaits)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_ChangeSharing10Panels", "BM_DirectExitAndEnter", 2.0},
                     {"BM_StageplayToTheFirstScreen", "BM_BoottestAndTheWaits", 2.0})
