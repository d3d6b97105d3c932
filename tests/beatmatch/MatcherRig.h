#pragma once
// A player's beat matcher played from a script on the virtual clock: a song written by the
// test, the controller of a type from the configuration, pad messages sent to it between frames,
// and sinks that write every call they get into one log.
#include "BeatMatchTestSupport.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/JoypadController.h"
#include "beatmatch/JoypadLink.h"
#include "os/JoypadMsgs.h"
#include "platform/ee/ClockControl.h"
#include "utl/VarTimer.h"
#include <cstdarg>
#include <cstdio>
#include <sstream>

// The configuration of the matcher tests, with further `beatmatcher` entries.
inline std::string MatcherConfig(const char *extra = "") {
    return std::string(R"(
(system (main_dir 64 4096))
(objects (Object (types)) (ObjectDir (types)))
(joypad (hold_ms 500) (repeat_ms 100))
(beatmatcher
   (watcher (ignore_durations 0) (slop 100) (cheat_error 0) (pitch_bend_range 2) (ms_to_full_pitch_bend 1000))
   (parser
      (num_slots 5) (phrase_slot 7) (player_slot 9) (hopo_threshold 170)
      (track_mapping (GUITAR guitar) (RHYTHM rhythm) (BASS bass) (DRUMS drum) (VOCALS vocals))
      (drum_style_instruments (drum))
      (vocal_style_instruments (vocals)))
   (controller
      (guitar (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8) (mercury_switch 0) (whammy_bar_style ps2))
      (qv_guitar_xbox (slots 1 0 5 1 4 2 6 3 7 4) (force_mercury 8) (mercury_switch 0) (whammy_bar_style xbox))
      (joypad (slots 0 0 2 1 3 2 1 3 6 4) (force_mercury 8)
         (dpad_for_navigation 1 (virtual_dpad 1) (repeat_dpad 1) (repeat_ms 120) (hold_ms 400)))
      (drums (slots 7 0 6 1 5 2 4 3 0 4) (dpad_for_navigation 0))
      (lefty_drums (slots 0 0 4 1 5 2 6 3 7 4) (dpad_for_navigation 0))
      (joypad_guitar (slots 0 0 2 1 3 2 1 3 6 4) (force_mercury 8) (dpad_for_navigation 1))
      (lefty_joypad_guitar (slots 6 0 1 1 3 2 2 3 0 4) (force_mercury 9) (dpad_for_navigation 0)))
)") + extra + ")";
}

// The calls of one sink as lines: "Hit g3 @1000", with "t1 " before calls on a track other
// than 0 and the log's prefix before everything.
template <class Base> class CallRecorder : public Base {
public:
    CallRecorder(std::vector<std::string> *log, const char *prefix) : mLog(log), mPrefix(prefix) {}

    void SeeGem(int track, float ms, int gem) override { Add(track, "See g%d @%g", gem, ms); }
    void Swing(int track, int slot, float ms) override { Add(track, "Swing s%d @%g", slot, ms); }
    void Hit(int track, float ms, int gem, bool hopo) override {
        Add(track, "Hit g%d @%g%s", gem, ms, hopo ? " hopo" : "");
    }
    void Miss(int track, int slot, float ms, int gem) override { Add(track, "Miss s%d g%d @%g", slot, gem, ms); }
    void Pass(int track, float ms, int gem, bool current) override {
        Add(track, "Pass g%d @%g%s", gem, ms, current ? "" : " other");
    }
    void Ignore(int track, float ms, int gem) override { Add(track, "Ignore g%d @%g", gem, ms); }
    void PlayGem(int track, float ms, int gem) override { Add(track, "Play g%d @%g", gem, ms); }
    void Capture(int track, const PhraseInfo &p, bool flag) override {
        Add(track, "Capture g%d-%d bars %d-%d", p.mStartGem, p.mEndGem, p.mStartBar, p.mEndBar);
    }
    void Capturing(int track, bool on) override { Add(track, "Capturing %s", on ? "on" : "off"); }
    void ChangeTrack(int track) override { Add(0, "ChangeTrack %d", track); }
    void FretButtonDown(int slot, float ms) override { Add(0, "Down s%d @%g", slot, ms); }
    void FretButtonUp(int slot, float ms) override { Add(0, "Up s%d @%g", slot, ms); }
    void MercurySwitch(bool on, float ms) override { Add(0, "Tilt %s @%g", on ? "on" : "off", ms); }
    void WhammyBar(float value) override { mWhammy.push_back(value); }
    void FilteredWhammyBar(float value) override { mFilteredWhammy.push_back(value); }
    void SwingAtHopo(int track, float ms, int gem) override { Add(track, "SwingAtHopo g%d @%g", gem, ms); }
    void Hopo(int track, float ms, int gem) override { Add(track, "Hopo g%d @%g", gem, ms); }
    void ReleaseGem(int track, float ms, int gem, float left) override {
        Add(track, "Release g%d @%g left %g", gem, ms, left);
    }
    void SetCurrentPhrase(int track, const PhraseInfo &p) override {
        Add(track, "Phrase g%d-%d bars %d-%d", p.mStartGem, p.mEndGem, p.mStartBar, p.mEndBar);
    }
    void NoCurrentPhrase(int track) override { Add(track, "NoPhrase"); }
    void FillInProgress(int count) override { Add(0, "Fill %d", count); }
    void FillComplete(int count) override { Add(0, "FillComplete %d", count); }

    // Every poll's whammy values, which would drown the log.
    std::vector<float> mWhammy;
    std::vector<float> mFilteredWhammy;

protected:
    void Add(int track, const char *fmt, ...) {
        char buf[256];
        va_list args;
        va_start(args, fmt);
        vsnprintf(buf, sizeof(buf), fmt, args);
        va_end(args);
        mLog->push_back(mPrefix + (track ? "t" + std::to_string(track) + " " : std::string()) + buf);
    }

private:
    std::vector<std::string> *mLog;
    std::string mPrefix;
};

// The player's audio: its gem events go to the log; the speeds it is given and its slip-track
// resets are kept apart.
class RecordingAudio : public CallRecorder<BeatMatchAudio> {
public:
    explicit RecordingAudio(std::vector<std::string> *log) : CallRecorder<BeatMatchAudio>(log, "audio ") {}
    void SetSpeed(int track, float speed) override { mSpeeds.push_back({track, speed}); }
    void ResetSlipTrack() override { mResets++; }
    void Jump(float ms) override { Add(0, "Jump @%g", ms); }
    bool IsReady() override { return mReady; }

    std::vector<std::pair<int, float>> mSpeeds;
    int mResets = 0;
    bool mReady = true;
};

// A gem of a test song: tick (1 ms at the songs' 125 beats a minute), slots, length in ticks.
// Ticks that are multiples of 15 have exact times.
struct TestGem {
    int tick;
    int slots;
    int duration = 15;
};

// A song of one part at every difficulty, at 125 beats a minute: a tick is a millisecond.
inline std::string OnePartSong(const std::vector<TestGem> &gems, const char *part = "PART GUITAR") {
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part(part);
    for (int d = 0; d < 4; d++)
        for (const TestGem &g : gems) w.Gem(t, d, g.tick, g.duration, g.slots);
    return w.Bytes();
}

// One input of a script: done after the poll of its time.
struct Input {
    float ms;
    std::string action;
};
typedef std::vector<Input> Script;

// Frames of 10 ms: each poll at t, then the script's input of time t, judged against t.
class MatcherTest : public BeatMatchTest {
protected:
    static constexpr int kFrameMs = 10;

    void SetUp() override {
        BeatMatchTest::SetUp();
        UseConfig(MatcherConfig().c_str());
        for (JoypadData &d : gJoypadData) d = JoypadData();
    }
    void TearDown() override {
        delete mController;
        mController = nullptr;
        mMatcher.reset();
        mSong.reset();
        BeatMatchTest::TearDown();
    }

    // Player 0 plays the song's first instrument at expert with the controller type; further
    // players play it too.
    void Start(const std::string &bytes, const char *instruments = "(guitar)", const char *controller = "guitar",
               DataArray *songAudio = nullptr, int numPlayers = 1) {
        delete mController;
        mController = nullptr;
        mMatcher.reset();
        mSong.reset(new SongData(numPlayers));
        mMatcher.reset(new BeatMatcher(0, numPlayers, Symbol(controller), mSong.get(), songAudio,
                                       SystemConfig(Symbol("beatmatcher")), &mAudio));
        mMatcher->RegisterSink(mSink);
        DataArray *song = Song(instruments);
        PlayerTrackConfigList players;
        for (int p = 0; p < numPlayers; p++)
            players.AddConfig(-1, song->FindArray("tracks")->Array(1)->Array(0)->Sym(0), 3);
        SongStream stream(bytes);
        mSong->Load(stream, song, 4, &players, Symbol());
        mController = NewController(0, ControllerConfig(controller), mMatcher.get(), false);
        mMatcher->Start();
        mClock.Reset(0);
        mClock.Start();
        mLastPollMs = -1;
    }
    DataArray *ControllerConfig(const char *type) {
        return SystemConfig(Symbol("beatmatcher"), Symbol("controller"), Symbol(type));
    }

    // Polls frame by frame up to `endMs`, doing each input after the poll of its time; a later
    // call goes on from there.
    void Play(const Script &script, float endMs) {
        size_t next = 0;
        for (;;) {
            float t = mClock.Ms();
            if (t != mLastPollMs) mMatcher->Poll(t);
            mLastPollMs = t;
            for (; next < script.size() && script[next].ms <= t; next++) Do(script[next].action);
            if (t >= endMs) break;
            ClockAdvance(ClockMsToCycles(kFrameMs));
        }
    }

    // Moves the song (and the matcher) to a time.
    void JumpTo(float ms) {
        mMatcher->Jump(ms);
        mClock.Reset(ms);
        mLastPollMs = -1;
    }

    // "down N" / "up N": the button of slot N; "strum": the strum bar down and up; "hit N": down
    // and up; "press B" / "release B": a button by its code; "whammy V": the left stick's Y;
    // "player P": the player of the next messages.
    void Do(const std::string &action) {
        std::istringstream in(action);
        std::string verb;
        float value = 0;
        in >> verb >> value;
        int n = (int)value;
        if (verb == "down") Send(true, mController->SlotToButton(n));
        else if (verb == "up") Send(false, mController->SlotToButton(n));
        else if (verb == "strum") Send(true, kJoypadDDown), Send(false, kJoypadDDown);
        else if (verb == "hit") Send(true, mController->SlotToButton(n)), Send(false, mController->SlotToButton(n));
        else if (verb == "press") Send(true, n);
        else if (verb == "release") Send(false, n);
        else if (verb == "whammy") gJoypadData[0].mSticks[0][1] = value;
        else if (verb == "player") mMsgPlayer = n;
        else ADD_FAILURE() << "unknown input " << action;
    }
    void Send(bool down, int button) {
        Orv::Object *to = mController;
        // A pad's messages pass its joypad client first.
        if (JoypadController *pad = dynamic_cast<JoypadController *>(mController)) to = pad->Client();
        if (down) {
            to->Handle(ButtonDownMsg(button, mMsgPlayer), true);
        } else {
            to->Handle(ButtonUpMsg(button, mMsgPlayer), true);
        }
    }

    // The log without the audio's lines.
    std::vector<std::string> Calls() const {
        std::vector<std::string> lines;
        for (const std::string &l : mLog)
            if (l.compare(0, 6, "audio ") != 0) lines.push_back(l);
        return lines;
    }

    std::vector<std::string> mLog;
    CallRecorder<BeatMatchSink> mSink{&mLog, ""};
    RecordingAudio mAudio{&mLog};
    std::unique_ptr<SongData> mSong;
    std::unique_ptr<BeatMatcher> mMatcher;
    BeatMatchController *mController = nullptr;
    VarTimer mClock;
    float mLastPollMs = -1;
    int mMsgPlayer = 0;
};
