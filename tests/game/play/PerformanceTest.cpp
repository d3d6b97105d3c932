#include "PlayTestSupport.h"

namespace {

// Twelve short notes on frets 0-2 every 300 ms, a three-fret chord, a sustain of a beat on fret 0
// and a two-fret sustain of two beats.
const std::vector<TestGem> kTableGems = {{1020, 1}, {1320, 2}, {1620, 4},  {1920, 1},     {2220, 2},
                                         {2520, 4}, {2820, 1}, {3120, 2},  {3420, 4},     {3720, 1},
                                         {4020, 2}, {4320, 4}, {4620, 7},  {4920, 1, 480}, {5700, 3, 960}};

// Every gem strummed `late` ms after its time, sustains held to their end; gems in `skip` not
// played; sustains in `release` let go after that many ms; extra strums at the times in `strums`.
Script Performance(int late = 0, std::vector<int> skip = {}, std::vector<std::pair<int, int>> release = {},
                   std::vector<int> strums = {}) {
    Script s;
    for (size_t i = 0; i < kTableGems.size(); i++) {
        const TestGem &g = kTableGems[i];
        if (std::find(skip.begin(), skip.end(), (int)i) != skip.end()) continue;
        int hold = g.duration >= 161 ? g.duration + 20 : 5;
        for (auto &r : release)
            if (r.first == (int)i) hold = r.second;
        for (int slot = 0; slot < 5; slot++) {
            if (!(g.slots & (1 << slot))) continue;
            s.push_back({(float)g.tick + late - 10, "down " + std::to_string(slot)});
            s.push_back({(float)g.tick + late + hold, "up " + std::to_string(slot)});
        }
        s.push_back({(float)g.tick + late, "strum"});
    }
    for (int t : strums) s.push_back({(float)t, "strum"});
    std::stable_sort(s.begin(), s.end(), [](const Input &a, const Input &b) { return a.ms < b.ms; });
    return s;
}

} // namespace

class PerformanceTest : public PlayTest {};

// The points each performance earns, worked from the rules: heads 50 a slot, tails 20 a beat a
// slot, x2 from the 4th note of a streak, x3 from the 8th, x4 from the 12th.
TEST_F(PerformanceTest, ScriptedPerformancesEarnTheirExactScores) {
    struct Case {
        const char *name;
        Script script;
        bool autoplay;
        int score, longest, hits, passed;
    } cases[] = {
        // 150 + 400 + 600 + 200, the chord 150 x4, the sustain (50 + 20) x4, the chord
        // sustain (100 + 80) x4.
        {"every gem", Performance(), false, 2950, 15, 15, 0},
        {"autoplay", {}, true, 2950, 15, 15, 0},
        // A good hit earns what a perfect one does.
        {"every gem 40 ms late", Performance(40), false, 2950, 15, 15, 0},
        // 350 for the first five; the streak starts again at gem 6: 300 + chord 300 + 210 + 540.
        {"gem 5 passed", Performance(0, {5}), false, 1850, 9, 14, 1},
        // Half the first sustain's tail: 10 x4.
        {"first sustain let go after half", Performance(0, {}, {{13, 240}}), false, 2910, 15, 15, 0},
        // A strum between gems 3 and 4 misses gem 4's window: the streak starts again there.
        {"a stray strum", Performance(0, {}, {}, {2000}), false, 2150, 11, 15, 0},
        {"nothing played", {}, false, 0, 0, 0, 15},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        TheGameConfig->SetProperty(Symbol("crowd_rating_active"), DataNode(0));
        StartSong(OnePartSong(kTableGems));
        mMatcher->SetAutoplay(c.autoplay);
        Perform(c.script, 7200);
        EXPECT_EQ(P()->GetScore(), c.score);
        EXPECT_EQ(P()->Handle(Message(Symbol("longest_streak")), true).Int(), c.longest);
        EXPECT_EQ(P()->GetGemsHit(), c.hits);
        EXPECT_EQ(P()->GetGemsPassed(), c.passed);
        EXPECT_EQ(P()->Handle(Message(Symbol("percent_hit")), true).Int(), c.hits * 100 / 15);
        EXPECT_TRUE(P()->GetHeldNote().IsNone());
    }
}

TEST_F(PerformanceTest, HitsAreClassedByHowFarFromTheGemTheyAre) {
    // Perfect up to 20 ms away, good up to 50, poor beyond.
    struct Case {
        int late;
        Scoring::HitType type;
    } cases[] = {{0, Scoring::kHitPerfect}, {-20, Scoring::kHitPerfect}, {30, Scoring::kHitGood},
                 {-50, Scoring::kHitGood},  {70, Scoring::kHitPoor},     {-90, Scoring::kHitPoor}};
    for (const Case &c : cases) {
        StartSong(OnePartSong({{1020, 1}}));
        mToPlayer.mHitTypes.clear();
        Perform({{1010.0f + c.late, "down 0"}, {1020.0f + c.late, "strum"}}, 1300);
        ASSERT_EQ(mToPlayer.mHitTypes.size(), 1u) << c.late;
        EXPECT_EQ(mToPlayer.mHitTypes[0], c.type) << c.late;
        EXPECT_EQ(P()->GetScore(), 50) << c.late;
    }
}

TEST_F(PerformanceTest, TheCrowdEndsTheSongWhenItEmpties) {
    // Expert: range 0.2 to 0.8, weight 0.1, lose level 0.1. Every pass takes a tenth of the raw
    // value: the seventh brings it under the lose level.
    StartSong(OnePartSong(kTableGems));
    float last = P()->GetCrowdRating();
    Perform({}, 2820 + 110);
    EXPECT_LT(P()->GetCrowdRating(), last);
    EXPECT_EQ(Logged("game over"), (std::vector<std::string>{"game over: lost"}));
    EXPECT_TRUE(P()->IsGameOver());
    EXPECT_FALSE(P()->GetCrowd().IsActive());
    EXPECT_FALSE(P()->Won());
    // Hits raise it again from a low value.
    StartSong(OnePartSong(kTableGems));
    P()->SetCrowdRating(0.2f);
    Perform(Performance(), 3000);
    EXPECT_GT(P()->GetCrowdRating(), 0.2f);
    EXPECT_TRUE(Logged("game over").empty());
}

TEST_F(PerformanceTest, TheSongEndsWonWhenItsTimeRunsOut) {
    StartSong(OnePartSong(kTableGems));
    mDB->SetLengthMs(6800);
    Perform(Performance(), 6790);
    EXPECT_TRUE(Logged("game over").empty());
    Perform({}, 7000);
    EXPECT_EQ(Logged("game over"), (std::vector<std::string>{"game over: won"}));
    EXPECT_EQ(P()->GetScore(), 2950);
    EXPECT_TRUE(P()->Won());
    EXPECT_EQ(P()->Handle(Message(Symbol("percent_complete")), true).Int(), 100);
}

TEST_F(PerformanceTest, TiltDeploysStarPowerThroughTheMatcher) {
    StartSong(OnePartSong(kTableGems));
    P()->Handle(Message(Symbol("fill_star_power")), true);
    // The tilt button (select on the guitar), then the gems at x2.
    Script s = Performance();
    s.insert(s.begin(), {{900, "press 8"}, {950, "release 8"}});
    TheGameConfig->SetProperty(Symbol("crowd_rating_active"), DataNode(0));
    Perform(s, 1400);
    EXPECT_TRUE(P()->IsUsingStarPower());
    EXPECT_EQ(P()->GetScore(), 200);
    EXPECT_EQ(Logged("game: sp_engage"), (std::vector<std::string>{"game: sp_engage 0 0", "game: sp_engage 0 0"}));
}
