// A guitar player's strums, frets and hammer-ons against songs written by the tests: each
// script of pad input gives exactly its sequence of judgements.
#include "MatcherRig.h"

namespace {

// One scripted performance. The table pins the matcher's timing limits, often with a pair of cases
// either side. A strum at 1300 still hits the gem at 1200, while an unplayed gem passes at 1310,
// so the hit window reaches 100 ms late. Between gems at 1200 and 1260 the limit is the midpoint,
// 1230, and the pass shows at 1240.
struct SwingCase {
    // Serves as failure text and as the source of the test's name, so it must stay unique after
    // punctuation is replaced.
    const char *what;
    // Tick, slot mask and, for sustains, a length. 0x5 is a chord on slots 0 and 2. The position
    // in the list gives the number in the log, g0 being the first. A sustain of 300 at 1200 ends
    // at 1500: letting go at 1400 logs "left 100", and letting go at 1600 logs no release.
    std::vector<TestGem> gems;
    // Times with pad actions. Order matters even at equal times: "down 1" stands before "strum",
    // since a strum with no fret held logs "Swing s-1" and has to wait for the fret.
    Script script;
    // The exact log, with s for slot, g for gem and @ for the time. A waiting strum shows how to
    // read it: strummed at 1200 without a fret, it hits if the right fret comes at 1230, misses at
    // 1220 on a wrong one, and misses at 1270 if none came. Misses are merged by the last one
    // reported: after 700, the strum at 740 is silent but 760 is logged, being 60 ms later.
    std::vector<std::string> calls;
};

// Gem ticks are multiples of 60, so their times in ms are exact. Gems 120 ticks apart on
// different frets are hammer-ons (the threshold is 170).
const std::vector<SwingCase> kSwingCases = {
    {"a strum on the gem's fret hits it",
     {{1200, 0x2}},
     {{1200, "down 1"}, {1200, "strum"}},
     {"Down s1 @1200", "Swing s1 @1200", "Hit g0 @1200", "See g0 @1210"}},
    {"a strum with a lower fret held too hits a single gem",
     {{1200, 0x8}},
     {{1200, "down 1"}, {1200, "down 3"}, {1200, "strum"}},
     {"Down s1 @1200", "Down s3 @1200", "Swing s3 @1200", "Hit g0 @1200", "See g0 @1210"}},
    {"a strum at the late edge of the hit window hits",
     {{1200, 0x1}},
     {{1300, "down 0"}, {1300, "strum"}},
     {"See g0 @1210", "Down s0 @1300", "Swing s0 @1300", "Hit g0 @1300"}},
    {"a strum on the wrong fret waits for the frets, then misses",
     {{1200, 0x2}},
     {{1200, "down 2"}, {1200, "strum"}},
     {"Down s2 @1200", "Swing s2 @1200", "See g0 @1210", "Miss s2 g0 @1270", "Pass g0 @1310"}},
    {"a gem nobody plays passes once the hit window is over",
     {{1200, 0x1}},
     {},
     {"See g0 @1210", "Pass g0 @1310"}},
    {"a gem followed closely is passed at the midpoint between them",
     {{1200, 0x1}, {1260, 0x1}},
     {},
     {"See g0 @1210", "Pass g0 @1240", "See g1 @1270", "Pass g1 @1370"}},
    {"a strum far from every gem misses the nearest",
     {{1200, 0x1}},
     {{700, "down 0"}, {700, "strum"}},
     {"Down s0 @700", "Swing s0 @700", "Miss s0 g0 @700", "See g0 @1210", "Pass g0 @1310"}},
    {"misses within 50 ms of the last reported one are merged",
     {{1200, 0x1}},
     {{700, "down 0"}, {700, "strum"}, {740, "strum"}, {760, "strum"}},
     {"Down s0 @700", "Swing s0 @700", "Miss s0 g0 @700", "Swing s0 @740", "Swing s0 @760", "Miss s0 g0 @760",
      "See g0 @1210", "Pass g0 @1310"}},
    {"a second strum in the same frame is dropped",
     {{1200, 0x1}, {1440, 0x1}},
     {{1200, "down 0"}, {1200, "strum"}, {1200, "strum"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "See g1 @1450", "Pass g1 @1550"}},
    {"strums in the song's first millisecond are dropped",
     {{120, 0x1}},
     {{0, "down 0"}, {0, "strum"}},
     {"Down s0 @0", "See g0 @130", "Pass g0 @230"}},
    {"a strum with no fret held is finished by fretting in time",
     {{1200, 0x4}},
     {{1200, "strum"}, {1230, "down 2"}},
     {"Swing s-1 @1200", "See g0 @1210", "Down s2 @1230", "Hit g0 @1230"}},
    {"a strum with no fret held misses when the fret comes too late",
     {{1200, 0x4}},
     {{1200, "strum"}, {1270, "down 2"}},
     {"Swing s-1 @1200", "See g0 @1210", "Miss s-1 g0 @1270", "Down s2 @1270", "Pass g0 @1310"}},
    {"a waiting strum misses at once on a wrong fret",
     {{1200, 0x4}},
     {{1200, "strum"}, {1220, "down 0"}},
     {"Swing s-1 @1200", "See g0 @1210", "Down s0 @1220", "Miss s-1 g0 @1220", "Pass g0 @1310"}},
    {"a hammer-on after a hit plays the next gem without a strum",
     {{1200, 0x1}, {1320, 0x2}},
     {{1200, "down 0"}, {1200, "strum"}, {1320, "down 1"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Down s1 @1320", "Hit g1 @1320 hopo",
      "See g1 @1330", "Hopo g1 @1430"}},
    {"a hammer-on without a hit on the gem before does nothing",
     {{1200, 0x1}, {1320, 0x2}},
     {{1320, "down 1"}},
     {"See g0 @1210", "Pass g0 @1270", "Down s1 @1320", "See g1 @1330", "Pass g1 @1430"}},
    {"a hammer-on is accepted up to the slop and the fret window late",
     {{1200, 0x1}, {1320, 0x2}},
     {{1200, "down 0"}, {1200, "strum"}, {1470, "down 1"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "See g1 @1330", "Down s1 @1470",
      "Hit g1 @1470 hopo", "Hopo g1 @1480"}},
    {"a hammer-on later than that is not",
     {{1200, 0x1}, {1320, 0x2}},
     {{1200, "down 0"}, {1200, "strum"}, {1490, "down 1"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "See g1 @1330", "Pass g1 @1490",
      "Down s1 @1490"}},
    {"a strum on a gem just hammered is absorbed",
     {{1200, 0x1}, {1320, 0x2}},
     {{1200, "down 0"}, {1200, "strum"}, {1320, "down 1"}, {1340, "strum"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Down s1 @1320", "Hit g1 @1320 hopo",
      "See g1 @1330", "Swing s1 @1340", "SwingAtHopo g1 @1340"}},
    {"a pull-off onto the lower fret plays the next gem",
     {{1200, 0x4}, {1320, 0x2}},
     {{1200, "down 1"}, {1200, "down 2"}, {1200, "strum"}, {1320, "up 2"}},
     {"Down s1 @1200", "Down s2 @1200", "Swing s2 @1200", "Hit g0 @1200", "See g0 @1210", "Up s2 @1320",
      "Hit g1 @1320 hopo", "See g1 @1330", "Hopo g1 @1430"}},
    {"a wrong hammer-on blocks hammering, a strum still plays the gem",
     {{1200, 0x1}, {1320, 0x4}},
     {{1200, "down 0"}, {1200, "strum"}, {1320, "down 1"}, {1330, "up 1"}, {1330, "down 2"}, {1340, "strum"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Down s1 @1320", "See g1 @1330",
      "Up s1 @1330", "Down s2 @1330", "Swing s2 @1340", "Hit g1 @1340"}},
    {"a chord strummed with exactly its frets hits",
     {{1200, 0x5}},
     {{1200, "down 0"}, {1200, "down 2"}, {1200, "strum"}},
     {"Down s0 @1200", "Down s2 @1200", "Swing s2 @1200", "Hit g0 @1200", "See g0 @1210"}},
    {"a chord strummed short of a fret hits when the fret follows in time",
     {{1200, 0x5}},
     {{1200, "down 0"}, {1200, "strum"}, {1220, "down 2"}},
     {"Down s0 @1200", "Swing s0 @1200", "See g0 @1210", "Down s2 @1220", "Hit g0 @1220"}},
    {"a chord strummed with a fret too many misses at the deadline",
     {{1200, 0x5}},
     {{1200, "down 0"}, {1200, "down 1"}, {1200, "down 2"}, {1200, "strum"}},
     {"Down s0 @1200", "Down s1 @1200", "Down s2 @1200", "Swing s2 @1200", "See g0 @1210", "Miss s2 g0 @1270",
      "Pass g0 @1310"}},
    {"a sustain held to its end",
     {{1200, 0x1, 300}},
     {{1200, "down 0"}, {1200, "strum"}, {1600, "up 0"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Up s0 @1600"}},
    {"a sustain released early",
     {{1200, 0x1, 300}},
     {{1200, "down 0"}, {1200, "strum"}, {1400, "up 0"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Up s0 @1400",
      "Release g0 @1400 left 100"}},
    {"a fret above a single sustained note ends it",
     {{1200, 0x1, 300}},
     {{1200, "down 0"}, {1200, "strum"}, {1400, "down 3"}, {1450, "up 0"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Down s3 @1400",
      "Release g0 @1400 left 100", "Up s0 @1450"}},
    {"a fret below a single sustained note does not",
     {{1200, 0x4, 300}},
     {{1200, "down 2"}, {1200, "strum"}, {1400, "down 1"}},
     {"Down s2 @1200", "Swing s2 @1200", "Hit g0 @1200", "See g0 @1210", "Down s1 @1400"}},
    {"a miss ends the sustain",
     {{1200, 0x1, 300}, {1620, 0x2}},
     {{1200, "down 0"}, {1200, "strum"}, {1350, "strum"}, {1400, "up 0"}},
     {"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "See g0 @1210", "Swing s0 @1350", "Miss s0 g1 @1350",
      "Up s0 @1400", "See g1 @1630", "Pass g1 @1730"}},
};

// Found by googletest through argument-dependent lookup, so a failing case is shown by its
// sentence.
void PrintTo(const SwingCase &c, std::ostream *os) { *os << c.what; }

// Joins the rig's fixture with the table. googletest makes a fresh fixture for each case, so
// fixture members do not carry over.
class GuitarMatchTest : public MatcherTest, public testing::WithParamInterface<SwingCase> {};

} // namespace

// Hammer-ons are the subtlest rows. The gem at 1320 may be hammered at 1470, but at 1490 its pass
// is logged before the fret is even seen. Hammering also needs a hit on the gem before. A hammered
// gem stays open to a late strum: one at 1340 logs "SwingAtHopo" instead of a miss, and without a
// strum "Hopo" follows, at 1430 for a gem hammered on time.
TEST_P(GuitarMatchTest, GivesExactlyTheExpectedCalls) {
    const SwingCase &c = GetParam();
    // The song must be started before the script can be played against it.
    Start(OnePartSong(c.gems));
    // Plays on to 1800 so that the last windows can close. The latest gem in the table, at 1620,
    // passes at 1730; a case with later gems would need a later end, or its final calls would be
    // cut off.
    Play(c.script, 1800);
    // Compares the full sequence, so an extra, missing or reordered call fails as surely as a
    // wrong judgement.
    EXPECT_EQ(Calls(), c.calls) << c.what;
}

// A new row in the table becomes a test without any further code.
INSTANTIATE_TEST_SUITE_P(Scripts, GuitarMatchTest, testing::ValuesIn(kSwingCases),
                         [](const testing::TestParamInfo<SwingCase> &info) {
                             std::string name;
                             // Anything but letters and digits becomes an underscore, as
                             // googletest requires: "a miss ends the sustain" gives
                             // "a_miss_ends_the_sustain". Through the cast, isalnum gets no
                             // negative value.
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });
