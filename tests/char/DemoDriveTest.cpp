/*
 * Runs chartool on the demo character with an idle or a walk over the stage and checks the lines
 * it logs for each frame. Lines starts the tool inside DATA_OUT and keeps the output of one kind,
 * split in words, which the tests then read by position. The walk tests follow the state word from
 * 1, walking, through 2, stopping, to 0, done. The last test also looks for the head's colour in
 * the written frames.
 */
#include "CharTestSupport.h"
#include "platform/host/HostVideo.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace {

class DemoDriveTest : public CharTest {};

const char kRun[] = "run char/demo_char/demo_char.pexa --clips char/demo_char/clips.pexa";

// chartool's lines of one kind ("drv", "walk"), split in words, and its status.
std::vector<std::vector<std::string>> Lines(const std::string &args, const char *kind, int &status) {
    // The cd makes the relative paths in kRun and the options work; if it fails, the tool is not
    // run and the status is not 0.
    std::string cmd = std::string("cd ") + DATA_OUT + " && " + CHARTOOL_PATH + " " + kRun + " " + args + " 2>/dev/null";
    std::vector<std::vector<std::string>> out;
    FILE *p = popen(cmd.c_str(), "r");
    // The status is left as the caller set it, which is why the tests start it at -1.
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof(buf), p)) {
        std::istringstream in(buf);
        std::vector<std::string> w;
        for (std::string s; in >> s;) w.push_back(s);
        // The third word is the kind, after the frame and the beat; shorter lines have none and
        // are dropped.
        if (w.size() > 2 && w[2] == kind) out.push_back(w);
    }
    int st = pclose(p);
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

float F(const std::string &s) { return strtof(s.c_str(), nullptr); }

TEST_F(DemoDriveTest, TheIdleKeepsTheBar) {
    int status = -1;
    auto lines = Lines("--play idle --frames 600 --log drv", "drv", status);
    ASSERT_EQ(status, 0);
    int checked = 0;
    for (const auto &w : lines) {
        ASSERT_EQ(w.size(), 8u);
        EXPECT_EQ(w[3], "main.drv");
        float beat = F(w[1]), frame = F(w[5]), blend = F(w[6]);
        // After the first bar, whatever idle blends follows the beat modulo the bar.
        if (beat < 4 || blend == 0) continue;
        EXPECT_EQ(w[4].compare(0, 5, "idle_"), 0) << w[4];
        // The distance is taken round the bar: a clip at 3.98 with the beat at 0.01 differs by
        // 3.97, which remainder turns into -0.03, a small lag and not almost a whole bar.
        float d = std::fabs(std::remainder(std::fmod(frame, 4.0f) - std::fmod(beat, 4.0f), 4.0f));
        EXPECT_LT(d, 0.05f) << w[0];
        checked++;
    }
    // At 30 frames a beat, 600 frames are 20 beats; without the first four, 480 frames remain. The
    // count also stops the test from passing with nothing compared.
    EXPECT_GT(checked, 400);
}

TEST_F(DemoDriveTest, AWalkLeavesTheFirstWaypointAndStops) {
    int status = -1;
    auto lines = Lines("--stage char/demo_char/stage.pexa --walk wp_a,wp_b,wp_c --idle idle --log walk --frames 1000",
                       "walk", status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 1000u);
    // Teleported onto wp_a and walking at once, later stopping, having come towards wp_c.
    EXPECT_EQ(lines[0][3], "1");
    EXPECT_FLOAT_EQ(F(lines[0][5]), -60);
    bool stopped = false;
    for (const auto &w : lines) stopped = stopped || w[3] == "2";
    EXPECT_TRUE(stopped);
    const auto &last = lines.back();
    // wp_c is at (0, 30), so the start at (-60, 0) is about 67.1 away and the walk must end within
    // half of that, 33.5.
    EXPECT_LT(std::hypot(F(last[5]), F(last[6]) - 30), std::hypot(-60.0f, -30.0f) / 2);
    // A waypoint the stage lacks is refused.
    Lines("--stage char/demo_char/stage.pexa --walk wp_a,wp_z --frames 1", "walk", status);
    EXPECT_EQ(status, 1);
}


TEST_F(DemoDriveTest, AWalkRoundTheCornerEndsOnTheFrontSpotFacingIt) {
    int status = -1;
    auto lines = Lines("--stage char/demo_char/stage.pexa --walk wp_a,wp_c,wp_f --idle idle --log walk --frames 900",
                       "walk", status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 900u);
    // It walks from the start, through stopping, and is done well before the end.
    EXPECT_EQ(lines[0][3], "1");
    bool stopped = false;
    for (const auto &w : lines) stopped = stopped || w[3] == "2";
    EXPECT_TRUE(stopped);
    const auto &last = lines.back();
    EXPECT_EQ(last[3], "0");
    // Inside wp_f's circle of 15 round (0, -20), within its 30 degrees of facing -y.
    EXPECT_LT(std::hypot(F(last[5]), F(last[6]) + 20), 15) << last[5] << " " << last[6];
    // The log gives the heading in degrees, and facing -y is 180. The remainder makes both signs
    // agree: -170 less 180 is -350, which becomes 10.
    EXPECT_LT(std::fabs(std::remainder(F(last[7]) - 180.0f, 360.0f)), 30) << last[7];
}


TEST_F(DemoDriveTest, OnTheConsoleTheWalkingHeadIsRedWhereItIsPrinted) {
    // The figure hangs from the character the walk moves: its head crosses the screen.
    std::string out = ::testing::TempDir() + "demo_walk_png_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf " + out).c_str()), 0);
    const int kFrames = 240;
    int status = -1;
    auto lines = Lines("--stage char/demo_char/stage.pexa --walk wp_a,wp_c,wp_f --idle idle --bones bone_head --frames " +
                           std::to_string(kFrames) + " --rnd ps2 --video_out " + out,
                       "bone", status);
    ASSERT_EQ(status, 0);
    // One bone is asked for, so there is one line a frame and a frame's number is also its index.
    ASSERT_EQ(lines.size(), (size_t)kFrames);
    int xy[2][2];
    // The first and last frames are in pictures 3 and 242.
    const int frames[2] = {0, kFrames - 1};
    for (int i = 0; i < 2; i++) {
        const auto &w = lines[frames[i]];
        ASSERT_EQ(w.size(), 9u);
        xy[i][0] = atoi(w[7].c_str());
        xy[i][1] = atoi(w[8].c_str());
        char name[64];
        // Shown two swaps after it was drawn.
        snprintf(name, sizeof(name), "/frame_%05d.png", frames[i] + 3);
        std::vector<uint32_t> rgba;
        int width = 0, height = 0;
        std::string err;
        ASSERT_TRUE(HostVideoReadPng((out + name).c_str(), rgba, width, height, err)) << err;
        ASSERT_TRUE(xy[i][0] >= 0 && xy[i][1] >= 0 && xy[i][0] < width && xy[i][1] < height);
        // In 0xAABBGGRR this is red 200, with green and blue 40.
        EXPECT_EQ(rgba[(size_t)xy[i][1] * width + xy[i][0]], 0xFF2828C8u) << frames[i];
    }
    // The head must have moved at least 40 pixels, so a figure that stays put while the character
    // walks fails.
    EXPECT_GE(std::hypot(xy[1][0] - xy[0][0], xy[1][1] - xy[0][1]), 40);
    // The pictures are kept after a failure, to be looked at.
    if (!HasFailure()) system(("rm -rf " + out).c_str());
}

}
