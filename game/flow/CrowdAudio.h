#pragma once
#include "obj/Object.h"
#include "utl/Str.h"

class Sfx;
class Stream;

// The game's excitement: 0 (boot) to 4, 2 the starting level; the panel computes 0 to 3.
typedef int ExcitementLevel;
enum {
    kExcitementBoot = 0,
    kExcitementNorm = 2,
    kNumExcitements = 5,
};

// The venue's crowd while a song is on: a looping recording that follows the game's excitement
// and one-off reactions as the level rises or falls, the intro starts and the song is won or
// lost. The game panel makes it at load and hands it its own events (intro_start_msg,
// music_start, game_won_msg, game_lost, excitement); scripts reach it as "crowd_audio".
// A recording whose file is not there is a notice and silence: nothing waits on it.
class CrowdAudio : public Orv::Object {
public:
    CrowdAudio();
    virtual ~CrowdAudio();
    DataNode Handle(DataArray *msg, bool warn) override;

    void Enter();
    void Poll();
    void SetPaused(bool paused);
    void SetExcitement(int level);
    void PlayExcitementLoop(int level);
    void PlayLoop(const DataArray *entry);
    void PlayStream(float volume, float pan, const char *file);
    void PlayOneOff(Sfx *sfx);
    void UpdateVolume();
    float GetFxVolume() const;
    void TurnOff();
    void SetMasterVolume(float db);
    void SetEnabled(bool enabled);
    void StartSong();
    void OnIntroStart(DataArray *msg);
    void OnGameWon();

    bool Enabled() const { return mEnabled; }
    bool SongStarted() const { return mSongStarted; }
    ExcitementLevel CurrentLevel() const { return mLevel; }
    Stream *GetStream() const { return mStream; }
    // The file of the recording playing, under the streams folder; empty for none.
    const char *StreamFile() const { return mStreamFile.c_str(); }
    float LoopVolume() const { return mLoopVolume; }
    Sfx *LastOneOff() const { return mLastOneOff; }

private:
    void ApplyLevel(ExcitementLevel level);
    void Subscribe();
    void Unsubscribe();

    float mLoopVolume;
    float mMasterVolume;
    float mCrowdVolume;
    float mLevelDelay;
    bool mEnabled;
    bool mReactions;
    bool mSongStarted;
    bool mPaused;
    Stream *mStream;
    ExcitementLevel mLevel;
    String mFolder;
    DataArray *mIntro;
    DataArray *mLevels;
    DataArray *mEncoreIntro;
    Sfx *mBegin;
    Sfx *mWin;
    Sfx *mLose;
    Sfx *mReactionSfx[kNumExcitements][2];
    Sfx *mLastOneOff;
    String mStreamFile;
};

// Makes the synth's stream for a recording, or null, with a notice, when its file is missing.
Stream *NewCrowdStream(const char *path);
