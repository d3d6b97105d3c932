// The gameplay hub over a whole song: autoplay to the end at the analyser's maximum, a miss
// muting the part and a hit bringing it back, beats and downbeats for scripts, a beat-clock task
// on its own frame's position, section and lighting cues, the active players, pause, jump,
// restart and the shuttle, two players on one stream, songs with no players or an empty part,
// the stream waits, and the practice audio.
#include "HubRig.h"
#include "obj/Task.h"
#include "obj/TaskMgr.h"
#include "platform/ee/ClockControl.h"
#include <functional>

namespace {

const std::vector<TestGem> kHubGems = {{1020, 1}, {1320, 2}, {1620, 4},  {1920, 1},     {2220, 2},
                                       {2520, 4}, {2820, 1}, {3120, 2},  {3420, 4},     {3720, 1},
                                       {4020, 2}, {4320, 4}, {4620, 7},  {4920, 1, 480}, {5700, 3, 960}};

// The gems on guitar, with the EVENTS track's texts (tick, text) and the end at 7680.
std::string HubSong(const std::vector<std::pair<int, const char *>> &events = {}, const std::vector<TestGem> &gems = kHubGems) {
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++)
        for (const TestGem &g : gems) w.Gem(t, d, g.tick, g.duration, g.slots);
    for (const auto &e : events) w.Text(w.Events(), e.first, e.second);
    w.Text(w.Events(), 7680, "[end]");
    return w.Bytes();
}

// Every gem played on time, sustains held, except the gems in `skip`.
Script PlayAll(std::vector<int> skip = {}) {
    std::vector<TestGem> gems;
    for (size_t i = 0; i < kHubGems.size(); i++)
        if (std::find(skip.begin(), skip.end(), (int)i) == skip.end()) gems.push_back(kHubGems[i]);
    Script s;
    for (const TestGem &g : gems) {
        int hold = g.duration >= 161 ? g.duration + 20 : 5;
        for (int slot = 0; slot < 5; slot++) {
            if (!(g.slots & (1 << slot))) continue;
            s.push_back({(float)g.tick - 10, "down " + std::to_string(slot)});
            s.push_back({(float)g.tick + hold, "up " + std::to_string(slot)});
        }
        s.push_back({(float)g.tick, "strum"});
    }
    std::stable_sort(s.begin(), s.end(), [](const Input &a, const Input &b) { return a.ms < b.ms; });
    return s;
}

TEST_F(HubTest, AnAutoplayedSongPlaysToItsEndAtTheAnalysersMaximum) {
    // No streak multiplier within the song: the score is the base score.
    UseHubConfig("(streaks (4 2) (8 3) (12 4))", "(streaks (100 2))");
    StartHub(HubSong());
    EXPECT_EQ(TheSongDB, &mHub->GetSongDB());
    EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), 7680);
    PlayTo(10000);
    ASSERT_TRUE(mGame->IsGameOver());
    EXPECT_TRUE(mGame->WonGame());
    EXPECT_EQ(HubPlayer()->GetScore(), TheSongDB->GetBaseMaxPoints(0));
    EXPECT_EQ(HubPlayer()->GetScore(), 1000);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 15);
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 0);
    EXPECT_GT(mHub->GetSongPos().mTotalTick, 7680);
}

TEST_F(HubTest, PlayedThroughTheControllerTheRulesGiveTheirScores) {
    // The worked score of the gameplay tests: x2 from the 4th note, x3 from the 8th, x4 from the 12th.
    StartHub(HubSong(), false);
    PlayTo(10000, PlayAll());
    EXPECT_EQ(HubPlayer()->GetScore(), 2950);
    EXPECT_EQ(TheSongDB->GetBaseMaxPoints(0), 1000);
    // The matcher's script handlers hear each hit: lowest slot, no-strum flag, hammer-on.
    std::vector<std::string> hits = Logged("player: matcher hit");
    ASSERT_EQ(hits.size(), 15u);
    EXPECT_EQ(hits[1], "player: matcher hit 1 0 0");
}

TEST_F(HubTest, AMissMutesThePartAndAHitBringsItBack) {
    StartHub(HubSong(), false);
    // Silent until the first hit.
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -96);
    PlayTo(1100, PlayAll({1}));
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    // Gem 1 goes by unplayed: the part fades to the mute volume.
    PlayTo(1550, PlayAll({1}));
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 1);
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), -40);
    EXPECT_EQ(Logged("player: matcher pass").size(), 1u);
    // The channel sounds at the sum of its faders: with one player every gem is both
    // players' (mask 0), which takes the common attenuation.
    EXPECT_FLOAT_EQ(mStream->Volume(0), -40 - 3);
    PlayTo(1650, PlayAll({1}));
    EXPECT_FLOAT_EQ(mStream->Local(0, "mute"), 0);
    // The backing is background.
    EXPECT_FLOAT_EQ(mStream->Volume(2), -3);
}

TEST_F(HubTest, BeatsAndDownbeatsReachScripts) {
    StartHub(HubSong());
    // 480 ms a beat: beat 2 of measure 0.
    PlayTo(1000);
    EXPECT_EQ(Var("beat").Int(), 2);
    EXPECT_EQ(Var("beats_left").Int(), 2);
    EXPECT_EQ(Logged("game: beat").size(), 2u);
    PlayLog().clear();
    // Measure 1, beat 0: a downbeat, and no beats left to count.
    PlayTo(1930);
    EXPECT_EQ(Var("beat").Int(), 4);
    EXPECT_EQ(Var("measure").Int(), 1);
    EXPECT_EQ(Var("beats_left").Int(), 0);
    EXPECT_EQ(Logged("game: downbeat").size(), 1u);
    EXPECT_EQ(Logged("game: beat").size(), 2u);
    EXPECT_FLOAT_EQ(mHub->GetCurrentTempo(), 480);
}

// A task on the beat clock that notes, when it runs, the clock and the hub's song position
// in beats.
class SongPosTask : public Task {
public:
    SongPosTask(const BeatMatch &hub, std::vector<std::pair<float, float>> &seen) : mHub(hub), mSeen(seen) {}
    void Poll(float) override {
        mSeen.push_back({TheTaskMgr.Beat(), mHub.GetSongPos().mTotalTick / 480});
        delete this;
    }

private:
    const BeatMatch &mHub;
    std::vector<std::pair<float, float>> &mSeen;
};

TEST_F(HubTest, ABeatClockTaskRunsOnThePositionOfItsOwnFrame) {
    StartHub(HubSong());
    PlayTo(1000);
    // Two beats on: due in the first frame whose song position reaches them, the task runs in
    // that frame, after the hub has set the clock, and sees that frame's position.
    const float due = TheTaskMgr.Beat() + 2;
    std::vector<std::pair<float, float>> seen;
    (new SongPosTask(*mHub, seen))->Start(2, Task::kTaskBeats);
    float before = 0, after = mHub->GetSongPos().mTotalTick / 480;
    for (int i = 0; i < 200 && seen.empty(); i++) {
        ClockAdvance(ClockMsToCycles(kFrameMs));
        RunFrame();
        before = after;
        after = mHub->GetSongPos().mTotalTick / 480;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(before, due);
    EXPECT_GE(after, due);
    EXPECT_FLOAT_EQ(seen[0].first, after);
    EXPECT_FLOAT_EQ(seen[0].second, after);
}

TEST_F(HubTest, SectionsAndLightingAreCuedABarAhead) {
    StartHub(HubSong({{3800, "[other]"}, {4100, "[verse]"}, {4100, "[lighting (strobe)]"}, {6000, "[chorus]"}}));
    // A bar (1920 ticks) ahead of 4100: both cues in one frame, in order.
    PlayTo(2170);
    EXPECT_EQ(mHub->SectionEventIndex(), 1);
    PlayTo(2200);
    std::vector<std::string> cues;
    for (const std::string &l : PlayLog())
        if (l.find("one_bar_to") != std::string::npos || l.find("lighting_change") != std::string::npos)
            cues.push_back(l);
    EXPECT_EQ(cues, (std::vector<std::string>{"game: one_bar_to 0 0 0", "game: lighting_change ( 'strobe' )"}));
    EXPECT_EQ(Printed(Var("upcoming_section"), false), "verse");
    EXPECT_EQ(mHub->SectionEventIndex(), 3);
    PlayTo(4100);
    EXPECT_EQ(Printed(Var("upcoming_section"), false), "chorus");
}

TEST_F(HubTest, ActivePlayersAreAnnouncedWhenTheyChange) {
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part("PART GUITAR");
    for (int tick : {1000, 1200, 1400, 1600, 1800}) w.Gem(t, 3, tick, 15, 1);
    w.PlayerSection(t, 3, 0, 900, 400);
    w.PlayerSection(t, 3, 1, 1500, 400);
    w.Text(w.Events(), 3000, "[end]");
    UseHubConfig("(multi_faceoff (num_players 2) (competitive 1))",
                 "(multi_faceoff (num_players 2) (competitive 1) (separate_parts 1))");
    SetMode("multi_faceoff");
    StartHub(w.Bytes());
    PlayTo(3500);
    EXPECT_EQ(Logged("game: active_players_changed"),
              (std::vector<std::string>{"game: active_players_changed 1", "game: active_players_changed 0",
                                        "game: active_players_changed 2"}));
    // Both players' gems: the common attenuation; one player's: none.
    EXPECT_FLOAT_EQ(Mixer()->CommonFader()->GetVal(), 0);
}

TEST_F(HubTest, PauseJumpAndRestart) {
    StartHub(HubSong());
    PlayTo(2000);
    int hits = HubPlayer()->GetGemsHit();
    mHub->SetPaused(true);
    EXPECT_TRUE(mHub->IsPaused());
    EXPECT_EQ(mHub->Handle(Message(Symbol("paused")), true).Int(), 1);
    float at = mHub->Poll();
    ClockAdvance(ClockMsToCycles(500));
    EXPECT_FLOAT_EQ(mHub->Poll(), at);
    EXPECT_TRUE(mHub->GetPlayerMatcher(0)->GetController()->IsDisabled());
    // Jumped while paused, the song goes on from there.
    mHub->Handle(Message(Symbol("jump"), DataNode(4500.0f)), true);
    mHub->SetPaused(false);
    PlayTo(4700);
    EXPECT_GE(mHub->Poll(), 4500);
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 0);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), hits + 1);
    // Restarted: new performers from zero, the song again from its start.
    mHub->Restart();
    EXPECT_EQ(TheGame->GetPerformerGroup(), mHub->GetPerformerGroup());
    EXPECT_EQ(HubPlayer()->GetScore(), 0);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 0);
    EXPECT_FLOAT_EQ(mHub->Poll(), 0);
    mHub->Start();
    PlayTo(10000);
    EXPECT_TRUE(mGame->IsGameOver());
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 15);
    EXPECT_EQ(HubPlayer()->GetScore(), 2950);
}

TEST_F(HubTest, TwoPlayersShareTheStreamOneSeekOneStopOneStart) {
    SetMode("multi_faceoff");
    StartHub(HubSong());
    ASSERT_EQ(mHub->NumMatchers(), 2);
    PlayTo(1500);
    // The song's stream is the hub's to drive, once for every player (a restart also takes
    // the reverb off the players' track).
    struct Case {
        const char *what;
        std::function<void()> act;
        std::vector<std::string> stream;
    };
    const Case cases[] = {
        {"jump", [&] { mHub->Handle(Message(Symbol("jump"), DataNode(3000.0f)), true); }, {"stop", "resync 3000"}},
        {"pause", [&] { mHub->SetPaused(true); }, {"stop"}},
        {"resume", [&] { mHub->SetPaused(false); }, {"play"}},
        {"restart", [&] { mHub->Restart(); }, {"fx 0 0", "stop", "resync 0"}},
    };
    for (const Case &c : cases) {
        mStream->Take();
        c.act();
        EXPECT_EQ(mStream->Take(), c.stream) << c.what;
    }
    // Restarted, both players play the song again to its end.
    mHub->Start();
    PlayTo(10000);
    EXPECT_TRUE(mGame->IsGameOver());
    EXPECT_EQ(HubPlayer(0)->GetGemsHit(), 15);
    EXPECT_EQ(HubPlayer(1)->GetGemsHit(), 15);
}

TEST_F(HubTest, TheShuttleScrubsAPausedSong) {
    StartHub(HubSong());
    PlayTo(1000);
    mHub->SetPaused(true);
    gJoypadData[0].mSticks[0][0] = 1.0f;
    mHub->Handle(Message(Symbol("set_shuttle"), DataNode(1), DataNode(0)), true);
    EXPECT_EQ(mHub->Handle(Message(Symbol("shuttle_active")), true).Int(), 1);
    // A second a poll at full deflection.
    float t = mHub->Poll();
    EXPECT_NEAR(t, 2000, 20);
    EXPECT_NEAR(mHub->Poll(), 3000, 20);
    // Three nodes: the pad stays the same.
    mHub->Handle(Message(Symbol("set_shuttle"), DataNode(0)), true);
    EXPECT_EQ(mHub->GetShuttle().GetPlayer(), 0);
    EXPECT_FALSE(mHub->GetShuttle().IsActive());
    EXPECT_NEAR(Mixer()->GetTime(), 3000, 20);
}

TEST_F(HubTest, ASongWithNoPlayersPlaysToItsEnd) {
    TheGameConfig->SetNumPlayers(0);
    StartHub(HubSong());
    EXPECT_EQ(mHub->NumMatchers(), 0);
    EXPECT_TRUE(mHub->IsReady());
    PlayTo(8000);
    EXPECT_GE(mHub->Poll(), 8000);
    EXPECT_EQ(Var("measure").Int(), 4);
    mHub->SetPaused(true);
    float at = mHub->Poll();
    ClockAdvance(ClockMsToCycles(500));
    EXPECT_FLOAT_EQ(mHub->Poll(), at);
}

TEST_F(HubTest, TheFirstOfTwoEndEventsEndsTheSong) {
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++) w.Gem(g, d, 1000, 15, 1);
    w.Text(w.Events(), 3000, "[end]");
    w.Text(w.Events(), 4800, "[end]");
    StartHub(w.Bytes());
    // 3000 ticks at 480 ms a beat.
    EXPECT_FLOAT_EQ(TheSongDB->GetSongDurationMs(), 3000);
    PlayTo(3500);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 1);
}

TEST_F(HubTest, APlayerWhoseTrackIsEmptyPlaysToTheEnd) {
    // The bass part has gems at expert only; player 1 plays it at easy.
    SongWriter w;
    w.Tempo(0, 125);
    int g = w.Part("PART GUITAR");
    int b = w.Part("PART BASS");
    for (int d = 0; d < 4; d++) w.Gem(g, d, 1000, 15, 1);
    w.Gem(b, 3, 1000, 15, 1);
    w.Text(w.Events(), 3000, "[end]");
    SetMode("multi_faceoff");
    mKeepPlayers = true;
    TheGameConfig->GetPlayerConfig(0)->SetTrackType(Symbol("guitar"));
    TheGameConfig->GetPlayerConfig(0)->SetDifficulty(kDifficultyExpert);
    TheGameConfig->GetPlayerConfig(1)->SetTrackType(Symbol("bass"));
    TheGameConfig->GetPlayerConfig(1)->SetDifficulty(kDifficultyEasy);
    StartHub(w.Bytes());
    EXPECT_EQ(TheSongDB->GetBaseMaxPoints(1), 0);
    PlayTo(4000);
    EXPECT_TRUE(mGame->IsGameOver());
    EXPECT_EQ(HubPlayer(0)->GetGemsHit(), 1);
    EXPECT_EQ(HubPlayer(1)->GetGemsHit(), 0);
}

TEST_F(HubTest, WaitsForTheSongStreamEndWithAFailure) {
    mSynth->mStreamsReady = false;
    StartHub(HubSong(), true, "guitar", 3, false);
    EXPECT_FAILS_WITH(mHub->Start(), "PlayerMatcher::Start: the song stream was not ready after 10000 ms");
    mStream->mReady = true;
    mHub->Start();
    PlayTo(1000);
    mHub->SetPaused(true);
    mHub->Handle(Message(Symbol("set_shuttle"), DataNode(1)), true);
    mStream->mReady = false;
    EXPECT_FAILS_WITH(mHub->Handle(Message(Symbol("set_shuttle"), DataNode(0)), true),
                      "BeatMatch::OnSetShuttle: the song stream was not ready after 10000 ms");
}

TEST_F(HubTest, PracticeSpeedCorrectsThePitchSliceBySlice) {
    StartHub(HubSong());
    const ADSR &env = mHub->PracticeEnvelope();
    EXPECT_FLOAT_EQ(env.GetAttackRate(), 0.02f);
    EXPECT_FLOAT_EQ(env.GetReleaseRate(), 0.04f);
    EXPECT_EQ(env.GetAttackMode(), Ps2ADSR::kAttackLinear);
    EXPECT_EQ(env.GetReleaseMode(), Ps2ADSR::kReleaseExp);
    // At full speed the slice counter does not run.
    mHub->PollAudio();
    EXPECT_EQ(mHub->SliceCounter(), 0);
    mHub->SetPracticeSpeed(0.5f);
    EXPECT_FLOAT_EQ(Mixer()->Channel(0)->mPitchShift, 2.0f);
    mHub->PollAudio();
    mHub->PollAudio();
    EXPECT_EQ(mHub->SliceCounter(), 2);
    mHub->PollAudio();
    EXPECT_EQ(mHub->SliceCounter(), 0);
    EXPECT_FALSE(mStream->Take("offset 0 0").empty());
}

TEST_F(HubTest, ScriptMessagesAndVolumes) {
    UseHubConfig("(quickplay)", "(quickplay) (attract (crowd_rating_active 0))");
    StartHub(HubSong());
    EXPECT_EQ(mHub->Handle(Message(Symbol("matcher"), DataNode(0)), true).GetObj(), mHub->GetPlayerMatcher(0));
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("player_matcher0", false), mHub->GetPlayerMatcher(0));
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("beatmatch", false), mHub.get());
    EXPECT_EQ(TheGameConfig->GetPlayerConfig(0)->GetPlayerMatcher(), mHub->GetPlayerMatcher(0));
    EXPECT_EQ(mHub->Handle(Message(Symbol("base_max_score"), DataNode(0)), true).Int(), 1000);
    mHub->Handle(Message(Symbol("set_volume"), DataNode(-6.0f)), true);
    EXPECT_FLOAT_EQ(Mixer()->MasterFader()->GetVal(), -6);
    EXPECT_TRUE(mStream->Faders()->Faders().find(mHub->GetMusicFader()) != mStream->Faders()->Faders().end());
    mHub->SetBackgroundVolume(-4);
    EXPECT_FLOAT_EQ(Mixer()->BackgroundFader()->GetVal(), -4);
    EXPECT_EQ(mHub->Handle(Message(Symbol("no_such_message")), false).Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(mHub->GetPlayerMatcher(1), "( 0) <= (playerNum) && (playerNum) < ( mMatchers.size())");
#else
    EXPECT_EQ(mHub->GetPlayerMatcher(1), nullptr);
#endif
    SetMode("attract");
    mHub->SetBackgroundVolume(-4);
    mHub->SetForegroundVolume(-4);
    EXPECT_FLOAT_EQ(Mixer()->BackgroundFader()->GetVal(), 0);
    EXPECT_FLOAT_EQ(Mixer()->ForegroundFader()->GetVal(), 0);
}

#ifdef ORV_DEBUG
TEST_F(HubTest, ASongThatFailsToLoadLeavesNothingBehind) {
    // A chart cut short in its header: the hub's making fails, and takes back what it made.
    EXPECT_FAILS_WITH(StartHub("MThd"), "MIDI file <unnamed> is truncated");
    EXPECT_EQ(TheSongDB, nullptr);
    EXPECT_EQ(ObjectDir::sMainDir->Find<BeatMatch>("beatmatch", false), nullptr);
    EXPECT_EQ(ObjectDir::sMainDir->Find<PlayerMatcher>("player_matcher0", false), nullptr);
    // The next song plays.
    StartHub(HubSong());
    PlayTo(10000);
    EXPECT_TRUE(mGame->WonGame());
}

TEST_F(HubTest, ASecondHubWhileASongIsLoadedFails) {
    StartHub(HubSong());
    EXPECT_FAILS_WITH(BeatMatch second, "!TheSongDB");
}
#endif

} // namespace
