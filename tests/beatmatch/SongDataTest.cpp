// The loaded song: players fitted to tracks, the report to the sinks, fills, song positions.
#include "BeatMatchTestSupport.h"
#include "utl/MeasureMap.h"

namespace {

// Records what the song data reports, in order.
class RecordingSink : public SongParserSink, public BeatMatcherLoadSink {
public:
    // The two AddTrack overloads write different words, "track" for three arguments and "matcher"
    // for four, so a single vector shows how both kinds of call interleave.
    virtual void AddTrack(int track, Symbol name, bool drumStyle) { mLines.push_back("track " + std::to_string(track)); }
    virtual void AddMultiGem(int track, const GameGem &gem) {
        mLines.push_back("gem " + std::to_string(track) + " " + std::to_string(gem.GetTick()));
    }
    virtual void AddPhrase(int track, const Phrase &p) {
        mLines.push_back("phrase " + std::to_string(track) + " " + std::to_string(p.GetTick()));
    }
    virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle) {
        mLines.push_back(std::string("matcher ") + instrument.Str());
    }
    virtual void PostLoad() { mLines.push_back("post"); }
    std::vector<std::string> mLines;
};

// Guitar on every difficulty (slot d at tick 480 d), bass on expert; a guitar lyric and mix.
std::string GuitarAndBass() {
    SongWriter w;
    w.Tempo(0, 120);
    int g = w.Part("PART GUITAR");
    int b = w.Part("PART BASS");
    for (int d = 0; d < 4; d++) w.Gem(g, d, 480 * d, 100, 1 << d);
    // On expert alone, and at the same tick as the expert guitar gem, so the report must show both
    // for a track played at difficulty 3 and no phrase at difficulty 2.
    w.Phrase(g, 3, 1440, 480);
    w.Text(g, 0, "la");
    w.Text(g, 0, "[mix 3 solo]");
    w.Gem(b, 3, 0, 100, 1);
    w.MelodicFill(b, 960, 480, {5, 9});
    return w.Bytes();
}

}

using SongDataTest = BeatMatchTest;

TEST_F(SongDataTest, TwoPlayersOnOnePartShareGemsButNotPlayState) {
    PlayerTrackConfigList players;
    players.AddConfig(-1, "guitar", 3);
    players.AddConfig(-1, "guitar", 2);
    RecordingSink sink;
    SongData data(2);
    data.AddSink(&sink);
    data.SetBeatMatcher(&sink);
    SongStream stream(GuitarAndBass());
    data.Load(stream, Song("(guitar) (bass)"), 4, &players, Symbol());
    // Two song tracks plus one: the first player takes the guitar track 0, and the second, on the
    // same part, gets a copy appended as track 2. The bass stays track 1.
    ASSERT_EQ(data.NumTracks(), 3);
    EXPECT_EQ(data.GetTrackInfo(2)->mName, Symbol("PART GUITAR"));
    // The copy has no events of its own.
    EXPECT_EQ(data.GetTrackInfo(2)->mLyrics.Size(), 0);
    EXPECT_EQ(data.GetTrackInfo(0)->mLyrics.Size(), 1);
    EXPECT_EQ(data.GetSubmixes(2).Size(), 0);
    // These compare pointers, so the copy must refer to the very same gem and phrase lists, not to
    // equal ones.
    EXPECT_EQ(data.GetGemDB(3)->GetGemList(2), data.GetGemDB(3)->GetGemList(0));
    EXPECT_EQ(data.GetPhraseDB(3)->GetPhraseList(2), data.GetPhraseDB(3)->GetPhraseList(0));

    // Player 1 plays the copy at difficulty 2: its own list there, its own flags.
    EXPECT_EQ(data.TrackDifficulty(2), 2);
    EXPECT_EQ(data.GetGemList(2)->GetGem(0).GetTick(), 960);
    data.GetGemInfoList(0, 0)->SetPlayed(0, true);
    EXPECT_FALSE(data.GetGemInfoList(1, 0)->GetPlayed(0));
    EXPECT_FALSE(data.GetGemDB(3)->GetGemList(0) == nullptr);

    // Nobody plays the bass: it is reported at difficulty 0, where it has no gems.
    EXPECT_EQ(sink.mLines, (std::vector<std::string>{"matcher guitar", "track 0", "phrase 0 1440", "gem 0 1440",
                                                     "matcher bass", "track 1", "matcher guitar", "track 2",
                                                     "gem 2 960", "post"}));

    // What stays is each played pair of track and difficulty: track 0 at 3 and track 2 at 2. The
    // two tracks share lists, so dropping track 2 from difficulty 3 must not take away the list
    // track 0 still plays.
    data.DeleteUnusedGems();
    EXPECT_FALSE(data.GetGemDB(0)->HasTrack(0));
    EXPECT_TRUE(data.GetGemDB(3)->HasTrack(0));
    EXPECT_TRUE(data.GetGemDB(2)->HasTrack(2));
    EXPECT_FALSE(data.GetGemDB(3)->HasTrack(2));
}

TEST_F(SongDataTest, FillsBelongToTheirInstrumentAboveEasy) {
    PlayerTrackConfigList players;
    players.AddConfig(-1, "bass", 3);
    players.AddConfig(-1, "guitar", 0);
    std::unique_ptr<SongData> data = Load(GuitarAndBass(), "(guitar) (bass)", &players, 2);
    // The index is a track, not a player: the bass is configured first but is the song's second
    // track.
    MelodicSoloInfo *bass = data->GetBassFillInfo(1);
    ASSERT_NE(bass, nullptr);
    EXPECT_EQ(data->GetFillInfo(1), bass);
    // A fill covers its start tick but not its end: 960 + 480 = 1440 is already outside.
    EXPECT_TRUE(bass->SoloAt(960));
    EXPECT_TRUE(bass->SoloAt(1439));
    EXPECT_FALSE(bass->SoloAt(1440));
    EXPECT_FALSE(bass->SoloAt(959));
    EXPECT_EQ(bass->LanesAt(1000), -1);
    // Lanes 5 and 9 come back as notes 24 higher, 29 and 33. The pitch classes are a bit mask of
    // the notes modulo 12, hence bits 5 and 9.
    EXPECT_EQ(bass->ChordAt(1000).mNotes, (std::vector<int>{29, 33}));
    EXPECT_EQ(bass->ChordAt(1000).mPitchClasses, (1 << 5) | (1 << 9));
    // Asking for a chord outside a fill fails instead of giving an empty one, so a caller has to
    // know from SoloAt that the tick is covered.
    EXPECT_FAILS_WITH(bass->ChordAt(100), "No chord information available at tick 100, fix MIDI file");
    // Guitar on easy: no fills.
    EXPECT_FALSE(data->GetFillInfo(0)->SoloAt(1000));
    // The getters for one instrument give null on a track of another, while GetFillInfo above
    // gives a usable, empty object for the easy guitar.
    EXPECT_EQ(data->GetDrumFillInfo(1), nullptr);
    EXPECT_EQ(data->GetBassFillInfo(0), nullptr);
}

TEST_F(SongDataTest, AFillMayStartWhereTheLastEnded) {
    SongWriter w;
    w.Tempo(0, 120);
    int d = w.Part("PART DRUMS");
    for (int diff = 0; diff < 4; diff++) w.Gem(d, diff, 0, 60, 0x1);
    w.DrumFill(d, 960, 960, 0x3);
    w.DrumFill(d, 1920, 960, 0x1F);
    PlayerTrackConfigList players;
    players.AddConfig(-1, "drum", 3);
    std::unique_ptr<SongData> data;
    // FailureText gives an empty string when nothing fails, so this states that fills which merely
    // touch, [960, 1920) and [1920, 2880), are not taken for overlapping ones.
    EXPECT_EQ(FailureText([&] { data = Load(w.Bytes(), "(drum)", &players); }), "");
    ASSERT_TRUE(data);
    DrumSoloInfo *fills = data->GetDrumFillInfo(0);
    ASSERT_NE(fills, nullptr);
    EXPECT_EQ(fills->NumSolos(), 2);
    EXPECT_TRUE(fills->SoloAt(1919));
    EXPECT_TRUE(fills->SoloAt(1920));
    // The shared boundary belongs to the later fill: 1919 still has the first one's two lanes,
    // 1920 already has all five of the second.
    EXPECT_EQ(fills->LanesAt(1919), 0x3);
    EXPECT_EQ(fills->LanesAt(1920), 0x1F);
    EXPECT_FALSE(fills->SoloAt(2880));
}

TEST_F(SongDataTest, SongPositionsThroughTempoAndSignatureChanges) {
    SongWriter w;
    // 4/4 at 120 bpm for four measures (8 s), then 3/4 at 60 bpm.
    w.Tempo(0, 120);
    w.Tempo(7680, 60);
    w.TimeSig(0, 4, 4);
    w.TimeSig(7680, 3, 4);
    int g = w.Part("PART GUITAR");
    w.Gem(g, 3, 0, 480, 1);
    w.Gem(g, 3, 7680, 480, 1);
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    struct Case {
        float ms;
        float tick;
        int measure, beat, tickInBeat, beatsPerMeasure;
    };
    // Up to tick 7680 a second is 960 ticks, so 7250 ms is 7.25 * 960 = 6960. After it a second is
    // 480: 10500 ms is 7680 + 2.5 * 480 = 8880. Measures shrink from 1920 to 1440 ticks, which
    // puts the start of measure 5 at 9120.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 4},
        // Inside beat 3 of measure 4 (counting from 1).
        {7250, 6960, 3, 2, 240, 4},
        {8000, 7680, 4, 0, 0, 3},
        {9000, 8160, 4, 1, 0, 3},
        {10500, 8880, 4, 2, 240, 3},
        {11000, 9120, 5, 0, 0, 3},
        // Before the start the ticks run negative within measure 0.
        {-250, -240, 0, 0, -240, 4},
    };
    for (const Case &c : cases) {
        SongPos p = data->CalcSongPos(c.ms);
        EXPECT_FLOAT_EQ(p.mTotalTick, c.tick) << c.ms;
        EXPECT_EQ(p.mMeasure, c.measure) << c.ms;
        EXPECT_EQ(p.mBeat, c.beat) << c.ms;
        EXPECT_EQ(p.mTick, c.tickInBeat) << c.ms;
        EXPECT_EQ(p.mBeatsPerMeasure, c.beatsPerMeasure) << c.ms;
    }
    // The song ends where its last gem ends, not where it starts: 8000 ms plus 480 ticks at 60
    // bpm, another 1000 ms.
    EXPECT_FLOAT_EQ(data->SongEndMs(), 9000);
    EXPECT_FLOAT_EQ(data->GetTempoMap()->GetTempoBPM(8000), 60);
}

TEST_F(SongDataTest, ASongWithoutGemsEndsAtZero) {
    SongWriter w;
    w.Tempo(0, 120);
    w.Part("PART GUITAR");
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    EXPECT_EQ(data->SongEndMs(), 0);
    EXPECT_EQ(data->NumTracks(), 1);
    SongData empty(1);
    // Before a load there is no tempo map to convert with, and the call must fail with a message
    // that names it.
    EXPECT_FAILS_WITH(empty.CalcSongPos(0), "mTempoMap");
}

TEST_F(SongDataTest, TheSongsHammerOnThresholdWins) {
    SongWriter w;
    w.Tempo(0, 120);
    int g = w.Part("PART GUITAR");
    w.Gem(g, 3, 0, 100, 1);
    w.Gem(g, 3, 200, 100, 2);
    // A gap of 200 ticks is over the default threshold of 170, so the second note is strummed; the
    // song's own 240 turns the same bytes into a hammer-on.
    EXPECT_EQ(Gems(*Load(w.Bytes(), "(guitar)"), 3, 0)[1], "200 s2 short");
    EXPECT_EQ(Gems(*Load(w.Bytes(), "(guitar)", nullptr, 1, Symbol(), "(hopo_threshold 240)"), 3, 0)[1],
              "200 s2 hopo short");
}
