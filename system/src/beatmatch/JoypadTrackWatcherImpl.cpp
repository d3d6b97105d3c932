/*
 * Judges button presses against the closest unplayed gem: a single note is hit or missed at once,
 * while a chord is gathered in mChordButtons until all its slots have been pressed or its deadline
 * passes. Swing starts a chord, TryToCompleteChord adds to it, and PollHook expires it; the hit
 * and jump hooks clear it.
 */
#include "beatmatch/JoypadTrackWatcherImpl.h"
#include "beatmatch/GameGemList.h"
#include "os/Debug.h"

namespace {
bool HasSlot(int slots, int slot) { return slot >= 0 && slot < 8 && (slots & (1 << slot)) != 0; }
}

JoypadTrackWatcherImpl::JoypadTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems,
                                               GameGemInfoList *infos, TrackWatcherParent *parent, DataArray *cfg)
    : MelodicTrackWatcherImpl(track, player, data, gems, infos, parent, cfg), mChordWindow(50.0f),
      mChordGemInProgress(-1), mChordButtons(0), mChordFirstSlot(-1), mChordDeadline(0) {}

void JoypadTrackWatcherImpl::ResetChordInProgress() {
    mChordGemInProgress = -1;
    mChordButtons = 0;
}

void JoypadTrackWatcherImpl::Swing(int slot, bool strum) {
    if (mSustainedGem != -1) KillSustain(mSustainedGem);
    float now = Now();
    if (NumGems() == 0) {
        OnMiss(now, slot, -1);
        return;
    }
    int g = ClosestUnplayedGem(now);
    // Gems before mAutoCaptureExtent are out of play, so the press counts as neither hit nor miss.
    if (g < mAutoCaptureExtent) return;
    if (mChordGemInProgress != -1) {
        if (mChordGemInProgress == g) {
            TryToCompleteChord(now, slot);
            return;
        }
        // A press nearer another gem abandons the unfinished chord as a miss, then is itself
        // judged against the new gem.
        OnMiss(now, mChordFirstSlot, g);
        ResetChordInProgress();
    }
    const GameGem &gem = Gem(g);
    if (!InSlopWindow(gem.GetMs(), now) || Played(g) || !Playable(g)) {
        OnMiss(now, slot, g);
        return;
    }
    if (gem.NumSlots() == 1) {
        if (LowestSlot(g) == slot) {
            OnHit(now, slot, g, false);
        } else {
            OnMiss(now, slot, g);
        }
        return;
    }
    ORV_ASSERT(mChordGemInProgress == -1);
    if (HasSlot(gem.GetSlots(), slot)) {
        mChordGemInProgress = g;
        mChordButtons = 1 << slot;
        mChordFirstSlot = slot;
        mChordDeadline = now + mChordWindow;
    } else {
        OnMiss(now, slot, g);
    }
}

void JoypadTrackWatcherImpl::TryToCompleteChord(float now, int slot) {
    int g = mChordGemInProgress;
    int slots = Gem(g).GetSlots();
    if (!HasSlot(slots, slot)) {
        OnMiss(now, slot, g);
        ResetChordInProgress();
        return;
    }
    mChordButtons |= 1 << slot;
    // For slots 0 and 2 the mask goes to 1, then 5, which equals the gem's slots and scores.
    // Pressing slot 0 twice leaves it at 1.
    if (mChordButtons == slots) OnHit(now, slot, g, false);
}

void JoypadTrackWatcherImpl::CheckForChordTimeout(float ms) {
    // A chord begun at 1000 ms with the 50 ms window survives a poll at 1050 and expires just
    // after.
    if (mChordGemInProgress == -1 || !(mChordDeadline < ms)) return;
    int g = mChordGemInProgress;
    ResetChordInProgress();
    OnMiss(ms, mChordFirstSlot, g);
}

void JoypadTrackWatcherImpl::PollHook(float ms) { CheckForChordTimeout(ms); }

void JoypadTrackWatcherImpl::HitGemHook(float ms, int gem, bool hopo) { ResetChordInProgress(); }

void JoypadTrackWatcherImpl::JumpHook(float ms) { ResetChordInProgress(); }

void JoypadTrackWatcherImpl::FretButtonUp(int slot) {
    if (mSustainedGem != -1 && HasSlot(Gem(mSustainedGem).GetSlots(), slot)) KillSustain(mSustainedGem);
    if (mSoloSlot == slot) SoloStop();
}
