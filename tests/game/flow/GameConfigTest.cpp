#include "game/play/PlayTestSupport.h"

typedef PlayTest GameConfigTest;

TEST_F(GameConfigTest, TheModeIsItsEntryOverTheDefaults) {
    EXPECT_EQ(TheGameConfig->GetMode(), Symbol("quickplay"));
    EXPECT_EQ(TheGameConfig->GetNumPlayers(), 1);
    EXPECT_TRUE(TheGameConfig->ModeFlag(Symbol("crowd_rating_active")));
    EXPECT_FALSE(TheGameConfig->IsMultiplayerVs());
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("bass"));
    TheGameConfig->SetProperty(Symbol("mode"), DataNode(Symbol("multi_faceoff")));
    EXPECT_EQ(TheGameConfig->Property(Symbol("mode"))->Sym(), Symbol("multi_faceoff"));
    EXPECT_EQ(TheGameConfig->GetNumPlayers(), 2);
    EXPECT_TRUE(TheGameConfig->IsMultiplayerVs());
    // A mode change puts the players back on their default part.
    EXPECT_EQ(TheGameConfig->GetPlayerConfig(1)->GetTrackSym(), Symbol("guitar"));
    EXPECT_FAILS_WITH(TheGameConfig->ModeFlag(Symbol("no_such_flag")), "no_such_flag");
    EXPECT_FAILS_WITH(TheGameConfig->GetPlayerConfig(2), "( 0) <= (player) && (player) < ( kMaxPlayers)");
}

TEST_F(GameConfigTest, EachPlayerGetsTheSongTrackOfHisPart) {
    DataArray *song = Parse("(s (song (tracks ((guitar) (bass) (drum)))) (alt (tracks ((bass) (guitar)))))")->Array(0);
    TheGameConfig->SetSongData(Symbol("s"), song);
    SetMode("multi_faceoff");
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("bass"));
    TheGameConfig->GetPlayerConfig(1)->SetDifficulty(kDifficultyHard);
    TheGameConfig->AssignTracks();
    EXPECT_EQ(TheGameConfig->GetTrackNum(0), 0);
    EXPECT_EQ(TheGameConfig->GetTrackNum(1), 1);
    EXPECT_EQ(TheGameConfig->GetTrackConfigList()->mConfigs[1].mDifficulty, 2);
    // Once the song assigns a track, that one.
    TheGameConfig->GetTrackConfigList()->mConfigs[0].mTrack = 3;
    EXPECT_EQ(TheGameConfig->GetTrackNum(0), 3);
    EXPECT_FAILS_WITH(TheGameConfig->GetTrackNum(2), "0 <= player && player < mNumPlayers");
    // The mode's song block, when the song has one.
    TheGameConfig->SetProperty(Symbol("song_block"), DataNode(Symbol("alt")));
    EXPECT_EQ(TheGameConfig->GetOriginalTrackNum(1), 0);
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("rhythm"));
    EXPECT_EQ(TheGameConfig->GetOriginalTrackNum(1), -1);
    EXPECT_FAILS_WITH(TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("banjo")), "unknown track banjo");
}

TEST_F(GameConfigTest, SongsComeFromTheConfigurationOrTheCaller) {
    EXPECT_FAILS_WITH(TheGameConfig->SetSong(Symbol("nothing")), "Song not found: nothing");
    UseConfig((MatcherConfig(kPlayBeatmatcher) + kPlaySections + "(songs (demo (song (tracks ((guitar))))))").c_str());
    TheGameConfig->SetSong(Symbol("demo"));
    EXPECT_EQ(TheGameConfig->GetSong(), Symbol("demo"));
    EXPECT_EQ(TheGameConfig->GetSongAudioData()->Sym(0), Symbol("song"));
    EXPECT_EQ(TheGameConfig->GetSongLimitMs(), FLT_MAX);
    TheGameConfig->Handle(Message(Symbol("set_song_limit"), DataNode(90.5f)), true);
    EXPECT_FLOAT_EQ(TheGameConfig->GetSongLimitMs(), 90500);
    EXPECT_TRUE(TheGameConfig->UseNormalization());
    TheGameConfig->SetProperty(Symbol("use_normalization"), DataNode(0));
    EXPECT_FALSE(TheGameConfig->UseNormalization());
}

TEST_F(GameConfigTest, PracticeBoundsSpanTheChosenSections) {
    std::vector<PracticeSection> sections = {{Symbol("a"), 0, 960, 0, 960, 1},
                                             {Symbol("b"), 960, 1920, 960, 1920, 1},
                                             {Symbol("c"), 1920, 2880, 1920, 2880, 1}};
    TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 4000, 4000);
    EXPECT_TRUE(TheGameConfig->IsPracticeFullSong());
    int start = -1, end = -1;
    TheGameConfig->GetPracticeBounds(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4000);
    TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse("(1 2)")->Array(0), kDataArray));
    EXPECT_FALSE(TheGameConfig->IsPracticeFullSong());
    TheGameConfig->GetPracticeBounds(start, end);
    EXPECT_EQ(start, 960);
    EXPECT_EQ(end, 2880);
}

TEST_F(GameConfigTest, TheServicesAreSingle) {
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(GamePanel(), "!TheGame");
    EXPECT_FAILS_WITH(GameConfig(), "!TheGameConfig");
    EXPECT_FAILS_WITH(Options(), "!TheOptions");
    EXPECT_FAILS_WITH(TheGame->WonGame(), "mGameOver");
#endif
    MidiLoaderPanel loader;
    EXPECT_EQ(TheMidiLoader, &loader);
    loader.SetBuffer("MThd");
    void *buffer = nullptr;
    int size = 0;
    loader.GetBuffer(buffer, size);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(memcmp(buffer, "MThd", 4), 0);
    loader.FreeBuffer();
    EXPECT_FALSE(loader.HasBuffer());
    // A player without a track shows nothing, and says so.
    EXPECT_FALSE(TheGameConfig->GetPlayerConfig(0)->HasTrack());
    TheGameConfig->GetPlayerConfig(0)->GetTrack()->Hit(0, 0, kPhraseNone);
}
