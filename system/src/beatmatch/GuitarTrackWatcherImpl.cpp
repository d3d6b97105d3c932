/*
 * Judges guitar input against the gem list: strums, fret changes and hammer-ons come in, and hits,
 * misses and ended sustains go out. A strum whose frets do not match is kept as the pending gem
 * until a fret change completes it or PollHook times it out. A hammered gem is remembered in
 * mLastHopoGem, so that a strum meant for it is absorbed. HitGemHook, AutoCaptureHook and JumpHook
 * clear the pending strum and the hammer-on block, so neither outlives the gem it was about.
 */
#include "beatmatch/GuitarTrackWatcherImpl.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/TrackWatcherParent.h"
#include "os/Debug.h"

GuitarTrackWatcherImpl::GuitarTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems,
                                               GameGemInfoList *infos, TrackWatcherParent *parent, DataArray *cfg)
    : MelodicTrackWatcherImpl(track, player, data, gems, infos, parent, cfg), mHeldFrets(0), mLastHopoGem(-1),
      mHopoBlockedGem(-1), mLastChordMs(-1.0f), mLastHitMs(-1000.0f), mPendingGem(-1), mPendingSlot(-1),
      mPendingDeadline(0), mPendingFollowsHopo(false), mFretWindow(60.0f) {}

bool GuitarTrackWatcherImpl::FretHeldAbove(int slot) const {
    // For slot 1, (2 << 1) - 1 is 3, so the mask keeps bits 2 and up. A negative slot counts every
    // held fret.
    int above = slot < 0 ? ~0 : ~((2 << slot) - 1);
    return (mHeldFrets & above) != 0;
}

void GuitarTrackWatcherImpl::ClearPending() {
    mPendingGem = -1;
    mPendingSlot = -1;
    mPendingDeadline = 0;
    mPendingFollowsHopo = false;
}

void GuitarTrackWatcherImpl::Swing(int slot, bool strum) {
    ORV_ASSERT(mParent);
    ORV_ASSERT(mGemList);
    float now = Now();
    // Fretting that has just completed a pending chord sets mLastChordMs; a swing without a strum
    // at that same instant belongs to it and must not be judged again.
    if (now == mLastChordMs && !strum) return;
    if (NumGems() == 0) {
        OnMiss(now, slot, -1);
        return;
    }
    int g = mGemList->ClosestMarkerIdx(now + mSyncOffset);
    if (!Playable(g) || Played(g)) {
        // The first strum after a hammer-on that still lands nearest that gem is reported and
        // dropped. Clearing the index makes the next such strum count for the following gem.
        if (g == mLastHopoGem) {
            mLastHopoGem = -1;
            SendSwingAtHopo(now, g + 1 < NumGems() ? g + 1 : g);
            return;
        }
        if (g + 1 < NumGems()) g++;
    }
    if (g < mAutoCaptureExtent) return;
    const GameGem &gem = Gem(g);
    if (!InSlopWindow(gem.GetMs(), now) || Played(g) || !Playable(g)) {
        OnMiss(now, slot, g);
        return;
    }
    // A single gem compares only the swung slot, so lower frets may stay down. A chord needs the
    // held mask to be equal, so one extra fret prevents the hit.
    bool single = gem.NumSlots() == 1;
    if ((single && LowestSlot(g) == slot) || (!single && gem.GetSlots() == mHeldFrets)) {
        OnHit(now, slot, g, false);
        return;
    }
    // Only one strum can wait, so an older one is settled as a miss before it is replaced.
    if (mPendingGem != -1) {
        OnMiss(now, mPendingSlot, mPendingGem);
        ClearPending();
    }
    if (strum || !single) {
        mPendingGem = g;
        mPendingSlot = slot;
        mPendingDeadline = now + mFretWindow;
        // A strum meant for the gem just hammered is dropped at its deadline, not missed.
        mPendingFollowsHopo = mLastHopoGem != -1 && mLastHopoGem == g - 1;
    } else {
        OnMiss(now, slot, g);
    }
}

void GuitarTrackWatcherImpl::FretButtonDown(int slot) {
    if (slot < 0 || slot > 7) return;
    // Updated before the pending strum is tried, since a chord is compared with this mask.
    mHeldFrets |= 1 << slot;
    int kill = SustainedGemToKill(slot);
    if (kill != -1) KillSustain(kill);
    TryToFinishSwing(Now(), slot);
}

void GuitarTrackWatcherImpl::FretButtonUp(int slot) {
    if (slot < 0 || slot > 7) return;
    mHeldFrets &= ~(1 << slot);
    if (mSustainedGem != -1) {
        int slots = Gem(mSustainedGem).GetSlots();
        // Letting go of any one fret of a sustained chord ends it; releasing a fret outside the
        // gem does not.
        if ((slots & mHeldFrets) != slots) KillSustain(mSustainedGem);
    }
    if (mSoloSlot == slot) SoloStop();
    // A release can complete a strum too: with fret 1 pending and frets 1 and 2 down, letting go
    // of 2 leaves the exact mask.
    TryToFinishSwing(Now(), -1);
}

void GuitarTrackWatcherImpl::TryToFinishSwing(float now, int slot) {
    if (mPendingGem == -1 || !(now < mPendingDeadline)) return;
    ORV_ASSERT_MSG(!Played(mPendingGem), "!gem_info.GetPlayed()");
    // Copied because ClearPending, reached through HitGemHook, resets mPendingGem while the number
    // is still needed after the hit.
    int g = mPendingGem;
    const GameGem &gem = Gem(g);
    bool single = gem.NumSlots() == 1;
    bool match = single && slot != -1 ? LowestSlot(g) == slot : gem.GetSlots() == mHeldFrets;
    if (!match) {
        // A release that does not match keeps the strum waiting, whereas a wrong press misses at
        // once.
        if (slot == -1) return;
        OnMiss(now, mPendingSlot, mPendingGem);
        ClearPending();
        return;
    }
    OnHit(now, slot, g, false);
    if (gem.NoStrum()) SendSwingAtHopo(now, g);
    if (!single) mLastChordMs = now;
}

void GuitarTrackWatcherImpl::NonStrumSwing(int slot, bool press) { TryToHopo(Now(), slot, press); }

void GuitarTrackWatcherImpl::TryToHopo(float now, int slot, bool press) {
    ORV_ASSERT(mGemList);
    // The fret that completed a strum at this instant must not also count as a hammer-on.
    if (now == mLastHitMs || NumGems() == 0) return;
    int g = ClosestUnplayedGem(now);
    if (g < mAutoCaptureExtent || !CanHopo(g)) return;
    float d = now + mSyncOffset - Gem(g).GetMs();
    // The window is wider on the late side: with a slop of 100 ms and the 60 ms fret window, a
    // hammer-on counts from 100 ms early to 160 ms late.
    if (!(-mSlop <= d && d <= mSlop + mFretWindow)) return;
    if (Played(g) || !Playable(g) || g == mHopoBlockedGem) return;
    if (Gem(g).NumSlots() == 1 && LowestSlot(g) == slot && !FretHeldAbove(slot)) {
        OnHit(now, slot, g, true);
        return;
    }
    if (mParent->InSolo(TickAt(now))) {
        SoloSwing(now, slot);
        return;
    }
    // A wrong hammer-on forbids hammering the gem: it must be strummed.
    if (press && !FretHeldAbove(slot)) mHopoBlockedGem = g;
}

bool GuitarTrackWatcherImpl::CanHopo(int g) const {
    // The gem before must be both played and the last one hit, so a run of hammer-ons breaks at
    // the first gem left out and needs a strum to resume.
    return Gem(g).NoStrum() && g >= 1 && Played(g - 1) && mLastHitGem == g - 1;
}

float GuitarTrackWatcherImpl::Slop(int g) {
    return CanHopo(g) ? mSlop + mFretWindow - mSyncOffset : mSlop - mSyncOffset;
}

bool GuitarTrackWatcherImpl::GemCanBePassed(int g) { return g != mPendingGem; }

void GuitarTrackWatcherImpl::HitGemHook(float ms, int gem, bool hopo) {
    if (hopo) mLastHopoGem = gem;
    mLastHitMs = ms;
    ResetGemNotFretted();
}

void GuitarTrackWatcherImpl::AutoCaptureHook() { ResetGemNotFretted(); }

void GuitarTrackWatcherImpl::ResetGemNotFretted() {
    ClearPending();
    mHopoBlockedGem = -1;
}

void GuitarTrackWatcherImpl::PollHook(float ms) {
    CheckForFretTimeout(ms);
    CheckForHopoTimeout(ms);
}

void GuitarTrackWatcherImpl::CheckForFretTimeout(float ms) {
    // Strictly later than the deadline, while TryToFinishSwing needs a time strictly before it, so
    // the two cannot both act on one strum.
    if (mPendingGem == -1 || !(mPendingDeadline < ms)) return;
    if (!mPendingFollowsHopo) OnMiss(ms, mPendingSlot, mPendingGem);
    ClearPending();
}

void GuitarTrackWatcherImpl::CheckForHopoTimeout(float ms) {
    // The gem is remembered for as long as a strum could still be aimed at it; once its window
    // closes, the hammer-on is reported and forgotten.
    if (mLastHopoGem == -1 || InSlopWindow(Gem(mLastHopoGem).GetMs(), ms)) return;
    SendHopo(ms, mLastHopoGem);
    mLastHopoGem = -1;
}

// The remembered gem and chord time belong to the old position, and after a jump they could
// swallow a valid swing.
void GuitarTrackWatcherImpl::JumpHook(float ms) {
    ResetGemNotFretted();
    mHopoBlockedGem = -1;
    mLastChordMs = -1.0f;
    mLastHopoGem = -1;
}
