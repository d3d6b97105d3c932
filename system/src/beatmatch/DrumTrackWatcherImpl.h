#pragma once
#include "beatmatch/TrackWatcherImpl.h"
#include <vector>

// Drum pads: every gem is one pad, and the gems of one time form a group that a strike is
// judged against as a whole.
class DrumTrackWatcherImpl : public TrackWatcherImpl {
public:
    DrumTrackWatcherImpl(int track, int player, SongData *data, GameGemList *gems, GameGemInfoList *infos,
                         TrackWatcherParent *parent, DataArray *cfg);
    virtual void Swing(int slot, bool strum);
    virtual void NonStrumSwing(int slot, bool press) {}
    virtual void FretButtonDown(int slot) {}
    virtual void FretButtonUp(int slot) {}
    // The next gem on the same pad.
    virtual int NextGemAfter(int gem);

    // The group's gem that a strike on the pad is judged against.
    int RelevantGem(int first, int last, int slot) const;

private:
    // Per gem, the next one on its pad (-1 for none); the gems never change once loaded.
    std::vector<int> mNextOnPad;
};
