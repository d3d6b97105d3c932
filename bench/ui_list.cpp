// Lists: a list scrolled every frame (a step a frame on a fast clock, both ways) over a provider
// of 100 rows and of 100,000, whose frame must cost the same whatever the row count and stay
// far inside the console's 16.7 ms; and filling the 10 rows of a list's window against setting
// the same 10 texts on the same templates alone.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/TaskMgr.h"
#include "render/Dir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/NullRnd.h"
#include "render/Text.h"
#include "ui/ListProvider.h"
#include "ui/UIList.h"
#include "ui/UIManager.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kConfig[] =
    "(system (main_dir 100 4000))"
    "(ui (min_splash_time 0) (use_joypad 0) (cam (near 1) (far 1000) (fov 90) (y -224) (z-range 0 1))"
    " (env (ambient 1 1 1)) (init))"
    "(objects (Object (types)) (ObjectDir (types)) (PanelDir (types)) (UIPanel (types)) (UIScreen (types))"
    " (UIComponent (select_frames 10) (types)) (Cam (superclasses Trans) (types)) (Environ (types))"
    " (Draw (types)) (Trans (types)) (Mat (types)) (Tex (types)) (Light (superclasses Trans) (types))"
    " (PostProc (types)) (Mesh (superclasses Draw Trans) (types)) (Font (types))"
    " (Text (superclasses Draw Trans) (types)) (RndDir (types)) (Poll (types))"
    " (UIList (resource_file \"FOLDER/list.pexa\") (types (menu (vertical 1)"
    "    (colors ((highlight (normal 1 0 0)) (normal (normal 0 1 0)) (disabled (normal 0 0 1))))"
    "    (back_arrow \"arrow.mesh\") (next_arrow \"arrow.mesh\") (highlight \"hl.mesh\")"
    "    (element (text row.tmpl)) (provider (\"item\"))))))"
    "(rnd (width 640) (height 448) (bpp 32) (timer_maxms 50) (clear_color 0 0 0) (show_timers 0)"
    " (sync 0) (shadow_plane 0 0 1 0) (console_buffer 20) (limit_uv_range 2)"
    " (overlays (rate (lines 1) (showing 0)) (heap (lines 1) (showing 0)) (stats (lines 2) (showing 0))"
    " (paramedit (lines 1) (showing 0)) (output (lines 4) (showing 0)) (input (lines 1) (showing 0)))";

std::string gFolder;

void RemoveResources() {
    TheUI.Terminate();
    unlink((gFolder + "/list.pexa").c_str());
    rmdir(gFolder.c_str());
}

void StartUI() {
    static bool sInit = [] {
        BenchObjectSystem();
        gFolder = "/tmp/orv_bench_ui_list_" + std::to_string(getpid());
        std::string text = kConfig;
        for (size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, gFolder);
        // The debug font: every glyph empty.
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
        atexit(RemoveResources);
        static SceneRootScope sRoot((gFolder + "/").c_str());
        RndDir *dir = new RndDir;
        dir->SetName("list.pexa", dir);
        RndMat *mat = Orv::Object::New<RndMat>();
        mat->SetName("row.mat", dir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName("row.font", dir);
        font->SetMat(mat);
        RndText *t = Orv::Object::New<RndText>();
        t->SetName("row.tmpl", dir);
        t->SetFont(font);
        for (const char *name : {"arrow.mesh", "hl.mesh"}) Orv::Object::New<RndMesh>()->SetName(name, dir);
        DirLoader::SaveObjects((gFolder + "/list.pexa").c_str(), dir);
        delete dir;
        TheUI.Init();
        return true;
    }();
    (void)sInit;
}

// Rows "row N", every one active.
class Rows : public ListProvider {
public:
    explicit Rows(int n) : mNum(n) {}
    const char *Text(int, int data, int) const override { return MakeString("row %d", data); }
    RndMat *Mat(int, int, int) const override { return nullptr; }
    int NumData() const override { return mNum; }
    int mNum;
};

UIList *NewList(ListProvider *p, int display) {
    UIList *l = Orv::Object::New<UIList>();
    l->SetName("list", ObjectDir::sMainDir);
    l->SetType(Symbol("menu"));
    l->SetNumDisplay(display);
    l->SetProvider(p);
    return l;
}

void BM_ListScrollEveryFrame(benchmark::State &state) {
    StartUI();
    Rows rows((int)state.range(0));
    UIList *l = NewList(&rows, 10);
    l->SetCircular(true);
    // A step takes a frame: every frame one ends and the next begins.
    l->SetSpeed(0);
    float now = 0;
    int frame = 0;
    double worst = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Forwards for a while, then back: the rows that come in are new ones both ways.
        l->Scroll((frame++ / 50) % 2 ? -1 : 1);
        now += 1 / 60.0f;
        TheTaskMgr.SetUISeconds(now);
        l->Poll();
        l->DrawShowing(RndDrawable::kDrawNormal);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms > worst) worst = ms;
    }
    state.counters["worst_ms"] = worst;
    state.counters["of_16.7ms"] = worst / 16.7;
    delete l;
}
BENCHMARK(BM_ListScrollEveryFrame)->ArgName("rows")->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListFill10(benchmark::State &state) {
    StartUI();
    Rows rows(1000);
    UIList *l = NewList(&rows, 10);
    int first = 0;
    for (auto _ : state) {
        // Another window each time, so every text changes.
        l->SetSelected(first = (first + 10) % 990);
        l->Display().FillAll();
    }
    delete l;
}
BENCHMARK(BM_ListFill10)->Unit(benchmark::kMicrosecond);

// The same 10 texts set on 10 copies of the same template, and nothing else.
void BM_TextLayout10(benchmark::State &state) {
    StartUI();
    Rows rows(1000);
    UIList *l = NewList(&rows, 10);
    std::vector<RndText *> texts;
    for (ListElement *e : l->Display().Displays()) texts.push_back(static_cast<TextSlot *>(e->Slots()[0])->Text());
    int first = 0;
    for (auto _ : state) {
        first = (first + 10) % 990;
        for (int i = 0; i < 10; i++) texts[i]->SetText(rows.Text(first + i, first + i, 0));
    }
    delete l;
}
BENCHMARK(BM_TextLayout10)->Unit(benchmark::kMicrosecond);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_ListScrollEveryFrame/rows:100000", "BM_ListScrollEveryFrame/rows:100", 1.5},
                     {"BM_ListFill10", "BM_TextLayout10", 1.5})
