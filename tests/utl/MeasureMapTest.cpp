/*
 * Checks the conversion between a running tick count and measure, beat and tick, across changes of
 * time signature. Each test builds a map by adding signatures in rising measure order, then
 * converts ticks one way and usually back again. Measures, beats and ticks count from 0, and a
 * beat is 480 ticks whatever the denominator. Refused or misused changes must leave the map
 * answering as before.
 */
#include "obj/ScriptTestSupport.h"
#include "utl/MeasureMap.h"
#include <gtest/gtest.h>

namespace {

struct Sig {
    int measure, num, denom;
};

struct TickCase {
    const char *what;
    std::vector<Sig> sigs;
    int tick;
    int measure, beat, tickInBeat, beatsPerMeasure;
};

MeasureMap MakeMap(const std::vector<Sig> &sigs) {
    MeasureMap m;
    // A non-fatal check, since a gtest assertion that returns early can't be used in a function
    // with a return value.
    for (const Sig &s : sigs) EXPECT_TRUE(m.AddTimeSignature(s.measure, s.num, s.denom));
    return m;
}

// With nothing added a map is in 4/4 from tick 0, which makes 1920 ticks per measure.
const std::vector<Sig> k44 = {};
const std::vector<Sig> kSong = {{2, 3, 4}, {4, 7, 8}, {6, 6, 8}, {8, 4, 4}};

TEST(MeasureMapTest, TicksToMeasures) {
    // A 7/8 bar is 7 * 240 = 1680 ticks: three whole beats and a half one. Hence beatsPerMeasure
    // is 3, yet beat 3 exists with ticks 0 to 239. Tick 3599 is 1679 into bar 1, and 1679 = 3 *
    // 480 + 239.
    const TickCase cases[] = {
        {"4/4 start", k44, 0, 0, 0, 0, 4},
        {"4/4 next bar", k44, 1920, 1, 0, 0, 4},
        {"4/4 end of beat", k44, 2399, 1, 0, 479, 4},
        {"4/4 last tick of bar", k44, 1919, 0, 3, 479, 4},
        {"3/4 from bar 2", {{2, 3, 4}}, 3840, 2, 0, 0, 3},
        {"3/4 bar 3", {{2, 3, 4}}, 5280, 3, 0, 0, 3},
        {"7/8 from bar 1", {{1, 7, 8}}, 3600, 2, 0, 0, 3},
        {"7/8 half beat", {{1, 7, 8}}, 3599, 1, 3, 239, 3},
        {"3/4 replaces the start", {{0, 3, 4}}, 1440, 1, 0, 0, 3},
        // 3840 + 2*1440 = 6720 starts the 7/8 bars; + 2*1680 = 10080 the 6/8 bars; + 2*1440 = 12960 4/4.
        {"song in 3/4", kSong, 6719, 3, 2, 479, 3},
        {"song 7/8 starts", kSong, 6720, 4, 0, 0, 3},
        {"song 7/8 tail", kSong, 6720 + 1680 + 1679, 5, 3, 239, 3},
        {"song 6/8", kSong, 10080 + 1440 + 480, 7, 1, 0, 3},
        {"song back in 4/4", kSong, 12960 + 1920 * 10 + 5, 18, 0, 5, 4},
        {"before the start", k44, -1, 0, 0, -1, 4},
    };
    for (const TickCase &c : cases) {
        MeasureMap m = MakeMap(c.sigs);
        // None of the rows expects -99, so an output that is not written shows up as a mismatch.
        int measure = -99, beat = -99, tib = -99, bpm = -99;
        m.TickToMeasureBeatTick(c.tick, measure, beat, tib, bpm);
        EXPECT_EQ(measure, c.measure) << c.what;
        EXPECT_EQ(beat, c.beat) << c.what;
        EXPECT_EQ(tib, c.tickInBeat) << c.what;
        EXPECT_EQ(bpm, c.beatsPerMeasure) << c.what;
        // The way back is checked from tick 0 on; the row at -1 tests just the forward conversion.
        if (c.tick >= 0) {
            EXPECT_EQ(m.MeasureBeatTickToTick(measure, beat, tib), c.tick) << c.what;
        }
    }
}

TEST(MeasureMapTest, MeasuresToTicks) {
    MeasureMap plain;
    // 2 * 1920 + 1 * 480 + 10 = 4330.
    EXPECT_EQ(plain.MeasureBeatTickToTick(2, 1, 10), 4330);
    // Beats and ticks past the bar run on without wrapping.
    EXPECT_EQ(plain.MeasureBeatTickToTick(0, 5, 0), 2400);
    MeasureMap song = MakeMap(kSong);
    EXPECT_EQ(song.MeasureBeatTickToTick(4, 0, 0), 6720);
    EXPECT_EQ(song.MeasureBeatTickToTick(5, 3, 239), 6720 + 1680 + 1679);
    // Four added changes plus the 4/4 the map starts with, which is point 0.
    EXPECT_EQ(song.GetNumTimeSignaturePoints(), 5);
    EXPECT_EQ(song.GetTimeSignaturePoint(2).mTick, 6720);
    EXPECT_EQ(song.GetTimeSignaturePoint(4).mTick, 12960);
}

TEST(MeasureMapTest, EveryTickRoundTripsThroughChanges) {
    MeasureMap song = MakeMap(kSong);
    int lastMeasure = 0;
    // 7 shares no factor with 480, so the steps land on every offset within a beat. The range runs
    // well past the last change at 12960.
    for (int tick = 0; tick < 20000; tick += 7) {
        int m, b, t;
        song.TickToMeasureBeatTick(tick, m, b, t);
        ASSERT_EQ(song.MeasureBeatTickToTick(m, b, t), tick) << tick;
        ASSERT_GE(m, lastMeasure) << tick;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, 480);
        lastMeasure = m;
    }
}

// Signatures come from song files: those without a whole tick per measure are refused and the
// map keeps working with what it had.
TEST(MeasureMapTest, UnusableSignaturesAreRefused) {
    // 1/4096 would be 1920 / 4096 of a tick, less than one. The last entry is at measure 0, where
    // a valid signature replaces the initial 4/4, so a bad one must not.
    const Sig bad[] = {{1, 0, 4}, {1, 4, 0}, {1, -3, 4}, {1, 4, -8}, {1, 1, 4096}, {0, 0, 4}};
    for (const Sig &s : bad) {
        MeasureMap m;
        CaptureDebug out;
        EXPECT_FALSE(m.AddTimeSignature(s.measure, s.num, s.denom)) << s.num << "/" << s.denom;
        EXPECT_NE(out.Text().find("Bad time signature"), std::string::npos);
        EXPECT_EQ(m.GetNumTimeSignaturePoints(), 1);
        int measure, beat, tick;
        // 3840 / 1920 = 2, the answer of an untouched 4/4 map.
        m.TickToMeasureBeatTick(3840, measure, beat, tick);
        EXPECT_EQ(measure, 2);
    }
}

TEST(MeasureMapTest, DenominatorPowers) {
    const struct {
        // 1024 is the largest denominator given; greater or negative powers yield 0, which
        // AddTimeSignature refuses.
        int power, denom;
    } cases[] = {{0, 1}, {2, 4}, {3, 8}, {10, 1024}, {11, 0}, {31, 0}, {255, 0}, {-1, 0}};
    for (auto &c : cases) EXPECT_EQ(MeasureMap::DenominatorFromPower(c.power), c.denom) << c.power;
}

TEST(MeasureMapTest, MisuseLeavesTheMapAsItWas) {
    MeasureMap m = MakeMap({{2, 3, 4}});
    // A second change at the start or one out of order: an assertion in debug, refused in final.
    FailureText([&] { m.AddTimeSignature(0, 3, 4); });
    // The last change is at measure 2, so 1 is out of order. The outcome of the call is ignored
    // because it differs between builds; the checks below hold in both.
    FailureText([&] { m.AddTimeSignature(1, 5, 4); });
    EXPECT_EQ(m.GetNumTimeSignaturePoints(), 2);
    EXPECT_EQ(m.GetTimeSignaturePoint(0).mNumerator, 4);
    EXPECT_EQ(m.GetTimeSignaturePoint(1).mMeasure, 2);
    EXPECT_FAILS_WITH(m.GetTimeSignaturePoint(2), "index < ");
    EXPECT_FAILS_WITH(m.GetTimeSignaturePoint(-1), "index >= 0");
}

}
