// Phrase play: bars, the next phrase, how far a capture reaches, and the catcher following the
// player's hits, misses and passes.
#include "MatcherRig.h"
#include "beatmatch/BarFinder.h"
#include "beatmatch/PhraseCapturer.h"
#include "beatmatch/PhraseFinder.h"
#include "support/Capture.h"

namespace {

// One gem a bar (1920 ticks in 4/4), 240 ticks in, in the bars listed.
std::string BarSong(const std::vector<int> &guitarBars, const std::vector<int> &bassBars = {}) {
    SongWriter w;
    // At this tempo a tick lasts one millisecond, so a bar is 1920 in both units.
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    // The bass part exists even without gems, so a song loaded for guitar and bass has both
    // tracks.
    int b = w.Part("PART BASS");
    for (int d = 0; d < 4; d++) {
        for (int bar : guitarBars) w.Gem(g, d, 1920 * bar + 240, 15, 0x1);
        for (int bar : bassBars) w.Gem(b, d, 1920 * bar + 240, 15, 0x1);
    }
    return w.Bytes();
}

// Bars of one gem each, without a song.
BarFinder *TenBars() {
    // The list is filled by hand and Init is not called, since there is no song to read. Bar k
    // holds just gem k, which makes gem and bar numbers the same.
    BarFinder *bars = new BarFinder(nullptr, 0, 80);
    for (int k = 0; k < 10; k++) bars->mBars.push_back(BarInfo(k, k + 1, 1920.0f * k, 1920.0f * (k + 1)));
    return bars;
}

// End gem and end bar are exclusive: "g0-1 bars 0-1" is one gem in one bar.
std::string Text(const PhraseInfo &p) {
    return MakeString("g%d-%d bars %d-%d %g-%g", p.mStartGem, p.mEndGem, p.mStartBar, p.mEndBar, p.mStartMs, p.mEndMs);
}

} // namespace

using PhraseTest = MatcherTest;

TEST_F(PhraseTest, AGemCloseBeforeABarLineBelongsToTheNextBar) {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    w.Gem(g, 0, 1820, 15, 0x1);
    w.Gem(g, 0, 1860, 15, 0x1);
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    // The last argument is how close to the next bar line a gem must be to count for the next bar.
    // The line is at 1920: the gem at 1820 is 100 away and stays, the one at 1860 is 60 away and
    // moves on.
    BarFinder bars(data.get(), 0, 80);
    // Fills the bar list from the song, so it has to run before any lookup.
    bars.Init();
    ASSERT_EQ(bars.NumBars(), 2);
    EXPECT_EQ(bars.mBars[0].mEndGem, 1);
    EXPECT_EQ(bars.mBars[1].mFirstGem, 1);
    EXPECT_EQ(bars.mBars[1].mEndMs, 3840);
    EXPECT_EQ(bars.GetBarIndexWithGem(0), 0);
    EXPECT_EQ(bars.GetBarIndexWithGem(1), 1);
    // A gem number the song does not have gives -1, while a bar number out of range, as below, is
    // a failure.
    EXPECT_EQ(bars.GetBarIndexWithGem(2), -1);
    EXPECT_FAILS_WITH(bars.Bar(2), "0 <= bar && bar < mBars.size()");
}

TEST_F(PhraseTest, APhraseEndsBeforeEmptyBarsAndSkipsPlayedOnes) {
    std::unique_ptr<SongData> data = Load(BarSong({0, 2, 3}), "(guitar) (bass)");
    BarFinder bars(data.get(), 0, 80);
    bars.Init();
    GameGemInfoList *infos = data->GetGemInfoList(0, 0);
    // Up to two bars a phrase. Gems 0, 1 and 2 lie in bars 0, 2 and 3, so the first phrase stops
    // after one bar at the empty bar 1, and the second takes bars 2 and 3.
    BarPhraseFinder finder(infos, &bars, 2);
    PhraseInfo p;
    EXPECT_TRUE(finder.PhraseAtOrAfter(0, p));
    EXPECT_EQ(Text(p), "g0-1 bars 0-1 0-1920");
    EXPECT_TRUE(finder.PhraseAtOrAfter(1, p));
    EXPECT_EQ(Text(p), "g1-3 bars 2-4 3840-7680");
    // With gem 1 played, bar 2 has nothing left and the phrase begins at bar 3.
    infos->SetPlayed(1, true);
    EXPECT_TRUE(finder.PhraseAtOrAfter(1, p));
    EXPECT_EQ(Text(p), "g2-3 bars 3-4 5760-7680");
    // There is no gem 3. The result is false, and the phrase passed in is emptied instead of
    // keeping its former values.
    EXPECT_FALSE(finder.PhraseAtOrAfter(3, p));
    EXPECT_TRUE(p.IsNull());
}

TEST_F(PhraseTest, TheStandardCaptureTakesTheNextBarsUpToTheLast) {
    std::unique_ptr<BarFinder> bars(TenBars());
    StandardBarPhraseCapturer capturer(nullptr, bars.get(), 2);
    PhraseInfo p;
    // The capture starts after the bar of the gem given: 6 and 7 for gem 5. From 8 only bar 9 is
    // left, so it is one bar instead of two.
    capturer.ComputeCapturedPhrase(5, p);
    EXPECT_EQ(Text(p), "g6-8 bars 6-8 11520-15360");
    capturer.ComputeCapturedPhrase(8, p);
    EXPECT_EQ(Text(p), "g9-10 bars 9-10 17280-19200");
    // Caught in the last bar: an empty capture at its end.
    capturer.ComputeCapturedPhrase(9, p);
    EXPECT_EQ(Text(p), "g10-10 bars 9-10 19200-19200");
}

TEST_F(PhraseTest, TheRangeCaptureGoesOnWhileOtherTracksHaveMoreToPlayThanCaptured) {
    UseConfig(MatcherConfig("(phrases (finder (bar 1)) (capturer (range 1 3 (debug 1))))").c_str());
    Start(BarSong({0, 1, 2, 3, 4}, {1, 2}), "(guitar) (bass)");
    // Built directly with the same values as in the configuration: one to three bars, with the
    // debug lines on that are read below.
    RangeBarPhraseCapturer capturer(mSong.get(), mMatcher->GetBarFinder(0), mMatcher.get(), 0, 1, 3, true);
    CaptureDebug debug;
    PhraseInfo p;
    capturer.ComputeCapturedPhrase(0, p);
    // At bar 2 the bass has one gem to play and none captured, so the capture goes on; at bar 3 it
    // has one against one captured, so it stops after two bars, short of the limit of three.
    EXPECT_EQ(Text(p), "g1-3 bars 1-3 1920-5760");
    for (const char *line : {"CAPTURE on track 0 at bar 0\n", "track 1 captured since 2\n",
                             "bar 2: 1 playable, 0 captured - CAPTURE!\n", "bar 3: 1 playable, 1 captured - STOP!\n",
                             "2 bars captured (last bar= 2)\n"})
        EXPECT_NE(debug.Text().find(line), std::string::npos) << line << debug.Text();
}

TEST_F(PhraseTest, KindsNotListedFail) {
    // The null arguments do no harm, since an unknown kind fails before they are needed.
    EXPECT_FAILS_WITH(NewPhraseFinder(Parse("(finder (stanza 2))")->Array(0), nullptr, nullptr),
                      "Bad PhraseFinderType 'stanza'");
    EXPECT_FAILS_WITH(NewPhraseCapturer(Parse("(capturer (verse 2))")->Array(0), nullptr, nullptr, 0),
                      "Bad PhraseCapturerType 'verse'");
    // The range kind needs its debug entry; leaving it out is a failure, not a default.
    EXPECT_FAILS_WITH(NewPhraseCapturer(Parse("(capturer (range 1 2))")->Array(0), nullptr, nullptr, 0),
                      "Couldn't find 'debug'");
}

TEST_F(PhraseTest, TheCatcherFollowsHitsMissesAndPasses) {
    UseConfig(MatcherConfig("(phrases (finder (bar 1)) (capturer (bar 1)))").c_str());
    Start(BarSong({0, 1, 2, 3, 4, 5}), "(guitar) (bass)");
    // Hitting the phrase's last gem captures the next bar; a miss before the next phrase starts
    // leaves it; its gem passing fails it.
    Play({{240, "down 0"}, {240, "strum"}, {3000, "strum"}}, 4300);
    // Track 1 has no gems and so no phrase. The miss at 3000 is charged to g2, but the phrase of
    // bar 2 starts only at 3840 and survives it. g2 itself is due at 4080 and passes at 4190,
    // which brings the next phrase and ends the capturing.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Phrase g0-1 bars 0-1", "t1 NoPhrase", "Down s0 @240", "Swing s0 @240",
                                                 "Hit g0 @240", "Capture g1-2 bars 1-2", "Capturing on",
                                                 "Phrase g2-3 bars 2-3", "See g0 @250", "See g1 @2170",
                                                 "Swing s0 @3000", "Miss s0 g2 @3000", "See g2 @4090",
                                                 "Pass g2 @4190", "Phrase g3-4 bars 3-4", "Capturing off"}));
    // The captured gem counts as played.
    EXPECT_TRUE(mSong->GetGemInfoList(0, 0)->GetPlayed(1));
    // A jump drops the phrase until the next start.
    JumpTo(0);
    // Emptied after the jump, so only the calls that follow it are compared. The hit on g0 now
    // brings no capture.
    mLog.clear();
    Play({{240, "down 0"}, {240, "strum"}}, 300);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Down s0 @240", "Swing s0 @240", "Hit g0 @240", "See g0 @250"}));
}
