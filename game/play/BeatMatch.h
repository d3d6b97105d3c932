#pragma once
#include "beatmatch/BeatMasterSink.h"
#include "beatmatch/SongPos.h"
#include "game/play/Shuttle.h"
#include "game/play/SongDB.h"
#include "obj/Object.h"
#include "audio/ADSR.h"
#include <vector>

class BeatMaster;
class Fader;
class MasterAudio;
class PerformerGroup;
class PlayerMatcher;

// The hub of one song being played: it owns the song database (TheSongDB while it lives), the
// beat master with its song audio mixer, the performers and a player matcher per player. The
// game panel makes it when a song screen loads and polls it once a frame: it reads the song
// time from the song audio, drives the beat master and the matchers, and gives scripts the
// beats, downbeats, upcoming sections, lighting cues and active players. The song audio mixer
// is the players' in common: the hub polls it, seeks its stream and pauses it, once however
// many players there are. It also carries the practice-mode audio (slowed playback with pitch
// correction) and the shuttle that scrubs a paused song. Everything runs on the main thread,
// inside the game's poll of the frame (os/Frame.h), so the tasks of the same frame see the
// clocks it sets.
class BeatMatch : public BeatMasterSink, public virtual Orv::Object {
public:
    BeatMatch();
    virtual ~BeatMatch();
    BeatMatch(const BeatMatch &) = delete;
    BeatMatch &operator=(const BeatMatch &) = delete;
    virtual DataNode Handle(DataArray *msg, bool warn);

    virtual void Beat(int measure, int beat) {}
    virtual void UpdateSongPos(const SongPos &pos);
    virtual void ActivePlayersChanged(float ms, int playerMask) {}
    virtual void HandleSubmix(int track, const char *text) {}

    void LoadSong();
    void ConfigurePracticeAudio();
    // Every matcher is ready (true with none).
    bool IsReady();
    // Starts the song audio and unpauses.
    void Start();
    // The song time in ms.
    float Poll();
    void PollAudio();
    void SetPaused(bool paused);
    bool IsPaused() const { return mPaused; }
    // The song time runs on, but nothing is matched and the controllers are off.
    void SetRealtime(bool on);
    void SetMusicSpeed(float speed);
    void SetPracticeSpeed(float speed);
    float GetMusicSpeed() const { return mMusicSpeed; }
    void SetMusicVolume(float db);
    float GetCurrentTempo() const;
    PerformerGroup *GetPerformerGroup() const { return mPerformerGroup; }
    PlayerMatcher *GetPlayerMatcher(int playerNum) const;
    int NumMatchers() const { return (int)mMatchers.size(); }
    // `all`: the beat matching too, not only the players.
    void Jump(float ms, bool all);
    // From the start, with new performers, on the song already loaded.
    void Restart();
    DataNode OnSetShuttle(DataArray *msg);
    void SetAutoplay(bool on);
    // The song time from the task manager's seconds clock instead of the audio, for runs that
    // step the song themselves.
    void SetTimeFromTasks(bool on) { mTimeFromTasks = on; }
    void SyncToOptions();
    void SetBackgroundVolume(float db);
    void SetForegroundVolume(float db);
    void SetStereo(bool stereo);
    void SetSyncOffset(float ms);

    SongDB &GetSongDB() { return mSongDB; }
    BeatMaster *GetBeatMaster() const { return mBeatMaster; }
    MasterAudio *GetMasterAudio() const;
    const SongPos &GetSongPos() const { return mSongPos; }
    const Shuttle &GetShuttle() const { return mShuttle; }
    Fader *GetMusicFader() const { return mMusicFader; }
    bool PitchCorrection() const { return mPitchCorrection; }
    int SliceFrames() const { return mSliceFrames; }
    int SliceCounter() const { return mSliceCounter; }
    const ADSR &PracticeEnvelope() const { return mPracticeEnvelope; }
    int ActivePlayers() const { return mActivePlayers; }
    int SectionEventIndex() const { return mSectionEventIndex; }

private:
    // Player 0's, or with no players the song audio's.
    float SongMs();
    // The mixer, and with players their MIDI parts too; with players a stream that is not
    // ready stays paused on a resume.
    void PauseAudio(bool paused);
    void CheckUpcomingSectionChanges(int tick);
    void NewPerformerGroup();
    // The construction past publishing the song database; and what both undo.
    void Build();
    void Release();

    SongPos mSongPos;
    SongDB mSongDB;
    int mSectionEventIndex;
    DataArray *mConfig;
    BeatMaster *mBeatMaster;
    bool mPaused;
    bool mRealtime;
    std::vector<PlayerMatcher *> mMatchers;
    PerformerGroup *mPerformerGroup;
    Shuttle mShuttle;
    bool mPitchCorrection;
    float mMusicSpeed;
    int mSliceCounter;
    int mSliceFrames;
    ADSR mPracticeEnvelope;
    Fader *mMusicFader;
    int mNextGemIndex;
    int mActivePlayers;
    bool mTimeFromTasks = false;
};
