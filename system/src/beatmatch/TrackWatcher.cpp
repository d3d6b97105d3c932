/*
 * Chooses and owns the watcher implementation for a track and forwards the player's input and the
 * clock to it. SetImpl does the building, both at construction and when ReplaceImpl brings another
 * controller type. The constructor arguments and the sinks are kept here because each rebuild
 * needs them again.
 */
#include "beatmatch/TrackWatcher.h"
#include "beatmatch/DrumFillTrackWatcherImpl.h"
#include "beatmatch/GuitarTrackWatcherImpl.h"
#include "beatmatch/JoypadTrackWatcherImpl.h"
#include "beatmatch/SongData.h"
#include "os/Debug.h"

Symbol ControllerTypeToTrackWatcherType(Symbol type) {
    static Symbol guitar("guitar"), lefty_guitar("lefty_guitar"), qv_guitar_xbox("qv_guitar_xbox"),
        joypad("joypad");
    if (type == guitar || type == lefty_guitar || type == qv_guitar_xbox) return guitar;
    // A controller type not listed above counts as a joypad.
    return joypad;
}

TrackWatcherImpl *NewTrackWatcherImpl(int track, bool drumStyle, int player, Symbol controllerType, SongData *data,
                                      TrackWatcherParent *parent, DataArray *watcherCfg, DataArray *songAudioCfg) {
    static Symbol guitar("guitar"), joypad("joypad");
    Symbol type = ControllerTypeToTrackWatcherType(controllerType);
    // Without song data both lists are null, and the implementation falls back to empty ones.
    GameGemList *gems = data ? data->GetGemList(track) : nullptr;
    GameGemInfoList *infos = data ? data->GetGemInfoList(player, track) : nullptr;
    if (type == guitar) return new GuitarTrackWatcherImpl(track, player, data, gems, infos, parent, watcherCfg);
    if (type == joypad) {
        // The drum style matters for joypads alone: a guitar controller gets the guitar watcher
        // even on a drum track.
        if (drumStyle)
            return new DrumFillTrackWatcherImpl(track, player, data, gems, infos, parent, watcherCfg, songAudioCfg);
        return new JoypadTrackWatcherImpl(track, player, data, gems, infos, parent, watcherCfg);
    }
    // Reached only if ControllerTypeToTrackWatcherType gains a result that has no branch here.
    ORV_FAIL("Bad TrackWatcher type: %s\n", type.Str());
    return nullptr;
}

TrackWatcher::TrackWatcher(int track, bool drumStyle, int player, Symbol controllerType, SongData *data,
                           TrackWatcherParent *parent, DataArray *watcherCfg, DataArray *songAudioCfg)
    : mImpl(nullptr), mTrack(track), mDrumStyle(drumStyle), mPlayer(player), mControllerType(controllerType),
      mSongData(data), mParent(parent), mWatcherCfg(watcherCfg), mSongAudioCfg(songAudioCfg) {
    SetImpl();
}

TrackWatcher::~TrackWatcher() { delete mImpl; }

// The state must be saved before the old implementation is deleted, and loaded last, because the
// new one's constructor sets every shared field to its starting value. On the first call there is
// nothing to save.
void TrackWatcher::SetImpl() {
    TrackWatcherState state;
    bool saved = mImpl != nullptr;
    if (saved) {
        mImpl->SaveState(state);
        delete mImpl;
        mImpl = nullptr;
    }
    mImpl = NewTrackWatcherImpl(mTrack, mDrumStyle, mPlayer, mControllerType, mSongData, mParent, mWatcherCfg,
                                mSongAudioCfg);
    // The saved state does not hold the sinks, so the new implementation is given each of them
    // again, in the order they were added.
    for (BeatMatchSink *s : mSinks) mImpl->AddSink(s);
    if (saved) mImpl->LoadState(state);
}

void TrackWatcher::ReplaceImpl(Symbol controllerType) {
    mControllerType = controllerType;
    SetImpl();
}

// The sink goes into both lists: the implementation reports to it now, and this one hands it to
// the next implementation. The caller keeps ownership.
void TrackWatcher::AddSink(BeatMatchSink *sink) {
    mSinks.push_back(sink);
    mImpl->AddSink(sink);
}

void TrackWatcher::SetIsCurrentTrack(bool current) { mImpl->SetIsCurrentTrack(current); }
void TrackWatcher::SetCatcher(PhraseCatcher *catcher) { mImpl->SetCatcher(catcher); }
void TrackWatcher::Poll(float ms) { mImpl->Poll(ms); }
void TrackWatcher::Jump(float ms) { mImpl->Jump(ms); }
void TrackWatcher::Swing(int slot, bool strum) { mImpl->Swing(slot, strum); }
void TrackWatcher::NonStrumSwing(int slot, bool press) { mImpl->NonStrumSwing(slot, press); }
void TrackWatcher::FretButtonDown(int slot) { mImpl->FretButtonDown(slot); }
void TrackWatcher::FretButtonUp(int slot) { mImpl->FretButtonUp(slot); }
void TrackWatcher::AutoCapture(const PhraseInfo &phrase, bool flag) { mImpl->AutoCapture(phrase, flag); }
bool TrackWatcher::IsCheating() const { return mImpl->IsCheating(); }
void TrackWatcher::SetCheating(bool cheating) { mImpl->SetCheating(cheating); }
void TrackWatcher::SetSyncOffset(float ms) { mImpl->SetSyncOffset(ms); }
