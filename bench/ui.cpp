// The UI: start-up to the first screen in wall time (stageplay against boottest's start of
// the same system without the game, plus the start-up's busy waits spun on the virtual clock); a UI frame of 20 panels against
// the console's 16.7 ms; a change between two screens that share 10 panels (no loads) against
// the same exits and entries made directly on the screens. Components: a panel directory of 500
// listing them (against the renderer directory's listing alone) and navigating past 100 disabled
// ones (against following the same links by hand); a frame of 100 labels changing fonts by state
// and 20 sliders of one resource against the console's 16.7 ms.
#include "BenchProcess.h"
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/TaskMgr.h"
#include "platform/ee/Clock.h"
#include "platform/ee/ClockControl.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Text.h"
#include "render/TransAnim.h"
#include "ui/PanelDir.h"
#include "ui/UIComponent.h"
#include "ui/UILabel.h"
#include "ui/UISlider.h"
#include "utl/File.h"
#include "ui/UIManager.h"
#include "ui/UIPanel.h"
#include "ui/UIScreen.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>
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

// The widgets' resources, written at the start into a folder of the run's own.
std::string gFolder;

void WriteWidgetResources() {
    RndDir *label = new RndDir;
    label->SetName("label.pexa", label);
    Orv::Object::New<RndText>()->SetName("text.tmpl", label);
    for (const char *name : {"white", "yellow", "grey"}) {
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName(MakeString("%s.mat", name), label);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName(MakeString("%s.font", name), label);
        font->SetMat(mat);
    }
    DirLoader::SaveObjects((gFolder + "/label.pexa").c_str(), label);
    delete label;
    RndDir *slider = new RndDir;
    slider->SetName("slider.pexa", slider);
    for (const char *name : {"white.mat", "yellow.mat"}) Orv::Object::New<RndMat>()->SetName(name, slider);
    for (const char *name : {"bar.mesh", "knob.mesh"}) {
        RndMesh *m = Orv::Object::New<RndMesh>();
        m->SetName(name, slider);
        m->SetTransParent(slider, false);
    }
    RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
    anim->SetName("knob.anim", slider);
    anim->SetTrans(slider->Find<RndMesh>("knob.mesh"));
    anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
    anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
    DirLoader::SaveObjects((gFolder + "/slider.pexa").c_str(), slider);
    delete slider;
}

void RemoveWidgetResources() {
    unlink((gFolder + "/label.pexa").c_str());
    unlink((gFolder + "/slider.pexa").c_str());
    rmdir(gFolder.c_str());
}

void StartUI() {
    static bool sInit = [] {
        BenchObjectSystem();
        gFolder = "/tmp/orv_bench_ui_" + std::to_string(getpid());
        // The debug font: every glyph empty.
        std::string text = kConfig;
        std::string widgets = " (UILabel (resource_file \"" + gFolder +
                              "/label.pexa\") (texts (text text.tmpl (normal white.font) (focused yellow.font)"
                              " (disabled grey.font))) (types))"
                              " (UISlider (resource_file \"" + gFolder +
                              "/slider.pexa\") (meshes (bar.mesh (normal white.mat) (focused yellow.mat))"
                              " (knob.mesh (normal white.mat) (focused yellow.mat))) (types))"
                              " (UIButton (types)) (UITrigger (types)) (Font (types)) (Text (superclasses Draw Trans) (types))"
                              " (RndDir (types)) (Anim (types)) (TransAnim (types)) (Poll (types))";
        text.insert(text.find(" (UIScreen (types))"), widgets);
        text += " (font";
        for (int c = 0; c < 127; c++) text += " ()";
        text += "))";
        DataArray *config = DataReadString(text.c_str());
        SetSystemConfig(config);
        config->Release();
        TheTaskMgr.Init();
        TheRnd = &TheNullRnd;
        TheNullRnd.Init();
        FileMkDir(gFolder.c_str());
        atexit(RemoveWidgetResources);
        static SceneRootScope sRoot((gFolder + "/").c_str());
        WriteWidgetResources();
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

// A panel directory (or, for the anchor, a renderer directory) of n components, each linked
// down to the next.
template <class Dir> Dir *ComponentDir(int n) {
    Dir *d = new Dir;
    d->SetName("components", d);
    UIComponent *prev = nullptr;
    for (int i = 0; i < n; i++) {
        UIComponent *c = Orv::Object::New<UIComponent>();
        c->SetName(MakeString("c%d", i), d);
        if (prev) prev->SetNavDown(c);
        prev = c;
    }
    return d;
}

void BM_PanelDirSync500(benchmark::State &state) {
    StartUI();
    PanelDir *d = ComponentDir<PanelDir>(500);
    for (auto _ : state) d->SyncObjects();
    benchmark::DoNotOptimize(d->Components().size());
    delete d;
}
BENCHMARK(BM_PanelDirSync500)->Unit(benchmark::kMicrosecond);

// The renderer directory's own listing of the same objects.
void BM_RndDirSync500(benchmark::State &state) {
    StartUI();
    RndDir *d = ComponentDir<RndDir>(500);
    for (auto _ : state) d->SyncObjects();
    delete d;
}
BENCHMARK(BM_RndDirSync500)->Unit(benchmark::kMicrosecond);

// From the first of 102 components past 100 disabled ones to the last, and back by focus.
void BM_PanelNavPast100Disabled(benchmark::State &state) {
    StartUI();
    PanelDir *d = ComponentDir<PanelDir>(102);
    d->SyncObjects();
    UIComponent *first = d->Components().front(), *last = nullptr;
    for (UIComponent *c : d->Components()) {
        if (!c->NavDown()) last = c;
        else if (c != first) c->SetState(UIComponent::kDisabled);
    }
    for (auto _ : state) {
        d->SetFocusComponent(first);
        benchmark::DoNotOptimize(d->PanelNav(14));
    }
    if (d->FocusComponent() != last) state.SkipWithError("the walk did not end on the last component");
    delete d;
}
BENCHMARK(BM_PanelNavPast100Disabled)->Unit(benchmark::kMicrosecond);

// The same focus changes and the same links followed by hand, without the loop guard.
void BM_FollowLinksPast100Disabled(benchmark::State &state) {
    StartUI();
    PanelDir *d = ComponentDir<PanelDir>(102);
    d->SyncObjects();
    UIComponent *first = d->Components().front();
    for (UIComponent *c : d->Components()) {
        if (c->NavDown() && c != first) c->SetState(UIComponent::kDisabled);
    }
    for (auto _ : state) {
        d->SetFocusComponent(first);
        UIComponent *c = first->NavDown();
        while (c && c->GetState() == UIComponent::kDisabled) c = c->NavDown();
        d->SetFocusComponent(c);
    }
    delete d;
}
BENCHMARK(BM_FollowLinksPast100Disabled)->Unit(benchmark::kMicrosecond);

// 100 labels whose states change every frame (so their fonts do) and 20 sliders of one
// resource, each posing and placing it, drawn on the null renderer.
void BM_UIFrame100Labels20Sliders(benchmark::State &state) {
    StartUI();
    PanelDir *d = new PanelDir;
    d->SetName("widgets", d);
    std::vector<UILabel *> labels;
    for (int i = 0; i < 100; i++) {
        UILabel *l = Orv::Object::New<UILabel>();
        l->SetName(MakeString("l%d", i), d);
        l->SetType(Symbol());
        l->SetProperty(Symbol("text_token"), DataNode(Symbol("label")));
        labels.push_back(l);
    }
    std::vector<UISlider *> sliders;
    for (int i = 0; i < 20; i++) {
        UISlider *s = Orv::Object::New<UISlider>();
        s->SetName(MakeString("s%d", i), d);
        s->SetType(Symbol());
        s->SetNumSteps(5);
        s->SetCurrent(i % 5);
        Transform xfm;
        xfm.v.Set((float)(i * 10), 0, (float)(-i * 10));
        s->SetLocalXfm(xfm);
        sliders.push_back(s);
    }
    d->SyncObjects();
    double worst = 0;
    int frame = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        frame++;
        for (int i = 0; i < 100; i++) labels[i]->SetState((UIComponent::State)((i + frame) % 3));
        TheRnd->BeginDrawing();
        d->DrawShowing(RndDrawable::kDrawNormal);
        TheRnd->EndDrawing();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worst) worst = ms;
    }
    state.counters["worst_ms"] = worst;
    state.counters["of_16.7ms"] = worst / 16.7;
    delete d;
}
BENCHMARK(BM_UIFrame100Labels20Sliders)->Unit(benchmark::kMicrosecond);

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

// A program run from start to its exit, in wall time; -1 when it failed.
double RunMs(const std::vector<std::string> &args) {
    BenchProcessRun run = BenchRunQuietly(args);
    return run.ok ? run.wallMs : -1;
}

void BM_StageplayToTheFirstScreen(benchmark::State &state) {
    for (auto _ : state) {
        double ms = RunMs({STAGEPLAY_PATH, "-data", BUILT_DATA_DIR, "-frames", "2", "-rnd", "null"});
        if (ms < 0) return state.SkipWithError("stageplay failed");
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(BM_StageplayToTheFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The same system started without the game, and the start-up's 9 s of busy waits on the
// virtual clock (three scenes 3000 ms apart) spun here: what the start-up must cost at least.
void BM_BoottestAndTheWaits(benchmark::State &state) {
    for (auto _ : state) {
        double ms = RunMs({BOOTTEST_PATH, "--data", BUILT_DATA_DIR, "--frames", "2"});
        if (ms < 0) return state.SkipWithError("boottest failed");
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
                     {"BM_PanelDirSync500", "BM_RndDirSync500", 2.0},
                     {"BM_PanelNavPast100Disabled", "BM_FollowLinksPast100Disabled", 2.0},
                     // Processes of their own, timed by hand in wall time.
                     {"BM_StageplayToTheFirstScreen", "BM_BoottestAndTheWaits", 2.0, true})
