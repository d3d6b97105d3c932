/*
 * Loads cheats from a script config and feeds button and key messages to the manager to see which
 * ones fire. The fixture installs recording input hooks and the config, each test calls CheatsInit
 * itself, and Press moves the clock before sending a button. A fired cheat runs the script
 * function test_cheat, which appends to gFired, and the hooks append to gSubscriptions. The hooks
 * must be in place before CheatsInit and stay until CheatsTerminate, or the subscription calls
 * would not be recorded.
 */
#include "obj/ScriptTestSupport.h"
#include "obj/DataFunc.h"
#include "os/JoypadMsgs.h"
#include "os/KeyboardMsgs.h"
#include "os/System.h"
#include "os/Cheats.h"
#include "platform/ee/ClockControl.h"
#include <gtest/gtest.h>

namespace {

// Entries named "bad" must be dropped while loading. That leaves three of four for the left pair,
// one for the right, three of five keys and four of six long cheats. Button 3 appears twice on the
// left on purpose: both entries have to fire.
const char *kCheatConfig = R"(
(disable_cheats 0)
(quick_cheats
   (left (3 {test_cheat left3}) (24 {test_cheat bad}) (5 {test_cheat left5}) (3 {test_cheat left3b}))
   (right (3 {test_cheat right3}))
   (keyboard ("a" {test_cheat key_a}) (97 {test_cheat key_97}) ("ab" {test_cheat bad}) (-3 {test_cheat bad})
      (b {test_cheat key_b})))
(long_cheats
   ((3 4 3 4) {test_cheat long3434})
   ((1 2) {test_cheat long12})
   ((1 2 3) {test_cheat long123})
   ((1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17) {test_cheat bad})
   ((1 99) {test_cheat bad})
   ((0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15) {test_cheat long16}))
)";

// Each fired cheat as "name" or "name/pad" with the controller variable.
std::vector<std::string> gFired;
// The value Held gives for whichever pad is asked about.
int gHeld = 0;
std::vector<std::string> gSubscriptions;

DataNode TestCheat(DataArray *a) {
    std::string s = a->Sym(1).Str();
    // The variable is read while the cheat runs, so it shows the pad set for that cheat; a
    // negative value, as for a key, leaves the suffix off.
    const DataNode &pad = *DataVariable(Symbol("cheat.controller"));
    if (pad.Type() == kDataInt && pad.Int() >= 0) s += "/" + std::to_string(pad.Int());
    gFired.push_back(s);
    return DataNode(0);
}

int Held(int pad) { return gHeld; }
void JoypadSub(Orv::Object *, bool on) { gSubscriptions.push_back(on ? "pad+" : "pad-"); }
void KeyboardSub(Orv::Object *, bool on) { gSubscriptions.push_back(on ? "key+" : "key-"); }

class CheatTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        mQuiet = new CaptureDebug;
        gFired.clear();
        gSubscriptions.clear();
        gHeld = 0;
        DataRegisterFunc(Symbol("test_cheat"), TestCheat);
        *DataVariable(Symbol("cheat.controller")) = DataNode(-1);
        CheatsSetInput(JoypadSub, KeyboardSub, Held);
        UseConfig(kCheatConfig);
    }
    void TearDown() override {
        // A test may already have ended the manager. This has to come before the hooks are
        // cleared, since ending it calls them to unsubscribe.
        if (gCheatsManager) CheatsTerminate();
        CheatsSetInput(nullptr, nullptr, nullptr);
        delete mQuiet;
        ScriptTest::TearDown();
    }
    // The loading warnings stay out of the test output.
    CaptureDebug *mQuiet;
    // Takes effect for the next CheatsInit, so a test can replace the fixture's config before
    // calling it.
    void UseConfig(const char *text) {
        DataArray *config = DataReadString(text);
        SetSystemConfig(config);
        config->Release();
    }
    // A press after `gapMs` of quiet.
    void Press(int button, int gapMs = 100, int pad = 0) {
        ASSERT_TRUE(ClockAdvance(ClockMsToCycles(gapMs)));
        // The result 1 means handled, and it is expected whether or not a cheat fired.
        DataNode r = gCheatsManager->Handle(ButtonDownMsg(button, pad), true);
        EXPECT_EQ(r, DataNode(1));
    }
    std::vector<int> Recent() { return {gCheatsManager->RecentButtons().begin(), gCheatsManager->RecentButtons().end()}; }
};

TEST_F(CheatTest, LoadingSkipsBadEntries) {
    // This capture is newer than mQuiet, so the loading warnings land here and can be checked.
    CaptureDebug out;
    CheatsInit();
    ASSERT_TRUE(gCheatsManager);
    EXPECT_EQ(gSubscriptions, (std::vector<std::string>{"pad+", "key+"}));
    EXPECT_EQ(gCheatsManager->NumLongCheats(), 4);
    EXPECT_NE(out.Text().find("Too many buttons in long cheat, max 16\n"), std::string::npos);
    EXPECT_NE(out.Text().find("Error in long_cheats: 99 is not a valid button\n"), std::string::npos);
#ifdef ORV_DEBUG
    EXPECT_EQ(gCheatsManager->NumQuickCheats(CheatsManager::kLeftShift), 3);
    EXPECT_EQ(gCheatsManager->NumQuickCheats(CheatsManager::kRightShift), 1);
    EXPECT_EQ(gCheatsManager->NumKeyCheats(), 3);
    EXPECT_NE(out.Text().find("Error in quick_cheats: 24 is not a valid button\n"), std::string::npos);
    EXPECT_NE(out.Text().find("Error in quick_cheats: ab is not a valid key\n"), std::string::npos);
    EXPECT_NE(out.Text().find("Error in quick_cheats: -3 is not a valid key code\n"), std::string::npos);
    // A second start without CheatsTerminate in between is a failure.
    EXPECT_FAILS_WITH(CheatsInit(), "gCheatsManager == null");
#else
    // Quick and keyboard cheats are for development only.
    EXPECT_EQ(gCheatsManager->NumQuickCheats(CheatsManager::kLeftShift), 0);
    EXPECT_EQ(gCheatsManager->NumKeyCheats(), 0);
#endif
    CheatsTerminate();
    EXPECT_FALSE(gCheatsManager);
    EXPECT_EQ(gSubscriptions, (std::vector<std::string>{"pad+", "key+", "pad-", "key-"}));
}

TEST_F(CheatTest, LongCheatNeedsEveryGapUnderTheLimit) {
    CheatsInit();
    for (int b : {3, 4, 3, 4}) Press(b, 500);
    EXPECT_EQ(gFired, (std::vector<std::string>{"long3434/0"}));
    // A cheat that fires empties the list, so its buttons cannot count towards another one.
    EXPECT_TRUE(Recent().empty());

    gFired.clear();
    Press(3, 2000);
    Press(4, 500);
    Press(3, 700);
    Press(4, 1000);
    EXPECT_TRUE(gFired.empty());
    // The late press starts a new sequence.
    EXPECT_EQ(Recent(), (std::vector<int>{4}));
    // The 800 ms gap has to start over as well: with the 4 kept in front, the list would be 4 3 4
    // 3 4 and would not begin with the cheat. The 740 ms gaps pass, so the limit lies above 740
    // and at most at 800.
    Press(3, 800);
    Press(4, 740);
    Press(3, 740);
    Press(4, 740);
    EXPECT_EQ(gFired, (std::vector<std::string>{"long3434/0"}));
}

TEST_F(CheatTest, FirstMatchingCheatWinsAndPadsShareTheList) {
    CheatsInit();
    // The 1 and the 2 come from different pads and still form one sequence. It fires at the 2 and
    // clears the list, which leaves only the 3.
    Press(1, 1000, 2);
    Press(2, 100, 1);
    Press(3, 100, 2);
    // (1 2) ran for the pad that finished it; (1 2 3) never saw its sequence.
    EXPECT_EQ(gFired, (std::vector<std::string>{"long12/1"}));
    EXPECT_EQ(Recent(), (std::vector<int>{3}));
}

TEST_F(CheatTest, RecentListKeepsTheLastSixteen) {
    CheatsInit();
    Press(20, 1000);
    // b from 0 to 3 sends 21 and b from 4 to 18 sends 0 to 14. The run 1 2 3 passes by without
    // firing because a cheat is compared from the front of the list, not from its end.
    for (int b = 0; b < 19; b++) Press(b < 4 ? 21 : b - 4);
    // Pressed 20, 21 x4, 0 .. 14: the oldest four are gone.
    std::vector<int> expect = {21};
    for (int b = 0; b <= 14; b++) expect.push_back(b);
    EXPECT_EQ(Recent(), expect);
    EXPECT_TRUE(gFired.empty());
    // Only once 15 pushes 21 out does the list begin with (0 .. 15).
    Press(15);
    EXPECT_EQ(gFired, (std::vector<std::string>{"long16/0"}));
}

#ifdef ORV_DEBUG
TEST_F(CheatTest, QuickCheatsNeedTheirShiftPair) {
    CheatsInit();
    // 5 is bits 0 and 2, the left pair, and 10 is bits 1 and 3, the right pair. A single bit, as
    // in 1, is not enough.
    const struct {
        int held;
        std::vector<std::string> fired;
    } cases[] = {
        {5, {"left3/3", "left3b/3"}},
        {0xF, {"left3/3", "left3b/3"}},  // left wins
        {10, {"right3/3"}},
        {1, {}},
        {0, {}},
    };
    for (auto &c : cases) {
        gFired.clear();
        gHeld = c.held;
        // The 1000 ms gap clears the press of the case before, so the list holds just this 3.
        Press(3, 1000, 3);
        EXPECT_EQ(gFired, c.fired) << c.held;
        // The press still counts for the long cheats.
        EXPECT_EQ(Recent(), (std::vector<int>{3}));
    }
}

TEST_F(CheatTest, KeyboardCheats) {
    CheatsInit();
    *DataVariable(Symbol("cheat.controller")) = DataNode(-1);
    EXPECT_EQ(gCheatsManager->Handle(KeyboardKeyMsg('a'), true), DataNode(1));
    // The string "a" and the number 97 name the same key, and both entries fire in config order.
    EXPECT_EQ(gFired, (std::vector<std::string>{"key_a", "key_97"}));
    gFired.clear();
    gCheatsManager->Handle(KeyboardKeyMsg('b', true), true);
    gCheatsManager->Handle(KeyboardKeyMsg('c'), true);
    EXPECT_EQ(gFired, (std::vector<std::string>{"key_b"}));
}
#endif

TEST_F(CheatTest, OtherMessagesAreUnhandled) {
    CheatsInit();
    CaptureDebug out;
    EXPECT_EQ(gCheatsManager->Handle(ButtonUpMsg(3, 0), true).Type(), kDataUnhandled);
    EXPECT_NE(out.Text().find("Unhandled msg: button_up"), std::string::npos);
    // The result is the same for either second argument; the warning is looked for only after the
    // call with true.
    EXPECT_EQ(gCheatsManager->Handle(ButtonUpMsg(3, 0), false).Type(), kDataUnhandled);
}

TEST_F(CheatTest, DisabledMeansNoManager) {
    UseConfig("(disable_cheats 1)");
    CheatsInit();
    EXPECT_FALSE(gCheatsManager);
    // Ending without a manager is allowed and unsubscribes nothing.
    CheatsTerminate();
    EXPECT_TRUE(gSubscriptions.empty());
    UseConfig("(quick_cheats)");
    // The config has to hold disable_cheats; leaving it out is a failure and not a default.
    EXPECT_FAILS_WITH(CheatsInit(), "disable_cheats");
}

}
