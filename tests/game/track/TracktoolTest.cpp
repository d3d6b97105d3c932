// tracktool draw on the demo song played by autoplay: the log's batched head draws on the null
// renderer, and the console back end's picture of the slots' gems and the smashers.
#include "platform/host/HostVideo.h"
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The tool's exit status, its standard output in `out`.
int RunTool(const std::string &args, std::string &out) {
    std::string cmd = std::string(TRACKTOOL_PATH) + " " + args + " 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        if (l.compare(0, prefix.size(), prefix) == 0) lines.push_back(l);
    }
    return lines;
}

TEST(TracktoolTest, TheNullRendererDrawsEachHeadTemplateInOneBatch) {
    std::string out;
    ASSERT_EQ(RunTool("draw demo --autoplay --at 0", out), 0);
    // The demo chart's first 1.8 seconds (the horizon at expert's speed, 1.1): a gem each
    // quarter second up the neck and back.
    EXPECT_EQ(Lines(out, "multimesh \""),
              (std::vector<std::string>{"multimesh \"green_head.mesh\" 1", "multimesh \"red_head.mesh\" 2",
                                        "multimesh \"yellow_head.mesh\" 2", "multimesh \"blue_head.mesh\" 1",
                                        "multimesh \"\" 1"}));
    // Heads at their slot's x, (gem time - song time) x 0.066 up the track: 500 and 1750 ms.
    std::vector<std::string> heads = Lines(out, "mesh \"red_head.mesh\"");
    EXPECT_EQ(heads, (std::vector<std::string>{"mesh \"red_head.mesh\" \"gem_red.mat\" -4 33 0.6",
                                               "mesh \"red_head.mesh\" \"gem_red.mat\" -4 115.5 0.6"}));
    // Five smashers on the now bar, each in its rim's colour.
    EXPECT_EQ(Lines(out, "mesh \"\" \"rim_").size(), 5u);
    out.clear();
    EXPECT_EQ(RunTool("draw demo --difficulty banjo", out), 2);
    EXPECT_EQ(RunTool("draw no_such_song", out), 1);
}

TEST(TracktoolTest, TheConsoleShowsEachSlotsGemsInTheirColumnAndTheSmashersOnTheBar) {
    std::string dir = testing::TempDir() + "/tracktool_" + std::to_string(getpid());
    std::string png = dir + "/gems.png", out;
    ASSERT_EQ(RunTool("draw demo --at 0 --ps2 --png " + png, out), 0);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(HostVideoReadPng(png.c_str(), px, w, h, error)) << error;
    (void)!system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 448);
    struct Slot {
        const char *name;
        int r, g, b;
    } slots[] = {{"green", 0, 192, 0}, {"red", 224, 0, 0}, {"yellow", 224, 224, 0}, {"blue", 0, 64, 224},
                 {"orange", 255, 128, 0}};
    auto near = [](uint32_t p, const Slot &s) {
        int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
        return std::abs(r - s.r) < 24 && std::abs(g - s.g) < 24 && std::abs(b - s.b) < 24;
    };
    // The mean x of a colour's pixels in a band of rows, -1 without any.
    auto meanX = [&](const Slot &s, int y0, int y1) {
        long sum = 0, n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 0; x < w; x++)
                if (near(px[y * w + x], s)) sum += x, n++;
        return n ? (double)sum / n : -1.0;
    };
    // Smashers on the now bar, left to right.
    double last = -1;
    for (const Slot &s : slots) {
        double x = meanX(s, 400, 447);
        EXPECT_GT(x, last) << s.name << " smasher";
        last = x;
    }
    // Up the track, below the horizon: the gems of the first two seconds (no orange ones), each
    // colour left of the next slot's and right of the one before.
    last = -1;
    for (int i = 0; i < 4; i++) {
        double x = meanX(slots[i], 60, 360);
        EXPECT_GT(x, last) << slots[i].name << " gems";
        last = x;
    }
    EXPECT_LT(meanX(slots[4], 60, 360), 0) << "no orange gem in the first two seconds";
    // Nothing above the horizon.
    for (const Slot &s : slots) EXPECT_LT(meanX(s, 0, 60), 0) << s.name;
}


// Two players wearing one surface share its file: both roads show it, each with its smashers.
TEST(TracktoolTest, TwoPlayersOnOneSurfaceDrawTwoHighwaysSideBySide) {
    std::string dir = testing::TempDir() + "/tracktool2_" + std::to_string(getpid());
    std::string png = dir + "/two.png", out;
    ASSERT_EQ(RunTool("draw demo --players 2 --at 0 --ps2 --png " + png, out), 0);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(HostVideoReadPng(png.c_str(), px, w, h, error)) << error;
    (void)!system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(w, 640);
    for (int half = 0; half < 2; half++) {
        int green = 0, grey = 0;
        for (int y = 150; y < h; y++)
            for (int x = half * w / 2; x < (half + 1) * w / 2; x++) {
                uint32_t p = px[y * w + x];
                int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                if (y >= 400 && g > 150 && r < 40 && b < 40) green++;
                if (r > 40 && std::abs(r - g) < 8 && std::abs(g - b) < 8) grey++;
            }
        EXPECT_GT(green, 50) << "green smasher, half " << half;
        EXPECT_GT(grey, 5000) << "road surface, half " << half;
    }
}


// The flames of a smash: warm, lighter than the rims (whose green and blue are near 0), and not
// the road's grey.
bool Flame(uint32_t p) {
    int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
    return r - b >= 40 && g >= 90 && b >= 60 && r < 235;
}

TEST(TracktoolTest, AHitShowsTheSmashsFlamesAboveItsSmasher) {
    std::string dir = testing::TempDir() + "/tracktool_smash_" + std::to_string(getpid()), out;
    ASSERT_EQ(RunTool("draw demo --autoplay --frames 40 --ps2 -video_out " + dir, out), 0);
    // The flame pixels in the band just above the smashers, and their mean x.
    auto flames = [&](int frame, double &meanX) {
        std::vector<uint32_t> px;
        int w = 0, h = 0;
        std::string error;
        char name[32];
        snprintf(name, sizeof(name), "/frame_%05d.png", frame);
        EXPECT_TRUE(HostVideoReadPng((dir + name).c_str(), px, w, h, error)) << error;
        long n = 0, sum = 0;
        for (int y = 355; y < 387 && y < h; y++)
            for (int x = 0; x < w; x++)
                if (Flame(px[y * w + x])) n++, sum += x;
        meanX = n ? (double)sum / n : -1;
        return n;
    };
    double x = 0;
    // The demo's first hit is yellow's, a little after half a second (frame 30 at 60 a second).
    for (int f : {1, 20, 32}) EXPECT_LT(flames(f, x), 3) << "frame " << f;
    for (int f : {34, 38}) {
        EXPECT_GE(flames(f, x), 30) << "frame " << f;
        // Over the middle (yellow) smasher of five on a road centred on the screen.
        EXPECT_NEAR(x, 320, 20) << "frame " << f;
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

}
