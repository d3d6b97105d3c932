// A song with no gems, only a length, at 120 beats a minute (480 ticks a beat): what the band's
// characters need of the song to schedule their walks and star power.
#pragma once
#include "beatmatch/GameGem.h"
#include "game/play/SongDBInterface.h"

class LengthSongDB : public SongDBInterface {
public:
    explicit LengthSongDB(float beats = 0) : mTicks((int)(beats * 480)) {}
    const GameGem &GetGem(int, int) const override {
        static GameGem sNone;
        return sNone;
    }
    int GetTotalGems(int, int) const override { return 0; }
    float GetSongDurationMs() const override { return mTicks / 480.0f * 500; }
    bool IsStarPhraseStart(int, int) const override { return false; }
    bool IsInStarPhrase(int, int) const override { return false; }
    bool IsStarPhraseEnd(int, int) const override { return false; }
    float GetScoreMultiplier(int) const override { return 1; }
    int GetBaseMaxPoints(int) const override { return 1; }
    float GetNormalizedBaseMaxPoints() const override { return 1; }
    int GetSongDurationTick() const override { return mTicks; }
    float TickToTime(float tick) const override { return tick / 480 * 500; }
    float TimeToTick(float ms) const override { return ms / 500 * 480; }

    int mTicks;
};
