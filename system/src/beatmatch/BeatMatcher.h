#pragma once
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/SongData.h"
#include "beatmatch/SongPos.h"
#include "beatmatch/TrackWatcherParent.h"
#include "utl/Symbol.h"
#include <vector>

class BarFinder;
class BeatMatchAudio;
class BeatMatchController;
class BeatMatchSink;
class DataArray;
class MercurySwitchFilter;
class PhraseCapturer;
class PhraseCatcher;
class PhraseFinder;
class TrackWatcher;
class VibratoDriver;

// One player's matcher: between the player's controller and a watcher per song track. It keeps
// the song clock its watchers see, drops a strum that follows the last swing within 1 ms,
// switches tracks, reports the whammy bar and the filtered tilt switch, owns the phrase
// machinery and the vibrato, and hands every judgement to the gameplay sink, then the audio.
class BeatMatcher : public TrackWatcherParent, public BeatMatchControllerSink, public BeatMatcherLoadSink {
public:
    BeatMatcher(int player, int numPlayers, Symbol controllerType, SongData *data, DataArray *songAudioCfg,
                DataArray *beatmatcherCfg, BeatMatchAudio *audio);
    virtual ~BeatMatcher();
    BeatMatcher(const BeatMatcher &) = delete;
    BeatMatcher &operator=(const BeatMatcher &) = delete;

    // The song data's calls while the song loads.
    virtual void AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle);
    virtual void PostLoad();

    void RegisterSink(BeatMatchSink &sink) { mSink = &sink; }
    void Start();
    bool IsReady();
    void Poll(float ms);
    void Jump(float ms);
    void SetNow(float ms);
    void SetTrack(int track);
    bool IsAutoplay() const;
    void SetAutoplay(bool on);
    void SetSyncOffset(float ms);
    void SetControllerType(Symbol type);
    bool UsesPhrases() const;
    bool UsesVibrato() const;
    int GetBarFinderRoundTicks() const;

    // The controller's calls.
    virtual void Swing(int slot, bool strum);
    virtual void NonStrumSwing(int slot, bool press);
    virtual void MercurySwitch(bool on) { mRawTilt = on; }
    virtual void ForceMercurySwitch(bool on) { mForcedTilt = on; }
    virtual void ChangeTrack(int delta);
    virtual void FretButtonDown(int slot);
    virtual void FretButtonUp(int slot);
    virtual void SetController(BeatMatchController *controller);

    // The watchers' calls.
    virtual float GetNow() const { return mNow; }
    virtual float GetTick() const { return mTick; }
    virtual float GetWhammyBar() const;
    virtual void SetVibrato(float amplitude);
    virtual void SetVibratoFrequency(float hz);
    virtual void ResetVibrato();
    virtual void SetPitchBend(int track, float semitones);
    virtual void ResetPitchBend();
    virtual bool InSoloNow();
    virtual bool InSolo(int tick);

    int PlayerNum() const { return mPlayerNum; }
    int NumPlayers() const { return mNumPlayers; }
    int CurTrack() const { return mCurTrack; }
    int NumTracks() const { return (int)mWatchers.size(); }
    Symbol ControllerType() const { return mControllerType; }
    SongData *GetSongData() const { return mSongData; }
    const SongPos &GetSongPos() const { return mSongPos; }
    float PrevNow() const { return mPrevNow; }
    bool TiltState() const { return mTilt; }
    BeatMatchController *Controller() const { return mController; }
    TrackWatcher *Watcher(int track) const;
    BarFinder *GetBarFinder(int track) const;
    PhraseCatcher *GetPhraseCatcher(int track) const;
    VibratoDriver *GetVibratoDriver() const { return mVibrato; }
    MercurySwitchFilter *GetTiltFilter() const { return mTiltFilter; }

private:
    // The sink, the recorder, then the current watcher.
    void FretButton(int slot, bool down);

    bool mWaitingForAudio;
    int mPlayerNum;
    int mNumPlayers;
    Symbol mControllerType;
    SongData *mSongData;
    DataArray *mConfig;
    DataArray *mSongAudioCfg;
    BeatMatchSink *mSink;
    BeatMatchAudio *mAudio;
    BeatMatchController *mController;
    VibratoDriver *mVibrato;
    MercurySwitchFilter *mTiltFilter;
    std::vector<TrackWatcher *> mWatchers;
    std::vector<PhraseCatcher *> mCatchers;
    std::vector<BarFinder *> mBarFinders;
    std::vector<PhraseFinder *> mPhraseFinders;
    std::vector<PhraseCapturer *> mPhraseCapturers;
    std::vector<BeatmatchTrackType> mTrackTypes;
    int mCurTrack;
    float mNow;
    float mPrevNow;
    float mTick;
    SongPos mSongPos;
    float mLastSwingMs;
    bool mRawTilt;
    bool mForcedTilt;
    bool mTilt;
    float mSyncOffset;
};
