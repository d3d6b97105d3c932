#pragma once
// The gameplay hub of a song written by the test: the game's objects of PlayTest, the mixer's
// configuration, a recording synth, the song read ahead into the MIDI loader, and the
// program's frames (os/Frame.h), 10 ms apart on the virtual clock: the synth (the fades), the
// hub as the frame's game, the tasks.
#include "PlayTestSupport.h"
#include "platform/ee/ClockControl.h"
#include "support/AudioRig.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/ChannelData.h"
#include "beatmatch/MasterAudio.h"
#include "game/play/BeatMatch.h"
#include "game/play/PlayerMatcher.h"
#include "os/Frame.h"
#include "audio/FaderTask.h"

// The hub's sections: each player matcher's handlers write what they hear into the log.
inline const char *kHubSections = R"(
(beatmatch
   (player_matcher_handlers
      (swing {play_log matcher swing})
      (miss ($p) {play_log matcher miss $p})
      (hopo {play_log matcher hopo})
      (swingAtHopo {play_log matcher swingAtHopo})
      (gem_hit_callback ($s $n $h) {play_log matcher hit $s $n $h})
      (gem_miss_callback ($s $g $e) {play_log matcher miss_callback $s $g $e})
      (gem_pass_callback {play_log matcher pass})))
(sound (practice_mode (pitch_correct (slice_frames 3) (attack_ms 20) (release_ms 40) (linear_attack 1)
   (linear_release 0))))
)";

class HubTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseHubConfig();
        mSynth = new RecordingSynth;
        TheSynth = mSynth;
        FrameSetStep(kFrameSynth, PollSynth);
        FrameSetStep(kFrameGame, PollHub, this);
    }
    void TearDown() override {
        FrameClearStep(kFrameGame, PollHub, this);
        FrameClearStep(kFrameSynth, PollSynth);
        mHub.reset();
        mLoader.reset();
        delete mSynth;
        TheSynth = nullptr;
        FaderTask::PollAll();
        PlayTest::TearDown();
    }

    // The test configuration with the hub's parts, one piece of it replaced.
    void UseHubConfig(const char *from = nullptr, const char *to = nullptr) {
        std::string text = MatcherConfig((std::string(kPlayBeatmatcher) + kAudioConfig).c_str()) + kPlaySections +
                           kAudioSections + kHubSections;
        // The matcher's debug overlay.
        text.replace(text.find("(score (lines 4)"), 0, "(guitar (lines 2)) ");
        if (from) {
            size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, strlen(from), to);
        }
        UseConfig(text.c_str());
        RndOverlay::Terminate();
        RndOverlay::Init();
        SetMode(TheGameConfig->GetMode().Null() ? "quickplay" : TheGameConfig->GetMode().Str());
    }

    // The song's entry: guitar on channel 0, bass on 1, the backing on 2.
    DataArray *SongEntry(const char *tracks = "(guitar 0) (bass 1)") {
        return Parse(MakeString("(song (song (name \"songs/test\") (midi_file \"song.mid\") (tracks (%s))"
                                " (pans (0 0 0)) (vols (0 0 -3)) (cores (1 0 0))))",
                                tracks))
            ->Array(0);
    }

    // Makes the hub for the mode's players, each on `instrument` at the difficulty, and starts
    // the song (unless told not to).
    void StartHub(const std::string &bytes, bool autoplay = true, const char *instrument = "guitar",
                  int difficulty = 3, bool start = true, DataArray *entry = nullptr) {
        mHub.reset();
        mLoader.reset();
        mLoader.reset(new MidiLoaderPanel);
        mLoader->SetBuffer(bytes);
        TheGameConfig->SetSongData(Symbol("song"), entry ? entry : SongEntry());
        for (int p = 0; p < TheGameConfig->GetNumPlayers(); p++) {
            PlayerConfig *pc = TheGameConfig->GetPlayerConfig(p);
            if (!mKeepPlayers) {
                pc->SetDifficulty((Difficulty)difficulty);
                pc->SetTrackType(Symbol(instrument));
            }
            pc->SetAutoplay(autoplay);
        }
        mHub.reset(new BeatMatch);
        mStream = mSynth->mStream;
        PlayLog().clear();
        if (start) mHub->Start();
    }

    // Frames up to the song time, with the script's inputs after the frame of their time; a
    // later call goes on from there.
    void PlayTo(float endMs, const Script &script = {}) {
        size_t next = 0;
        for (int frames = 0; frames < 100000; frames++) {
            RunFrame();
            float t = mSongMs;
            for (; next < script.size() && script[next].ms <= t; next++) Input(script[next].action);
            if (t >= endMs || mGame->IsGameOver()) return;
            ClockAdvance(ClockMsToCycles(kFrameMs));
        }
        ADD_FAILURE() << "the song time stayed below " << endMs;
    }
    // "down N" / "up N": player 0's fret; "strum".
    void Input(const std::string &action) {
        BeatMatchController *c = mHub->GetPlayerMatcher(0)->GetController();
        std::istringstream in(action);
        std::string verb;
        int n = 0;
        in >> verb >> n;
        if (verb == "down") c->Handle(ButtonDownMsg(c->SlotToButton(n), 0), true);
        else if (verb == "up") c->Handle(ButtonUpMsg(c->SlotToButton(n), 0), true);
        else if (verb == "strum") c->Handle(ButtonDownMsg(kJoypadDDown, 0), true), c->Handle(ButtonUpMsg(kJoypadDDown, 0), true);
        else ADD_FAILURE() << "unknown input " << action;
    }

    MasterAudio *Mixer() const { return mHub->GetMasterAudio(); }
    Player *HubPlayer(int n = 0) const { return mHub->GetPerformerGroup()->GetPlayer(n); }

    static void PollSynth(void *) {
        if (TheSynth) TheSynth->Poll();
    }
    // The game of the frame; no hub, no song time.
    static void PollHub(void *test) {
        HubTest *t = static_cast<HubTest *>(test);
        if (t->mHub) t->mSongMs = t->mHub->Poll();
    }

    RecordingSynth *mSynth = nullptr;
    RecordingStream *mStream = nullptr;
    // The song time of the last frame's hub poll.
    float mSongMs = 0;
    std::unique_ptr<MidiLoaderPanel> mLoader;
    std::unique_ptr<BeatMatch> mHub;
};
