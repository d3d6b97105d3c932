// The tempo map: ticks to milliseconds and back through tempo changes.
#include "midi/TempoMap.h"
#include "support/Failure.h"
#include <gtest/gtest.h>

TEST(TempoMapTest, ConvertsThroughChanges) {
    MultiTempoTempoMap map;
    ASSERT_TRUE(map.AddTempoInfoPoint(0, 500000));     // 120 bpm
    ASSERT_TRUE(map.AddTempoInfoPoint(1920, 1000000)); // 60 bpm after 2 s
    ASSERT_TRUE(map.AddTempoInfoPoint(2400, 250000));  // 240 bpm after 3 s
    struct Case {
        float tick, ms;
    };
    // Each pair is checked in both directions. Tick 2160 is 240 ticks past the change at 2000 ms,
    // and at 1000 ms per 480 ticks that adds 500.
    const Case cases[] = {{0, 0}, {240, 250}, {1920, 2000}, {2160, 2500}, {2400, 3000}, {2880, 3250}};
    for (const Case &c : cases) {
        EXPECT_FLOAT_EQ(map.TickToTime(c.tick), c.ms) << c.tick;
        EXPECT_FLOAT_EQ(map.TimeToTick(c.ms), c.tick) << c.ms;
    }
    // GetTempo answers in milliseconds per quarter note, though points are added in microseconds.
    EXPECT_FLOAT_EQ(map.GetTempo(100), 500);
    EXPECT_FLOAT_EQ(map.GetTempoBPM(2000), 60);
    EXPECT_FLOAT_EQ(map.GetTempoBPM(5000), 240);
    EXPECT_EQ(map.GetNumTempoChangePoints(), 3);
    EXPECT_EQ(map.GetTempoChangePoint(1), 1920);
    // Before the first point the first tempo holds.
    EXPECT_FLOAT_EQ(map.TickToTime(-480), -500);
}

TEST(TempoMapTest, ZeroIsZeroEvenWithoutPoints) {
    MultiTempoTempoMap map;
    EXPECT_EQ(map.TickToTime(0), 0);
    EXPECT_EQ(map.TimeToTick(0), 0);
    // Zero converts without a tempo, but another tick needs at least one point.
    EXPECT_FAILS_WITH(map.TickToTime(10), "mTempoPoints.size() >= 1");
}

TEST(TempoMapTest, RefusesPointsOutOfOrderOrWithoutTempo) {
    MultiTempoTempoMap map;
    EXPECT_FAILS_WITH(map.AddTempoInfoPoint(10, 500000), "tick == 0");
    EXPECT_FAILS_WITH(map.AddTempoInfoPoint(0, 0), "us > 0");
    ASSERT_TRUE(map.AddTempoInfoPoint(0, 500000));
    // A point on the same tick as the last is refused, not replaced, and refused points are not
    // counted.
    EXPECT_FAILS_WITH(map.AddTempoInfoPoint(0, 400000), "tick > mTempoPoints.back().mTick");
    EXPECT_EQ(map.GetNumTempoChangePoints(), 1);
}
