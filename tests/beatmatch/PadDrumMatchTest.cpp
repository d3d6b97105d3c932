// Pads and drums: buttons that play their note, chords gathered button by button, drum groups
// judged by the nearest pad, drum fills and their sequences, and the solo notes of bass fills.
#include "MatcherRig.h"
#include "beatmatch/BeatMatchSounds.h"

namespace {

// What the sound hooks were asked to play, in order.
std::vector<std::string> gSounds;

// The return value is the handle of the playing effect. Any non-null pointer will do here, so the
// address of the log serves as one; null means the synth has no such effect.
void *PlaySfx(const char *name) {
    gSounds.push_back(std::string("sfx ") + name);
    // The effect of a missing note is missing.
    return strcmp(name, "bass_34.cue") == 0 ? nullptr : (void *)&gSounds;
}
void StopSfx(void *) { gSounds.push_back("stop"); }
// The result tells whether the sequence exists; only the name "missing" does not.
bool PlaySequence(const char *name) {
    gSounds.push_back(std::string("seq ") + name);
    return strcmp(name, "missing") != 0;
}

// Sound hooks for the length of a test.
class SoundHooks {
public:
    // The log is emptied as well, so a test's expected sounds do not depend on the tests run
    // before it.
    SoundHooks() : mOld(gBeatMatchSoundHooks) {
        gSounds.clear();
        gBeatMatchSoundHooks = {PlaySfx, StopSfx, PlaySequence};
    }
    // The hooks are global, so the former ones are put back even when a test ends early.
    ~SoundHooks() { gBeatMatchSoundHooks = mOld; }

private:
    BeatMatchSoundHooks mOld;
};

// Gem times, script times and the @ times in the calls share one clock: a gem at 1200 struck by an
// input at 1200 is logged as hit @1200.
struct PadCase {
    const char *what;
    const char *controller;
    const char *part;
    std::vector<TestGem> gems;
    Script script;
    std::vector<std::string> calls;
};

// GoogleTest finds this by its name and signature and prints the case's description instead of its
// raw bytes.
void PrintTo(const PadCase &c, std::ostream *os) { *os << c.what; }

// A guitar chord is one gem, while a drum chord is one gem per pad, so 0x5 on drums is g0 on pad 0
// and g1 on pad 2. A chord's first button at 1200 sets a deadline at 1260, and a button arriving
// at that very time comes too late and starts its own wait until 1320. A gem left alone is passed
// 110 after its time, unless its pad has another gem soon: with pad 0 at 1200 and 1260 the
// midpoint is 1230, and the pass shows in the next step, at 1240.
const std::vector<PadCase> kPadCases = {
    {"a pad guitar's fret press plays its gem",
     "joypad_guitar",
     "PART GUITAR",
     {{1200, 0x2}},
     {{1200, "down 1"}},
     {"Down s1 @1200", "Swing s1 @1200", "Hit g0 @1200", "See g0 @1210"}},
    {"a pad guitar's wrong fret misses at once",
     "joypad_guitar",
     "PART GUITAR",
     {{1200, 0x2}},
     {{1200, "down 2"}},
     {"Down s2 @1200", "Swing s2 @1200", "Miss s2 g0 @1200", "See g0 @1210", "Pass g0 @1310"}},
    {"a chord's buttons 40 ms apart hit it",
     "joypad_guitar",
     "PART GUITAR",
     {{1200, 0x3}},
     {{1200, "down 0"}, {1240, "down 1"}},
     {"Down s0 @1200", "Swing s0 @1200", "See g0 @1210", "Down s1 @1240", "Swing s1 @1240", "Hit g0 @1240"}},
    {"a chord's buttons 60 ms apart miss at the deadline, against the first button",
     "joypad_guitar",
     "PART GUITAR",
     {{1200, 0x3}},
     {{1200, "down 0"}, {1260, "down 1"}},
     {"Down s0 @1200", "Swing s0 @1200", "See g0 @1210", "Miss s0 g0 @1260", "Down s1 @1260", "Swing s1 @1260",
      "Pass g0 @1310", "Miss s1 g0 @1320"}},
    {"a chord's wrong second button misses",
     "joypad_guitar",
     "PART GUITAR",
     {{1200, 0x3}},
     {{1200, "down 0"}, {1220, "down 3"}},
     {"Down s0 @1200", "Swing s0 @1200", "See g0 @1210", "Down s3 @1220", "Swing s3 @1220", "Miss s3 g0 @1220",
      "Pass g0 @1310"}},
    {"a drum pad between two struck gems is judged against the nearest, earliest pad",
     "drums",
     "PART DRUMS",
     {{1200, 0x5}},
     {{1200, "hit 1"}, {1260, "hit 2"}},
     {"Swing s1 @1200", "Miss s1 g0 @1200", "Up s1 @1200", "See g0 @1210", "See g1 @1210", "Swing s2 @1260",
      "Hit g1 @1260", "Up s2 @1260", "Pass g0 @1310"}},
    {"a drum gem is passed at the midpoint to the next gem on its own pad",
     "drums",
     "PART DRUMS",
     {{1200, 0x1}, {1230, 0x2}, {1260, 0x1}},
     {},
     {"See g0 @1210", "Pass g0 @1240", "See g1 @1240", "See g2 @1270", "Pass g1 @1340", "Pass g2 @1370"}},
    {"left-handed drums strike the mirrored pad",
     "lefty_drums",
     "PART DRUMS",
     {{1200, 0x10}},
     {{1200, "press 7"}},
     {"Swing s4 @1200", "Hit g0 @1200", "See g0 @1210"}},
};

class PadMatchTest : public MatcherTest, public testing::WithParamInterface<PadCase> {};

} // namespace

TEST_P(PadMatchTest, GivesExactlyTheExpectedCalls) {
    const PadCase &c = GetParam();
    bool drums = strcmp(c.part, "PART DRUMS") == 0;
    Start(OnePartSong(c.gems, c.part), drums ? "(drum)" : "(guitar)", c.controller);
    // Running on to 1800 leaves time for the last passes, so calls that should not come would
    // still be seen.
    Play(c.script, 1800);
    // The whole list is compared in order, so an extra call fails the test as much as a lacking
    // one.
    EXPECT_EQ(Calls(), c.calls) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Scripts, PadMatchTest, testing::ValuesIn(kPadCases),
                         [](const testing::TestParamInfo<PadCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in test
                             // names and needs them unique, so two descriptions must not differ in
                             // punctuation alone. The cast is there because isalnum is undefined
                             // for negative char values.
                             std::string name;
                             for (const char *p = info.param.what; *p; p++)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

namespace {

// A drum fill over ticks 1920 to 2880 on pads 0 to 2, a gem inside it and a pair right after.
std::string FillSong() {
    SongWriter w;
    // At 125 beats a minute a beat lasts 480 ms and has 480 ticks, so one tick is one millisecond
    // and the script times can be read as ticks.
    w.Tempo(0, 125);
    int d = w.Part("PART DRUMS");
    // All four difficulties get the same gems, so the outcome does not hang on the one played.
    for (int diff = 0; diff < 4; diff++) {
        w.Gem(d, diff, 2400, 15, 0x1);
        // One gem per pad: g1 on pad 0 and g2 on pad 2, at the very tick where the fill ends (1920
        // + 960).
        w.Gem(d, diff, 2880, 15, 0x5);
    }
    w.DrumFill(d, 1920, 960, 0x7);
    return w.Bytes();
}

// A bass fill over ticks 1920 to 2880 with the chord's notes 3, 7 and 10, and a gem far after.
std::string BassFillSong() {
    SongWriter w;
    w.Tempo(0, 125);
    int b = w.Part("PART BASS");
    for (int diff = 0; diff < 4; diff++) w.Gem(b, diff, 4800, 15, 0x1);
    w.MelodicFill(b, 1920, 960, {3, 7, 10});
    return w.Bytes();
}

} // namespace

using FillTest = MatcherTest;

TEST_F(FillTest, FillNotesCountUntilTheGemAfterTheFillCompletesIt) {
    Start(FillSong(), "(drum)", "drums");
    // The fill counts 1, then 2, for the strikes on its lanes. Striking pad 2 at 2880 hits g2,
    // which reports the fill as complete with 2 notes and sets the count back to 0. One gem of the
    // pair is enough: g1 is left to pass at 2990.
    Play({{2000, "hit 1"}, {2100, "hit 3"}, {2200, "hit 2"}, {2880, "hit 2"}}, 3100);
    // Pad 3 lies outside the fill's lanes: nothing at all. The gem inside the fill is ignored.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Swing s1 @2000", "Fill 1", "Up s1 @2000", "Swing s3 @2100",
                                                 "Up s3 @2100", "Swing s2 @2200", "Fill 2", "Up s2 @2200",
                                                 "See g0 @2410", "Ignore g0 @2510", "Swing s2 @2880", "Hit g2 @2880",
                                                 "FillComplete 2", "Fill 0", "Up s2 @2880", "See g1 @2890",
                                                 "See g2 @2890", "Pass g1 @2990"}));
}

TEST_F(FillTest, AMissAfterTheFillAbandonsIt) {
    Start(FillSong(), "(drum)", "drums");
    // Pad 4 has no gem at 2880, so the strike is judged against the nearest one, g2 on pad 2, and
    // misses. The count drops to 0 without a FillComplete.
    Play({{2000, "hit 0"}, {2880, "hit 4"}}, 2900);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Swing s0 @2000", "Fill 1", "Up s0 @2000", "See g0 @2410",
                                                 "Ignore g0 @2510", "Swing s4 @2880", "Miss s4 g2 @2880", "Fill 0",
                                                 "Up s4 @2880", "See g1 @2890", "See g2 @2890"}));
}

TEST_F(FillTest, FillNotesPlayTheLanesSequences) {
    SoundHooks hooks;
    // The sequences are listed by lane, kick for pad 0 and snare for pad 1. Pad 3 has a name in
    // the list too, but stays silent because the fill covers only lanes 0 to 2.
    DataArray *audio = Parse("(song (drum_solo (seqs kick snare tom hat crash)))")->Array(0);
    Start(FillSong(), "(drum)", "drums", audio);
    Play({{2000, "hit 1"}, {2100, "hit 0"}, {2150, "hit 3"}}, 2300);
    EXPECT_EQ(gSounds, (std::vector<std::string>{"seq snare", "seq kick"}));
}

TEST_F(FillTest, AFillWithoutItsSequencesIsAClearFailure) {
    SoundHooks hooks;
    Start(FillSong(), "(drum)", "drums");
    // Without an audio entry there is no list of sequences, which shows only when the first fill
    // note is struck.
    EXPECT_FAILS_WITH(Play({{2000, "hit 1"}}, 2010), "no (drum_solo (seqs ...))");
    DataArray *audio = Parse("(song (drum_solo (seqs kick missing)))")->Array(0);
    Start(FillSong(), "(drum)", "drums", audio);
    EXPECT_FAILS_WITH(Play({{2000, "hit 1"}}, 2010), "no such synth object: missing");
    // Started afresh, so the next script can strike at 2000 again. The list has two names and the
    // fill has three lanes, so pad 2 has none.
    Start(FillSong(), "(drum)", "drums", audio);
    EXPECT_FAILS_WITH(Play({{2000, "hit 2"}}, 2010), "no sequence for lane 2");
}

TEST_F(FillTest, ABassFillPlaysTheChordsNoteOfTheSlot) {
    SoundHooks hooks;
    Start(BassFillSong(), "(bass)", "guitar");
    // Fret 1 is the chord's second note (7, two octaves up); fret 4 is past its notes.
    Play({{2000, "down 1"}, {2000, "strum"}, {2100, "up 1"}, {2200, "down 4"}, {2200, "strum"}}, 2300);
    // 7 + 24 = 31 names the effect. The stop comes when fret 1 is let go at 2100, and the strum on
    // fret 4 adds nothing.
    EXPECT_EQ(gSounds, (std::vector<std::string>{"sfx bass_31.cue", "stop"}));
    // A solo note instead of a miss.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Down s1 @2000", "Swing s1 @2000", "Up s1 @2100", "Down s4 @2200",
                                                 "Swing s4 @2200"}));
    // A note the synth has no effect for.
    EXPECT_FAILS_WITH(Play({{2300, "up 4"}, {2300, "down 2"}, {2300, "strum"}}, 2310), "Couldn't find bass_34.cue");
}
