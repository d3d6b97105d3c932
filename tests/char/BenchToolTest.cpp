// chartool's bench commands on the built bench: the sways' distance map and their transition
// points, and the harness cycling through them on the beat with its metronome.
#include "ChartoolRun.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::vector<std::vector<std::string>> Chartool(const std::string &args, int *status) {
    return ChartoolWords(args, status);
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

// The 16-bit samples of a WAV file's data chunk, channels interleaved; its rate and channels.
std::vector<int16_t> ReadWav(const std::string &path, int &rate, int &channels) {
    std::vector<int16_t> pcm;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return pcm;
    std::vector<unsigned char> b;
    unsigned char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) b.insert(b.end(), buf, buf + n);
    fclose(f);
    auto u32 = [&](size_t at) { return (uint32_t)b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; };
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size = u32(at + 4);
        if (!memcmp(&b[at], "fmt ", 4) && at + 16 <= b.size()) {
            channels = b[at + 10] | b[at + 11] << 8;
            rate = (int)u32(at + 12);
        } else if (!memcmp(&b[at], "data", 4)) {
            size_t end = std::min(b.size(), at + 8 + (size_t)size);
            for (size_t i = at + 8; i + 1 < end; i += 2) pcm.push_back((int16_t)(b[i] | b[i + 1] << 8));
            break;
        }
        at += 8 + size + (size & 1);
    }
    return pcm;
}

TEST(BenchToolTest, TheMetronomesClickIsHeardOnEveryBeat) {
    std::string wav = ::testing::TempDir() + "bench_click_" + std::to_string(getpid()) + ".wav";
    unlink(wav.c_str());
    int status = -1;
    auto lines = Chartool("test char/test/tools/bench.pexa -clip1 sway_a -clip2 sway_b -cycle -metronome -frames 150 "
                          "-audio_out " + wav, &status);
    ASSERT_EQ(status, 0);
    std::vector<int> clicks;
    for (const auto &l : lines)
        if (l.size() == 2 && l[1] == "click") clicks.push_back(std::stoi(l[0]));
    ASSERT_EQ(clicks, (std::vector<int>{30, 60, 90, 120}));
    int rate = 0, channels = 0;
    std::vector<int16_t> pcm = ReadWav(wav, rate, channels);
    unlink(wav.c_str());
    ASSERT_EQ(rate, 48000);
    ASSERT_GT(channels, 0);
    // Where the sound begins after a stretch of silence: each click's start.
    std::vector<double> onsets;
    size_t frames = pcm.size() / channels, quiet = 0;
    for (size_t i = 0; i < frames; i++) {
        int peak = 0;
        for (int c = 0; c < channels; c++) peak = std::max(peak, std::abs((int)pcm[i * channels + c]));
        if (peak > 1000 && quiet > (size_t)rate / 10) onsets.push_back((double)i / rate);
        quiet = peak > 1000 ? 0 : quiet + 1;
    }
    // Four clicks half a second apart: a beat at 120 a minute, every 30 frames.
    ASSERT_EQ(onsets.size(), 4u);
    for (size_t i = 1; i < onsets.size(); i++) EXPECT_NEAR(onsets[i] - onsets[i - 1], 0.5, 1.0 / 60) << i;
    // Without the metronome the run is silent.
    Chartool("test char/test/tools/bench.pexa -clip1 sway_a -frames 90 -audio_out " + wav, &status);
    ASSERT_EQ(status, 0);
    pcm = ReadWav(wav, rate, channels);
    unlink(wav.c_str());
    ASSERT_FALSE(pcm.empty());
    int loudest = 0;
    for (int16_t v : pcm) loudest = std::max(loudest, std::abs((int)v));
    EXPECT_LT(loudest, 1000);
}

#endif

} // namespace
