#pragma once
#include "beatmatch/BeatMatchSink.h"

class BarFinder;
class BeatMatcher;
class DataArray;
class SongData;

// How far a caught phrase's capture reaches.
class PhraseCapturer {
public:
    virtual ~PhraseCapturer() {}
    // gem: the caught phrase's last gem.
    virtual void ComputeCapturedPhrase(int gem, PhraseInfo &info) = 0;
};

// Captures the bars after the caught one, up to a last bar of the kind's choosing.
class BarPhraseCapturer : public PhraseCapturer {
public:
    BarPhraseCapturer(SongData *data, BarFinder *bars) : mSongData(data), mBars(bars) {}
    virtual void ComputeCapturedPhrase(int gem, PhraseInfo &info);
    virtual int LastCapturedBar(int bar, int numBars) const = 0;

protected:
    SongData *mSongData;
    BarFinder *mBars;
};

// A fixed number of bars.
class StandardBarPhraseCapturer : public BarPhraseCapturer {
public:
    StandardBarPhraseCapturer(SongData *data, BarFinder *bars, int numBars)
        : BarPhraseCapturer(data, bars), mNumBars(numBars) {}
    virtual int LastCapturedBar(int bar, int numBars) const;

private:
    int mNumBars;
};

// Between a minimum and a maximum number of bars, for as long as the matcher's other tracks
// still have more playable parts than captured ones.
class RangeBarPhraseCapturer : public BarPhraseCapturer {
public:
    RangeBarPhraseCapturer(SongData *data, BarFinder *bars, BeatMatcher *matcher, int track, int minBars,
                           int maxBars, bool debug);
    virtual int LastCapturedBar(int bar, int numBars) const;

private:
    // Player 0 has an unplayed gem of the track in the bar.
    bool HasPlayableGems(int track, int bar) const;

    BeatMatcher *mMatcher;
    int mTrack;
    int mMinBars;
    int mMaxBars;
    bool mDebug;
};

// From (capturer (bar N)) or (capturer (range MIN MAX (debug FLAG))).
PhraseCapturer *NewPhraseCapturer(DataArray *cfg, SongData *data, BeatMatcher *matcher, int track);
