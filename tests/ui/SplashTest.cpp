/*
 * Checks how long a Splash keeps each scene up and what it does with files it cannot use. SetUp
 * writes small scene files, two with a camera and one without, and the tests time Show and the
 * destructor by the cycle clock, which they move on themselves with ClockAdvance.
 */
#include "UITestSupport.h"
#include "ui/Splash.h"

namespace {

typedef std::vector<std::string> Lines;

class SplashTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        WriteSplash("a.pexa", true);
        WriteSplash("b.pexa", true);
        WriteSplash("nocam.pexa", false);
    }
    void WriteSplash(const char *file, bool cam) {
        ObjectDir *dir = new ObjectDir;
        dir->SetName(file, dir);
        // Show looks the camera up by this name, so a file written without it serves the failure
        // test.
        if (cam) Orv::Object::New<RndCam>()->SetName("splash.cam", dir);
        ASSERT_TRUE(DirLoader::SaveObjects(file, dir));
        delete dir;
    }
    void MinTime(float seconds) {
        DataArray *ui = SystemConfig(Symbol("ui"));
        // Node 0 of the array is its key, so the value is node 1. Set it before the Splash is
        // made.
        ui->FindArray(Symbol("min_splash_time"), true)->Node(1) = DataNode(seconds);
    }
    static double MsSince(uint64_t start) { return (double)(ClockCycles() - start) * 1000.0 / (double)kEeClockHz; }
};

TEST_F(SplashTest, EachSceneIsDrawnTwiceAndStaysUpItsMinimumTime) {
    const struct {
        float minSeconds;
        // Time passing between the two shows, and then the wait the second show makes.
        double gapMs;
        // The wait is what remains of the minimum after the gap, and not below zero: 500 - 100 =
        // 400 ms, while a gap of 700 ms leaves 0.
        double waitMs;
    } kCases[] = {
        {0.5f, 100, 400},
        {0.5f, 700, 0},
        {0, 100, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.minSeconds) + " after " + std::to_string(c.gapMs));
        MinTime(c.minSeconds);
        TakeLog();
        uint64_t start = ClockCycles();
        {
            Splash s;
            // The first show draws at once.
            s.Show(FilePath(FileRoot(), "a.pexa"));
            EXPECT_LT(MsSince(start), 1.0);
            EXPECT_EQ(Starting(TakeLog(), "cam \"splash.cam\"").size(), 2u);
            ClockAdvance(ClockMsToCycles((uint64_t)c.gapMs));
            uint64_t before = ClockCycles();
            s.Show(FilePath(FileRoot(), "b.pexa"));
            EXPECT_NEAR(MsSince(before), c.waitMs, 2.0);
            before = ClockCycles();
        }
        // Going, it waits out the last scene's minimum.
        EXPECT_NEAR(MsSince(start), c.gapMs + c.waitMs + c.minSeconds * 1000, 2.0);
    }
}

TEST_F(SplashTest, ASplashThatNeverShowedGoesAtOnce) {
    uint64_t start = ClockCycles();
    { Splash s; }
    // An exact comparison, as no wait at all may move the clock.
    EXPECT_EQ(ClockCycles(), start);
}

TEST_F(SplashTest, AFileThatDoesNotLoadOrHasNoCameraIsFatal) {
    Splash s;
    EXPECT_FAILS_WITH(s.Show(FilePath(FileRoot(), "missing.pexa")), "missing.pexa");
    EXPECT_FAILS_WITH(s.Show(FilePath(FileRoot(), "nocam.pexa")), "Could not find splash.cam");
}

} // namespace
