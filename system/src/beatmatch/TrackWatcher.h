#pragma once
#include "beatmatch/BeatMatchSink.h"
#include "utl/Symbol.h"
#include <vector>

class BeatMatchSink;
class DataArray;
class PhraseCatcher;
class SongData;
class TrackWatcherImpl;
class TrackWatcherParent;

// The stable face of one track's watcher: it owns the implementation that suits the player's
// controller and the track's instrument, and rebuilds it, carrying the shared state over, when
// the controller type changes.
class TrackWatcher {
public:
    TrackWatcher(int track, bool drumStyle, int player, Symbol controllerType, SongData *data,
                 TrackWatcherParent *parent, DataArray *watcherCfg, DataArray *songAudioCfg);
    ~TrackWatcher();
    TrackWatcher(const TrackWatcher &) = delete;
    TrackWatcher &operator=(const TrackWatcher &) = delete;

    void ReplaceImpl(Symbol controllerType);
    void SetIsCurrentTrack(bool current);
    void AddSink(BeatMatchSink *sink);
    void SetCatcher(PhraseCatcher *catcher);
    void Poll(float ms);
    void Jump(float ms);
    void Swing(int slot, bool strum);
    void NonStrumSwing(int slot, bool press);
    void FretButtonDown(int slot);
    void FretButtonUp(int slot);
    void AutoCapture(const PhraseInfo &phrase, bool flag);
    bool IsCheating() const;
    void SetCheating(bool cheating);
    void SetSyncOffset(float ms);

    TrackWatcherImpl *Impl() const { return mImpl; }

private:
    void SetImpl();

    TrackWatcherImpl *mImpl;
    std::vector<BeatMatchSink *> mSinks;
    int mTrack;
    bool mDrumStyle;
    int mPlayer;
    Symbol mControllerType;
    SongData *mSongData;
    TrackWatcherParent *mParent;
    DataArray *mWatcherCfg;
    DataArray *mSongAudioCfg;
};

// "guitar" for the guitar controllers (a strum bar and hammer-ons), "joypad" for the rest.
Symbol ControllerTypeToTrackWatcherType(Symbol controllerType);
TrackWatcherImpl *NewTrackWatcherImpl(int track, bool drumStyle, int player, Symbol controllerType, SongData *data,
                                      TrackWatcherParent *parent, DataArray *watcherCfg, DataArray *songAudioCfg);
