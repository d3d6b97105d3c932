#pragma once
#include "beatmatch/DrumTrackWatcherImpl.h"

class DrumSoloInfo;

// Drums with fills: inside a fill a strike on one of the fill's lanes plays the lane's sequence
// and counts towards the fill, which the next gem's hit completes.
class DrumFillTrackWatcherImpl : public DrumTrackWatcherImpl {
public:
    DrumFillTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                             TrackWatcherParent *parent, DataArray *cfg, DataArray *songAudioCfg);
    virtual void RegisterFill();
    virtual void ResetFill();
    virtual void SoloSwing(float ms, int slot);

    int FillCount() const { return mFillCount; }

private:
    // The song audio's "drum_solo" array: the sequence of each lane under "seqs".
    DataArray *mDrumSoloCfg;
    DrumSoloInfo *mDrumFills;
    int mFillCount;
};
