// The front end's streamed sound: the stream player's play, loop, pause and end; the song
// list's preview through its states in virtual time; the voice manager's turns and drops.
#include "FrontEndAudioRig.h"
#include "MetaTestSupport.h"
#include "game/meta/SongPreview.h"
#include "game/meta/StreamPlayer.h"
#include "game/meta/VoiceMgr.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "support/Capture.h"
#include <cmath>

namespace {

// UseLoopForever searches this text for "(loop_forever 0)", so that spelling has to stay. s11 has
// a preview entry and two channels, s12 has one channel and no entry, so the pair covers the given
// and the default excerpt.
const char *kAudioFrontConfig = R"(
(system (main_dir 50 2048)) (objects) (synth (mics 0) (bank_slots 0) (mute 0) (iop (max_slip 250)))
(sound
   (song_select (loop_forever 0) (fade_rate 2) (attenuation 3))
   (tutorial
      (streaming_vo (volume -4) (dir "sfx/vo")
         (events ("intro" "intro_a" "intro_b" "intro_c") ("hit" "hit_a") ("empty")))))
(songs
   (s11 (preview 5000 9000) (song (name "songs/s11") (pans (-1 1)) (vols (0 -2))))
   (s12 (song (name "songs/s12") (pans (0)) (vols (-1)))))
)";

class FrontAudioTest : public MetaTest {
protected:
    void SetUp() override {
        MetaTest::SetUp();
        UseConfig(kAudioFrontConfig);
        if (!ObjectDir::sMainDir) ObjectDir::Init();
        mSynth = new FrontSynth;
        TheSynth = mSynth;
    }
    // The preview ends while TheSynth still points at a live synth, and the pointer is cleared
    // before the synth is deleted so nothing can reach it afterwards. This also runs after tests
    // that never called SongPreviewInit, so SongPreviewTerminate has to bear that.
    void TearDown() override {
        SongPreviewTerminate();
        TheSynth = nullptr;
        delete mSynth;
        MetaTest::TearDown();
    }
    void UseLoopForever() {
        std::string text = kAudioFrontConfig;
        // 16 is the length of "(loop_forever 0)". If the text were not found, replace would throw
        // std::out_of_range instead of leaving looping off unnoticed.
        text.replace(text.find("(loop_forever 0)"), 16, "(loop_forever 1)");
        UseConfig(text);
    }
    // The arguments are pasted into the script as they stand: s11 arrives as a symbol, "\"s12\""
    // as a string, and an empty text gives a call without arguments.
    void Preview(const char *args) { Parse(MakeString("{song_preview %s}", args))->Command(0)->Execute(); }
    // Polls the preview at 10 ms frames for `ms`.
    void RunPreview(float ms) {
        // The clock moves before each poll, so RunPreview(100) makes ten polls, the first of them
        // 10 ms on.
        for (float t = 0; t < ms; t += 10) {
            AdvanceMs(10);
            SongPreviewPoll();
        }
    }
    // Polls until the state is `state`; the milliseconds that took, or -1 after 60 s.
    float MsUntil(int state) {
        // The state is tested before time moves, so a state already reached gives 0. Results come
        // in steps of 10 ms, which is why the callers compare with a tolerance of one or two
        // frames; -1 falls outside all of those.
        for (float t = 0; t <= 60000; t += 10) {
            if (SongPreviewGetState() == state) return t;
            AdvanceMs(10);
            SongPreviewPoll();
        }
        return -1;
    }
    FrontStream *Stream() { return static_cast<FrontStream *>(SongPreviewStream()); }
    FrontSynth *mSynth;
};

TEST_F(FrontAudioTest, StreamPlayerPlaysLoopsPausesAndLetsAFinishedFileGo) {
    StreamPlayer player;
    player.PlayFile("sfx/vo/line", 0.5f, true);
    ASSERT_EQ(mSynth->mFiles.back(), "sfx/vo/line");
    // A borrowed pointer: the player owns the stream, and s dangles once the last poll has deleted
    // it.
    FrontStream *s = mSynth->mStream;
    EXPECT_TRUE(player.HasStream());
    EXPECT_FALSE(player.IsPlaying()) << "played by the poll";
    player.Poll();
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_FLOAT_EQ(s->Overall(), 0.5f);
    // The loop is a jump from the end of the stream back to 0, set on the stream itself, so the
    // player need not restart the file.
    EXPECT_EQ(s->mJump.first, Stream::kStreamEnd);
    EXPECT_EQ(s->mJump.second, 0.0f);

    // The 0.5 given to PlayFile stays as a factor: 2 * 0.5 = 1.
    player.Handle(Message(Symbol("set_volume"), DataNode(2.0f)), true);
    EXPECT_FLOAT_EQ(s->Overall(), 1.0f) << "volume times master volume";

    player.SetPaused(true);
    EXPECT_FALSE(s->IsPlaying());
    player.Poll();
    EXPECT_FALSE(s->IsPlaying()) << "a paused player stays stopped";
    player.SetPaused(false);
    player.Poll();
    EXPECT_TRUE(s->IsPlaying());
    // Two starts in all, the first poll's and the one after the pause; the poll made while paused
    // adds none.
    EXPECT_EQ(s->mPlays, 2);

    s->Finish();
    EXPECT_TRUE(player.HasStream());
    player.Poll();
    EXPECT_FALSE(player.HasStream()) << "the finished file is deleted by the poll";
}

TEST_F(FrontAudioTest, StreamPlayerWithoutLoopSetsNoJumpAndAMissingFileIsANotice) {
    StreamPlayer player;
    player.PlayFile("sfx/vo/once", 1, false);
    player.Poll();
    EXPECT_EQ(mSynth->mStream->mJump.first, -1.0f);

    // The player still holds the first file, so HasStream being false below also shows that a
    // failed PlayFile lets the old stream go.
    mSynth->mRefuse = true;
    NoticeCatcher notices;
    player.PlayFile("sfx/vo/missing", 1, false);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("sfx/vo/missing"), std::string::npos);
    EXPECT_FALSE(player.HasStream());
    player.Poll();
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(FrontAudioTest, PreviewRunsThroughItsStates) {
    SongPreviewInit();
    // Holds new streams unready so that the preparing state can be seen; the test releases this
    // one later through the stream's own flag.
    mSynth->mReady = false;
    Preview("s11");
    EXPECT_EQ(SongPreviewGetState(), kPreviewIdle) << "the song starts on the next poll";
    SongPreviewPoll();
    ASSERT_EQ(SongPreviewGetState(), kPreviewPreparing);
    EXPECT_EQ(mSynth->mFiles.back(), "songs/s11");
    EXPECT_EQ(Stream()->mStartMs, 5000) << "the song's preview entry";
    // The position in the song's vols and pans lists is the channel number: (0 -2) gives channel 0
    // a volume of 0 and channel 1 a volume of -2.
    EXPECT_EQ(Stream()->mVols, (std::map<int, float>{{0, 0.0f}, {1, -2.0f}}));
    EXPECT_EQ(Stream()->mPans, (std::map<int, float>{{0, -1.0f}, {1, 1.0f}}));
    // The fade's starting level, with no attenuation taken off it yet.
    EXPECT_FLOAT_EQ(Stream()->Overall(), -48);
    RunPreview(100);
    EXPECT_EQ(SongPreviewGetState(), kPreviewPreparing) << "waits for the stream";

    Stream()->mReady = true;
    SongPreviewPoll();
    EXPECT_EQ(SongPreviewGetState(), kPreviewFadingIn);
    EXPECT_TRUE(Stream()->IsPlaying());
    // 48 dB at 0.2 dB a millisecond.
    float fade = MsUntil(kPreviewPlaying);
    EXPECT_NEAR(fade, 240, 10);
    // One 10 ms frame moves the fade by 2 dB, so the last volume seen may be that far from 0.
    EXPECT_NEAR(SongPreviewLastVolume(), 0, 2.5f);
    EXPECT_NEAR(Stream()->Overall(), SongPreviewLastVolume() - 3, 1e-4) << "less the attenuation";

    // The stream's clock runs from its start at 5000 ms to the end at 9000 ms.
    float play = MsUntil(kPreviewFadingOut);
    // The fade-in counts as part of the excerpt: 240 ms of fading and about 3760 ms of playing
    // make up 9000 - 5000 = 4000. The fade-out starts at the end time and runs on past it.
    EXPECT_NEAR(play + fade, 4000, 20);
    EXPECT_NEAR(MsUntil(kPreviewIdle), 240, 10);
    EXPECT_EQ(SongPreviewStream(), nullptr);
    size_t made = mSynth->mFiles.size();
    RunPreview(1000);
    EXPECT_EQ(mSynth->mFiles.size(), made) << "without loop_forever the excerpt plays once";
    EXPECT_EQ(SongPreviewGetState(), kPreviewIdle);
}

TEST_F(FrontAudioTest, PreviewWithoutAnEntryPlaysTheFirstFifteenSeconds) {
    SongPreviewInit();
    Preview("\"s12\"");
    SongPreviewPoll();
    ASSERT_TRUE(Stream());
    EXPECT_EQ(Stream()->mStartMs, 0);
    // The first poll opened the stream; this one finds it ready and starts it, so the time
    // measured next begins with the stream's own clock.
    SongPreviewPoll();
    float ms = MsUntil(kPreviewFadingOut);
    EXPECT_NEAR(ms, 15000, 20);
}

TEST_F(FrontAudioTest, APreviewGivenItsOwnTimesKeepsThem) {
    SongPreviewInit();
    // Start and end in the call win over the song's entry of 5000 and 9000, and 2000 - 1000 leaves
    // 1000 ms up to the fade-out.
    Preview("s11 1000 2000");
    SongPreviewPoll();
    ASSERT_TRUE(Stream());
    EXPECT_EQ(Stream()->mStartMs, 1000);
    SongPreviewPoll();
    EXPECT_NEAR(MsUntil(kPreviewFadingOut), 1000, 20);
}

TEST_F(FrontAudioTest, ASongChangeWhileFadingInFadesOutFromWhereItIs) {
    SongPreviewInit();
    Preview("s11");
    SongPreviewPoll();
    SongPreviewPoll();
    ASSERT_EQ(SongPreviewGetState(), kPreviewFadingIn);
    // 120 ms at 0.2 dB a millisecond raises the volume by 24 dB, from -48 to -24.
    RunPreview(120);
    float reached = SongPreviewLastVolume();
    EXPECT_NEAR(reached, -24, 2.5f);
    Preview("s12");
    EXPECT_EQ(SongPreviewGetState(), kPreviewFadingOut);
    // The new song is recorded at once, although the stream still fading out is the old one's.
    EXPECT_EQ(SongPreviewSong(), Symbol("s12"));
    SongPreviewPoll();
    EXPECT_LE(SongPreviewLastVolume(), reached);
    // From -24 down to -48 takes 24 / 0.2 = 120 ms. A fade that first jumped to full volume would
    // take 240.
    EXPECT_NEAR(MsUntil(kPreviewIdle), (reached + 48) / 0.2f, 20);
    SongPreviewPoll();
    EXPECT_EQ(mSynth->mFiles.back(), "songs/s12");
    EXPECT_EQ(SongPreviewGetState(), kPreviewPreparing);
}

TEST_F(FrontAudioTest, AChangeWhilePreparingStartsTheNewSongAtOnce) {
    SongPreviewInit();
    mSynth->mReady = false;
    Preview("s11");
    SongPreviewPoll();
    Preview("s12");
    // Nothing has been heard yet, so there is nothing to fade: the stream is dropped inside the
    // call and the next poll opens the new song.
    EXPECT_EQ(SongPreviewStream(), nullptr);
    EXPECT_EQ(SongPreviewGetState(), kPreviewIdle);
    SongPreviewPoll();
    EXPECT_EQ(mSynth->mFiles.back(), "songs/s12");
}

TEST_F(FrontAudioTest, LoopForeverStartsTheExcerptAgain) {
    UseLoopForever();
    SongPreviewInit();
    Preview("s11");
    SongPreviewPoll();
    SongPreviewPoll();
    MsUntil(kPreviewFadingOut);
    MsUntil(kPreviewIdle);
    SongPreviewPoll();
    EXPECT_EQ(SongPreviewGetState(), kPreviewPreparing);
    // A repeat opens the file a second time; it is not a jump within the first stream.
    EXPECT_EQ(mSynth->mFiles.size(), 2u);
    EXPECT_EQ(Stream()->mStartMs, 5000) << "from the same start";
}

TEST_F(FrontAudioTest, AnEmptySongFadesThePreviewOutAndStaysSilent) {
    // With looping on, an excerpt that merely ended would start again, so the single file counted
    // below shows that the song change silenced the preview.
    UseLoopForever();
    SongPreviewInit();
    Preview("s11");
    SongPreviewPoll();
    SongPreviewPoll();
    MsUntil(kPreviewPlaying);
    Preview("\"\"");
    EXPECT_EQ(SongPreviewGetState(), kPreviewFadingOut);
    EXPECT_NEAR(MsUntil(kPreviewIdle), 240, 10);
    RunPreview(500);
    EXPECT_EQ(mSynth->mFiles.size(), 1u);
    EXPECT_EQ(SongPreviewStream(), nullptr);
}

TEST_F(FrontAudioTest, SongPreviewWithTheWrongArgumentsIsANoticeAndIgnored) {
    SongPreviewInit();
    // None, two and four arguments are refused; one and three are the accepted forms. The poll
    // afterwards shows that a refused call leaves nothing waiting to start.
    for (const char *args : {"", "s11 1000", "s11 1 2 3"}) {
        NoticeCatcher notices;
        Preview(args);
        EXPECT_EQ(notices.Notices().size(), 1u) << args;
        SongPreviewPoll();
        EXPECT_EQ(SongPreviewGetState(), kPreviewIdle) << args;
        EXPECT_TRUE(mSynth->mFiles.empty()) << args;
    }
}

TEST_F(FrontAudioTest, VoiceEventsTakeTheirRecordingsInTurn) {
    // The catcher has to exist before the manager, whose constructor reads the events and gives
    // the notice.
    NoticeCatcher notices;
    VoiceMgr voice;
    // The event without recordings is refused when read.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("empty"), std::string::npos);
    EXPECT_EQ(voice.Events().size(), 2u);
    // The fourth round wraps to the first recording. Each line is finished and polled away before
    // the next request, since a request during a line is dropped.
    for (const char *file : {"intro_a", "intro_b", "intro_c", "intro_a"}) {
        voice.Play(Symbol("intro"));
        EXPECT_EQ(mSynth->mFiles.back(), std::string("sfx/vo/") + file);
        EXPECT_TRUE(voice.HasStream());
        voice.Poll();
        EXPECT_FLOAT_EQ(mSynth->mStream->Overall(), -4) << "the configured volume";
        mSynth->mStream->Finish();
        voice.Poll();
        EXPECT_FALSE(voice.HasStream()) << file;
    }
}

TEST_F(FrontAudioTest, AVoiceRequestWhileALinePlaysIsDroppedAndKeepsItsTurn) {
    NoticeCatcher notices;
    VoiceMgr voice;
    voice.Play(Symbol("intro"));
    voice.Poll();
    CaptureDebug log;
    voice.Play(Symbol("intro"));
    EXPECT_EQ(log.Text(), "VoiceMgr::Play - dropping voice over intro\n");
    EXPECT_EQ(mSynth->mFiles.size(), 1u);
    voice.Abort();
    EXPECT_FALSE(voice.HasStream());
    voice.Play(Symbol("intro"));
    // Had the dropped request used up a turn, this would be intro_c.
    EXPECT_EQ(mSynth->mFiles.back(), "sfx/vo/intro_b");

    // The constructor's notice about the event without recordings is still in the catcher and
    // would spoil the count.
    notices.Clear();
    voice.Abort();
    voice.Play(Symbol("nothing"));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Streaming voice-over event nothing does not exist"), std::string::npos);
}

TEST_F(FrontAudioTest, WithoutStreamingVoEveryEventIsMissing) {
    UseConfig("(system (main_dir 50 2048)) (objects) (synth (mics 0) (bank_slots 0) (mute 0) (iop (max_slip 250))) (sound (tutorial))");
    NoticeCatcher notices;
    VoiceMgr voice;
    voice.Play(Symbol("intro"));
    // The first notice comes from the constructor, the second from Play.
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_NE(notices.Notices()[0].find("VoiceMgr: no streaming vo for tutorial"), std::string::npos);
    EXPECT_NE(notices.Notices()[1].find("does not exist"), std::string::npos);
    EXPECT_TRUE(mSynth->mFiles.empty());
}

} // namespace
