#pragma once
#include "beatmatch/BeatMatchSink.h"

class BarFinder;
class DataArray;
class GameGemInfoList;

// Where the next phrase to play lies.
class PhraseFinder {
public:
    virtual ~PhraseFinder() {}
    // The first phrase at or after the gem; false (and the null phrase) when none is left.
    virtual bool PhraseAtOrAfter(int gem, PhraseInfo &info) const = 0;
};

// A phrase is a run of bars, the first of them not yet touched by the player.
class BarPhraseFinder : public PhraseFinder {
public:
    BarPhraseFinder(GameGemInfoList *infos, BarFinder *bars, int length);
    virtual bool PhraseAtOrAfter(int gem, PhraseInfo &info) const;

private:
    GameGemInfoList *mGemInfos;
    BarFinder *mBars;
    int mLength;
};

// From (finder (bar N)).
PhraseFinder *NewPhraseFinder(DataArray *cfg, GameGemInfoList *infos, BarFinder *bars);
