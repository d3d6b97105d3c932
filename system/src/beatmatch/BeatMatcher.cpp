/*
 * Carries one player's input and the song clock to the track watchers, and passes what happens to
 * the sink and the audio. AddTrack builds a watcher per track and, with phrases configured, the
 * phrase objects beside it, so one track number indexes each list. The sink has to be registered
 * before that, because watchers and catchers take it as they are made. Poll moves the clock and
 * then polls the watchers and the rest; input that comes between polls goes to the current track's
 * watcher and is stamped with the clock as last set.
 */
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/BarFinder.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatchOutput.h"
#include "beatmatch/MercurySwitchFilter.h"
#include "beatmatch/PhraseCapturer.h"
#include "beatmatch/PhraseCatcher.h"
#include "beatmatch/PhraseFinder.h"
#include "beatmatch/SoloInfo.h"
#include "beatmatch/TrackWatcher.h"
#include "beatmatch/VibratoDriver.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include <cmath>

namespace {
const float kStrumRepeatMs = 1.0f;
// An equal-tempered semitone as a speed ratio: the power of 12 doubles the speed and the power of
// -12 halves it.
const float kSemitone = 1.0594631f;

// A null config reads like one without the key, so optional features stay off in both cases.
DataArray *FindIn(DataArray *cfg, const char *key) { return cfg ? cfg->FindArray(key, false) : nullptr; }
} // namespace

BeatMatcher::BeatMatcher(int player, int numPlayers, Symbol controllerType, SongData *data, DataArray *songAudioCfg,
                         DataArray *beatmatcherCfg, BeatMatchAudio *audio)
    : mWaitingForAudio(true), mPlayerNum(player), mNumPlayers(numPlayers), mControllerType(controllerType),
      mSongData(data), mConfig(beatmatcherCfg), mSongAudioCfg(songAudioCfg), mSink(nullptr), mAudio(audio),
      mController(nullptr), mVibrato(nullptr), mTiltFilter(nullptr), mCurTrack(0), mNow(0), mPrevNow(0), mTick(0),
      mLastSwingMs(0), mRawTilt(false), mForcedTilt(false), mTilt(false), mSyncOffset(0) {
    // From here the song data can call back AddTrack and PostLoad as it loads.
    if (mSongData) mSongData->SetBeatMatcher(this);
    DataArray *filter = FindIn(mConfig, "mercury_switch_filter");
    // Element 0 of a found array is its key, so the filter's settings are element 1.
    if (filter) mTiltFilter = NewMercurySwitchFilter(filter->Array(1));
    if (UsesVibrato()) mVibrato = new VibratoDriver(mCurTrack, mAudio);
}

// Frees what the matcher made itself. The song data, sink, audio and controller were handed in and
// are left alone.
BeatMatcher::~BeatMatcher() {
    for (TrackWatcher *w : mWatchers) delete w;
    for (PhraseCatcher *c : mCatchers) delete c;
    for (BarFinder *b : mBarFinders) delete b;
    for (PhraseFinder *f : mPhraseFinders) delete f;
    for (PhraseCapturer *c : mPhraseCapturers) delete c;
    delete mVibrato;
    delete mTiltFilter;
}

bool BeatMatcher::UsesPhrases() const { return FindIn(mConfig, "phrases") != nullptr; }

bool BeatMatcher::UsesVibrato() const { return FindIn(mConfig, "vibrato") != nullptr; }

int BeatMatcher::GetBarFinderRoundTicks() const {
    // Stays 80 when there is no config or the config lacks the key.
    int ticks = 80;
    if (mConfig) mConfig->FindData(Symbol("bar_round_ticks"), ticks, false);
    return ticks;
}

void BeatMatcher::AddTrack(int track, Symbol name, Symbol instrument, bool drumStyle) {
    // Tracks must arrive in order from 0, since the position in mWatchers is the track number
    // everywhere else.
    ORV_ASSERT(track == (int)mWatchers.size());
    // Kept for InSolo, which picks by track type.
    mTrackTypes.push_back(InstrumentToTrackType(instrument));
    TrackWatcher *w = new TrackWatcher(track, drumStyle, mPlayerNum, mControllerType, mSongData, this,
                                       FindIn(mConfig, "watcher"), mSongAudioCfg);
    ORV_ASSERT(mSink);
    if (mSink) w->AddSink(mSink);
    ORV_ASSERT(mAudio);
    if (mAudio) w->AddSink(mAudio);
    // mCurTrack starts at 0, so the first track added is normally current from the start.
    if (track == mCurTrack) w->SetIsCurrentTrack(true);
    // An offset set before the song loads still reaches watchers made later.
    w->SetSyncOffset(mSyncOffset);
    mWatchers.push_back(w);
    if (UsesPhrases()) {
        DataArray *phrases = FindIn(mConfig, "phrases");
        BarFinder *bars = new BarFinder(mSongData, track, GetBarFinderRoundTicks());
        mBarFinders.push_back(bars);
        PhraseFinder *finder = NewPhraseFinder(phrases->FindArray("finder", true),
                                               mSongData->GetGemInfoList(mPlayerNum, track), bars);
        mPhraseFinders.push_back(finder);
        PhraseCapturer *capturer = NewPhraseCapturer(phrases->FindArray("capturer", true), mSongData, this, track);
        mPhraseCapturers.push_back(capturer);
        PhraseCatcher *catcher = new PhraseCatcher(track, w, finder, capturer, mSink);
        // The link goes both ways: the catcher was built with the watcher, and the watcher now
        // learns of its catcher.
        w->SetCatcher(catcher);
        mCatchers.push_back(catcher);
    }
}

// Bar finders are made while tracks are still being added, so their set-up waits until loading is
// done.
void BeatMatcher::PostLoad() {
    for (BarFinder *b : mBarFinders) b->Init();
}

// Null detaches the controller; any other must belong to this player.
void BeatMatcher::SetController(BeatMatchController *controller) {
    ORV_ASSERT_MSG(!controller || controller->GetPlayerNum() == mPlayerNum,
                   "controller->GetPlayerNum() == mPlayerNum");
    mController = controller;
}

void BeatMatcher::Start() {
    for (PhraseCatcher *c : mCatchers) c->Start();
}

// The answer sticks: once the audio has been ready, or there is none, this stays true until Jump
// starts the wait again.
bool BeatMatcher::IsReady() {
    if (mWaitingForAudio && (!mAudio || mAudio->IsReady())) mWaitingForAudio = false;
    return !mWaitingForAudio;
}

// Sets the time in ms and the tick together, so GetNow and GetTick agree for the watchers.
// mPrevNow is left to Poll.
void BeatMatcher::SetNow(float ms) {
    mNow = ms;
    if (mSongData) mSongPos = mSongData->CalcSongPos(ms);
    mTick = mSongPos.mTotalTick;
}

void BeatMatcher::Poll(float ms) {
    // Must come before SetNow, which overwrites mNow. After a Jump this makes the jump's target
    // the previous time.
    mPrevNow = mNow;
    SetNow(ms);
    ORV_ASSERT(mSink);
    if (mSink) mSink->WhammyBar(GetWhammyBar());
    if (mTiltFilter) {
        // The filter stands first so that it is polled even while the tilt is forced; the other
        // way round, || would skip it. Without a filter even a forced tilt is not reported.
        bool tilt = mTiltFilter->Poll(mNow, mRawTilt) || mForcedTilt;
        // The sink hears of changes only, not of the state in each frame.
        if (tilt != mTilt) {
            mTilt = tilt;
            if (mSink) mSink->MercurySwitch(mTilt, mNow);
        }
    }
    // Watchers go before catchers, so a catcher's poll finds its watcher already up to date for
    // this time.
    for (TrackWatcher *w : mWatchers) w->Poll(ms);
    for (PhraseCatcher *c : mCatchers) c->Poll(ms);
    if (mVibrato) mVibrato->Poll(ms);
}

// After a swing at 1000 ms, a strum at 1001 ms is dropped and one at 1001.5 ms is taken. A swing
// that is no strum passes the test but still moves mLastSwingMs, so it can block a strum in the
// same frame.
void BeatMatcher::Swing(int slot, bool strum) {
    // At most one strum a frame is judged: now moves only in Poll.
    if (strum && mNow <= mLastSwingMs + kStrumRepeatMs) return;
    mLastSwingMs = mNow;
    ORV_ASSERT(mSink);
    // The sink learns of the swing before the watcher judges it, so its hit or miss comes after.
    if (mSink) mSink->Swing(mCurTrack, slot, mNow);
    if (TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString("[] %d on %d: SWING %2d %8.1f\n", mPlayerNum, mCurTrack, slot, mNow);
    ORV_ASSERT_MSG(mCurTrack < (int)mWatchers.size(), "mCurTrack < mWatchers.size()");
    TrackWatcher *w = Watcher(mCurTrack);
    if (w) w->Swing(slot, strum);
}

// Goes straight to the watcher: the sink is not told and mLastSwingMs does not move, so it cannot
// block a strum.
void BeatMatcher::NonStrumSwing(int slot, bool press) {
    TrackWatcher *w = Watcher(mCurTrack);
    if (w) w->NonStrumSwing(slot, press);
}

void BeatMatcher::FretButtonDown(int slot) { FretButton(slot, true); }

void BeatMatcher::FretButtonUp(int slot) { FretButton(slot, false); }

void BeatMatcher::FretButton(int slot, bool down) {
    ORV_ASSERT(mSink);
    if (mSink) {
        if (down) {
            mSink->FretButtonDown(slot, mNow);
        } else {
            mSink->FretButtonUp(slot, mNow);
        }
    }
    if (TheBeatMatchOutput.Active())
        TheBeatMatchOutput << MakeString(down ? "[] %d on %d: DOWN  %2d %8.1f\n" : "[] %d on %d: UP    %2d %8.1f\n",
                                         mPlayerNum, mCurTrack, slot, mNow);
    TrackWatcher *w = Watcher(mCurTrack);
    if (!w) return;
    if (down) {
        w->FretButtonDown(slot);
    } else {
        w->FretButtonUp(slot);
    }
}

// The sink decides which track the step leads to; SetTrack then ignores an answer outside the
// track list.
void BeatMatcher::ChangeTrack(int delta) {
    ORV_ASSERT(mSink);
    if (mSink) SetTrack(mSink->GetNewTrack(mCurTrack, delta));
}

void BeatMatcher::SetTrack(int track) {
    // Also covers a song with no tracks yet, where indexing mWatchers by mCurTrack would be out of
    // bounds.
    if (track < 0 || track >= (int)mWatchers.size()) return;
    // Off before on: when the track is already the current one, the reverse order would leave it
    // not current.
    mWatchers[mCurTrack]->SetIsCurrentTrack(false);
    mCurTrack = track;
    mWatchers[mCurTrack]->SetIsCurrentTrack(true);
    if (mSink) mSink->ChangeTrack(track);
    if (mAudio) mAudio->ChangeTrack(track);
    if (mVibrato) mVibrato->ChangeTrack(track);
}

// Moves the clock first, then lets the watchers, catchers and audio follow. mTilt keeps the last
// state reported, so the next Poll tells the sink only if the tilt differs from it.
void BeatMatcher::Jump(float ms) {
    SetNow(ms);
    // Without this a jump back would block strums: with a last swing at 60000 ms and a jump to
    // 10000 ms, none would count until past 60001 ms.
    mLastSwingMs = 0;
    for (TrackWatcher *w : mWatchers) w->Jump(ms);
    for (PhraseCatcher *c : mCatchers) c->Jump(ms);
    if (mAudio) mAudio->Jump(ms);
    if (mTiltFilter) mTiltFilter->Reset();
    mWaitingForAudio = true;
}

// One cheating track is enough for true, though SetAutoplay sets them all.
bool BeatMatcher::IsAutoplay() const {
    for (TrackWatcher *w : mWatchers) {
        if (w->IsCheating()) return true;
    }
    return false;
}

void BeatMatcher::SetAutoplay(bool on) {
    for (TrackWatcher *w : mWatchers) w->SetCheating(on);
}

void BeatMatcher::SetSyncOffset(float ms) {
    mSyncOffset = ms;
    for (TrackWatcher *w : mWatchers) w->SetSyncOffset(ms);
}

void BeatMatcher::SetControllerType(Symbol type) {
    // The same type returns early, so the watchers keep their present implementations and whatever
    // state these hold.
    if (type == mControllerType) return;
    mControllerType = type;
    for (TrackWatcher *w : mWatchers) w->ReplaceImpl(type);
}

float BeatMatcher::GetWhammyBar() const {
    ORV_ASSERT(mController);
    return mController ? mController->GetWhammyBar() : 0.0f;
}

void BeatMatcher::SetVibrato(float amplitude) {
    if (mVibrato) mVibrato->SetAmplitude(amplitude);
}

void BeatMatcher::SetVibratoFrequency(float hz) {
    if (mVibrato) mVibrato->SetFrequency(hz);
}

void BeatMatcher::ResetVibrato() {
    // Resets the same slip track as ResetPitchBend, but only if this matcher has a vibrato.
    if (mVibrato && mAudio) mAudio->ResetSlipTrack();
}

void BeatMatcher::SetPitchBend(int track, float semitones) {
    // 0 semitones gives speed 1, and 2 semitones about 1.122.
    if (mAudio) mAudio->SetSpeed(track, std::pow(kSemitone, semitones));
}

void BeatMatcher::ResetPitchBend() {
    if (mAudio) mAudio->ResetSlipTrack();
}

// Looks up the fills of the current track only. Of the types AddTrack can store, vocals is the one
// that is turned away here.
bool BeatMatcher::InSolo(int tick) {
    if (mCurTrack < 0 || mCurTrack >= (int)mTrackTypes.size()) return false;
    BeatmatchTrackType type = mTrackTypes[mCurTrack];
    if (type != kTrackDrum && type != kTrackGuitar && type != kTrackOther) return false;
    SoloInfo *fills = mSongData ? mSongData->GetFillInfo(mCurTrack) : nullptr;
    return fills && fills->SoloAt(tick);
}

bool BeatMatcher::InSoloNow() { return InSolo((int)mTick); }

// Null for a track out of range, which is how input before any track is loaded gets dropped.
TrackWatcher *BeatMatcher::Watcher(int track) const {
    if (track < 0 || track >= (int)mWatchers.size()) return nullptr;
    return mWatchers[track];
}

BarFinder *BeatMatcher::GetBarFinder(int track) const {
    // Without phrases the list is empty, so no track number passes.
    if (!ORV_CHECK(0 <= track && track < (int)mBarFinders.size())) return nullptr;
    return mBarFinders[track];
}

PhraseCatcher *BeatMatcher::GetPhraseCatcher(int track) const {
    if (track < 0 || track >= (int)mCatchers.size()) return nullptr;
    return mCatchers[track];
}
