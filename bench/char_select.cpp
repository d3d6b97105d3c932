// The character select's frame while the player scrolls: a step to the next outfit every 0.2 s
// (12 frames at 60 Hz) round all ten stand-in characters, so the panel loads one and evicts
// another as it goes, against the same screen scrolling round six outfits that are all cached
// (nothing loads). Each iteration is one step: 12 frames of the load manager and the panel,
// the shown character placed and polled (items are frames).
#include "BenchRnd.h"
#include "band/BandPlacer.h"
#include "char/CharInit.h"
#include "game/meta/CharsysPanel.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include <benchmark/benchmark.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const int kFramesPerStep = 12;
const char *kAll[] = {"axel_punk", "axel_suit", "izzy_rock", "izzy_glam", "grim_hood",
                      "grim_robe", "marla_denim", "marla_leather", "dex_suit", "dex_flannel"};

void Init() {
    static bool sInit = [] {
        BenchObjectSystem();
        std::string text = BenchRndConfig("(Mesh (types)) (Group (types)) (RndDir (types)) (Character (types))"
                                          " (UIPanel (types)) (BandPlacer (types))");
        text += "(characters (axel (axel_punk) (axel_suit)) (izzy (izzy_rock) (izzy_glam)) (grim (grim_hood) (grim_robe))"
                " (marla (marla_denim) (marla_leather)) (dex (dex_suit) (dex_flannel)))";
        DataArray *config = DataReadString(text.c_str());
        SetSystemConfig(config);
        config->Release();
        TrigTableInitSize(32);
        TheRnd = &TheNullRnd;
        TheRnd->Init();
        TheTaskMgr.Init();
        CharInit();
        Orv::Object::RegisterFactory(BandPlacer::StaticClassName(), BandPlacer::NewObject);
        // Scene files load from under the data root, the working folder.
        if (chdir(BUILT_DATA_DIR) != 0) return false;
        FilePath::sRoot = FileRoot();
        return true;
    }();
    (void)sInit;
}

// Frames that had a character loading, to show the loading case does load.
long gLoadingFrames = 0;

void Frames(CharsysPanel *p, int n) {
    for (int i = 0; i < n; i++) {
        TheLoadMgr.Poll();
        p->Poll();
        for (int m = 0; m < p->NumModels(); m++) {
            if (p->Model(m).IsLoading()) {
                gLoadingFrames++;
                break;
            }
        }
    }
}

void Scroll(benchmark::State &state, int numOutfits) {
    Init();
    std::string order;
    for (int i = 0; i < numOutfits; i++) order += std::string(" ") + kAll[i];
    CharsysPanel *p = new CharsysPanel;
    p->SetName("char_multi", ObjectDir::sMainDir);
    DataArray *def = DataReadString(MakeString("((load_order%s) (num_placers 1))", order.c_str()));
    p->SetTypeDef(def->Array(0));
    def->Release();
    BandPlacer *placer = Orv::Object::New<BandPlacer>();
    placer->SetName("placer", ObjectDir::sMainDir);
    p->CheckLoad();
    p->CheckIsLoaded();
    p->Enter();
    DataArray *setPlacer = DataReadString("(x set_placer 0 placer)");
    p->Handle(setPlacer->Array(0), true);
    setPlacer->Release();
    int at = 0;
    auto Show = [&](int i) {
        Message m(Symbol("show_char"), DataNode(0), DataNode(Symbol(kAll[i])));
        p->Handle(m, true);
    };
    Show(at);
    // The cached screen has every outfit in before timing starts; both start from a settled cache.
    for (int i = 0; i < numOutfits * 200; i++) Frames(p, 1);
    if (numOutfits <= CharsysPanel::kMaxLoaded) {
        for (int i = 0; i < numOutfits; i++) {
            Show(i);
            Frames(p, 200);
        }
    }
    int loaded = 0;
    for (int m = 0; m < p->NumModels(); m++) loaded += p->Model(m).Loaded() != nullptr;
    if (!loaded) return state.SkipWithError("no character loaded: build the data first");
    gLoadingFrames = 0;
    for (auto _ : state) {
        at = (at + 1) % numOutfits;
        Show(at);
        Frames(p, kFramesPerStep);
    }
    state.SetItemsProcessed(state.iterations() * kFramesPerStep);
    state.counters["loading_frames_per_step"] = benchmark::Counter(double(gLoadingFrames) / state.iterations());
    p->Exit();
    while (p->Exiting()) Frames(p, 1);
    p->CheckUnload();
    delete p;
    delete placer;
}

void BM_ScrollLoadingEveryOutfit(benchmark::State &state) { Scroll(state, 10); }
BENCHMARK(BM_ScrollLoadingEveryOutfit)->Unit(benchmark::kMillisecond);

// The anchor: the same scrolling and frames with every outfit of the order already cached.
void BM_ScrollAllCached(benchmark::State &state) { Scroll(state, 6); }
BENCHMARK(BM_ScrollAllCached)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
