// Reading songs into gems: chords, short notes, hammer-ons, drums, player sections, phrases,
// fills, text events, the choice and order of part tracks, and the failures.
#include "BeatMatchTestSupport.h"

namespace {

// The track list for songs with a guitar part and nothing else to look for.
const char *kGuitar = "(guitar)";

// A song at 120 bpm with one part.
SongWriter OnePart(int &track, const char *name = "PART GUITAR") {
    SongWriter w;
    w.Tempo(0, 120);
    // The track number goes back through the reference because the writer is the return value;
    // callers need it to address their notes.
    track = w.Part(name);
    return w;
}

}

using SongParserTest = BeatMatchTest;

TEST_F(SongParserTest, ChordsShortNotesAndHammerOns) {
    int t;
    SongWriter w = OnePart(t);
    MidiWriter &m = w.Midi();
    // Expert (difficulty 3): slots 0 and 2 ten ticks apart make one chord.
    m.AddNote(t, 0, 480, 96);
    m.AddNote(t, 10, 480, 98);
    // Eleven ticks apart: two gems.
    m.AddNote(t, 960, 480, 96);
    m.AddNote(t, 971, 480, 98);
    // 160 ticks is short, 161 is held.
    m.AddNote(t, 1920, 160, 97);
    m.AddNote(t, 2400, 161, 99);
    // Hammer-on candidates: 169 after a single note on another fret, then exactly 170.
    m.AddNote(t, 2880, 100, 96);
    m.AddNote(t, 3049, 100, 97);
    m.AddNote(t, 3219, 100, 98);
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    EXPECT_EQ(Gems(*data, 3, 0), (std::vector<std::string>{"0 s5", "960 s1", "971 s4 hopo", "1920 s2 short",
                                                          "2400 s8", "2880 s1 short", "3049 s2 hopo short",
                                                          "3219 s4 short"}));
    // The chord takes start and length from its first note; the second one, ending at 490, doesn't
    // stretch it. 480 ticks at 120 bpm are 500 ms.
    const GameGem &chord = data->GetGemDB(3)->GetGemList(0)->GetGem(0);
    EXPECT_FLOAT_EQ(chord.GetMs(), 0);
    EXPECT_EQ(chord.DurationTicks(), 480);
    EXPECT_EQ(chord.DurationMs(), 500);
    // No other difficulty got anything.
    EXPECT_TRUE(Gems(*data, 0, 0).empty());
}

TEST_F(SongParserTest, DifficultiesOwnTheirOctaves) {
    int t;
    SongWriter w = OnePart(t);
    for (int d = 0; d < 4; d++) w.Gem(t, d, 480 * d, 100, 1 << d);
    // 69 is difficulty 0's player marker, not in difficulty 1's range: never a gem.
    w.Midi().AddNote(t, 3000, 100, 69);
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    for (int d = 0; d < 4; d++) {
        // Compares whole lists, so the note at 3000 would show up as an extra entry at whichever
        // difficulty took it.
        EXPECT_EQ(Gems(*data, d, 0), (std::vector<std::string>{std::to_string(480 * d) + " s" + std::to_string(1 << d) +
                                                               " short"}))
            << d;
    }
}

TEST_F(SongParserTest, OverlappingNotesStillGiveGemsInStartOrder) {
    int t;
    SongWriter w = OnePart(t);
    // A sustain on slot 0 over shorter notes on other slots that end first.
    w.Gem(t, 3, 0, 1920, 1);
    w.Gem(t, 3, 480, 200, 2);
    w.Gem(t, 3, 960, 200, 4);
    w.Gem(t, 3, 2400, 200, 8);
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    EXPECT_EQ(Gems(*data, 3, 0), (std::vector<std::string>{"0 s1", "480 s2", "960 s4", "2400 s8"}));
}

TEST_F(SongParserTest, DrumLanesAreSeparateGems) {
    int t;
    SongWriter w = OnePart(t, "PART DRUMS");
    // Mask 0x3 is lanes 0 and 1 on one tick. A guitar would make it one chord, "s3"; drums make it
    // two gems.
    w.Gem(t, 3, 0, 60, 0x3);
    w.Gem(t, 3, 480, 60, 0x10);
    // The fill uses all five lanes, yet no gem at 960 may appear in the expected list.
    w.DrumFill(t, 960, 960, 0x1F);
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(drum)");
    // The hammer-on rule knows no drums: the second lane of a tick is a no-strum gem.
    EXPECT_EQ(Gems(*data, 3, 0), (std::vector<std::string>{"0 s1 short", "0 s2 hopo short", "480 s16 short"}));
    EXPECT_TRUE(data->GetTrackInfo(0)->mDrumStyle);
}

TEST_F(SongParserTest, PlayerSectionsNeedTwoPlayers) {
    int t;
    SongWriter w = OnePart(t);
    // The sections are [0, 960) for the first player and [960, 1920) for the second. The gem at
    // 2400 is in neither and stays unmarked.
    w.PlayerSection(t, 3, 0, 0, 960);
    w.Gem(t, 3, 0, 100, 1);
    w.Gem(t, 3, 480, 100, 2);
    w.PlayerSection(t, 3, 1, 960, 960);
    w.Gem(t, 3, 960, 100, 4);
    w.Gem(t, 3, 2400, 100, 1);
    // With one player, the default, the section markers have no effect on the gems.
    std::unique_ptr<SongData> one = Load(w.Bytes(), kGuitar);
    EXPECT_EQ(Gems(*one, 3, 0), (std::vector<std::string>{"0 s1 short", "480 s2 short", "960 s4 short",
                                                         "2400 s1 short"}));
    std::unique_ptr<SongData> two = Load(w.Bytes(), kGuitar, nullptr, 2);
    // The marker reaches a gem that starts on its own tick, in whichever order they come.
    EXPECT_EQ(Gems(*two, 3, 0), (std::vector<std::string>{"0 s1 short p1", "480 s2 short p1", "960 s4 short p2",
                                                         "2400 s1 short"}));
}

TEST_F(SongParserTest, PhrasesPerDifficultyAndSectionBounds) {
    int t;
    SongWriter w = OnePart(t);
    w.Phrase(t, 3, 0, 1920);
    w.Phrase(t, 0, 960, 480);
    w.Phrase(t, 3, 3840, 960);
    for (int i = 0; i < 10; i++) w.Gem(t, 3, 480 * i, 100, 1 << (i % 5));
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    const PhraseList *expert = data->GetPhraseDB(3)->GetPhraseList(0);
    ASSERT_EQ(expert->NumPhrases(), 2);
    EXPECT_EQ(expert->mPhrases[0].GetTick(), 0);
    // 1920 ticks are four beats of 500 ms.
    EXPECT_FLOAT_EQ(expert->mPhrases[0].GetDurationMs(), 2000);
    EXPECT_EQ(expert->mPhrases[1].GetDurationTicks(), 960);
    ASSERT_EQ(data->GetPhraseDB(0)->GetPhraseList(0)->NumPhrases(), 1);
    EXPECT_FLOAT_EQ(data->GetPhraseDB(0)->GetPhraseList(0)->mPhrases[0].GetMs(), 1000);
    EXPECT_EQ(data->GetPhraseDB(1)->GetPhraseList(0)->NumPhrases(), 0);

    // Bounds [480, 3840): the first phrase starts outside, the second at the end bound.
    SongData bounded(1);
    // Must come before the load, as the bounds decide what is kept while the song is read.
    bounded.SetSectionBounds(480, 3840);
    SongStream stream(w.Bytes());
    bounded.Load(stream, Song(kGuitar), 4, nullptr, Symbol());
    // A phrase is judged by its start alone: the first one reaches from 0 to 1920, well into the
    // section, and is dropped whole, not trimmed.
    EXPECT_EQ(bounded.GetPhraseDB(3)->GetPhraseList(0)->NumPhrases(), 0);
    // Of the gems at 480 * i, those for i = 1 to 7 (480 to 3360) are inside. Tick 0 is before the
    // section, and 3840 is its excluded end.
    EXPECT_EQ(Gems(bounded, 3, 0).size(), 7u);
    EXPECT_EQ(Gems(bounded, 3, 0).front(), "480 s2 short");
}

TEST_F(SongParserTest, TextEventsGiveLyricsAndMixes) {
    int t;
    SongWriter w = OnePart(t);
    w.Text(t, 0, "[mix 1 guitar_solo]");
    // The leading spaces are not part of the lyric, which is expected back as "hello".
    w.Text(t, 480, "  hello");
    // Text in brackets is no lyric, even when it isn't a mix either.
    w.Text(t, 960, "[idle]");
    w.Text(t, 1440, ("[mix 2 " + std::string(70, 'x') + "]").c_str());
    // Only "[mix D NAME ...]" is a mix; these are other events.
    for (const char *other : {"[mix", "[mix 3]", "[mix 3 ]", "[mixer_on]", "[mix x kit]", "[mix3 kit]"})
        w.Text(t, 1920, other);
    // Everything between the digit and the closing bracket is the name, spaces included, so this
    // one gives "kit 4 5".
    w.Text(t, 2400, "[mix 3 kit 4 5]");
    w.Gem(t, 3, 0, 100, 1);
    CaptureDebug capture;
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    const SongData::TrackInfo *info = data->GetTrackInfo(0);
    ASSERT_EQ(info->mMixes.Size(), 2);
    EXPECT_STREQ(info->mMixes[0].Value().c_str(), "guitar_solo");
    EXPECT_STREQ(info->mMixes[1].Value().c_str(), "kit 4 5");
    EXPECT_EQ(info->mMixes[1].GetTick(), 2400);
    ASSERT_EQ(info->mLyrics.Size(), 1);
    EXPECT_STREQ(info->mLyrics[0].Value().c_str(), "hello");
    EXPECT_EQ(info->mLyrics[0].GetTick(), 480);
    // The over-long name is refused with a notice, in every configuration.
    EXPECT_NE(capture.Text().find("mix name too long"), std::string::npos) << capture.Text();
}

TEST_F(SongParserTest, FillsAndVocals) {
    int t;
    SongWriter w = OnePart(t, "PART BASS");
    // The lanes are out of order on purpose of the check that a load accepts them in any order
    // given here.
    w.MelodicFill(t, 960, 480, {4, 0, 7});
    w.Gem(t, 3, 0, 100, 1);
    int v = w.Part("PART VOCALS");
    w.Midi().AddNote(v, 0, 240, 50);
    w.Midi().AddNote(v, 480, 240, 52);
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(bass) (vocals)");
    ASSERT_EQ(data->NumTracks(), 2);
    ASSERT_EQ(data->GetVocalNotes()->NumNotes(), 2);
    EXPECT_EQ(data->GetVocalNotes()->mNotes[1].GetPitch(), 52);
    // 240 ticks are half a beat, 250 ms at 120 bpm.
    EXPECT_EQ(data->GetVocalNotes()->mNotes[1].DurationMs(), 250);
    // The vocal notes are not gems.
    EXPECT_TRUE(Gems(*data, 3, 1).empty());
}

TEST_F(SongParserTest, PartsFollowTheSongsTrackOrderAndSuffixes) {
    SongWriter w;
    w.Tempo(0, 120);
    int bass = w.Part("PART BASS");
    int guitar = w.Part("PART GUITAR");
    int coop = w.Part("PART GUITAR COOP");
    int drums = w.Part("PART DRUMS COOP");
    w.Gem(bass, 3, 0, 100, 1);
    w.Gem(guitar, 3, 0, 100, 2);
    w.Gem(coop, 3, 0, 100, 4);
    w.Gem(drums, 3, 0, 100, 8);
    std::string bytes = w.Bytes();

    struct Case {
        const char *what;
        const char *suffix;
        const char *tracks;
        std::vector<std::string> names;
    };
    // A part with a matching suffix wins over the plain one, and the plain one is used where there
    // is none, as for the bass under COOP. The order of the result is that of the song's track
    // list, although the file has the bass first.
    const Case cases[] = {
        {"no suffix: suffixed parts ignored", "", "(guitar) (bass)", {"PART GUITAR", "PART BASS"}},
        {"a matching suffix replaces", "COOP", "(guitar) (bass) (drum)", {"PART GUITAR COOP", "PART BASS", "PART DRUMS COOP"}},
        {"suffix prefix matches", "CO", "(bass) (guitar)", {"PART BASS", "PART GUITAR COOP"}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<SongData> data = Load(bytes, c.tracks, nullptr, 1, Symbol(c.suffix));
        std::vector<std::string> names;
        for (int i = 0; i < data->NumTracks(); i++) names.push_back(data->GetTrackInfo(i)->mName.Str());
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST_F(SongParserTest, ContentErrorsFail) {
    int t;
    SongWriter w = OnePart(t);
    w.Gem(t, 3, 0, 100, 1);
    // A song track past the parts the file has is not looked for; one in their middle is.
    EXPECT_EQ(Load(w.Bytes(), "(guitar) (bass)")->NumTracks(), 1);
    SongWriter two = OnePart(t);
    two.Part("PART RHYTHM");
    // Two parts in the file against three song tracks: the bass, second in the list, is within the
    // count and is looked for.
    EXPECT_FAILS_WITH(Load(two.Bytes(), "(guitar) (bass) (rhythm)"), "Couldn't find bass track in MIDI file");
    // Replaces the configuration for the rest of the test, so it comes last. The bytes loaded fine
    // above, which leaves the absent mapping as the cause.
    UseConfig("(beatmatcher (parser (hopo_threshold 170)))");
    EXPECT_FAILS_WITH(Load(w.Bytes(), kGuitar), "Couldn't find 'track_mapping'");
}

TEST_F(SongParserTest, RefusalsNameTheFile) {
    // Gives each song a valid guitar part, so that the load has just the one intended reason to
    // refuse it.
    auto guitar = [](SongWriter &w) {
        int t = w.Part("PART GUITAR");
        w.Gem(t, 3, 480, 100, 1);
    };
    SongWriter keys, noTempo, inTempoTrack;
    keys.Tempo(0, 120);
    guitar(keys);
    keys.Gem(keys.Part("PART KEYS"), 3, 480, 100, 1);
    guitar(noTempo);
    inTempoTrack.Tempo(0, 120);
    // Type 3 is MIDI's track name event, so track 0, which holds the tempo, also gets the name of
    // a part. The message counts tracks from 1.
    inTempoTrack.Text(0, 0, "PART GUITAR", 3);
    inTempoTrack.Midi().AddNote(0, 480, 100, 96);
    guitar(inTempoTrack);
    struct Case {
        std::string what;
        std::string bytes;
        std::string text;
    };
    std::vector<Case> cases = {
        {"no tempo", noTempo.Bytes(), "song.mid: its first track has no tempo event"},
        {"a part in the tempo track", inTempoTrack.Bytes(), "song.mid: the part \"PART GUITAR\" is in track 1"},
        {"an unknown part", keys.Bytes(), "song.mid: the part KEYS of the track \"PART KEYS\" is not in"},
    };
    // All three begin with the letters PART, but none has "PART", a space and then a name.
    for (const char *name : {"PART", "PARTY", "PARTY TIME"}) {
        SongWriter w;
        w.Tempo(0, 120);
        guitar(w);
        w.Part(name);
        cases.push_back({name, w.Bytes(), MakeString("song.mid: the track \"%s\" names no part", name)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FAILS_WITH(Load(c.bytes, kGuitar), c.text);
    }
}

TEST_F(SongParserTest, OnePartAName) {
    SongWriter w;
    w.Tempo(0, 120);
    int first = w.Part("PART GUITAR");
    int second = w.Part("PART GUITAR");
    w.Gem(first, 3, 480, 100, 1);
    w.Gem(second, 3, 960, 100, 2);
    CaptureDebug capture;
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    ASSERT_EQ(data->NumTracks(), 1);
    // The first track's gems, read once.
    EXPECT_EQ(Gems(*data, 3, 0), (std::vector<std::string>{"480 s1 short"}));
    // Counted from 1 with the tempo track first, the second guitar is track 3.
    EXPECT_NE(capture.Text().find("song.mid: track 3 is a second \"PART GUITAR\" and is left out"), std::string::npos)
        << capture.Text();
}

TEST_F(SongParserTest, TrackNamesAreReadAsTheTrackListHasThem) {
    SongWriter w;
    w.Tempo(0, 120);
    int spaced = w.Part("  PART GUITAR");
    int guitar = w.Part("PART GUITAR");
    w.Gem(spaced, 3, 480, 100, 1);
    w.Gem(guitar, 3, 960, 100, 2);
    SongStream stream(w.Bytes());
    std::vector<Symbol> names;
    SongParser::FillTrackList(names, stream);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[1].Str(), "  PART GUITAR");
    // Not a part, as the list has it: the guitar's gems are its own track's alone.
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    ASSERT_EQ(data->NumTracks(), 1);
    // If the parser trimmed the name, the first track would count as the guitar and its gem at 480
    // would appear here.
    EXPECT_EQ(Gems(*data, 3, 0), (std::vector<std::string>{"960 s2 short"}));
}

TEST_F(SongParserTest, AnEmptyDifficultyHasNoGems) {
    int t;
    SongWriter w = OnePart(t);
    w.Gem(t, 3, 0, 100, 1);
    std::unique_ptr<SongData> data = Load(w.Bytes(), kGuitar);
    const GameGemList *easy = data->GetGemDB(0)->GetGemList(0);
    EXPECT_EQ(easy->NumGems(), 0);
    // On an empty list both searches give 0, which is then not the index of a gem; a caller has to
    // look at NumGems before using it.
    EXPECT_EQ(easy->ClosestMarkerIdxAtOrAfter(100), 0);
    EXPECT_EQ(easy->ClosestMarkerIdx(100), 0);
}

TEST_F(SongParserTest, TrackListHoldsNamedTracksInFileOrder) {
    SongWriter w("tempo");
    w.Part("PART GUITAR");
    // An unnamed track gets no entry in the list, so a position in the list is not a track number
    // in the file.
    w.Midi().AddTrack(nullptr);
    w.Section(0, "intro");
    std::vector<Symbol> names;
    SongStream s(w.Bytes());
    SongParser::FillTrackList(names, s);
    EXPECT_EQ(names, (std::vector<Symbol>{"tempo", "PART GUITAR", "EVENTS"}));
    // The stream is back at its start afterwards, so the same one can be read again from the
    // beginning.
    EXPECT_EQ(s.Tell(), 0);
}
