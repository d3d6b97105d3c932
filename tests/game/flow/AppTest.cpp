// The program's shell: the boot check's combinations on pad 0, its limit when the pad never
// settles, the waits of the start-up, the modal callback while a song screen is up, and the
// whole start-up and a frame of the loop in a process of their own.
#include "game/flow/App.h"
#include "game/flow/DebugModal.h"
#include "game/flow/GamePanel.h"
#include "os/Frame.h"
#include "os/JoypadTestSupport.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "render/NullRnd.h"
#include "support/Failure.h"
#include "ui/UIManager.h"
#include "ui/UIScreen.h"
#include "utl/TextStream.h"
#include <functional>
#include <unistd.h>

namespace {

double MsSince(uint64_t start) { return (double)(ClockCycles() - start) * 1000.0 / (double)kEeClockHz; }

class BootCheckTest : public JoypadTest {
protected:
    void SetUp() override {
        JoypadTest::SetUp();
        mScreen = new UIScreen;
        mScreen->SetName("boot_pscan_warning_screen", ObjectDir::sMainDir);
    }
    void TearDown() override {
        TheUI.CancelTransition();
        JoypadTest::TearDown();
    }
    UIScreen *mScreen;
};

TEST_F(BootCheckTest, TheCombinationIsSelectAndStartOnAGuitarAndTriangleAndCrossOnAPad) {
    const struct {
        bool guitar;
        unsigned buttons;
        bool held;
    } kCases[] = {
        {true, 1u << kJoypadSelect | 1u << kJoypadStart, true},
        {true, 1u << kJoypadSelect | 1u << kJoypadStart | 1u << kJoypadCross, true},
        {true, 1u << kJoypadSelect, false},
        {true, 1u << kJoypadStart, false},
        {true, 1u << kJoypadTriangle | 1u << kJoypadCross, false},
        {false, 1u << kJoypadTriangle | 1u << kJoypadCross, true},
        {false, 1u << kJoypadTriangle, false},
        {false, 1u << kJoypadCross, false},
        {false, 1u << kJoypadSelect | 1u << kJoypadStart, false},
        {false, 0, false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.guitar) + " " + std::to_string(c.buttons));
        EXPECT_EQ(ProgressiveScanHeld(c.buttons, c.guitar), c.held);
    }
}

TEST_F(BootCheckTest, HeldAtPowerOnTheUIGoesToTheWarningScreen) {
    const struct {
        const char *timeline;
        bool goes;
    } kCases[] = {
        {"0ms 0.0 plug dualshock2\n0ms 0.0 press triangle cross\n", true},
        {"0ms 0.0 plug dualshock2\n0ms 0.0 press triangle\n", false},
        {"0ms 0.0 plug guitar\n0ms 0.0 press select start\n", true},
        {"0ms 0.0 plug guitar\n0ms 0.0 press triangle cross\n", false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.timeline);
        PadReset();
        Frames(2);
        Play(c.timeline);
        uint64_t start = ClockCycles();
        ProgressiveScanCheck();
        EXPECT_LT(MsSince(start), 1000.0);
        EXPECT_EQ(TheUI.TransitionScreen(), c.goes ? mScreen : nullptr);
        TheUI.CancelTransition();
    }
}

TEST_F(BootCheckTest, APadThatNeverSettlesSkipsTheCheckAfter1000Ms) {
    uint64_t start = ClockCycles();
    ProgressiveScanCheck();
    double ms = MsSince(start);
    EXPECT_GE(ms, 1000.0);
    EXPECT_LT(ms, 1050.0);
    EXPECT_EQ(TheUI.TransitionScreen(), nullptr);
}

TEST_F(BootCheckTest, WithoutTheWarningScreenTheCheckFails) {
    delete mScreen;
    Play("0ms 0.0 plug dualshock2\n0ms 0.0 press triangle cross\n");
    EXPECT_FAILS_WITH(ProgressiveScanCheck(), "Could not find boot_pscan_warning_screen");
}

TEST(AppWaitTest, TheWaitCountsFromWhenTheSceneWasDrawn) {
    ClockSetMode(kClockVirtual);
    const struct {
        const char *what;
        double elapsedMs;
        double waitMs;
    } kCases[] = {
        {"libraries quick", 200, 2800},
        {"libraries slower than the wait", 3500, 0},
        {"exactly at the wait", 3000, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        uint64_t drawn = ClockCycles();
        ClockAdvance(ClockUsToCycles((uint64_t)(c.elapsedMs * 1000)));
        uint64_t before = ClockCycles();
        AppWaitSince(drawn, 3000);
        EXPECT_NEAR(MsSince(before), c.waitMs, 1.0);
    }
}

std::vector<bool> gPausedInDialog;
void RecordingModal(bool &fail, char *message) { gPausedInDialog.push_back(TheGame->IsTimePaused()); }

TEST(DebugModalTest, TheSongIsPausedForTheDialogAndLeftAsItWas) {
    const struct {
        const char *what;
        bool pausedBefore;
        Debug::ModalCallbackFunc *saved;
        size_t calls;
    } kCases[] = {
        {"running", false, RecordingModal, 1},
        {"paused", true, RecordingModal, 1},
        // -no_modal: nothing was installed before.
        {"absent", false, nullptr, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        GamePanel game;
        game.SetTimePaused(c.pausedBefore);
        gPausedInDialog.clear();
        GameDebug::gRealCallback = c.saved;
        bool fail = false;
        char text[] = "notice";
        GameDebug::DebugModal(fail, text);
        ASSERT_EQ(gPausedInDialog.size(), c.calls);
        if (c.calls) {
            EXPECT_TRUE(gPausedInDialog[0]);
        }
        EXPECT_EQ(game.IsTimePaused(), c.pausedBefore);
    }
    GameDebug::gRealCallback = nullptr;
}

// The machine time of each line the null renderer logs.
class TimedLog : public TextStream {
public:
    void Print(const char *str) override {
        mText += str;
        while (true) {
            size_t nl = mText.find('\n');
            if (nl == std::string::npos) break;
            mLines.push_back({mText.substr(0, nl), MsSince(0)});
            mText.erase(0, nl + 1);
        }
    }
    struct Line {
        std::string text;
        double ms;
    };
    // The times of the lines that start with `prefix`.
    std::vector<double> Times(const std::string &prefix) const {
        std::vector<double> t;
        for (const Line &l : mLines)
            if (l.text.compare(0, prefix.size(), prefix) == 0) t.push_back(l.ms);
        return t;
    }
    std::string mText;
    std::vector<Line> mLines;
};

TimedLog *gLog;
float gMinSplash;
std::vector<std::string> gTrace;

void SetMinSplash() {
    SystemConfig(Symbol("ui"))->FindArray(Symbol("min_splash_time"), true)->Node(1) = DataNode(gMinSplash);
}
void TraceUI(DataArray *msg) { gTrace.push_back(MakeString("%d %s", App::FrameNum(), UITraceText(msg))); }

// The start-up in a process of its own, from the build's data; what went wrong on stderr.
void StartFresh(float minSplash, const std::function<std::string()> &check) {
    std::string problems;
    if (chdir(ORV_BUILT_DATA_DIR) != 0) _exit(2);
    ClockSetMode(kClockVirtual);
    static TimedLog log;
    gLog = &log;
    gMinSplash = minSplash;
    TheNullRnd.SetLog(&log);
    TheRnd = &TheNullRnd;
    TheUI.SetTrace(TraceUI);
    AppSetSystemUpHook(SetMinSplash);
    Debug::SetExitThrows(true);
    try {
        char arg0[] = "stageplay";
        char *argv[] = {arg0, nullptr};
        AppStartUp(1, argv);
        problems = check();
    } catch (const DebugExit &e) {
        problems = "exit " + std::to_string(e.Code());
    } catch (const DebugFailure &f) {
        problems = std::string("failure: ") + f.what();
    }
    fputs(problems.c_str(), stderr);
    fflush(stderr);
    _exit(problems.empty() ? 0 : 1);
}

#define EXPECT_FRESH(min, check)                                                              \
    do {                                                                                      \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                       \
        EXPECT_EXIT(StartFresh(min, check), testing::ExitedWithCode(0), "^$");                \
    } while (0)

// Each scene is drawn into both frame buffers, two vertical blanks.
std::string Near(const char *what, double got, double want, double tolerance = 80) {
    if (got >= want - 1 && got <= want + tolerance) return "";
    return MakeString("%s at %g ms, wanted %g\n", what, got, want);
}

TEST(AppStartUpTest, ThreeSplashScenesEachUpAtLeastTheirTimeThenTheFirstScreen) {
    const struct {
        float minSplash;
        // When the second and third scenes are drawn, and when the start-up ends, after the first.
        double second, third, end;
    } kCases[] = {
        {1, 3000, 6000, 9000},
        {0, 3000, 6000, 9000},
        // A splash's own minimum above the shell's 3000 ms holds each next scene back; after
        // the last, the boot check's 1000 ms (no pad settles) no longer falls inside the wait.
        {4, 4000, 8000, 13000},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.minSplash);
        EXPECT_FRESH(c.minSplash, [c]() -> std::string {
            std::string p;
            std::vector<double> splash = gLog->Times("cam \"splash.cam\"");
            if (splash.size() != 6) return std::string(MakeString("%d splash draws\n", (int)splash.size()));
            double first = splash[0];
            p += Near("second scene", splash[2] - first, c.second);
            p += Near("third scene", splash[4] - first, c.third);
            p += Near("start-up's end", MsSince(0) - first, c.end);
            // The UI starts under the second scene and asks for the first screen there.
            std::vector<std::string> want = {"0 ui screen_change front_screen - 0"};
            if (gTrace != want) p += "trace: " + (gTrace.empty() ? std::string("none") : gTrace[0]) + "\n";
            // The loop: the UI's poll and draw between the renderer's begin and end.
            gLog->mLines.clear();
            AppFrame();
            if (App::FrameNum() != 1) p += "frame number\n";
            std::vector<std::string> lines;
            // A texture the UI's poll loads (the front panel's widgets') syncs before the drawing.
            for (auto &l : gLog->mLines) {
                if (l.text.compare(0, 4, "tex ") != 0) lines.push_back(l.text);
            }
            if (lines.empty() || lines.front().compare(0, 5, "begin") != 0 || lines.back().compare(0, 3, "end") != 0)
                p += "frame not framed by begin and end\n";
            if (gLog->Times("cam \"[ui.cam]\"").size() != 1) p += "UI camera not drawn through once\n";
            // The front panel enters on its play button; its trigger holds the completion.
            if (gTrace.size() != 2 || gTrace[1] != "1 ui component_focus play box_proxy front")
                p += "no focus on play in frame 1\n";
            return p;
        });
    }
}

} // namespace
