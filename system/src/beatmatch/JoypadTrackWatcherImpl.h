#pragma once
#include "beatmatch/MelodicTrackWatcherImpl.h"

// A pad (or a pad played as a guitar): pressing a button plays its note; a chord is gathered
// button by button within a chord window.
class JoypadTrackWatcherImpl : public MelodicTrackWatcherImpl {
public:
    JoypadTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                           TrackWatcherParent *parent, DataArray *cfg);
    virtual void Swing(int slot, bool strum);
    virtual void NonStrumSwing(int slot, bool press) {}
    virtual void FretButtonDown(int slot) {}
    virtual void FretButtonUp(int slot);
    virtual void PollHook(float ms);
    virtual void JumpHook(float ms);
    virtual void HitGemHook(float ms, int gem, bool hopo);

    void TryToCompleteChord(float ms, int slot);
    void CheckForChordTimeout(float ms);
    void ResetChordInProgress();

    int ChordGemInProgress() const { return mChordGemInProgress; }

private:
    float mChordWindow;
    int mChordGemInProgress;
    int mChordButtons;
    int mChordFirstSlot;
    float mChordDeadline;
};
