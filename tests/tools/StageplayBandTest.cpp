// The band widgets' test screen from the command line: the widgets' UI messages in the trace,
// the focused button and the toggled check box in the frames written, and uitool's screens.
#include "PngPicture.h"
#include "ToolTestSupport.h"
#include <dirent.h>
#include <sstream>

namespace {

// The frame of the first trace line holding `text`, or -1.
int FrameOf(const std::string &out, const std::string &text) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l.find(" ui ") != std::string::npos && l.find(text) != std::string::npos) return std::stoi(l);
    }
    return -1;
}

// Over a box of the picture: the pixels near the colour, and the columns of the leftmost and
// rightmost pixels off the background.
struct Census {
    int near = 0, left = 1 << 30, right = -1;
};
Census Count(const Picture &p, int x0, int y0, int x1, int y1, const int color[3]) {
    static const int kBack[3] = {32, 32, 48};
    Census c;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            const unsigned char *px = p.Px(x, y);
            int d = 0, b = 0;
            for (int i = 0; i < 3; i++) {
                d += abs(px[i] - color[i]);
                b += abs(px[i] - kBack[i]);
            }
            if (d < 40) c.near++;
            if (b > 60) {
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
            }
        }
    }
    return c;
}

class StageplayBandTest : public ToolTest {};

TEST_F(StageplayBandTest, TheWidgetsScreenTellsItsWidgetsAndDrawsTheirStates) {
    ToolRunOptions options;
    options.timeoutSeconds = 900;
    const int kFrames = 420;
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-screen", "band_widgets_screen", "-pad",
                                     std::string(ORV_TEST_DATA_DIR) + "/ui/band_widgets.timeline", "-frames",
                                     std::to_string(kFrames), "-video_out", Path("widgets"), "-ui_trace"},
                       options);
    ASSERT_EQ(r.code, 0) << r.err;
    int moved = FrameOf(r.out, "component_focus second first"), atEntry = FrameOf(r.out, "component_focus entry check");
    ASSERT_GT(moved, 0) << r.out;
    ASSERT_GT(atEntry, moved) << r.out;
    EXPECT_GT(FrameOf(r.out, "component_select_start second 6 0"), moved);
    int three = FrameOf(r.out, "slider_start_msg volume 3"), two = FrameOf(r.out, "slider_start_msg volume 2");
    EXPECT_GT(three, 0) << r.out;
    EXPECT_GT(two, three) << r.out;
    EXPECT_GT(FrameOf(r.out, "ui component_scroll entry"), atEntry) << r.out;
    EXPECT_GT(FrameOf(r.out, "ui text_entry ABC"), atEntry) << r.out;

    int last = LastFrameNumber(Path("widgets"));
    ASSERT_GT(last, kFrames - 1);
    auto frame = [&](int f) {
        char name[64];
        snprintf(name, sizeof(name), "widgets/frame_%05d.png", f + last - (kFrames - 1));
        return ReadPng(Path(name));
    };
    // The first button focused (the directory's focus colour, yellow) and then normal (white):
    // larger while focused.
    const int kYellow[3] = {255, 220, 0}, kWhite[3] = {255, 255, 255}, kOn[3] = {0, 255, 0}, kOff[3] = {64, 64, 64};
    Picture focused = frame(moved - 3), normal = frame(moved + 20), checked = frame(atEntry + 5);
    ASSERT_EQ(focused.w, 640);
    ASSERT_EQ(normal.w, 640);
    ASSERT_EQ(checked.w, 640);
    Census f = Count(focused, 0, 90, 320, 140, kYellow), n = Count(normal, 0, 90, 320, 140, kWhite);
    EXPECT_GT(f.near, 30);
    EXPECT_GT(n.near, 10);
    EXPECT_EQ(Count(normal, 0, 90, 320, 140, kYellow).near, 0);
    EXPECT_GT(f.right - f.left, n.right - n.left + 4) << f.left << "-" << f.right << " " << n.left << "-" << n.right;
    // The check box, off before the toggle, on after it.
    EXPECT_GT(Count(frame(moved), 140, 290, 180, 320, kOff).near, 300);
    EXPECT_GT(Count(checked, 140, 290, 180, 320, kOn).near, 300);
}

TEST_F(StageplayBandTest, UitoolListsTheWidgetsScreen) {
    ToolResult r = Run("uitool", {"screens", "-c", ORV_TEST_BUILT_DATA_DIR "/config/kt2.dta"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("{UIScreen band_widgets_screen\n   Panels:\n      band_widgets_panel (has focus)\n"),
              std::string::npos)
        << r.out;
    for (const char *line : {"   band_widgets_panel: first BandButton", "   band_widgets_panel: volume BandSlider",
                             "   band_widgets_panel: check CheckBox", "   band_widgets_panel: entry BandTextEntry"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST_F(StageplayBandTest, ScreenAndSongAreOneChoice) {
    ToolResult r = Run("stageplay", {"-data", ORV_TEST_BUILT_DATA_DIR, "-screen", "band_widgets_screen", "-song", "demo"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("-song and -screen"), std::string::npos) << r.err;
}

} // namespace
