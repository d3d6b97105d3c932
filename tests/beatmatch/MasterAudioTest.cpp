// The song audio mixer over a recording stream: each channel's faders from the song entry,
// players' parts muted by misses and back on hits (or slipped), pans in multiplayer, copies of
// a part for a second player, focus levels, slip speeds, mix events, jumps; and each player's
// audio in front of it.
#include "support/AudioRig.h"
#include "BeatMatchTestSupport.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/ChannelData.h"
#include "beatmatch/MasterAudio.h"
#include "audio/FaderTask.h"
#include "audio/SlipTrack.h"
#include "platform/ee/ClockControl.h"

namespace {

// Guitar: short gems at 1000 (fret 0) and 1500 (fret 1), a sustain at 2000 (fret 2); bass at
// 1000; drums at 1000 on lanes 0 and 2; a sung note. A tick is a millisecond.
std::string MixSong() {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    int b = w.Part("PART BASS");
    int d = w.Part("PART DRUMS");
    int v = w.Part("PART VOCALS");
    w.Midi().AddNote(v, 1000, 240, 50);
    for (int diff = 0; diff < 4; diff++) {
        w.Gem(g, diff, 1000, 15, 0x1);
        w.Gem(g, diff, 1500, 15, 0x2);
        w.Gem(g, diff, 2000, 480, 0x4);
        w.Gem(b, diff, 1000, 15, 0x1);
        w.Gem(d, diff, 1000, 15, 0x5);
    }
    w.Text(g, 1200, "[mix 3 kit 5 6 7]");
    return w.Bytes();
}

class MasterAudioTest : public BeatMatchTest {
protected:
    void SetUp() override {
        BeatMatchTest::SetUp();
        UseConfig((std::string(kBeatMatchConfig) + kAudioSections).c_str());
        mSynth = new RecordingSynth;
        TheSynth = mSynth;
    }
    void TearDown() override {
        mMaster.reset();
        mData.reset();
        delete mSynth;
        TheSynth = nullptr;
        FaderTask::PollAll();
        BeatMatchTest::TearDown();
    }

    // The song with the tracks' entries and a channel per pan; `players` the instruments of
    // the players, in order (none: no track list).
    void LoadSong(const char *tracks, const char *channels, std::vector<const char *> players = {},
                  const char *extra = "") {
        int numPlayers = std::max<int>(1, (int)players.size());
        DataArray *song = Song(tracks, MakeString("(name \"songs/mix\") %s %s", channels, extra));
        mList.reset(players.empty() ? nullptr : new PlayerTrackConfigList);
        for (const char *p : players) mList->AddConfig(-1, Symbol(p), 3);
        mMaster.reset();
        mData.reset(new SongData(numPlayers));
        // As the hub makes them: the beat master first, which owns the mixer.
        mMaster.reset(new BeatMaster(mData.get()));
        mMaster->SetAudio(Parse(kAudioConfig)->Array(0), numPlayers);
        mAudio = mMaster->GetAudio();
        mAudio->SetSongData(mData.get());
        SongStream stream(MixSong());
        mData->Load(stream, song, 4, mList.get(), Symbol());
        mAudio->Load(song, mList.get());
        mStream = mSynth->mStream;
    }
    // The standard layout: guitar on 0 and 1, bass on 2, vocals on 3, the backing on 4.
    void LoadStandard(std::vector<const char *> players = {"guitar"}) {
        LoadSong("(guitar (0 1)) (bass 2)", "(pans (-0.5 0.5 0.4 0 0)) (vols (0 -1 -2 -3 -4)) (cores (1 1 0 0 0))",
                 players);
    }
    // Moves the clock and runs the fades.
    void Wait(float ms) {
        ClockAdvance(ClockMsToCycles((uint64_t)ms));
        FaderTask::PollAll();
    }

    RecordingSynth *mSynth = nullptr;
    RecordingStream *mStream = nullptr;
    std::unique_ptr<PlayerTrackConfigList> mList;
    std::unique_ptr<SongData> mData;
    std::unique_ptr<BeatMaster> mMaster;
    MasterAudio *mAudio = nullptr;
};

TEST_F(MasterAudioTest, EveryChannelGetsTheFadersOfItsRole) {
    LoadStandard();
    EXPECT_EQ(mSynth->mFile, "songs/mix");
    EXPECT_TRUE(mStream->Faders()->Faders().find(mAudio->MasterFader()) != mStream->Faders()->Faders().end());
    ASSERT_EQ(mAudio->NumChannels(), 5);
    // A played part: its own volume and pan, the players' faders, silent until the first hit.
    EXPECT_FLOAT_EQ(mStream->Local(1, "base"), -1);
    EXPECT_FLOAT_EQ(mStream->mPans[1], 0.5f);
    EXPECT_EQ(mStream->mCores[1], kFXCore1);
    EXPECT_TRUE(mStream->Holds(1, mAudio->ForegroundFader()));
    EXPECT_TRUE(mStream->Holds(1, mAudio->CommonFader()));
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), 0);
    EXPECT_FLOAT_EQ(mStream->Local(1, "mute"), -96);
    EXPECT_TRUE(mAudio->Channel(1)->mSlipTrack);
    // A part nobody plays sounds as background, attenuated.
    EXPECT_FLOAT_EQ(mStream->Local(2, "base"), -2 - 6);
    EXPECT_TRUE(mStream->Holds(2, mAudio->BackgroundFader()));
    EXPECT_FLOAT_EQ(mStream->Local(2, "mute"), -1000);
    EXPECT_FALSE(mAudio->Channel(2)->mSlipTrack);
    EXPECT_EQ(mAudio->Track(1)->mMapping, nullptr);
    // Channels of no track are background at their own volume.
    for (int ch : {3, 4}) {
        EXPECT_TRUE(mStream->Holds(ch, mAudio->BackgroundFader())) << ch;
        EXPECT_TRUE(mStream->Holds(ch, mAudio->PracticeFader())) << ch;
        EXPECT_FALSE(mStream->Holds(ch, mAudio->ForegroundFader())) << ch;
    }
    EXPECT_FLOAT_EQ(mStream->Local(4, "base"), -4);
    // One player: no attenuation of the foreground.
    EXPECT_FLOAT_EQ(mAudio->ForegroundFader()->GetVal(), 0);
    mAudio->SetPracticeMode(true);
    EXPECT_FLOAT_EQ(mAudio->PracticeFader()->GetVal(), -10);
    mAudio->SetForegroundVolume(-5);
    EXPECT_FLOAT_EQ(mAudio->ForegroundFader()->GetVal(), -5);
}

TEST_F(MasterAudioTest, APlayedVocalPartIsACue) {
    LoadSong("(guitar 0) (vocals 1)", "(pans (0 0)) (vols (0 -1)) (cores (0 0))", {"guitar", "vocals"});
    EXPECT_FLOAT_EQ(mStream->Local(1, "base"), -1 - 12 - 6);
    EXPECT_EQ(mAudio->Track(1)->mMapping, nullptr);
}

TEST_F(MasterAudioTest, MultiplayerPartsArePannedApart) {
    LoadSong("(guitar 0) (bass 1)", "(pans (0.4 0.4 0)) (vols (0 0 0)) (cores (0 0 0))", {"guitar", "bass"});
    EXPECT_FLOAT_EQ(mStream->mPans[0], 0.4f * 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(mStream->mPans[1], 0.4f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(mAudio->ForegroundFader()->GetVal(), -3);
    mAudio->SetForegroundVolume(-5);
    EXPECT_FLOAT_EQ(mAudio->ForegroundFader()->GetVal(), -8);
    mAudio->SetStereo(false);
    EXPECT_FLOAT_EQ(mStream->mPans[0], 0);
    mAudio->SetStereo(true);
    EXPECT_FLOAT_EQ(mStream->mPans[1], 0.7f);
}

TEST_F(MasterAudioTest, AMissFadesThePartToTheMuteVolumeAndAHitBringsItBack) {
    LoadStandard();
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->Hit(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    EXPECT_FLOAT_EQ(mStream->Local(1, "mute"), 0);
    mAudio->Miss(0, 0, 1);
    EXPECT_TRUE(mStream->ChannelFaders(0)->FindLocal(Symbol("mute"), true)->Fading());
    Wait(25);
    EXPECT_NEAR(mStream->Local(0, "mute"), -20, 1.0);
    Wait(30);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    EXPECT_FLOAT_EQ(mStream->Local(1, "mute"), -40);
    EXPECT_FALSE(mAudio->Track(0)->GetSucceeding(0));
    // A seen gem keeps the part as the last judgement left it.
    mAudio->SeeGem(0, 0, 1);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    mAudio->Hit(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    EXPECT_FALSE(mStream->ChannelFaders(0)->FindLocal(Symbol("mute"), true)->Fading());
    mAudio->SeeGem(0, 0, 2);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    // A part without a player mutes to silence.
    mAudio->ChangeTrack(0, 0, 1);
    mAudio->MuteTrack(0, 0, -1, 0);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -96);
}

TEST_F(MasterAudioTest, SlipPartsPlayTheHitGemsStretch) {
    LoadSong("(guitar 0)", "(pans (0)) (vols (0)) (cores (0))", {"guitar"}, "(methods (slip))");
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->Play();
    mStream->Take();
    mAudio->Miss(0, 0, 0);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -96);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    // The stream is at 0: gem 1 (1500 to 2000) starts 1500 ms ahead and stops at 500.
    mAudio->Hit(0, 0, 1, 1);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>{"offset 0 1500"});
    EXPECT_FLOAT_EQ(mAudio->Channel(0)->mSlipTrack->StopTime(), 500);
    // After the last gem the stretch runs 4 s.
    mAudio->Hit(0, 0, 2, 2);
    EXPECT_FLOAT_EQ(mAudio->Channel(0)->mSlipTrack->StopTime(), 4000);
}

TEST_F(MasterAudioTest, LettingASustainGoEarlyMutesIt) {
    LoadStandard();
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->Hit(0, 0, 2, 2);
    // Not the last hit gem, or a short gem: nothing.
    mAudio->ReleaseGem(0, 0, 1, 30);
    mAudio->Hit(0, 0, 0, 0);
    mAudio->ReleaseGem(0, 0, 0, 30);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    mAudio->Hit(0, 0, 2, 2);
    // Held to its end: nothing either.
    mAudio->ReleaseGem(0, 0, 2, 0);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    mAudio->ReleaseGem(0, 0, 2, 30);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    EXPECT_FALSE(mAudio->Track(0)->GetSucceeding(2));
    EXPECT_FAILS_WITH(mAudio->ReleaseGem(0, 0, 3, 30), "0 <= id && id < NumGems()");
}

TEST_F(MasterAudioTest, ASecondPlayerOfAPartGetsCopiesOfItsChannels) {
    LoadSong("(guitar (0 1)) (bass 2)", "(pans (0.4 -0.2 0)) (vols (-1 -2 0)) (cores (1 0 0))", {"guitar", "guitar"});
    ASSERT_EQ(mAudio->NumPlayTracks(), 3);
    ASSERT_EQ(mAudio->NumChannels(), 5);
    std::vector<std::string> log = mStream->Take("remap");
    EXPECT_EQ(log, (std::vector<std::string>{"remap 0 3", "remap 1 4"}));
    EXPECT_FLOAT_EQ(mStream->Local(3, "base"), -1);
    EXPECT_FLOAT_EQ(mStream->Local(4, "base"), -2);
    EXPECT_EQ(mStream->mCores[3], kFXCore1);
    // Player 0's channels to the left, the copies to the right.
    EXPECT_FLOAT_EQ(mStream->mPans[0], 0.4f * 0.5f - 0.5f);
    EXPECT_FLOAT_EQ(mStream->mPans[3], 0.4f * 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(mStream->mPans[4], -0.2f * 0.5f + 0.5f);
    std::vector<int> channels;
    mAudio->Track(2)->FillChannelList(channels);
    EXPECT_EQ(channels, (std::vector<int>{3, 4}));
    EXPECT_EQ(mAudio->Track(2)->mMappingData, nullptr);
    // Each player mutes his own.
    mAudio->ChangeTrack(1, 0, 2);
    mAudio->Hit(2, 1, 0, 0);
    EXPECT_FLOAT_EQ(mStream->Local(3, "mute"), 0);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -96);
}

TEST_F(MasterAudioTest, ASecondSpecificationGivesTheSecondPlayerChannelsOfHisOwn) {
    LoadSong("(guitar 0 1) (bass 2)", "(pans (0 0 0)) (vols (0 0 0)) (cores (0 0 0))", {"guitar", "guitar"});
    ASSERT_EQ(mAudio->NumPlayTracks(), 3);
    EXPECT_EQ(mAudio->NumChannels(), 3);
    EXPECT_EQ(mStream->Take("remap"), std::vector<std::string>());
    std::vector<int> channels;
    mAudio->Track(2)->FillChannelList(channels);
    EXPECT_EQ(channels, std::vector<int>{1});
    EXPECT_FLOAT_EQ(mStream->Local(1, "mute"), -96);
}

TEST_F(MasterAudioTest, BothPlayersSectionsTakeTheCommonAttenuation) {
    LoadStandard();
    for (auto c : std::vector<std::pair<int, float>>{{3, -3}, {1, 0}, {2, 0}, {0, -3}}) {
        mAudio->ActivePlayersChanged(0, c.first);
        EXPECT_FLOAT_EQ(mAudio->CommonFader()->GetVal(), c.second) << c.first;
    }
}

TEST_F(MasterAudioTest, CapturedPartsSoundAtTheFocusLevels) {
    LoadSong("(guitar 0) (bass 1) (drum 2) (rhythm 3)", "(pans (0 0 0 0)) (vols (0 0 0 0)) (cores (0 0 0 0))");
    mAudio->SetLevels(Parse("(levels -3 -6)")->Array(0));
    mAudio->SetLevels(Parse("(levels -3 -6)")->Array(0));
    EXPECT_EQ(mAudio->Levels(), (std::vector<float>{0, -3, -6, 0, -3, -6}));
    mAudio->ChangeTrack(0, -1, 0);
    mAudio->Capturing(0, 0, true);
    mAudio->Capturing(1, 0, true);
    // The focus track's own capture does not count.
    EXPECT_FLOAT_EQ(mStream->Local(0, "focus"), 0);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), -3);
    EXPECT_FLOAT_EQ(mStream->Local(2, "focus"), -96);
    mAudio->Capturing(2, 0, true);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), -6);
    mAudio->Capturing(3, 0, true);
    EXPECT_FLOAT_EQ(mStream->Local(3, "focus"), 0);
    mAudio->EnableFocusVolumes(false);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), 0);
    mAudio->EnableFocusVolumes(true);
    mAudio->Capturing(3, 0, false);
    EXPECT_FLOAT_EQ(mStream->Local(3, "focus"), -96);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), -6);
}

TEST_F(MasterAudioTest, PastTheLevelsTheLastOneHolds) {
    LoadSong("(guitar 0) (bass 1) (drum 2) (rhythm 3)", "(pans (0 0 0 0)) (vols (0 0 0 0)) (cores (0 0 0 0))");
    mAudio->SetLevels(Parse("(levels -3 -6)")->Array(0));
    for (int t = 1; t < 4; t++) mAudio->Capturing(t, 0, true);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), -6);
}

TEST_F(MasterAudioTest, SlipSpeedsFollowTheWhammyAndThePitchShift) {
    LoadStandard();
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->Play();
    mStream->Take();
    // Never slipped, at pitch 1: nothing to put back.
    mAudio->ResetSlipTrack(0, 0);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    // Another player's bend does not reach the track.
    mAudio->SetSpeed(0, 1, 0.9f);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    mAudio->SetSpeed(0, 0, 0.9f);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"speed 0 0.9", "speed 1 0.9"}));
    mAudio->ResetSlipTrack(0, 0);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"offset 0 0", "speed 0 1", "offset 1 0", "speed 1 1"}));
    // Practice speed: every speed scaled by the shift.
    mAudio->SetPitchShift(2.0f);
    mAudio->SetSpeed(0, 0, 1.0f);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"speed 0 2", "speed 1 2"}));
}

TEST_F(MasterAudioTest, EffectsOnTheCoreOfTheTracksChannels) {
    LoadSong("(guitar (0 1))", "(pans (0 0)) (vols (0 0)) (cores (1 0))", {"guitar"});
    mStream->Take();
    mAudio->SetFX(0, kFXCore1, true);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>{"fx 0 1"});
    mAudio->SetFX(7, kFXCore1, true);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    EXPECT_FAILS_WITH(mAudio->SetFX(0, kFXCoreNone, true), "core != kFXCoreNone");
}

TEST_F(MasterAudioTest, MixEventsRemapATrack) {
    LoadSong("(drum (0 1 2))", "(pans (0 0 0 0 0 0 0 0)) (vols (0 0 0 0 0 0 0 0)) (cores (0 0 0 0 0 0 0 0))", {"drum"});
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->HandleSubmix(0, "kit 5 6 7");
    mAudio->HandleSubmix(9, "kit 1 2 3");
    std::vector<int> channels;
    mAudio->Track(0)->FillChannelList(channels, 0);
    EXPECT_EQ(channels, (std::vector<int>{5, 6}));
    {
        // A channel the stream lacks: noted, and the mapping before it kept.
        CaptureDebug capture;
        mAudio->HandleSubmix(0, "kit 5 6 8");
        EXPECT_NE(capture.Text().find("Mix kit 5 6 8 names channel 8, which the song's stream does not have (it has 8)"),
                  std::string::npos)
            << capture.Text();
        channels.clear();
        mAudio->Track(0)->FillChannelList(channels);
        EXPECT_EQ(channels, (std::vector<int>{5, 6, 7}));
    }
    // The new channels are no player's: a miss there finds no mute fader.
    EXPECT_FAILS_WITH(mAudio->Miss(0, 0, 1), "bad local fader: mute");
    mAudio->HandleSubmix(0, "kit 0 1 2");
    mAudio->Hit(0, 0, 0, 1);
    mAudio->Miss(0, 0, 0);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    EXPECT_FLOAT_EQ(mStream->Local(2, "mute"), 0);
}

TEST_F(MasterAudioTest, AJumpMutesEveryPartAtOnceAndForgetsTheFlags) {
    LoadStandard();
    mAudio->ChangeTrack(0, 0, 0);
    mAudio->Play();
    mAudio->Hit(0, 0, 0, 0);
    mStream->Take();
    mAudio->Jump(1500);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"stop", "resync 1500"}));
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    EXPECT_FALSE(mAudio->Track(0)->GetSucceeding(0));
    EXPECT_FLOAT_EQ(mAudio->GetTime(), 1500);
    // Paused and resumed: played again only after a pause.
    mAudio->SetPaused(false);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    mAudio->SetPaused(true);
    mAudio->SetPaused(false);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"stop", "play"}));
}

TEST_F(MasterAudioTest, BadSongEntriesFail) {
    EXPECT_FAILS_WITH(LoadSong("(guitar 0)", "(pans (0)) (vols (0)) (cores (0)) (play_tracks (0))"),
                      "Old-style songs.dta no longer supported.\nSwitch from (instruments) and (play_tracks) to (tracks).");
    EXPECT_FAILS_WITH(LoadSong("(guitar 0) (bass x)", "(pans (0)) (vols (0)) (cores (0))", {"guitar"}),
                      "Invalid value in tracks array");
    EXPECT_FAILS_WITH(LoadSong("(guitar 0)", "(pans (0 0)) (vols (0)) (cores (0))"), "pans->Size() == vols->Size()");
    EXPECT_FAILS_WITH(LoadSong("(guitar 0)", "(pans (0)) (vols (0)) (cores (0 1))"), "cores->Size() == vols->Size()");
    EXPECT_FAILS_WITH(LoadSong("(guitar 0)", "(pans (0 0)) (vols (0 0)) (cores (1 2))"),
                      "Channel 1 of the song's cores has effect core 2, not 0, 1 or -1 (none)");
    EXPECT_FAILS_WITH(LoadSong("(guitar 4)", "(pans (0)) (vols (0)) (cores (0))"),
                      "0 <= channel && channel < mChannels.size()");
    MasterAudio unloaded(Parse(kAudioConfig)->Array(0), 1, nullptr);
    EXPECT_FAILS_WITH(unloaded.Load(Song("(guitar 0)"), nullptr), "mSongData");
    EXPECT_FAILS_WITH(unloaded.Play(), "mSongStream");
    EXPECT_FAILS_WITH(MasterAudio(Parse("(audio (multiplayer_scale 1))")->Array(0), 1, nullptr),
                      "multiplayer_attenuation");
    // A submix declared with no slot array, after a good one.
    EXPECT_FAILS_WITH(MasterAudio(Parse("(audio (multiplayer_scale 1) (multiplayer_attenuation 3)"
                                        " (multiplayer_common_attenuation 3) (background_attenuation 6)"
                                        " (submixes (kit ((0 1) 2)) (pair 3)))")
                                      ->Array(0),
                                  1, nullptr),
                      "not Array");
}

class BeatMatchAudioTest : public MasterAudioTest {
protected:
    BeatMatchAudio *NewAudio(int player) {
        BeatMatchAudio *audio = NewBeatMatchAudio(Parse(kAudioConfig)->Array(0), mMaster.get(), player);
        audio->RegisterSongData(*mData);
        mAudios.emplace_back(audio);
        return audio;
    }
    std::vector<std::unique_ptr<BeatMatchAudio>> mAudios;
};

TEST_F(BeatMatchAudioTest, GemEventsReachTheMixerWithThePlayerAndTheGemsLowestSlot) {
    // A lane a channel; the drums play lanes 0 and 2 at once, a gem each.
    LoadSong("(drum (0 1 2))", "(pans (0 0 0)) (vols (0 0 0)) (cores (0 0 0))", {"drum"});
    BeatMatchAudio *audio = NewAudio(0);
    BeatMatchAudio *other = NewAudio(1);
    EXPECT_EQ(mAudio->Levels(), (std::vector<float>{0, -3, -6, 0, -3, -6}));
    EXPECT_EQ(audio->GetStream(), mStream);
    audio->ChangeTrack(0);
    EXPECT_EQ(mAudio->Track(0)->mPlayer, 0);
    EXPECT_EQ(audio->GemSlot(0, 0), 0);
    EXPECT_EQ(audio->GemSlot(0, -1), -1);
    EXPECT_EQ(audio->GemSlot(0, 1), 2);
    EXPECT_FAILS_WITH(audio->GemSlot(0, 2), "0 <= id && id < NumGems()");

    audio->Hit(0, 1000, 0, true);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    EXPECT_FLOAT_EQ(mStream->Local(2, "mute"), -96);
    // The slot of a miss is the gem's, not the swing's.
    audio->Miss(0, 2, 1000, 0);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    audio->PlayGem(0, 1000, 0);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    // A gem gone by on another player's track counts only for that track's player.
    other->Pass(0, 1000, 0, false);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    audio->Pass(0, 1000, 0, false);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    audio->Hit(0, 1000, 0, false);
    audio->Pass(0, 1000, 0, true);
    Wait(60);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);

    audio->SetFocusVolume(0, -12);
    EXPECT_FLOAT_EQ(mStream->Local(1, "focus"), -12);
    // The stream is the song's, not the player's: a player's jump leaves it where it is.
    mStream->Take();
    audio->Jump(1500);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
}

TEST_F(BeatMatchAudioTest, WithoutAMixerItIsSilentAndReady) {
    BeatMatchAudio audio;
    EXPECT_TRUE(audio.IsReady());
    EXPECT_EQ(audio.GetStream(), nullptr);
    audio.Hit(0, 0, 3, false);
    audio.ChangeTrack(2);
    EXPECT_EQ(audio.CurTrack(), 2);
    EXPECT_FLOAT_EQ(audio.GetTime(), 0);
}

} // namespace
