#pragma once
#include "beatmatch/Phrase.h"
#include <vector>

class SongData;

// A track cut into bars, one per measure of the song. A gem within the round ticks before a
// bar line belongs to the next bar.
class BarFinder {
public:
    BarFinder(SongData *data, int track, int roundTicks);
    // Once the song is loaded.
    void Init();
    // The first bar whose end gem lies past the gem; -1 for none.
    int GetBarIndexWithGem(int gem) const;
    int NumBars() const { return (int)mBars.size(); }
    // An index outside the bars fails in every configuration (answering an empty bar).
    const BarInfo &Bar(int bar) const;
    int Track() const { return mTrack; }

    std::vector<BarInfo> mBars;

private:
    SongData *mSongData;
    int mTrack;
    int mRoundTicks;
};
