// A camera cut: a pick among 200 shots in 20 categories, each candidate asked through its
// script type whether it may follow, against an anchor doing the same choice over plain
// records (the same two passes, weights and random draw) and the same message to an object
// with no type per candidate. The aim: within four times the anchor (the shots are reached
// through their handles and their class's message chain, and each checked to be in the venue).
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/Msg.h"
#include "render/Cam.h"
#include "render/NullRnd.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include "world/CamShot.h"
#include "world/Dir.h"
#include "world/WorldInit.h"
#include <vector>

namespace {

const int kShots = 200, kCategories = 20;

WorldDir *Venue() {
    static WorldDir *sVenue = [] {
        BenchObjectSystem();
        TheRnd = &TheNullRnd;
        WorldInit();
        WorldDir *w = new WorldDir;
        w->SetName("venue", w);
        RndCam *cam = new RndCam;
        cam->SetName("venue.cam", w);
        w->SetCam(cam);
        for (int i = 0; i < kShots; i++) {
            CamShot *s = new CamShot;
            s->SetName(MakeString("shot%d", i), w);
            s->SetCategory(Symbol(MakeString("cat%d", i % kCategories)));
            s->SetProperty(Symbol("selection_weight"), DataNode(1.0f + i % 3));
        }
        w->SyncObjects();
        return w;
    }();
    return sVenue;
}

void BM_PickShot(benchmark::State &state) {
    WorldDir *w = Venue();
    std::vector<Symbol> cats;
    for (int c = 0; c < kCategories; c++) cats.push_back(Symbol(MakeString("cat%d", c)));
    SeedRand(1);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(w->GetCameraManager().FindCameraShot(cats[i++ % kCategories], nullptr));
}
BENCHMARK(BM_PickShot);

struct PlainShot {
    int category;
    float weight;
    bool enabled;
    bool shown;
};

void BM_PickPlain(benchmark::State &state) {
    Venue();
    std::vector<std::vector<PlainShot>> byCategory(kCategories);
    for (int i = 0; i < kShots; i++) byCategory[i % kCategories].push_back({i % kCategories, 1.0f + i % 3, true, false});
    Orv::Object *asked = new Orv::Object;
    Message ok(Symbol("shot_ok"), DataNode(0));
    std::vector<std::pair<PlainShot *, float>> candidates;
    SeedRand(1);
    int i = 0;
    for (auto _ : state) {
        std::vector<PlainShot> &shots = byCategory[i++ % kCategories];
        candidates.clear();
        float total = 0;
        for (int pass = 0; pass < 2 && candidates.empty(); pass++) {
            for (PlainShot &s : shots) {
                if (!s.enabled || (pass == 0 && s.shown)) continue;
                if (asked->Handle(ok, false).Type() != kDataUnhandled) continue;
                if (pass == 1) s.shown = false;
                total += s.weight;
                candidates.emplace_back(&s, total);
            }
        }
        float r = RandomFloat(0, total);
        PlainShot *chosen = nullptr;
        for (auto &c : candidates) {
            if (c.second >= r) {
                chosen = c.first;
                break;
            }
        }
        if (chosen) chosen->shown = true;
        benchmark::DoNotOptimize(chosen);
    }
    delete asked;
}
BENCHMARK(BM_PickPlain);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_PickShot", "BM_PickPlain", 4.0})
