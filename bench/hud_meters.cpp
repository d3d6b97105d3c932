// A HUD frame's meters: two star meters, two streak displays and two score displays, the crowd
// meter and the lead meter fed from a moving song and polled, as the HUD panel does each frame
// (the meters hand out materials, tints and frames in their scenes). Reported beside it: the
// frame's share of the console's 16.7 ms. The anchor is the meters' stand-ins' feed, which only
// kept the values the HUD handed over, so the ratio is what the real meters' work costs.
#include "BenchRatio.h"
#include "BenchRnd.h"
#include "band/BandInit.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "obj/TaskMgr.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "render/Mesh.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <vector>

namespace {

// Drives a full set of HUD meters from a made-up song and compares that with merely storing the
// same values. Rig builds the meters once, each a directory holding the groups, meshes and
// materials its properties refer to. Song computes a frame's values from the frame number alone,
// so both benchmarks see the same sequence. In each iteration the real benchmark moves the clock,
// hands the values over and polls, while the anchor writes them into plain structs; the main at
// the end relates the two times.
template <class T> T *In(ObjectDir *dir, const char *name) {
    T *obj = Orv::Object::New<T>();
    obj->SetName(name, dir);
    return obj;
}

// The meter is named inside itself, since it is the directory of its own parts. Two meters can
// therefore both hold a d0.mat without a clash.
template <class T> T *Meter(const char *name) {
    T *m = Orv::Object::New<T>();
    m->SetName(name, m);
    return m;
}

void Set(Orv::Object *o, const char *path, Orv::Object *v) {
    // The parsed text is an array whose first element is the bracketed path, so "(led_mats 3)"
    // becomes the path to entry 3 of led_mats.
    DataArray *p = DataReadString(path)->Array(0);
    o->SetProperty(p, DataNode(v));
}

struct Rig {
    Rig() {
        BenchNullRnd("(Mesh (types)) (Group (types)) (MatAnim (types)) (TransAnim (types)) (BandCrowdMeterDir (types))"
                     " (BandStarMeterDir (types)) (BandStreakDisplay (types)) (BandScoreDisplay (types))"
                     " (BandLeadMeter (types)) (BandCharacter (types))");
        // The band classes are registered before the first meter is created.
        BandRegisterClasses();
        TheTaskMgr.Init();
        for (int p = 0; p < 2; p++) {
            BandStarMeter *star = Meter<BandStarMeter>(MakeString("star%d", p));
            for (const char *g : {"main_group", "fill_group", "ready_group"})
                star->SetProperty(Symbol(g), DataNode(In<RndGroup>(star, MakeString("%s.grp", g))));
            stars.push_back(star);
            BandStreakDisplay *streak = Meter<BandStreakDisplay>(MakeString("streak%d", p));
            RndMatAnim *colors = In<RndMatAnim>(streak, "color.anim");
            // Five keys at frames 0 to 4, with red rising by a quarter each time: frame 2 has red
            // 0.5.
            for (int k = 0; k < 5; k++) colors->ColorKeys().Add(Orv::Color(k / 4.0f, 0.5f, 1, 1), (float)k, false);
            Set(streak, "(color_anim)", colors);
            Set(streak, "(frame_mat)", In<RndMat>(streak, "frame.mat"));
            Set(streak, "(mult_frame_mat)", In<RndMat>(streak, "mult_frame.mat"));
            RndMesh *glow = In<RndMesh>(streak, "glow.mesh");
            glow->SetMat(In<RndMat>(streak, "glow.mat"));
            Set(streak, "(mult_glow_mesh)", glow);
            Set(streak, "(mult_digit_mesh)", In<RndMesh>(streak, "mult.mesh"));
            for (int i = 0; i < 5; i++) Set(streak, MakeString("(led_mats %d)", i), In<RndMat>(streak, MakeString("led%d.mat", i)));
            for (int i = 0; i < 10; i++) {
                Set(streak, MakeString("(digit_mats %d)", i), In<RndMat>(streak, MakeString("d%d.mat", i)));
                // The mesh lists are inserted into, not set. The index rises from 0, so each mesh
                // goes in behind the one before; the order of this loop matters.
                streak->InsertProperty(DataReadString(MakeString("(led_meshs %d)", i))->Array(0),
                                       DataNode(In<RndMesh>(streak, MakeString("led%d.mesh", i))));
            }
            streaks.push_back(streak);
            BandScoreDisplay *score = Meter<BandScoreDisplay>(MakeString("score%d", p));
            // Ten materials, one per digit, and six meshes below, one per place of the score.
            for (int i = 0; i < 10; i++) Set(score, MakeString("(digit_mats %d)", i), In<RndMat>(score, MakeString("d%d.mat", i)));
            for (int i = 0; i < 6; i++)
                score->InsertProperty(DataReadString(MakeString("(display_meshs %d)", i))->Array(0),
                                      DataNode(In<RndMesh>(score, MakeString("p%d.mesh", i))));
            scores.push_back(score);
        }
        crowd = Meter<CrowdMeter>("crowd");
        crowd->SetProperty(Symbol("needle_anim"), DataNode(In<RndGroup>(crowd, "needle.grp")));
        // Plain groups stand in for the animations here.
        for (const char *a : {"warning_anim", "red_anim", "yellow_anim", "green_anim"})
            crowd->SetProperty(Symbol(a), DataNode(In<RndGroup>(crowd, a)));
        lead = Meter<BandLeadMeter>("lead");
        lead->SetProperty(Symbol("needle_anim"), DataNode(In<RndGroup>(lead, "needle.grp")));
        lead->SetProperty(Symbol("lens_mesh"), DataNode(In<RndMesh>(lead, "lens.mesh")));
    }
    std::vector<BandStarMeter *> stars;
    std::vector<BandStreakDisplay *> streaks;
    std::vector<BandScoreDisplay *> scores;
    CrowdMeter *crowd;
    BandLeadMeter *lead;
};

Rig &TheRig() {
    // Built once even if the benchmark function is entered several times, so the objects are
    // neither created nor named again.
    static Rig sRig;
    return sRig;
}

// The song the HUD reads, frame f: scores rising, streaks through every multiplier, star power
// filling and spent, the crowd swinging.
struct Song {
    int score[2];
    int mult, lit;
    bool star;
    float power, crowd;
    void At(int f) {
        score[0] = f * 37;
        score[1] = f * 29;
        // The streak runs from 0 to 44 and breaks. The multiplier is 1 below 10, 2 below 20, 3
        // below 30, and 4 from there on.
        int streak = f % 45;
        mult = 1 + std::min(streak / 10, 3);
        // A streak of 10 or 20 shows all ten lights rather than none, and from 30 they stay lit.
        // Otherwise it is the last digit: 0 gives 0, 17 gives 7, 20 gives 10.
        lit = streak >= 30 ? 10 : streak % 10 == 0 && streak ? 10 : streak % 10;
        // Star power changes every 300 frames while the power climbs from 0 over 600 and drops
        // back. At frame 450 it is in use with power at 0.75.
        star = (f / 300) % 2 == 1;
        power = (f % 600) / 600.0f;
        // Climbs from 0.5 towards 0.9 for 100 frames, returns to 0.5, then falls towards 0.1:
        // frame 50 gives 0.7 and frame 150 gives 0.3.
        crowd = 0.5f + 0.4f * ((f % 200) < 100 ? (f % 100) / 100.0f : -(f % 100) / 100.0f);
    }
};

void BM_HudMetersFrame(benchmark::State &state) {
    Rig &rig = TheRig();
    Song song;
    int f = 0;
    for (auto _ : state) {
        song.At(f++);
        // The clock is set before the polls so that they see this frame's time. Beats run at twice
        // the seconds, 120 a minute.
        TheTaskMgr.SetSecondsBeat(f / 60.0f, f / 30.0f);
        rig.crowd->SetValue(song.crowd);
        rig.crowd->Poll();
        for (int p = 0; p < 2; p++) {
            rig.stars[p]->SetValue(song.power);
            rig.stars[p]->SetUsingStarPower(song.star);
            rig.stars[p]->Poll();
            rig.scores[p]->SetScore(song.score[p]);
            // Star power doubles the multiplier, so the display gets values up to 8.
            rig.streaks[p]->SetInfo(song.star ? song.mult * 2 : song.mult, song.lit, song.star);
            rig.streaks[p]->Poll();
        }
        // The scores part by 8 points a frame: at frame 100 they are 3,700 and 2,900, a lead of
        // 800.
        rig.lead->SetScoreDiff(song.score[0] - song.score[1]);
        rig.lead->Poll();
    }
    // The CPU time of a frame over the console's frame.
    state.counters["of_16.7ms"] =
        benchmark::Counter((double)state.iterations() * 16.7e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HudMetersFrame);

// The stand-ins' feed: each meter kept what it was handed.
struct StandIn {
    // One struct serves for each kind of meter, which uses just the fields it needs.
    float value = 0;
    bool using_ = false;
    int mult = 1, lit = 0, score = 0, diff = 0;
};

void BM_StandInFeedFrame(benchmark::State &state) {
    // Slot 0 is the crowd, 1 and 2 the stars, 3 and 4 the scores, 5 and 6 the streaks, and 7 the
    // lead.
    std::vector<StandIn> meters(8);
    Song song;
    int f = 0;
    for (auto _ : state) {
        song.At(f++);
        meters[0].value = song.crowd;
        for (int p = 0; p < 2; p++) {
            // The limits belong to the feed: power is held to 0 to 1 here, and the lights to 0 to
            // 10 below.
            meters[1 + p].value = std::max(0.0f, std::min(song.power, 1.0f));
            meters[1 + p].using_ = song.star;
            meters[3 + p].score = song.score[p];
            meters[5 + p].mult = song.star ? song.mult * 2 : song.mult;
            meters[5 + p].lit = std::max(0, std::min(song.lit, 10));
            meters[5 + p].using_ = song.star;
        }
        meters[7].diff = song.score[0] - song.score[1];
        // Together with the clobber this makes the compiler carry out the stores, which nothing
        // else reads.
        benchmark::DoNotOptimize(meters.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StandInFeedFrame);

}

// The names must match the registered benchmarks exactly; the first is measured against the
// second.
ORV_BENCH_RATIO_MAIN({"BM_HudMetersFrame", "BM_StandInFeedFrame", 0})
