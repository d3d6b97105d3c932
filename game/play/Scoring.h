#pragma once
#include "game/play/Difficulty.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;

// The star-power constants of a scoring type. Units run from 0 (empty) to 1 (full).
struct StarPowerConfig {
    StarPowerConfig();
    // The type's `star_power` array; every key is required.
    explicit StarPowerConfig(DataArray *starPower);

    // Per downbeat while not deployed.
    float mRechargeRate;
    // Drained per measure while deployed.
    float mDeployRate;
    // Per captured phrase.
    float mStarPhrase;
    // Per beat of whammied sustain.
    float mWhammyRate;
    // The level from which it can be deployed.
    float mReadyLevel;
    // The score multiplier while deployed.
    int mMultiplier;
    // The crowd-weight factor while deployed.
    float mCrowdBoost;
    // Seconds in the file, kept in ms.
    float mMinLength;
    // Divided by 100 from the file: bar travel per ms that counts as moving.
    float mWhammySpeed;
    // Seconds in the file, kept in ms.
    float mWhammyTimeout;
};

// One step of the streak multipliers: from this many notes in a streak, this multiplier.
struct MultInfo {
    int notes;
    int multiplier;
};

// The scoring rules of the current game mode, from the configuration section `scoring`: hit
// classes by timing error, head and tail points, streak multipliers, the star-power constants
// and the crowd settings of the mode's scoring type, and the star ratings.
class Scoring {
public:
    enum HitType {
        kHitPoor = 0,
        kHitGood = 1,
        kHitPerfect = 2,
    };

    explicit Scoring(Symbol type);
    Scoring(const Scoring &) = delete;
    Scoring &operator=(const Scoring &) = delete;

    const char *HitTypeStr(HitType type) const;
    HitType ClassifyHit(float errorMs) const;
    // Tail points of a sustain of that many ticks, per slot.
    int GetTailPoints(int durationTicks) const;
    int GetStreakMult(int streak) const;
    DataArray *GetCrowdConfig(Difficulty d) const;
    float GetCrowdWarningLevel(Difficulty d) const;
    int GetNumStars(int score, Difficulty d, int maxPoints) const;
    // With the difficulty's thresholds array: its key, then the fractions for 4 stars, 5 stars...
    int GetNumStars(DataArray *thresholds, int score, int maxPoints) const;
    Symbol GetStarRating(int numStars) const;
    // The least score that earns the stars; 3 for 3 stars.
    int GetScoreForStars(int stars, Difficulty d, int maxPoints) const;

    int GetHeadPoints() const { return mHeadPoints; }
    int GetTailPointsPerBeat() const { return mTailPoints; }
    const std::vector<MultInfo> &GetMultipliers() const { return mMultipliers; }
    DataArray *GetConfig() const { return mConfig; }
    const StarPowerConfig &GetStarPowerConfig() const { return mStarPower; }
    Symbol GetType() const { return mType; }

private:
    DataArray *Thresholds(Difficulty d) const;

    int mHeadPoints;
    int mTailPoints;
    int mGoodThreshold;
    int mPerfectThreshold;
    std::vector<MultInfo> mMultipliers;
    DataArray *mConfig;
    StarPowerConfig mStarPower;
    Symbol mType;
};

// The scoring of the current game mode; players, star power and crowd ratings made while it is
// current refer to it, so it is replaced only between songs.
extern Scoring *gScoring;

// Replaces the current scoring with the rules of that type.
void SetupScoring(Symbol type);
Scoring *GetScoring();

// Stars of the current song, with the player's difficulty and base maximum.
int GetStarsForScore(int score, int player);
// The least score for the stars at player 0's difficulty and base maximum.
int GetScoreForStars(int stars);
// Co-operative stars from the current song's entry of `star_ratings` `coop` `max_scores`.
int GetCoopScoreForStars(int stars);
int GetStarsForCoopScore(int score);
