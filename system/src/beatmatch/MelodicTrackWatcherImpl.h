#pragma once
#include "beatmatch/TrackWatcherImpl.h"

// The base of the fretted watchers (guitar and pad): inside a bass fill a swing plays a solo
// note of the fill's chord instead of judging a gem.
class MelodicTrackWatcherImpl : public TrackWatcherImpl {
public:
    MelodicTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                            TrackWatcherParent *parent, DataArray *cfg);
    virtual ~MelodicTrackWatcherImpl();
    virtual void SoloSwing(float ms, int slot);
    virtual void SoloStop();

    int SoloSlot() const { return mSoloSlot; }

protected:
    // -1 while no solo note sounds.
    int mSoloSlot;
    void *mSoloSound;
};
