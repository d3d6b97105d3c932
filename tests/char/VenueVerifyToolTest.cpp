// chartool verify on the built test venue and the bench character: the swing meets the wall, and
// neither the invisible pane, the low step nor the untested waypoint reports anything.
#include "ChartoolRun.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

std::vector<std::vector<std::string>> Verify(const std::string &args, int *status) {
    return ChartoolWords("verify " + args, status);
}

#ifndef ORV_DEBUG
TEST(VenueVerifyToolTest, TheFinalBuildHasNoVerifier) {
    int status = -1;
    Verify("world/test_venue/verify.pexa -char char/test/tools/bench.pexa -test_waypoints", &status);
    EXPECT_EQ(status, 1);
}
#else
// Each report's line and its hit, in pairs.
struct Hit {
    std::string clip, waypoint, character;
    float x, y, z;
};

std::vector<Hit> Hits(const std::vector<std::vector<std::string>> &lines) {
    std::vector<Hit> hits;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const auto &r = lines[i];
        const auto &h = lines[i + 1];
        EXPECT_EQ(r.size(), 4u);
        EXPECT_EQ(h.size(), 5u);
        if (r.size() != 4 || h.size() != 5) break;
        EXPECT_EQ(r[0], std::to_string(hits.size() + 1));
        EXPECT_EQ(h[0], "hit");
        EXPECT_EQ(h[1], r[0]);
        hits.push_back({r[1], r[2], r[3], std::stof(h[2]), std::stof(h[3]), std::stof(h[4])});
    }
    EXPECT_EQ(lines.size() % 2, 0u);
    return hits;
}

TEST(VenueVerifyToolTest, TheSwingHitsTheWallOnly) {
    int status = -1;
    auto hits = Hits(Verify("world/test_venue/verify.pexa -char char/test/tools/bench.pexa -test_waypoints", &status));
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(hits.empty());
    for (const Hit &h : hits) {
        EXPECT_EQ(h.clip, "swing");
        EXPECT_EQ(h.waypoint, "wp_box");
        EXPECT_EQ(h.character, "bench");
        // The wall's face toward the sweep, at x = -29.75, above the floor.
        EXPECT_NEAR(h.x, -29.75f, 1e-2f);
        EXPECT_GT(h.z, 1.0f);
    }
    // The guitar's point, at chest height, runs into the wall as well as the ankles.
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const Hit &h) { return h.z > 30.0f; }));
}

TEST(VenueVerifyToolTest, OneWaypointAndClipSweepsOnlyThem) {
    struct Case {
        const char *args;
        bool hits;
    } cases[] = {
        {"-waypoint wp_round -test_clips", false},
        {"-waypoint wp_box -clip sway_a", false},
        {"-waypoint wp_box -clip swing", true},
    };
    for (const Case &c : cases) {
        int status = -1;
        auto hits = Hits(Verify(std::string("world/test_venue/verify.pexa -char char/test/tools/bench.pexa ") + c.args, &status));
        EXPECT_EQ(status, 0) << c.args;
        EXPECT_EQ(!hits.empty(), c.hits) << c.args;
    }
    int status = -1;
    Verify("world/test_venue/verify.pexa -char char/test/tools/bench.pexa -waypoint nowhere", &status);
    EXPECT_EQ(status, 1);
    Verify("world/test_venue/verify.pexa -test_clips", &status);
    EXPECT_EQ(status, 2) << "-char is needed";
}
#endif

} // namespace
