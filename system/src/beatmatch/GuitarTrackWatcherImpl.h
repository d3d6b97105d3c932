#pragma once
#include "beatmatch/MelodicTrackWatcherImpl.h"

// A guitar with a strum bar: a strum plays the gem whose frets are held; a strum whose frets do
// not match yet waits a fret window for them; a hammer-on or pull-off plays a flagged gem by
// fretting alone, right after a hit on the gem before it.
class GuitarTrackWatcherImpl : public MelodicTrackWatcherImpl {
public:
    GuitarTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                           TrackWatcherParent *parent, DataArray *cfg);
    virtual void Swing(int slot, bool strum);
    virtual void NonStrumSwing(int slot, bool press);
    virtual void FretButtonDown(int slot);
    virtual void FretButtonUp(int slot);
    virtual void PollHook(float ms);
    virtual void JumpHook(float ms);
    virtual void AutoCaptureHook();
    virtual void HitGemHook(float ms, int gem, bool hopo);
    virtual bool GemCanBePassed(int gem);
    virtual float Slop(int gem);

    void TryToFinishSwing(float ms, int slot);
    void TryToHopo(float ms, int slot, bool press);
    bool CanHopo(int gem) const;
    void CheckForFretTimeout(float ms);
    void CheckForHopoTimeout(float ms);
    void ResetGemNotFretted();

    int HeldFrets() const { return mHeldFrets; }
    int PendingGem() const { return mPendingGem; }
    int LastHopoGem() const { return mLastHopoGem; }
    int HopoBlockedGem() const { return mHopoBlockedGem; }

private:
    bool FretHeldAbove(int slot) const;
    void ClearPending();

    int mHeldFrets;
    int mLastHopoGem;
    int mHopoBlockedGem;
    float mLastChordMs;
    float mLastHitMs;
    int mPendingGem;
    int mPendingSlot;
    float mPendingDeadline;
    bool mPendingFollowsHopo;
    float mFretWindow;
};
