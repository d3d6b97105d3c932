// The crowd following the game's excitement, its reactions, pausing and a missing recording;
// the encore call's loop and its wait for the stream.
#include "game/play/PlayTestSupport.h"
#include "audio/Sfx.h"
#include "game/flow/CrowdAudio.h"
#include "game/flow/EncoreStream.h"
#include "game/flow/GamePanel.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "support/AudioRig.h"
#include "support/Capture.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include <sys/stat.h>

namespace {

// The venue's crowd: five level loops, the intro, the encore's intro and call.
const char *kCrowdConfig = R"(
(venues (demo_venue))
(synth (mics 0) (bank_slots 0) (mute 0) (iop (max_slip 250)))
)";
// In each entry the number before the recording's name is its volume in dB and pan is its spread.
// The tests add that volume to crowd_volume, so the intro at -3 under a crowd at -2 gives -5. The
// text " (loop_ms 2000 9000)" has to stay exactly as it is, because UseCrowdConfig finds it by
// search and cuts out its 20 characters.
const char *kCrowdVenue = R"((WorldDir (types (demo_venue (sound (crowd
   (intro -3 "intro" (pan 0.5))
   (encore_intro -4 "encore_intro" (pan 1))
   (encore_outro -5 "encore" (pan 0.8) (loop_ms 2000 9000))
   (levels
      (0 -1 "danger" (pan 1)) (1 -1 "poor" (pan 1)) (2 -1 "norm" (pan 1)) (3 -1 "good" (pan 1))
      (4 -1 "peak" (pan 1)))))))))";

// crowd_audio_delay counts beats, not seconds: changes made at beats 0 and 1 restart their loops
// at beats 4 and 5 in the delay test.
const char *kCrowdSound = "(crowd_volume -2) (crowd_reactions 1) (crowd_audio_delay 4)";

// A recording stream that keeps its jump too.
class JumpStream : public RecordingStream {
public:
    // The pair is kept as from, then to. A loop written as 2000 9000 in the configuration
    // therefore reads {9000, 2000} here: on reaching the end of the part, go back to its start.
    void SetJump(float from, float to, const char *) override { mJump = {from, to}; }
    // The -1 pair means no jump was set, so a test cannot mistake a fresh stream for one that
    // loops to 0.
    std::pair<float, float> mJump{-1, -1};
};

// Stands in for the synth and hands out recording streams, so a test can see which file was asked
// for and what was done with the stream.
class JumpSynth : public Synth {
public:
    // The stream belongs to the caller; mStream only remembers the newest one and goes stale once
    // its owner drops it. Readiness is copied at creation, so a later change of the synth's mReady
    // does not reach a stream already made. The encore test sets the stream's own flag for that
    // reason.
    Stream *NewStream(const char *file, float, float) override {
        mStream = new JumpStream;
        mStream->mReady = mReady;
        mFiles.push_back(file);
        return mStream;
    }
    JumpStream *mStream = nullptr;
    // Grows with each stream and is never cleared, so a test notes its size and later compares the
    // difference to count new streams.
    std::vector<std::string> mFiles;
    bool mReady = true;
};

// The world panel whose directory holds the crowd's effects.
class WorldPanel : public UIPanel {
public:
    void SetDir(PanelDir *d) { mDir = d; }
};

// Puts a crowd into a venue made of configuration text, empty recording files and named effects.
// The tests drive it through the game panel's excitement level and through messages sent to the
// game, then read the results from the synth and the last effect.
class CrowdAudioTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mScratch.reset(new ScratchDir("crowd_audio"));
        UseCrowdConfig(kCrowdSound);
        // The game made by PlayTest has to go before a GamePanel is built: in the debug
        // configuration the panel's constructor asserts that TheGame is not set.
        mGame.reset();
        mPanel.reset(new GamePanel);
        TheGameConfig->SetVenue(Symbol("demo_venue"));
        SetMode("quickplay");
        mSynth = new JumpSynth;
        TheSynth = mSynth;
        mkdir("world", 0777);
        mkdir("world/demo_venue", 0777);
        mkdir("world/demo_venue/streams", 0777);
        // The files are empty because only their presence counts; JumpSynth never opens them. The
        // missing recording test deletes one of them again.
        for (const char *f : {"intro", "encore_intro", "encore", "danger", "poor", "norm", "good", "peak"}) {
            FILE *out = fopen(MakeString("world/demo_venue/streams/%s.vgs", f), "wb");
            ASSERT_TRUE(out);
            fclose(out);
        }
        mDir = new PanelDir;
        mWorld.reset(new WorldPanel);
        // MakeCrowd hands the crowd no panel, so the panel is registered by name in the main
        // directory, with the directory of effects attached to it.
        mWorld->SetName("world_panel", ObjectDir::sMainDir);
        mWorld->SetDir(mDir);
        for (const char *name : {"crowd_begin", "crowd_win", "crowd_lose", "crowd_upto_norm", "crowd_upto_good",
                                 "crowd_dnto_poor", "crowd_upto_poor", "crowd_dnto_danger", "crowd_upto_peak"}) {
            // The effects have names and no sound. The name is all LastReaction compares.
            Sfx *s = new Sfx;
            s->SetName(name, mDir);
        }
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    // The crowd and the encore go first, while the synth and the effects they use still exist. The
    // directory is taken off the panel and then deleted here, since the fixture made it.
    void TearDown() override {
        mCrowd.reset();
        mEncore.reset();
        mWorld->SetDir(nullptr);
        mWorld.reset();
        delete mDir;
        TheTaskMgr.ClearTasks();
        mPanel.reset();
        delete mSynth;
        TheSynth = nullptr;
        mScratch.reset();
        PlayTest::TearDown();
    }
    // Builds the configuration by splicing into the play tests' text, so each marker searched for
    // below must occur in that text. The sound argument fills the crowd's own settings, and loop
    // false drops loop_ms from the encore.
    void UseCrowdConfig(const char *sound, bool loop = true) {
        std::string text = MatcherConfig(kPlayBeatmatcher) + kPlaySections + kCrowdConfig +
                           MakeString("(sound %s (options_screen (slider -40 -30 -24 -20 -16 -12 -9 -6 -4 -2 -1 0)))", sound);
        // The 9 is the length of "(objects ", so the venue's type lands just inside that block,
        // ahead of its other entries.
        text.replace(text.find("(objects ") + 9, 0, kCrowdVenue);
        if (!loop) text.replace(text.find(" (loop_ms 2000 9000)"), 20, "");
        text.replace(text.find("(competitive 0)"), 0, "(crowd_audio 1) ");
        // Adds an empty attract mode in front of practice, which gives SetMode("attract") an entry
        // to find.
        text.replace(text.find("(practice (crowd"), 0, "(attract) ");
        UseConfig(text.c_str());
    }
    // Tests that need other settings or another mode put them in place before calling this, so the
    // crowd is built and entered under them.
    void MakeCrowd() {
        mCrowd.reset(new CrowdAudio);
        mCrowd->Enter();
    }
    void Send(const char *verb) { SendToGame(Message(Symbol(verb))); }
    // The effect played last, by name; "" for none.
    std::string LastReaction() const {
        // Null until an effect has played, which becomes the empty name.
        Sfx *s = mCrowd->LastOneOff();
        return s ? s->Name() : "";
    }

    std::unique_ptr<ScratchDir> mScratch;
    std::unique_ptr<GamePanel> mPanel;
    std::unique_ptr<CrowdAudio> mCrowd;
    std::unique_ptr<EncoreStream> mEncore;
    std::unique_ptr<WorldPanel> mWorld;
    PanelDir *mDir = nullptr;
    JumpSynth *mSynth = nullptr;
};

TEST_F(CrowdAudioTest, TheLoopAndTheReactionFollowTheGamesExcitement) {
    MakeCrowd();
    // Before the music starts a level changes nothing; it is applied when it starts.
    mPanel->SetExcitementLevel(3);
    EXPECT_EQ(mCrowd->GetStream(), nullptr);
    // Two levels are set before the music, 3 and then 2. The start takes the latest, so the first
    // loop is norm and no stream was made for good.
    mPanel->SetExcitementLevel(2);
    Send("music_start");
    EXPECT_TRUE(mCrowd->SongStarted());
    EXPECT_STREQ(mCrowd->StreamFile(), "norm");
    EXPECT_EQ(LastReaction(), "crowd_upto_norm") << "an unchanged level plays the rising effect";
    EXPECT_EQ(mSynth->mFiles.back(), "world/demo_venue/streams/norm");
    struct Case {
        int level;
        const char *loop;
        const char *reaction;
    } kCases[] = {
        {3, "good", "crowd_upto_good"},
        {1, "poor", "crowd_dnto_poor"},
        {0, "danger", "crowd_dnto_danger"},
        {1, "poor", "crowd_upto_poor"},
    };
    // The cases run in order and each starts from the level the last one left. Going from 3 to 1
    // passes over 2 and plays only the effect of the level reached, crowd_dnto_poor; level 1
    // reached again from 0 plays crowd_upto_poor, so the direction picks the effect.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.level);
        mPanel->SetExcitementLevel(c.level);
        EXPECT_EQ(mCrowd->CurrentLevel(), c.level);
        EXPECT_STREQ(mCrowd->StreamFile(), c.loop);
        EXPECT_EQ(LastReaction(), c.reaction);
        // The loop volume in dB with the crowd's own; both channels spread by the pan.
        EXPECT_FLOAT_EQ(mSynth->mStream->mPans[0], -1);
        EXPECT_FLOAT_EQ(mSynth->mStream->mPans[1], 1);
        // A jump from the stream's end to 0 repeats the whole recording.
        EXPECT_EQ(mSynth->mStream->mJump, std::make_pair(Stream::kStreamEnd, 0.0f));
    }
    // The win and the loss.
    Send("game_won_msg");
    EXPECT_EQ(LastReaction(), "crowd_win");
    Send("game_lost");
    EXPECT_EQ(LastReaction(), "crowd_lose");
}

TEST_F(CrowdAudioTest, EachLevelChangeRestartsItsOwnLoopAfterTheDelay) {
    MakeCrowd();
    mPanel->SetExcitementLevel(2);
    Send("music_start");
    // Only the beat moves and the seconds stay at 0, which puts the second change one beat after
    // the first.
    TheTaskMgr.SetSecondsBeat(0, 1);
    TheTaskMgr.Poll();
    // A second change within the delay replaces the loop at once.
    mPanel->SetExcitementLevel(3);
    EXPECT_STREQ(mCrowd->StreamFile(), "good");
    // Counted after both changes, so the cases below see only the streams made by the delayed
    // restarts.
    size_t made = mSynth->mFiles.size();
    // At beat 4 the first change's task plays norm again from its start, at beat 5 the second's good.
    struct Case {
        float beat;
        size_t newStreams;
        const char *loop;
    } kCases[] = {{3.9f, 0, "good"}, {4.1f, 1, "norm"}, {5.1f, 2, "good"}};
    // The counts add up over the cases: nothing is due at 3.9, the restart from beat 0 has run by
    // 4.1, and the one from beat 1 by 5.1. The task keeps the loop it was made for, which is why
    // norm comes back for a beat although the level is 3.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.beat);
        TheTaskMgr.SetSecondsBeat(c.beat, c.beat);
        TheTaskMgr.Poll();
        EXPECT_EQ(mSynth->mFiles.size() - made, c.newStreams);
        EXPECT_STREQ(mCrowd->StreamFile(), c.loop);
    }
}

TEST_F(CrowdAudioTest, WithoutReactionsOnlyTheLoopsChange) {
    UseCrowdConfig("(crowd_volume -2) (crowd_reactions 0) (crowd_audio_delay 4)");
    MakeCrowd();
    mPanel->SetExcitementLevel(2);
    Send("music_start");
    mPanel->SetExcitementLevel(3);
    EXPECT_STREQ(mCrowd->StreamFile(), "good");
    // No effect has ever played, so the last one is still null and not merely unchanged.
    EXPECT_EQ(LastReaction(), "");
}

TEST_F(CrowdAudioTest, TheIntroLoopsUntilTheMusicAndPausingStopsTheStream) {
    MakeCrowd();
    struct Case {
        int skip, encore;
        const char *loop;
        float pan;
    } kCases[] = {{0, 0, "intro", 0.5f}, {0, 1, "encore_intro", 1}, {1, 1, "intro", 0.5f}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.loop);
        // The arguments are skip, then encore. The encore's intro plays only when encore is set
        // and skip is not: the third case sets both and gets the ordinary intro.
        SendToGame(Message(Symbol("intro_start_msg"), DataNode(c.skip), DataNode(c.encore)));
        EXPECT_STREQ(mCrowd->StreamFile(), c.loop);
        EXPECT_EQ(LastReaction(), "crowd_begin");
        EXPECT_FLOAT_EQ(mSynth->mStream->mPans[1], c.pan);
    }
    // Volume: the recording's, the crowd's and the effects' from the options (muted: -96).
    float loop = -3, crowd = -2;
    // The stream left by the last case is the ordinary intro, hence -3 and not the encore intro's
    // -4.
    EXPECT_FLOAT_EQ(mSynth->mStream->Faders()->GetVal(), loop + crowd + TheOptions->GetFxVolume());
    mPanel->SetExcitementLevel(2);
    // The message's volume is added to the others and replaces none of them: -3 - 2 - 6 is -11
    // before the options' effects volume. The level set just before changes nothing, as no music
    // has started.
    mCrowd->Handle(Message(Symbol("set_volume"), DataNode(-6.0f)), true);
    EXPECT_FLOAT_EQ(mSynth->mStream->Faders()->GetVal(), loop + crowd - 6 + TheOptions->GetFxVolume());
    // A stream plays once ready; pausing stops it, resuming lets the next poll play it again.
    mCrowd->Poll();
    EXPECT_EQ(mSynth->mStream->Take(), std::vector<std::string>{"play"});
    mCrowd->Handle(Message(Symbol("set_paused"), DataNode(1)), true);
    // Polling while paused must not start the stream again, so the log holds the stop alone.
    mCrowd->Poll();
    EXPECT_EQ(mSynth->mStream->Take(), std::vector<std::string>{"stop"});
    mCrowd->Handle(Message(Symbol("set_paused"), DataNode(0)), true);
    mCrowd->Poll();
    EXPECT_EQ(mSynth->mStream->Take(), std::vector<std::string>{"play"});
    // Disabled, the crowd goes silent and hears no more of the game.
    mCrowd->Handle(Message(Symbol("set_enabled"), DataNode(0)), true);
    EXPECT_EQ(mCrowd->GetStream(), nullptr);
    EXPECT_EQ(mCrowd->Handle(Message(Symbol("enabled")), true).Int(), 0);
    SendToGame(Message(Symbol("intro_start_msg"), DataNode(0), DataNode(0)));
    EXPECT_EQ(mCrowd->GetStream(), nullptr);
}

TEST_F(CrowdAudioTest, InTheAttractModeTheEffectsVolumeIsNotApplied) {
    SetMode("attract");
    MakeCrowd();
    SendToGame(Message(Symbol("intro_start_msg"), DataNode(0), DataNode(0)));
    EXPECT_FLOAT_EQ(mSynth->mStream->Faders()->GetVal(), -3 - 2);
}

TEST_F(CrowdAudioTest, AMissingRecordingIsANoticeAndSilence) {
    MakeCrowd();
    // Removed after the crowd is entered: the file is looked for when the recording is about to
    // play.
    remove("world/demo_venue/streams/intro.vgs");
    NoticeCatcher notices;
    SendToGame(Message(Symbol("intro_start_msg"), DataNode(0), DataNode(0)));
    EXPECT_EQ(mCrowd->GetStream(), nullptr);
    ASSERT_EQ(notices.Notices().size(), 1u);
    // The notice gives the file with its extension, while the synth is asked for the same path
    // without it.
    EXPECT_NE(notices.Notices()[0].find("world/demo_venue/streams/intro.vgs"), std::string::npos);
    // Polling with no stream has to do nothing.
    mCrowd->Poll();
    // The next recording plays as usual.
    mPanel->SetExcitementLevel(2);
    Send("music_start");
    EXPECT_STREQ(mCrowd->StreamFile(), "norm");
}

TEST_F(CrowdAudioTest, ALevelOutsideTheRangeFails) {
    MakeCrowd();
#ifdef ORV_DEBUG
    // The levels run from 0 to 4, so 5 is the first value past the upper bound, which is itself
    // excluded.
    EXPECT_FAILS_WITH(mCrowd->SetExcitement(5), "( kExcitementBoot) <= (level) && (level) < ( kNumExcitements)");
#else
    // Outside the debug configuration it changes nothing.
    mCrowd->SetExcitement(-1);
#endif
    EXPECT_EQ(mCrowd->CurrentLevel(), 2);
}

TEST_F(CrowdAudioTest, TheEncoreCallLoopsItsPartOnceTheStreamIsReady) {
    mEncore.reset(new EncoreStream);
    // Set before the play message, since a stream takes over the synth's readiness when it is
    // made.
    mSynth->mReady = false;
    mEncore->Handle(Message(Symbol("play")), true);
    ASSERT_TRUE(mEncore->GetStream());
    EXPECT_EQ(mSynth->mFiles.back(), "world/demo_venue/streams/encore");
    JumpStream *s = mSynth->mStream;
    EXPECT_EQ(s->mJump, std::make_pair(9000.0f, 2000.0f));
    EXPECT_FLOAT_EQ(s->mPans[0], -0.8f);
    // The encore's own -5 and nothing more: neither crowd_volume nor the options' effects volume
    // is added here.
    EXPECT_FLOAT_EQ(s->Faders()->GetVal(), -5);
    // Checked every tenth of a second until it is ready.
    struct Case {
        float seconds;
        bool ready;
        std::vector<std::string> log;
    } kCases[] = {{0.05f, true, {}}, {0.15f, false, {}}, {0.25f, true, {"play"}}, {0.5f, true, {}}};
    // At 0.05 the stream is ready but no check is due. The check by 0.15 finds it not ready, and
    // the one by 0.25 plays it. By 0.5 nothing is added, so the checks do not play it twice.
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.seconds);
        if (c.ready) s->mReady = true;
        else s->mReady = false;
        TheTaskMgr.SetSecondsBeat(c.seconds, 0);
        TheTaskMgr.Poll();
        EXPECT_EQ(s->Take(), c.log);
    }
    // Without loop_ms the whole recording repeats; a stop ends it and a late check does nothing.
    UseCrowdConfig(kCrowdSound, false);
    // Playing again makes a new stream, so the jump is read from the synth's newest one and no
    // longer through s.
    mEncore->Handle(Message(Symbol("play")), true);
    EXPECT_EQ(mSynth->mStream->mJump, std::make_pair(Stream::kStreamEnd, 0.0f));
    mEncore->Handle(Message(Symbol("stop")), true);
    EXPECT_EQ(mEncore->GetStream(), nullptr);
    // Sent by hand in place of the timed check, as if one were still due after the stop.
    mEncore->Handle(Message(Symbol("poll_audio")), true);
    EXPECT_EQ(mEncore->GetStream(), nullptr);
}

} // namespace
