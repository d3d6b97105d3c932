// The note highway's gems from the built track scene, on the null renderer (bench_gems) or, built
// as bench_gems_ps2, through the console back end on the graphics stand-ins, a whole frame each
// iteration: 200 visible gems with tails drawn through the part templates (every instance of a
// head mesh in one multi-mesh draw) against the same heads drawn one mesh at a time; and one
// frame's update of an expert track's visible gems, tails and now bar, whose counter per_frame
// is how many of them the console's 16.7 ms frame holds.
#include "BenchSystem.h"
#include "game/track/Gem.h"
#include "game/track/GemPartTemplate.h"
#include "game/track/GemRepPool.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/NowBar.h"
#include "game/track/TrackConfig.h"
#include "math/Trig.h"
#include "obj/DirLoader.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/NullRnd.h"
#include "os/MemConfig.h"
#include "utl/Mem.h"
#include <benchmark/benchmark.h>
#include "BenchTrack.h"
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The renderer's configuration with the game's track_graphics section; the track scene loaded
// as the track directory.
bool Init() {
    static bool sOk = [] {
        BenchTrackStart("", "")->Release();
        return TheTrackDir != nullptr;
    }();
    return sOk;
}

// One track's gems in view: `count` gems a slot after another, 60 ms apart, every other one
// sustained for 400 ms, every third a chord of two.
struct Track {
    explicit Track(int count) : config(0, Symbol("guitar"), nullptr) {
        group = Orv::Object::New<RndGroup>();
        nowBarGroup = Orv::Object::New<RndGroup>();
        pool.reset(new GemRepPool(group, config));
        bar.reset(new NowBar(nowBarGroup, config));
        float spacing = config.GemSpacing();
        for (int i = 0; i < count; i++) {
            int slot = i % 5;
            unsigned char slots = (unsigned char)((1 << slot) | (i % 3 == 0 ? 1 << ((slot + 2) % 5) : 0));
            float ms = i * 10.0f;
            gems.emplace_back(slots, ms * spacing, (ms + (i % 2 ? 400 : 0)) * spacing, i % 4 == 1);
            gems.back().AddRep(*pool, group, i % 7 == 0 ? GemRep::kTypeStar : GemRep::kTypeNormal, config);
            if (i % 5 == 0) gems.back().Hit();
        }
        Poll(0);
    }
    ~Track() {
        for (Gem &g : gems) g.RemoveRep(*pool);
        bar.reset();
        pool.reset();
        delete group;
        delete nowBarGroup;
    }
    void Poll(float ms) {
        float now = ms * config.GemSpacing();
        for (Gem &g : gems) g.Poll(ms, now + 120, now - 10, 0.3f, 0.5f);
    }
    void DrawTails() {
        for (Gem &g : gems)
            for (GemRep *r : g.Reps())
                if (r->Tail()) r->Tail()->DrawShowing(RndDrawable::kDrawNormal);
    }
    TrackConfig config;
    RndGroup *group;
    RndGroup *nowBarGroup;
    std::unique_ptr<GemRepPool> pool;
    std::unique_ptr<NowBar> bar;
    std::list<Gem> gems;
};

int HeadCount(Track &t) {
    int n = 0;
    for (GemPartTemplate *p : t.pool->Template().AllParts()) n += p->Instances().Size();
    return n;
}

void BM_GemsDrawnThroughPartTemplates(benchmark::State &state) {
    if (!Init()) return state.SkipWithError("no track scene");
    Track track(200);
    for (auto _ : state) {
        TheRnd->BeginDrawing();
        track.pool->Template().DrawShowing(RndDrawable::kDrawNormal);
        track.DrawTails();
        TheRnd->EndDrawing();
    }
    state.SetItemsProcessed(state.iterations() * HeadCount(track));
}
BENCHMARK(BM_GemsDrawnThroughPartTemplates);

void BM_GemsDrawnOneMeshAtATime(benchmark::State &state) {
    if (!Init()) return state.SkipWithError("no track scene");
    Track track(200);
    for (auto _ : state) {
        TheRnd->BeginDrawing();
        for (GemPartTemplate *p : track.pool->Template().AllParts()) {
            for (GemRep::Part *part = p->Instances().First(); part; part = part->Next()) part->Draw();
        }
        track.DrawTails();
        TheRnd->EndDrawing();
    }
    state.SetItemsProcessed(state.iterations() * HeadCount(track));
}
BENCHMARK(BM_GemsDrawnOneMeshAtATime);

// An expert track's window: about 40 gems between the now bar and the horizon.
void BM_ExpertTrackFrameUpdate(benchmark::State &state) {
    if (!Init()) return state.SkipWithError("no track scene");
    Track track(40);
    float ms = 0;
    for (auto _ : state) {
        ms += 16.7f;
        track.Poll(ms);
        track.pool->Template().SetStarFrame(ms * kMsToFPS);
        track.bar->Poll(ms, true);
    }
    // How many such updates one 16.7 ms console frame holds.
    state.counters["per_frame"] = benchmark::Counter(state.iterations() * 16.7e-3, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExpertTrackFrameUpdate)->Unit(benchmark::kMicrosecond);

}
