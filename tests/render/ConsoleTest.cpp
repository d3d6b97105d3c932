// The debug console driven from a keyboard timeline, as the frame's keyboard poll drives it.
#include "RndTestSupport.h"
#include "os/Keyboard.h"
#include "os/KeyboardMsgs.h"
#include "platform/ee/ClockControl.h"
#include "platform/kbd/KbdDevice.h"
#include "platform/pad/PadDevice.h"
#include "render/Console.h"

namespace {

class KeyCounter : public Orv::Object {
public:
    DataNode Handle(DataArray *msg, bool) override {
        if (msg->Sym(1) == KeyboardKeyMsg::Type()) mKeys++;
        return DataNode(0);
    }
    int mKeys = 0;
};

class ConsoleTest : public RndTest {
protected:
    static constexpr uint64_t kFrame = kEeClockHz / 60;

    void SetUp() override {
        RndTest::SetUp();
        PadReset();
        KeyboardInit();
        mConsole = TheRnd->Console();
        ASSERT_TRUE(mConsole);
        mInput = RndOverlay::Find(Symbol("input"), true);
        mOutput = RndOverlay::Find(Symbol("output"), true);
        mTimeline = "0ms kbd plug\n";
        mMs = 100;
    }
    void TearDown() override {
        TheRnd->ShowConsole(false);
        KeyboardTerminate();
        PadReset();
        RndTest::TearDown();
    }
public:
    // Keys of the timeline, 50 ms apart: a name in brackets ("[enter]") or the characters of a
    // text, each its key.
    ConsoleTest &Keys(const std::string &keys) {
        for (size_t i = 0; i < keys.size(); i++) {
            std::string key;
            if (keys[i] == '[') {
                size_t end = keys.find(']', i);
                key = keys.substr(i + 1, end - i - 1);
                i = end;
            } else if (keys[i] == ' ') {
                key = "space";
            } else {
                key = std::string(1, keys[i]);
            }
            mTimeline += std::to_string(mMs) + "ms kbd key " + key + "\n";
            mMs += 50;
        }
        return *this;
    }
    // Plays what was queued through the keyboard's poll, a frame at a time.
    void Play() {
        std::string err;
        ASSERT_TRUE(PadPlayTimelineText(mTimeline.c_str(), err)) << err;
        int frames = (int)(mMs * 60 / 1000) + 10;
        for (int i = 0; i < frames; i++) {
            KeyboardPoll();
            ClockAdvance(kFrame);
        }
        mTimeline.clear();
    }
protected:
    // The text of the input overlay's one line.
    std::string Shown() { return mInput->Lines().front().c_str(); }
    // The keyboard's subscribers in order, without the places removed ones leave until a send.
    static std::vector<Orv::Object *> Subscribers() {
        std::vector<Orv::Object *> subs;
        for (Orv::Object *o : KeyboardSubscribers()->Sinks())
            if (o) subs.push_back(o);
        return subs;
    }
    std::vector<std::string> History() {
        std::vector<std::string> h;
        for (const String &s : mConsole->History()) h.push_back(s.c_str());
        return h;
    }

    RndConsole *mConsole;
    RndOverlay *mInput;
    RndOverlay *mOutput;
    std::string mTimeline;
    int mMs;
};

TEST_F(ConsoleTest, ALineTypedRunsAndPrintsItsValue) {
    TheRnd->ShowConsole(true);
    EXPECT_TRUE(mInput->Showing());
    EXPECT_TRUE(mOutput->Showing());
    Keys("+ 1 2[enter]").Play();
    EXPECT_EQ(Shown(), "Evaluates to 3");
    EXPECT_EQ(History(), std::vector<std::string>{"+ 1 2"});
    EXPECT_EQ(mInput->CursorChar(), -1);
    // A command on its own runs as it is.
    Keys("{* 2 4}[enter]").Play();
    EXPECT_EQ(Shown(), "Evaluates to 8");
    // The debug service's text goes to the output overlay while the console shows.
    TheDebug << "said\n";
    bool found = false;
    for (const String &l : mOutput->Lines()) found = found || l == "said";
    EXPECT_TRUE(found);
}

TEST_F(ConsoleTest, EditingKeysMoveTheCursorAndChangeTheLine) {
    TheRnd->ShowConsole(true);
    struct Case {
        const char *keys;
        const char *line;
        int cursor;
    } cases[] = {
        {"ac[left]b", "abc", 2},
        {"[home]x", "xabc", 1},
        {"[end][backspace]", "xab", 3},
        {"[home][delete]", "ab", 0},
        {"[left][backspace]", "ab", 0},
        {"[end][right][delete]", "ab", 2},
        // A key without a character of its own goes in by its code's low byte: 314 is ':'.
        {"[pageup]", "ab:", 3},
    };
    for (const Case &c : cases) {
        Keys(c.keys).Play();
        EXPECT_EQ(std::string(mConsole->InputLine().c_str()), c.line) << c.keys;
        EXPECT_EQ(mConsole->Cursor(), c.cursor) << c.keys;
        EXPECT_EQ(mInput->CursorChar(), c.cursor) << c.keys;
    }
}

TEST_F(ConsoleTest, HistoryRecallsAndCompletesByPrefix) {
    TheRnd->ShowConsole(true);
    Keys("+ 1 1[enter]+ 2 2[enter]").Play();
    struct Case {
        const char *keys;
        const char *line;
    } recall[] = {
        {"[up]", "+ 2 2"}, {"[up]", "+ 1 1"}, {"[up]", "+ 2 2"},
        {"[down]", "+ 1 1"}, {"[down]", "+ 2 2"}, {"[down]", "+ 1 1"},
    };
    for (const Case &c : recall) {
        Keys(c.keys).Play();
        EXPECT_EQ(std::string(mConsole->InputLine().c_str()), c.line) << c.keys;
    }
    Keys("[enter]").Play();
    Keys("* 3 3[enter]").Play();
    // Newest first: "* 3 3", "+ 1 1", "+ 2 2", "+ 1 1".
    struct Case tabs[] = {
        {"+[tab]", "+ 1 1"}, {"[tab]", "+ 2 2"}, {"[tab]", "+ 1 1"}, {"[tab]", "+ 1 1"},
        // Completion leaves the cursor where it was, after the prefix.
        {"[backspace]", " 1 1"},
    };
    for (const Case &c : tabs) {
        Keys(c.keys).Play();
        EXPECT_EQ(std::string(mConsole->InputLine().c_str()), c.line) << c.keys;
    }
    // A prefix nothing matches leaves the line.
    Keys("[home][delete][delete][delete][delete]zz[tab]").Play();
    EXPECT_EQ(std::string(mConsole->InputLine().c_str()), "zz");
}

TEST_F(ConsoleTest, FailingLinesAreShownAndTheConsoleGoesOn) {
    TheRnd->ShowConsole(true);
    Keys("[enter]").Play();
    EXPECT_EQ(Shown(), "Empty command");
    EXPECT_TRUE(History().empty());
    Keys("{no_such_function 1}[enter]").Play();
    EXPECT_NE(Shown().find("no_such_function"), std::string::npos) << Shown();
    EXPECT_EQ(std::string(mConsole->InputLine().c_str()), "");
    EXPECT_EQ(TheDebug.TryCount(), 0);
    Keys("+ 2 3[enter]").Play();
    EXPECT_EQ(Shown(), "Evaluates to 5");
}

TEST_F(ConsoleTest, ShowingTakesTheKeyboardAndHidingGivesItBack) {
    KeyCounter a, b;
    KeyboardSubscribe(&a);
    KeyboardSubscribe(&b);
    std::vector<Orv::Object *> before = Subscribers();
    EXPECT_EQ(before.size(), 2u);
    TheRnd->ShowConsole(true);
    EXPECT_EQ(Subscribers(), std::vector<Orv::Object *>{mConsole});
    Keys("ab[escape]").Play();
    EXPECT_FALSE(mConsole->Showing());
    EXPECT_FALSE(mInput->Showing());
    EXPECT_EQ(a.mKeys, 0);
    EXPECT_EQ(Subscribers(), before);
    // Hidden, the console does nothing with keys it is sent.
    mConsole->OnMsg(KeyboardKeyMsg('q'));
    EXPECT_EQ(std::string(mConsole->InputLine().c_str()), "ab");
    KeyboardUnsubscribe(&a);
    KeyboardUnsubscribe(&b);
}

TEST_F(ConsoleTest, TheHistoryKeepsItsConfiguredLength) {
    SystemConfig(Symbol("rnd"))->FindArray(Symbol("console_buffer"))->Node(1) = DataNode(2);
    RndConsole console;
    console.SetShowing(true);
    for (const char *line : {"1", "2", "3"}) {
        console.InputLine() = line;
        console.OnMsg(KeyboardKeyMsg(RndConsole::kEnter));
    }
    std::vector<std::string> h;
    for (const String &s : console.History()) h.push_back(s.c_str());
    EXPECT_EQ(h, (std::vector<std::string>{"3", "2"}));
    console.SetShowing(false);
}

}
