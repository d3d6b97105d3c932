// The player matcher between a player's beat matching and the rest: the hit messages of a
// one-player game, script callbacks, passes off the current track, pause and resume, restart,
// and its script messages.
#include "HubRig.h"
#include "platform/ee/ClockControl.h"

namespace {

// Three single gems at 1000, 1010 and 2000 ms (two ms a beat more than the hub's songs, so
// the first two are far enough apart in ticks not to make one chord), the end at 4000 ms.
std::string ThreeGemSong() {
    SongWriter w;
    w.Tempo(0, 250);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++) {
        w.Gem(t, d, 2000, 30, 0x2);
        w.Gem(t, d, 2020, 30, 0x4);
        w.Gem(t, d, 4000, 30, 0x1);
    }
    w.Text(w.Events(), 8000, "[end]");
    return w.Bytes();
}

// Each gem struck on time with its fret alone held.
const Script kStrumAll = {{985, "down 1"}, {1000, "strum"}, {1005, "up 1"}, {1005, "down 2"}, {1010, "strum"},
                          {1015, "up 2"},  {1990, "down 0"}, {2000, "strum"}, {2005, "up 0"}};

class PlayerMatcherTest : public HubTest {
protected:
    PlayerMatcher *Matcher(int n = 0) { return mHub->GetPlayerMatcher(n); }
    // One more frame.
    void Frame() {
        ClockAdvance(ClockMsToCycles(kFrameMs));
        RunFrame();
    }
};

TEST_F(PlayerMatcherTest, AOnePlayerHitSendsItsFretsMessageOnTheSecondPollAfter) {
    StartHub(ThreeGemSong(), false);
    // Hits in consecutive frames: the second re-arms the countdown, so only its message leaves.
    PlayTo(1010, kStrumAll);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 2);
    EXPECT_EQ(Matcher()->HitFret(), 2);
    EXPECT_EQ(Matcher()->HitMsgCountdown(), 2);
    Frame();
    EXPECT_EQ(Logged("game: hit_p0"), std::vector<std::string>());
    Frame();
    EXPECT_EQ(Logged("game: hit_p0"), std::vector<std::string>{"game: hit_p0_fret3"});
    // Restarted with a hit pending: nothing is left to send.
    PlayTo(2000, kStrumAll);
    EXPECT_EQ(Matcher()->HitMsgCountdown(), 2);
    mHub->Restart();
    EXPECT_EQ(Matcher()->HitMsgCountdown(), 0);
    EXPECT_EQ(Matcher()->HitFret(), -1);
    EXPECT_EQ(Matcher()->GetPlayer(), HubPlayer());
    PlayLog().clear();
    Frame();
    Frame();
    EXPECT_EQ(Logged("game: hit_p0"), std::vector<std::string>());
}

TEST_F(PlayerMatcherTest, TwoPlayersSendNoHitMessages) {
    SetMode("multi_faceoff");
    StartHub(ThreeGemSong());
    PlayTo(3000);
    EXPECT_EQ(HubPlayer(1)->GetGemsHit(), 3);
    EXPECT_EQ(Logged("game: hit_p"), std::vector<std::string>());
}

TEST_F(PlayerMatcherTest, ScriptHandlersHearTheGemCallbacks) {
    StartHub(ThreeGemSong(), false);
    // Gem 0 (fret 1) struck on fret 0: the strum waits out its fret window, then misses with
    // the swing's slot, the gem's and the timing error; gem 0 then passes, and gem 1; gem 2 hit.
    PlayTo(3000, {{985, "down 0"}, {1000, "strum"}, {1004, "up 0"}, {1990, "down 0"}, {2000, "strum"}, {2005, "up 0"}});
    std::vector<std::string> heard = Logged("player: matcher");
    ASSERT_EQ(heard.size(), 7u);
    const std::string missed = "player: matcher miss_callback 0 1 ";
    ASSERT_EQ(heard[2].substr(0, missed.size()), missed);
    float error = std::stof(heard[2].substr(missed.size()));
    EXPECT_GE(error, 60);
    EXPECT_LE(error, 60 + 2 * kFrameMs);
    heard.erase(heard.begin() + 2);
    EXPECT_EQ(heard, (std::vector<std::string>{"player: matcher swing", "player: matcher miss 0", "player: matcher pass",
                                              "player: matcher pass", "player: matcher swing",
                                              "player: matcher hit 0 0 0"}));
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 1);
}

TEST_F(PlayerMatcherTest, APassOffTheCurrentTrackChangesNothing) {
    StartHub(ThreeGemSong(), false);
    int score = HubPlayer()->GetScore();
    Matcher()->Pass(0, 1000, 0, false);
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 0);
    EXPECT_EQ(HubPlayer()->GetScore(), score);
    EXPECT_EQ(Logged("player: matcher pass"), std::vector<std::string>());
    Matcher()->Pass(0, 1000, 0, true);
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 1);
}

TEST_F(PlayerMatcherTest, ResumingWhileTheAudioIsNotReadyLeavesItPaused) {
    StartHub(ThreeGemSong());
    PlayTo(500);
    mHub->SetPaused(true);
    mStream->mReady = false;
    mStream->Take();
    mHub->SetPaused(false);
    EXPECT_EQ(mStream->Take(), std::vector<std::string>());
    // Disabled until a poll in which the game is neither time-paused nor realtime.
    EXPECT_TRUE(Matcher()->GetController()->IsDisabled());
    mStream->mReady = true;
    mHub->SetPaused(true);
    mHub->SetPaused(false);
    EXPECT_EQ(mStream->Take(), (std::vector<std::string>{"stop", "play"}));
    mGame->SetTimePaused(true);
    mHub->Poll();
    EXPECT_TRUE(Matcher()->GetController()->IsDisabled());
    mGame->SetTimePaused(false);
    mHub->Poll();
    EXPECT_FALSE(Matcher()->GetController()->IsDisabled());
}

TEST_F(PlayerMatcherTest, RealtimeKeepsTheSongRunningWithoutMatching) {
    StartHub(ThreeGemSong());
    mHub->SetRealtime(true);
    EXPECT_TRUE(Matcher()->GetController()->IsDisabled());
    PlayTo(1500);
    EXPECT_EQ(HubPlayer()->GetGemsHit(), 0);
    EXPECT_EQ(HubPlayer()->GetGemsPassed(), 0);
    // Back from realtime, matching picks up where the song is.
    mHub->SetRealtime(false);
    PlayTo(4500);
    EXPECT_EQ(HubPlayer()->GetGemsHit() + HubPlayer()->GetGemsPassed(), 3);
    EXPECT_GE(HubPlayer()->GetGemsHit(), 1);
}

TEST_F(PlayerMatcherTest, ScriptMessages) {
    StartHub(ThreeGemSong(), false);
    PlayerMatcher *m = Matcher();
    EXPECT_EQ(m->Handle(Message(Symbol("auto_solo")), true).Int(), 1);
    m->Handle(Message(Symbol("set_auto_solo"), DataNode(0)), true);
    EXPECT_FALSE(m->AutoSolo());
    EXPECT_EQ(m->Handle(Message(Symbol("auto_play")), true).Int(), 0);
    m->Handle(Message(Symbol("set_auto_play"), DataNode(1)), true);
    EXPECT_TRUE(m->IsAutoplay());
    // Star power turns the guitar's reverb on: its channel is on core 1.
    mStream->Take();
    m->Handle(Message(Symbol("on_start_starpower")), true);
    m->Handle(Message(Symbol("on_stop_starpower")), true);
    EXPECT_EQ(mStream->Take("fx"), (std::vector<std::string>{"fx 0 1", "fx 0 0"}));
    EXPECT_EQ(m->Handle(Message(Symbol("refresh_track_buttons")), true).Int(), 0);
    EXPECT_EQ(HubPlayer()->Handle(Message(Symbol("player_matcher")), true).GetObj(), m);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(m->FilteredWhammyBar(0.5f), "( -1) <= (val) && (val) <= ( 0)");
#endif
}

} // namespace
