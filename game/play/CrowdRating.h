#pragma once
#include "game/play/Difficulty.h"

class DataArray;

// One performer's crowd meter, from 0 to 1: it rises as gems are played well and falls on
// misses. Below the warning level the HUD shows its red zone, below the lose level the song is
// lost; during the free ride at the start of the song it does not fall into the warning zone.
class CrowdRating {
public:
    CrowdRating();

    // The crowd settings of the difficulty in the current scoring, then Reset.
    void Configure(Difficulty d);
    // The band's meter for two players: it follows the harder difficulty, and the player on the
    // easier one (player 1 when equal) is adjusted: its note scores reach this meter mapped to
    // low + (high - low) x score, with its weight scaled by weightRatio.
    void ConfigureForCoop(Difficulty d0, Difficulty d1, int &adjustPlayer, float &low, float &high,
                          float &weightRatio);
    void Reset();
    void Update(float noteScore, float weight, float fractionComplete);
    bool IsInWarning() const { return mValue < mWarningLevel; }
    bool IsBelowLoseLevel() const { return mValue < mLoseLevel; }
    void SetValue(float v);

    float GetValue() const { return mValue; }
    float GetRawValue() const { return mRawValue; }
    bool IsActive() const { return mActive; }
    void SetActive(bool active) { mActive = active; }
    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    float GetNoteWeight() const { return mDefaultWeight; }
    float GetWarningLevel() const { return mWarningLevel; }
    float GetLoseLevel() const { return mLoseLevel; }
    float GetFreeRide() const { return mFreeRide; }

private:
    DataArray *mConfig;
    bool mActive;
    float mRawValue;
    float mValue;
    float mMin;
    float mMax;
    float mDefaultWeight;
    float mWarningLevel;
    float mLoseLevel;
    float mFreeRide;
};
