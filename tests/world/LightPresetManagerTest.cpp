/*
 * Drives the venue's preset manager with script messages and checks which preset it scores, pools,
 * queues, starts and fades. A test makes presets, calls SyncObjects, sends set_lighting, then
 * moves the beat clock and polls the venue. A request with a trailing 0 starts a preset at once,
 * while one without it may wait in the queue until a poll on its beat. Results are read from the
 * manager and from the ambient colour of one environment that the presets share.
 */
#include "WorldTestSupport.h"
#include "render/Env.h"
#include "world/LightPreset.h"
#include "world/LightPresetManager.h"
#include <algorithm>

namespace {

class LightPresetManagerTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        // Pools are shuffled, so a fixed seed keeps each test repeatable.
        SeedRand(7);
        mEnv = Make<RndEnviron>("stage.env", mVenue);
    }
    // A preset on the beats clock at 480 frames a beat holding the stage at one ambient colour.
    LightPreset *Preset(const char *name, const char *category, std::vector<const char *> adjectives = {},
                        int minEx = 0, int maxEx = 4, float fadeIn = 0, float ambientRed = 0) {
        LightPreset *p = Make<LightPreset>(name, mVenue);
        // At 480 frames a beat a fade_in of 960 lasts two beats; the tests below work out their
        // beats from this rate.
        p->SetRate(RndAnimatable::k480_fpb);
        p->SetProperty(Symbol("category"), DataNode(Symbol(category)));
        for (size_t i = 0; i < adjectives.size(); i++)
            p->InsertProperty(Array(("(adjectives " + std::to_string(i) + ")").c_str()), DataNode(Symbol(adjectives[i])));
        p->SetProperty(Symbol("min_excitement"), DataNode(minEx));
        p->SetProperty(Symbol("max_excitement"), DataNode(maxEx));
        p->SetProperty(Symbol("fade_in"), DataNode(fadeIn));
        p->AddEnvironment(mEnv);
        // Must come before the keyframe is inserted, since inserting captures the stage as it
        // stands. The environment also has to be in the preset by then, or the keyframe would have
        // no entry for it. Red 1 gives pure red and red 0 pure blue, so the red channel alone
        // shows how far a fade has come.
        mEnv->SetAmbientColor(Orv::Color(ambientRed, 0, 1 - ambientRed, 1));
        p->InsertProperty(Array("(keyframes 0)"), DataNode(0));
        p->SetProperty(Array("(keyframes 0 duration)"), DataNode(100.0f));
        return p;
    }
    static std::vector<Symbol> Syms(std::vector<const char *> v) {
        std::vector<Symbol> out;
        for (const char *s : v) out.push_back(Symbol(s));
        return out;
    }
    std::vector<std::string> PoolNames() {
        std::vector<std::string> out;
        for (LightPreset *p : Mgr().Pool()) out.push_back(p->Name());
        // The pool's order is shuffled; sorting lets tests compare its contents alone.
        std::sort(out.begin(), out.end());
        return out;
    }
    LightPresetManager &Mgr() { return mVenue->GetLightPresetManager(); }
    RndEnviron *mEnv = nullptr;
};

TEST_F(LightPresetManagerTest, ScoresWeighCategoriesAndAdjectivesByPreference) {
    // The scores fit a simple sum. A category earns more the earlier it is requested: with (a b),
    // a earns 2 and b earns 1. Requested adjectives earn the same way, and one that was not
    // requested costs a point. So y and z against (x y) give 1 + 1 - 1 = 1, and x gives 1 + 2 = 3.
    const struct {
        const char *category;
        std::vector<const char *> adjectives;
        std::vector<const char *> reqCats;
        std::vector<const char *> reqAdjs;
        int score;
    } kCases[] = {
        {"a", {}, {"a", "b"}, {}, 2},           {"b", {}, {"a", "b"}, {}, 1},
        {"c", {}, {"a", "b"}, {}, 0},           {"a", {"x"}, {"a"}, {"x", "y"}, 3},
        {"a", {"y", "z"}, {"a"}, {"x", "y"}, 1}, {"a", {}, {"a"}, {"x", "y"}, 1},
        {"a", {"X"}, {"a"}, {"x"}, 0}, // scoring is case-sensitive
    };
    int i = 0;
    for (const auto &c : kCases) {
        SCOPED_TRACE(i);
        LightPreset *p = Preset(("p" + std::to_string(i++)).c_str(), c.category, c.adjectives);
        EXPECT_EQ(LightPresetManager::CalculateScore(p, Syms(c.reqCats), Syms(c.reqAdjs)), c.score);
    }
}

TEST_F(LightPresetManagerTest, PoolsKeepTheBestScoresInRange) {
    Preset("a1", "a");
    Preset("a2", "a");
    // Its range of 3 to 4 keeps it out at excitement 0 and lets it in at 4, so the upper bound is
    // inclusive.
    Preset("a_hot", "a", {}, 3, 4);
    Preset("b1", "b");
    // Against (a b) an adjective nobody asked for pulls this preset and a_dim down to 1, below the
    // 2 of a1 and a2.
    Preset("a_bright", "a", {"Bright"});
    Preset("a_dim", "a", {"dim"});
    mVenue->SyncObjects();
    const struct {
        const char *request;
        int excitement;
        std::vector<std::string> pool;
    } kCases[] = {
        {"(set_lighting (a b) ())", 0, {"a1", "a2"}},
        {"(set_lighting (a b) ())", 4, {"a1", "a2", "a_hot"}},
        {"(set_lighting (c b) ())", 0, {"b1"}},
        {"(set_lighting (a) (bright))", 0, {"a1", "a2"}}, // a_bright scores 0 against bright; a_dim is out
        {"(set_lighting (a) (Bright))", 0, {"a_bright"}},
        {"(set_lighting (z) ())", 0, {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.request) + " " + std::to_string(c.excitement));
        Msg(mVenue, ("(set_excitement " + std::to_string(c.excitement) + ")").c_str());
        Msg(mVenue, c.request);
        EXPECT_EQ(PoolNames(), c.pool);
    }
    // Excitement 5 is past every range.
    Msg(mVenue, "(set_lighting (a) ())");
    Msg(mVenue, "(set_excitement 5)");
    // The change of excitement alone empties the pool, without another set_lighting.
    EXPECT_TRUE(Mgr().Pool().empty());
}

TEST_F(LightPresetManagerTest, SeededShufflesRepeat) {
    for (int i = 0; i < 6; i++) Preset(("p" + std::to_string(i)).c_str(), "a");
    mVenue->SyncObjects();
    std::vector<std::vector<LightPreset *>> orders;
    for (int run = 0; run < 2; run++) {
        // Reseeding before each request is what makes the two orders equal; the second request
        // must not build on the order the first one left.
        SeedRand(11);
        Msg(mVenue, "(set_lighting a () 0)");
        orders.push_back(Mgr().Pool());
    }
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(orders[0].size(), 6u);
}

TEST_F(LightPresetManagerTest, ForcedStartsEndTheirFadeFourBeatsOn) {
    // The fade takes two of the four beats, so a request on beat 10 is queued for 10 + 4 - 2 = 12
    // and is fully up on beat 14.
    LightPreset *slow = Preset("slow", "a", {}, 0, 4, 960);
    LightPreset *longFade = Preset("long", "b", {}, 0, 4, 4 * 480);
    mVenue->SyncObjects();
    Clock(0, 10);
    Msg(mVenue, "(set_lighting a ())");
    ASSERT_EQ(Mgr().Queue().size(), 1u);
    EXPECT_EQ(Mgr().Queue()[0].second, 12);
    EXPECT_EQ(Mgr().Current(), nullptr);
    // A second forced request in the same beat starts no earlier than the first.
    Msg(mVenue, "(set_lighting a ())");
    EXPECT_GE(Mgr().Queue()[1].second, 12);
    Clock(0, 12);
    mVenue->Poll();
    EXPECT_EQ(Mgr().Current(), slow);
    // One poll clears both requests, as the second was made for the same preset in the same beat.
    EXPECT_TRUE(Mgr().Queue().empty());
    // A fade of four beats or more starts at once.
    Msg(mVenue, "(set_lighting b ())");
    EXPECT_EQ(Mgr().Current(), longFade);
    EXPECT_EQ(Mgr().Previous(), slow);
}

TEST_F(LightPresetManagerTest, CrossFadesRiseOverTheFadeIn) {
    Preset("blue", "verse", {}, 0, 4, 0, 0);
    // The fade is 960 frames, two beats, so beat 0.5 gives 240 / 960 = 0.25 red over the blue
    // preset, and beats 2 and 3 both give 1.
    LightPreset *red = Preset("red", "chorus", {}, 0, 4, 960, 1);
    mVenue->SyncObjects();
    Clock(0, 0);
    Msg(mVenue, "(set_lighting verse () 0)");
    mVenue->Poll();
    EXPECT_FLOAT_EQ(mEnv->AmbientColor().b, 1);
    Msg(mVenue, "(set_lighting chorus () 0)");
    EXPECT_EQ(Mgr().Current(), red);
    const struct {
        float beat;
        float red;
    } kCases[] = {{0.5f, 0.25f}, {1, 0.5f}, {2, 1}, {3, 1}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.beat);
        Clock(0, c.beat);
        mVenue->Poll();
        EXPECT_NEAR(mEnv->AmbientColor().r, c.red, 1e-4f);
    }
    // The outgoing preset is let go once the fade is complete.
    EXPECT_EQ(Mgr().Previous(), nullptr);
}

TEST_F(LightPresetManagerTest, AFadeInOfZeroDrivesOnlyTheNewPreset) {
    Preset("blue", "verse", {}, 0, 4, 0, 0);
    Preset("red", "chorus", {}, 0, 4, 0, 1);
    mVenue->SyncObjects();
    Msg(mVenue, "(set_lighting verse () 0)");
    mVenue->Poll();
    Msg(mVenue, "(set_lighting chorus () 0)");
    // The clock has not moved between the two requests, so a single poll must be enough to show
    // full red and drop the old preset.
    mVenue->Poll();
    EXPECT_EQ(mEnv->AmbientColor().r, 1);
    EXPECT_EQ(Mgr().Previous(), nullptr);
}

TEST_F(LightPresetManagerTest, NextLightingStepsThroughThePool) {
    LightPreset *only = Preset("only", "a");
    mVenue->SyncObjects();
    Msg(mVenue, "(set_lighting a () 0)");
    EXPECT_EQ(Mgr().Current(), only);
    Msg(mVenue, "(next_lighting)");
    EXPECT_EQ(Mgr().Current(), only);
    EXPECT_EQ(Mgr().Previous(), nullptr); // restarted nothing
    Preset("other", "a");
    mVenue->SyncObjects();
    Msg(mVenue, "(set_lighting a () 0)");
    // Either preset may come first after the shuffle, so the test remembers which one did instead
    // of naming it.
    LightPreset *first = Mgr().Current();
    Msg(mVenue, "(next_lighting)");
    EXPECT_NE(Mgr().Current(), first);
    // With two in the pool, the second step wraps round to the start.
    Msg(mVenue, "(next_lighting)");
    EXPECT_EQ(Mgr().Current(), first);
}

TEST_F(LightPresetManagerTest, DisabledEventsAreDroppedAndDeletedPresetsForgotten) {
    LightPreset *a = Preset("a1", "a");
    mVenue->SyncObjects();
    Msg(mVenue, "(toggle_lighting_events)");
    // The request is lost, not postponed: switching events back on does not bring it up, and it
    // has to be sent again.
    Msg(mVenue, "(set_lighting a () 0)");
    EXPECT_EQ(Mgr().Current(), nullptr);
    Msg(mVenue, "(toggle_lighting_events)");
    Msg(mVenue, "(set_lighting a () 0)");
    EXPECT_EQ(Mgr().Current(), a);
    Msg(mVenue, "(set_lighting a ())"); // queued as well
    delete a;
    EXPECT_EQ(Mgr().Current(), nullptr);
    // Deleting a preset nulls its slot in the pool and keeps the slot, so code that walks the pool
    // has to allow for null. The poll and next_lighting below run against such a pool.
    EXPECT_EQ(Mgr().Pool(), std::vector<LightPreset *>{nullptr});
    Clock(0, 10);
    mVenue->Poll();
    Msg(mVenue, "(next_lighting)");
    EXPECT_EQ(Mgr().Current(), nullptr);
}

TEST_F(LightPresetManagerTest, KeyframeRequestsQueueManualStepsForTheCurrentPreset) {
    LightPreset *p = Preset("bridge", "bridge");
    p->SetProperty(Symbol("manual"), DataNode(1));
    // A step needs a second keyframe to move to.
    p->InsertProperty(Array("(keyframes 1)"), DataNode(0));
    mVenue->SyncObjects();
    Msg(mVenue, "(lighting_next_keyframe)");
    EXPECT_TRUE(LightPreset::sManualEvents.empty()); // nothing on show yet
    Msg(mVenue, "(set_lighting bridge () 0)");
    Clock(0, 1);
    Msg(mVenue, "(lighting_next_keyframe)");
    ASSERT_EQ(LightPreset::sManualEvents.size(), 1u);
    // Requested on beat 1, due four beats later.
    EXPECT_EQ(LightPreset::sManualEvents[0].second, 5);
    Clock(0, 5);
    mVenue->Poll();
    EXPECT_EQ(p->ManualKey(), 1);
    // Entering the venue again leaves no preset on show.
    mVenue->Enter();
    EXPECT_EQ(Mgr().Current(), nullptr);
}

} // namespace
