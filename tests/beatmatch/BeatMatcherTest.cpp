// The matcher around its watchers: the order of its sinks, track changes, tilt and whammy,
// jumps and readiness, controller type changes, autoplay, and gems of another player.
#include "MatcherRig.h"
#include "TestSongs.h"
#include "beatmatch/BeatMatchOutput.h"
#include "beatmatch/GuitarTrackWatcherImpl.h"
#include "beatmatch/JoypadTrackWatcherImpl.h"
#include "beatmatch/TrackWatcher.h"
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// Guitar gems on the first part, bass gems on the second, at every difficulty.
std::string GuitarAndBass(const std::vector<TestGem> &guitar, const std::vector<TestGem> &bass) {
    SongWriter w;
    // At 125 beats a minute a beat of 480 ticks lasts 480 ms, so a tick is a millisecond and the
    // gem ticks in these tests can be read as times.
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    int b = w.Part("PART BASS");
    for (int d = 0; d < 4; d++) {
        for (const TestGem &x : guitar) w.Gem(g, d, x.tick, x.duration, x.slots);
        for (const TestGem &x : bass) w.Gem(b, d, x.tick, x.duration, x.slots);
    }
    return w.Bytes();
}

std::string ReadText(const std::string &path) {
    // Binary mode keeps the \r\n line ends that the recorder test compares. A file that cannot be
    // opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

using BeatMatcherTest = MatcherTest;

TEST_F(BeatMatcherTest, TheAudioHearsEveryGemEventAfterTheGameplaySink) {
    Start(OnePartSong({{1200, 0x1}, {1500, 0x1}}));
    Play({{1200, "down 0"}, {1200, "strum"}}, 1700);
    // A gem is seen at the first poll past its time, 1210 for 1200. One not hit passes at the
    // first poll more than 100 ms late: 1500 + 100 = 1600, so 1610. The hit gem 0 gets no pass.
    EXPECT_EQ(mLog, (std::vector<std::string>{"Down s0 @1200", "Swing s0 @1200", "Hit g0 @1200", "audio Hit g0 @1200",
                                              "See g0 @1210", "audio See g0 @1210", "See g1 @1510",
                                              "audio See g1 @1510", "Pass g1 @1610", "audio Pass g1 @1610"}));
}

TEST_F(BeatMatcherTest, TrackChangesStayInsideTheTrackList) {
    Start(GuitarAndBass({{1200, 0x1}}, {{1200, 0x2}}), "(guitar) (bass)");
    ASSERT_EQ(mMatcher->NumTracks(), 2);
    // The argument is a step and not a track number: 0 + 1 = 1 is taken, while 1 + 1 = 2 and 1 - 2
    // = -1 fall outside the two tracks.
    mMatcher->ChangeTrack(1);
    // Past the last track, and before the first: nothing happens.
    mMatcher->ChangeTrack(1);
    mMatcher->ChangeTrack(-2);
    EXPECT_EQ(mMatcher->CurTrack(), 1);
    // The strum goes to the bass now; the guitar's gem passes on a track not played.
    Play({{1200, "down 1"}, {1200, "strum"}}, 1400);
    // Lines without a prefix belong to track 0 and "t1" marks track 1. Both tracks are still
    // watched after the change; "other" marks a pass on the track that is not being played.
    EXPECT_EQ(mLog, (std::vector<std::string>{"ChangeTrack 1", "audio ChangeTrack 1", "Down s1 @1200",
                                              "t1 Swing s1 @1200", "t1 Hit g0 @1200", "audio t1 Hit g0 @1200",
                                              "See g0 @1210", "audio See g0 @1210", "t1 See g0 @1210",
                                              "audio t1 See g0 @1210", "Pass g0 @1310 other",
                                              "audio Pass g0 @1310 other"}));
}

TEST_F(BeatMatcherTest, TiltReachesTheSinkOnlyThroughAFilter) {
    Start(OnePartSong({{5000, 0x1}}));
    Play({{100, "press 0"}, {150, "press 8"}, {300, "release 0"}, {300, "release 8"}}, 500);
    EXPECT_EQ(Calls(), std::vector<std::string>{});

    // The configuration has to be in place before Start, which builds the matcher that reads it.
    UseConfig(MatcherConfig("(mercury_switch_filter (any_sign_filter (window 0.05) (num_frames 2)))").c_str());
    mLog.clear();
    Start(OnePartSong({{5000, 0x1}}));
    // Two polls in a row with the switch on turn it on; it stays on 50 ms after the last one.
    Play({{100, "press 0"}, {200, "release 0"}, {400, "press 8"}, {420, "release 8"}}, 600);
    // Button 0, pressed at 100, counts at 120 after its two polls, and its release at 200 shows at
    // 250, after the window of 0.05 s. Button 8 follows within a poll each way: pressed at 400 and
    // on at 410, released at 420 and off at 430.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Tilt on @120", "Tilt off @250", "Tilt on @410", "Tilt off @430"}));
}

TEST_F(BeatMatcherTest, AJumpWaitsForTheAudioAgainAndSkipsTheGemsBefore) {
    Start(OnePartSong({{1200, 0x1}, {1800, 0x1}}));
    mAudio.mReady = false;
    EXPECT_FALSE(mMatcher->IsReady());
    mAudio.mReady = true;
    EXPECT_TRUE(mMatcher->IsReady());
    Play({}, 1000);
    mAudio.mReady = false;
    JumpTo(1500);
    // The matcher was ready before the jump, so this fails if it remembers that answer instead of
    // asking the audio again.
    EXPECT_FALSE(mMatcher->IsReady());
    mAudio.mReady = true;
    EXPECT_TRUE(mMatcher->IsReady());
    // The first gem lies before the jump: neither seen nor passed.
    Play({}, 2000);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"See g1 @1810", "Pass g1 @1910"}));
    // Calls() leaves out the audio's lines, so the jump is looked up in the full log.
    EXPECT_EQ(mLog[0], "audio Jump @1500");
}

// Gem 0 is hit on the first run. If the jump back left it marked as played, it would not pass at
// 1310 the second time.
TEST_F(BeatMatcherTest, AJumpClearsThePlayedGems) {
    Start(OnePartSong({{1200, 0x1}}));
    Play({{1200, "down 0"}, {1200, "strum"}}, 1400);
    JumpTo(1000);
    mLog.clear();
    Play({}, 1400);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"See g0 @1210", "Pass g0 @1310"}));
}

TEST_F(BeatMatcherTest, ANewControllerTypeReplacesTheWatchersAndKeepsTheirState) {
    Start(OnePartSong({{1200, 0x1}, {1500, 0x1}}));
    Play({}, 1400);
    TrackWatcherImpl *before = mMatcher->Watcher(0)->Impl();
    mMatcher->SetAutoplay(true);
    mMatcher->SetControllerType(Symbol("guitar"));
    // Naming the type already in use must keep the same watcher, not build an equal one.
    EXPECT_EQ(mMatcher->Watcher(0)->Impl(), before);

    mMatcher->SetControllerType(Symbol("joypad_guitar"));
    TrackWatcherImpl *after = mMatcher->Watcher(0)->Impl();
    EXPECT_TRUE(dynamic_cast<JoypadTrackWatcherImpl *>(after));
    // Gem 0 passed at 1310, before the change. The new watcher has to take over that position, or
    // it would go back to a gem already dealt with.
    EXPECT_EQ(after->LastPassedGem(), 0);
    EXPECT_TRUE(after->IsCheating());
    EXPECT_TRUE(after->IsCurrentTrack());
    // Autoplay goes on from the next gem, on the new watcher.
    mLog.clear();
    Play({}, 1700);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Hit g1 @1510 hopo", "See g1 @1510"}));
}

TEST_F(BeatMatcherTest, GemsOfAnotherPlayersSectionAreIgnored) {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    w.Gem(g, 3, 1200, 15, 0x1);
    w.Gem(g, 3, 1800, 15, 0x1);
    // The section covers ticks 1100 to 1400 and gives the gem at 1200 to player 1 alone. The gem
    // at 1800 lies outside it and stays with both players.
    w.PlayerSection(g, 3, 1, 1100, 300);
    Start(w.Bytes(), "(guitar)", "guitar", nullptr, 2);
    ASSERT_EQ(mMatcher->NumTracks(), 2);
    // Player 1's gem is not seen and is ignored as soon as its time is past.
    Play({{1200, "down 0"}, {1200, "strum"}}, 2000);
    // The swing at 1200 is counted as a miss against gem 1, the next one this player may hit. Gem
    // 0 is ignored at 1210 and does not wait for the pass at 1310.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Down s0 @1200", "Swing s0 @1200", "Miss s0 g1 @1200",
                                                 "Ignore g0 @1210", "See g1 @1810", "t1 See g1 @1810", "Pass g1 @1910",
                                                 "t1 Pass g1 @1910 other"}));
}

// Two values are reported: the raw bar position, and a filtered one that stays 0 until the bar has
// been at rest during the sustain. Only the filtered one bends the pitch.
TEST_F(BeatMatcherTest, WhammyBendsAHeldSustainOnceTheBarHasRestedOnce) {
    // A sustain of 1500 ticks from 1200 ends at 2700, so the poll up to 2400 lies inside it and
    // the one up to 2800 beyond it.
    Start(OnePartSong({{1200, 0x1, 1500}}));
    // Held down through the hit: no bend.
    Play({{1100, "whammy -1"}, {1200, "down 0"}, {1200, "strum"}}, 1400);
    EXPECT_EQ(mSink.mFilteredWhammy.back(), 0.0f);
    EXPECT_EQ(mSink.mWhammy.back(), -1.0f);
    for (auto &s : mAudio.mSpeeds) EXPECT_EQ(s.second, 1.0f);
    // At rest once, then half down: the bend ramps in over ms_to_full_pitch_bend.
    Play({{1400, "whammy 0"}, {1410, "whammy -0.5"}}, 1420);
    EXPECT_EQ(mSink.mFilteredWhammy.back(), -0.5f);
    // 1.0594631 is the ratio of one semitone. The bar at -0.5 times 2 makes a full bend of one
    // semitone down, and 0.22 is the part of the ramp reached so far.
    EXPECT_NEAR(mAudio.mSpeeds.back().second, std::pow(1.0594631f, -0.5f * 0.22f * 2), 1e-5);
    Play({}, 2400);
    EXPECT_NEAR(mAudio.mSpeeds.back().second, std::pow(1.0594631f, -1.0f), 1e-5);
    // The sustain ends: no more bend.
    Play({}, 2800);
    EXPECT_EQ(mSink.mFilteredWhammy.back(), 0.0f);
    EXPECT_EQ(mAudio.mSpeeds.back().second, 1.0f);
}

TEST_F(BeatMatcherTest, TheRecorderWritesALineForEachDecision) {
    ScratchDir dir("bm_recorder");
    Start(OnePartSong({{1200, 0x1}, {1500, 0x2}}));
    // Opens the recorder's file once the matcher is set up; it is closed again before reading, so
    // that all its lines are on disk.
    TheBeatMatchOutput.Reset();
    Play({{1200, "down 0"}, {1200, "strum"}, {1250, "up 0"}, {1300, "strum"}}, 1700);
    TheBeatMatchOutput.Close();
    // The strum at 1300 comes with no button held, so its slot is -1, and 200 ms ahead of gem 1,
    // so it misses. Gem 1 can then still pass at 1610.
    EXPECT_EQ(ReadText(dir.Path() + MakeString("/%05d.rec", TheBeatMatchOutput.FileNum())), "[] 0 on 0: DOWN   0   1200.0\r\n"
                                                   "[] 0 on 0: SWING  0   1200.0\r\n"
                                                   "[] HIT    0 0         1200.0\r\n"
                                                   "[] GEM    0  1        1210.0\r\n"
                                                   "[] 0 on 0: UP     0   1250.0\r\n"
                                                   "[] 0 on 0: SWING -1   1300.0\r\n"
                                                   "[] MISS    1          1300.0\r\n"
                                                   "[] GEM    1  2        1510.0\r\n"
                                                   "[] PASS    1          1610.0\r\n");
}

// The demo song, autoplayed with the game's configuration.
class AutoplayTest : public MatcherTest {
protected:
    // The base sets the small test configuration, so the game's own has to replace it afterwards.
    void SetUp() override {
        MatcherTest::SetUp();
        DataArray *config = DataReadFile(ORV_DATA_DIR "/config/beatmatcher.dta");
        ASSERT_TRUE(config);
        SetSystemConfig(config);
        config->Release();
    }
    // Start comes before SetAutoplay because it makes the matcher and the song used below. Playing
    // 500 ms past the end leaves time for the last gems to be hit or to pass.
    std::vector<std::string> Autoplay(const std::string &song) {
        mLog.clear();
        Start(song, "(guitar) (bass) (drum)");
        mMatcher->SetAutoplay(true);
        Play({}, mSong->SongEndMs() + 500);
        return Calls();
    }
};

TEST_F(AutoplayTest, PlaysEveryGemTheSameWayEveryRun) {
    std::string demo = ReadText(ORV_DEMO_SONG);
    std::vector<std::string> first = Autoplay(demo);
    int gems = mSong->GetGemList(0)->NumGems();
    ASSERT_GT(gems, 50);
    int hits = 0, early = 0, late = 0;
    for (const std::string &line : first) {
        // The other parts go by unplayed.
        if (line[0] == 't') continue;
        EXPECT_EQ(line.find("Miss"), std::string::npos) << line;
        EXPECT_EQ(line.find("Pass"), std::string::npos) << line;
        int gem;
        float ms;
        // sscanf counts only the values it stores, so it returns 2 whether or not the line ends in
        // "hopo". That is why the word is searched for separately.
        if (sscanf(line.c_str(), "Hit g%d @%f hopo", &gem, &ms) == 2) {
            hits++;
            EXPECT_NE(line.find("hopo"), std::string::npos) << line;
            // Up to the cheat error early or late, and a frame more late.
            float error = ms - mSong->GetGemList(0)->GetGem(gem).GetMs();
            EXPECT_GT(error, -20) << line;
            EXPECT_LE(error, 20 + kFrameMs) << line;
            early += error < 0;
            // Polling alone can make a hit up to one frame late, so only more than that counts as
            // a late error. With `early` it shows that the errors go both ways.
            late += error > kFrameMs;
        }
    }
    EXPECT_EQ(hits, gems);
    EXPECT_GT(early, 0);
    EXPECT_GT(late, 0);
    // The second run starts over from a new matcher. Equal logs mean that the errors do not depend
    // on anything left from the first run.
    EXPECT_EQ(Autoplay(demo), first);
}

TEST_F(AutoplayTest, GemsCloserThanItsErrorAreEachHitOnceAndNonePasses) {
    // 64 gems 60 ticks apart at 240 beats a minute: 31 ms, closer than twice the cheat error.
    std::vector<TestGem> gems;
    // The slots go round all five, so neighbouring gems never share one. Tick 1920 is four beats
    // of 250 ms, which puts the first gem one second in.
    for (int i = 0; i < 64; i++) gems.push_back({1920 + i * 60, 30, 1 << (i % 5)});
    SongWriter w;
    w.Tempo(0, 240);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++)
        for (const TestGem &g : gems) w.Gem(t, d, g.tick, g.duration, g.slots);
    // At the rig's frames and at the game's sixtieths of a second.
    for (uint64_t frameUs : {uint64_t(kFrameMs * 1000), uint64_t(16667)}) {
        SCOPED_TRACE(frameUs);
        mLog.clear();
        Start(w.Bytes());
        mMatcher->SetAutoplay(true);
        // Polls by hand because the frame length varies here. The time is read back from the clock
        // after each advance, not added up separately.
        for (float now = 0; now < mSong->SongEndMs() + 500; now = mClock.Ms()) {
            mMatcher->Poll(now);
            ClockAdvance(ClockUsToCycles(frameUs));
        }
        std::vector<int> hits(gems.size(), 0);
        for (const std::string &line : Calls()) {
            EXPECT_EQ(line.find("Pass"), std::string::npos) << line;
            int gem;
            // The number comes from a log line, so it is checked against the list before it is
            // used as an index.
            if (sscanf(line.c_str(), "Hit g%d", &gem) == 1 && gem >= 0 && gem < (int)hits.size()) hits[gem]++;
        }
        // Exactly one hit a gem: 0 would be a gem skipped, 2 one played twice.
        EXPECT_EQ(hits, std::vector<int>(gems.size(), 1));
    }
}

// With no gem to aim at, the miss names gem -1. Each controller swings in its own way: the guitar
// by its strum, with slot -1 as no button is held, the joypad by the button itself, and the drums
// by the pad, which adds an Up but no Down.
TEST_F(BeatMatcherTest, ATrackWithoutGemsTakesSwingsAsMisses) {
    struct Case {
        const char *controller;
        const char *instruments;
        const char *input;
        std::vector<std::string> calls;
    } cases[] = {
        {"guitar", "(guitar)", "strum", {"Swing s-1 @100", "Miss s-1 g-1 @100"}},
        {"joypad_guitar", "(guitar)", "down 1", {"Down s1 @100", "Swing s1 @100", "Miss s1 g-1 @100"}},
        {"drums", "(drum)", "hit 2", {"Swing s2 @100", "Miss s2 g-1 @100", "Up s2 @100"}},
    };
    for (const Case &c : cases) {
        mLog.clear();
        // The part's name has to fit the instrument, or the song would have no track for it.
        Start(OnePartSong({}, strcmp(c.instruments, "(drum)") == 0 ? "PART DRUMS" : "PART GUITAR"), c.instruments,
              c.controller);
        // Autoplay is on to show that it adds no calls of its own when there is nothing to hit.
        mMatcher->SetAutoplay(true);
        Play({{100, c.input}}, 300);
        EXPECT_EQ(Calls(), c.calls) << c.controller;
    }
}
