#pragma once
#include "beatmatch/GameGem.h"
#include <vector>

// The gems of one track at one difficulty, in non-decreasing start time. An empty list answers
// 0 from its searches: callers check NumGems() before they read a gem.
class GameGemList {
public:
    GameGemList(int track, int hopoThreshold);

    // Appends a gem at or after the last one; the list decides its no-strum flag.
    void AddMultiGem(const MultiGemInfo &info);
    // The hammer-on rule against the current last gem.
    bool WillBeNoStrum(const MultiGemInfo &info) const;
    int ClosestMarkerIdx(float ms) const;
    int ClosestMarkerIdxAtOrAfter(float ms) const;
    float TimeAt(int idx) const;
    // The next gem's start; for the last gem its own start plus 4000 ms.
    float TimeAtNext(int idx) const;

    int NumGems() const { return (int)mGems.size(); }
    bool Empty() const { return mGems.empty(); }
    // An index outside the list fails in every configuration.
    const GameGem &GetGem(int id) const;
    const GameGem &operator[](int id) const { return GetGem(id); }
    int Track() const { return mTrack; }
    int HopoThreshold() const { return mHopoThreshold; }

    std::vector<GameGem> mGems;

private:
    int mTrack;
    int mHopoThreshold;
};
