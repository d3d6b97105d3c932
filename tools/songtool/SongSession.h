#pragma once
#include "utl/Symbol.h"
#include <functional>
#include <string>
#include <vector>

class BeatMatch;
class GameConfig;
class GamePanel;
class Options;
struct SongChoice;

// How the players play.
struct PlayOptions {
    PlayOptions() : mAutoplay(false), mDifficulties(1, 3), mPlayers(1) {}
    bool mAutoplay;
    // A pad timeline (platform/input/InputTimeline.h) whose times are song times.
    std::string mInput;
    // Player N's difficulty is entry N, the last entry's for players past the list.
    std::vector<int> mDifficulties;
    int mPlayers;
    // The game mode (quickplay, multi_coop, multi_faceoff); empty: quickplay for one player,
    // face-off for two.
    Symbol mMode;
    // Empty: guitar when the song has it, else its first playable part.
    Symbol mPart;
};

// What a player did, as songtool prints it.
struct PlayerResult {
    int mScore;
    // The longest streak.
    int mStreak;
    int mHit;
    // Gems that went by unplayed.
    int mMissed;
    // Star-power deployments.
    int mDeployed;
};

// A song played headless, as the game's song screen would: the game panel, the game
// configuration (quickplay with the players asked for), the options and the gameplay hub,
// which is the game of each frame (os/Frame.h): after the system (where the pads are read and
// the input judged) and the synth, before the tasks and the drawing, whose renderer waits for
// the vertical blank.
class SongSession {
public:
    // After the system, the renderer and the synth have started and PrepareConfig has run.
    SongSession(const SongChoice &song, const PlayOptions &options);
    ~SongSession();
    SongSession(const SongSession &) = delete;
    SongSession &operator=(const SongSession &) = delete;

    // Starts the song and plays it to its end, or until it is lost. False, with the reason,
    // when the song cannot be played or does not end. `progress`: a progress line on standard
    // error.
    bool Play(bool progress, std::string &error);
    std::vector<PlayerResult> Results() const;
    // Player 0's part as a guitar pad timeline that plays every gem but those starting in
    // [fromMs, toMs), and tilts the guitar at deployMs when that is not negative; written to
    // `out` through a safe write; false, with the reason, when it cannot be.
    bool WriteTimeline(const char *out, float fromMs, float toMs, float deployMs, std::string &error);
    // Whether the song was played to its end.
    bool Won() const;
    // Runs after each frame of Play, with the frame's number; returning false ends the play.
    void SetFrameHook(const std::function<bool(long)> &hook) { mFrameHook = hook; }
    // Runs once the hub has loaded the song, before the first frame (the song's MIDI parsers
    // exist then); false, with the reason, ends the play before it starts.
    void SetStartHook(const std::function<bool(std::string &)> &hook) { mStartHook = hook; }

private:
    void ShowProgress(float ms, bool done);
    static void PollHub(void *session);

    PlayOptions mOptions;
    GamePanel *mGame;
    GameConfig *mConfig;
    Options *mSettings;
    BeatMatch *mHub;
    // The song time of the last frame's poll.
    float mSongMs;
    double mLastProgress;
    std::function<bool(long)> mFrameHook;
    std::function<bool(std::string &)> mStartHook;
};

// The part a player plays: the one asked for, else guitar, else the song's first playable one.
// Empty, with the reason, when there is none.
Symbol ChoosePart(const SongChoice &song, Symbol asked, std::string &error);
