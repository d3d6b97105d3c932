// chartool's bench commands on the built bench: the sways' distance map and their transition
// points, and the harness cycling through them on the beat with its metronome.
#include "ChartoolRun.h"
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The words of each line chartool printed.
std::vector<std::vector<std::string>> Chartool(const std::string &args, int *status) {
    std::vector<std::vector<std::string>> lines;
    for (const std::string &line : ShellLines(ChartoolInData(args + " -c " DATA_OUT "/config/kt2.dta"), status)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        lines.push_back(w);
    }
    return lines;
}

#ifndef ORV_DEBUG
TEST(BenchToolTest, TheFinalBuildHasNoBench) {
    for (const char *args : {"distmap char/test/tools/clips.pexa sway_a sway_b -nodes",
                             "test char/test/tools/bench.pexa -clip1 sway_a"}) {
        int status = -1;
        Chartool(args, &status);
        EXPECT_EQ(status, 1) << args;
    }
}
#else
TEST(BenchToolTest, TheSwaysMatchTwoFramesApartWithNoError) {
    for (const char *pair : {"sway_a sway_b", "sway_b sway_a"}) {
        int status = -1;
        auto lines = Chartool(std::string("distmap char/test/tools/clips.pexa ") + pair + " -nodes", &status);
        ASSERT_EQ(status, 0) << pair;
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0][0], "map");
        EXPECT_EQ(lines[0][1], "50");
        int nodes = 0, transitions = 0;
        for (const auto &l : lines) {
            if (l[0] == "node") {
                nodes++;
                EXPECT_NEAR(std::stof(l[1]) - std::stof(l[2]), 2, 1e-3f) << pair;
                EXPECT_EQ(l[3], "0.0000") << pair;
            } else if (l[0] == "transition") {
                transitions++;
            }
        }
        EXPECT_GE(nodes, 3) << pair;
        EXPECT_EQ(transitions, nodes) << pair;
    }
    // The stop and the swing are an exclusion group.
    int status = -1;
    auto lines = Chartool("distmap char/test/tools/clips.pexa stop swing -nodes", &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][0], "excluded");
}

TEST(BenchToolTest, TheHarnessCyclesTheNodesOnTheBeat) {
    int status = -1;
    auto lines = Chartool(
        "test char/test/tools/bench.pexa -clip1 sway_a -clip2 sway_b -cycle -metronome -frames 600", &status);
    ASSERT_EQ(status, 0);
    std::vector<int> clicks;
    std::vector<float> enters;
    bool inB = false;
    for (const auto &l : lines) {
        if (l.size() == 2 && l[1] == "click") clicks.push_back(std::stoi(l[0]));
        if (l.size() == 5 && l[2] == "sway_b") {
            bool weighs = std::stof(l[4]) > 0;
            if (weighs && !inB) enters.push_back(std::stof(l[3]));
            inB = weighs;
        }
    }
    // A click every 30 frames at 120 beats a minute, from the first whole beat.
    ASSERT_EQ(clicks.size(), 19u);
    for (size_t i = 0; i < clicks.size(); i++) EXPECT_EQ(clicks[i], 30 * (int)(i + 1));
    // Entered at nodes 0, 1 and 2 in turn: their enter frames, each a frame's step on.
    ASSERT_EQ(enters.size(), 3u);
    const float nodes[] = {-0.05f, 0.55f, 1.15f};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(enters[i], nodes[i], 0.05f) << i;
    // Refused: no clip 1, or a node and cycling at once.
    Chartool("test char/test/tools/bench.pexa -clip2 sway_b", &status);
    EXPECT_NE(status, 0);
    Chartool("test char/test/tools/bench.pexa -clip1 sway_a -cycle -transition 1", &status);
    EXPECT_NE(status, 0);
}

#endif

} // namespace
