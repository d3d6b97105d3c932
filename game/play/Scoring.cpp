/*
 * Holds the scoring rules of a game mode and the star calculations built on them. SetupScoring
 * reads a type's rules from the configuration into the one current Scoring, and GetScoring hands
 * it out, so setup has to come before any use. Hits are classed by timing error, streaks become
 * multipliers, and scores become stars by comparison with fractions of a maximum. The free
 * functions at the end supply the current song and the player's difficulty; the co-operative ones
 * use a maximum listed for each song instead.
 */
#include "game/play/Scoring.h"
#include "game/flow/GameConfig.h"
#include "game/play/RangeAssert.h"
#include "game/play/SongDBInterface.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/System.h"
#include <cmath>

// Owned by SetupScoring, and null until its first call.
Scoring *gScoring = nullptr;

// Both factors default to 1, so a default configuration leaves the score and the crowd weight
// unchanged.
StarPowerConfig::StarPowerConfig()
    : mRechargeRate(0), mDeployRate(0), mStarPhrase(0), mWhammyRate(0), mReadyLevel(0), mMultiplier(1),
      mCrowdBoost(1), mMinLength(0), mWhammySpeed(0), mWhammyTimeout(0) {}

StarPowerConfig::StarPowerConfig(DataArray *sp) : StarPowerConfig() {
    // These four are fractions of a full meter. The range macro prints the expression as written,
    // so checking locals puts these plain names in the report.
    float rechargeRate = 0, deployRate = 0, starPhrase = 0, readyLevel = 0;
    sp->FindData(Symbol("recharge_rate"), rechargeRate);
    sp->FindData(Symbol("deploy_rate"), deployRate);
    sp->FindData(Symbol("star_phrase"), starPhrase);
    sp->FindData(Symbol("whammy_rate"), mWhammyRate);
    sp->FindData(Symbol("ready_level"), readyLevel);
    sp->FindData(Symbol("multiplier"), mMultiplier);
    sp->FindData(Symbol("crowd_boost"), mCrowdBoost);
    sp->FindData(Symbol("min_length"), mMinLength);
    sp->FindData(Symbol("whammy_speed"), mWhammySpeed);
    sp->FindData(Symbol("whammy_timeout"), mWhammyTimeout);
    ORV_ASSERT_RANGE(0, rechargeRate, 1);
    ORV_ASSERT_RANGE(0, deployRate, 1);
    ORV_ASSERT_RANGE(0, starPhrase, 1);
    ORV_ASSERT_RANGE(0, readyLevel, 1);
    mRechargeRate = rechargeRate;
    mDeployRate = deployRate;
    mStarPhrase = starPhrase;
    mReadyLevel = readyLevel;
    // Times become ms to match the times used in play: 0.5 in the file becomes 500.
    mMinLength *= 1000.0f;
    mWhammySpeed /= 100.0f;
    mWhammyTimeout *= 1000.0f;
}

Scoring::Scoring(Symbol type)
    : mHeadPoints(0), mTailPoints(0), mGoodThreshold(0), mPerfectThreshold(0), mConfig(SystemConfig(Symbol("scoring"))),
      mType(type) {
    mStarPower = StarPowerConfig(mConfig->FindArray(type)->FindArray("star_power"));
    DataArray *points = mConfig->FindArray("points");
    points->FindData(Symbol("head"), mHeadPoints);
    points->FindData(Symbol("tail"), mTailPoints);
    DataArray *errorClass = mConfig->FindArray("error_class");
    errorClass->FindData(Symbol("good"), mGoodThreshold);
    errorClass->FindData(Symbol("perfect"), mPerfectThreshold);
    // The base step gives streaks below the first configured one a multiplier of 1, and gives the
    // asserts below an entry to compare with.
    mMultipliers.push_back({0, 1});
    DataArray *streaks = mConfig->FindArray("streaks");
    // Element 0 is the key of the array, so the steps begin at 1. Both numbers must rise from step
    // to step, because GetStreakMult stops at the first step it cannot reach.
    for (int i = 1; i < streaks->Size(); i++) {
        DataArray *step = streaks->Array(i);
        MultInfo info = {step->Int(0), step->Int(1)};
        ORV_ASSERT(info.notes > mMultipliers.back().notes);
        ORV_ASSERT(info.multiplier > mMultipliers.back().multiplier);
        mMultipliers.push_back(info);
    }
}

const char *Scoring::HitTypeStr(HitType type) const {
    switch (type) {
    case kHitPoor: return "poor";
    case kHitGood: return "good";
    case kHitPerfect: return "perfect";
    }
    ORV_ASSERT_MSG(false, "Unknown HitType");
    return "<unknown>";
}

// Limits are inclusive and the tighter one is tested first. With perfect at 20 and good at 50, an
// error of 20 is perfect, 20.5 is good and 51 is poor. The error must not be negative, so callers
// pass an absolute value.
Scoring::HitType Scoring::ClassifyHit(float errorMs) const {
    ORV_ASSERT(errorMs >= 0);
    if (errorMs <= (float)mPerfectThreshold) return kHitPerfect;
    if (errorMs <= (float)mGoodThreshold) return kHitGood;
    return kHitPoor;
}

int Scoring::GetTailPoints(int durationTicks) const {
    // A length of 480 ticks earns mTailPoints in full. Working in double keeps the fraction until
    // the rounding, where halves go up: 25 points over 240 ticks is 12.5, which gives 13.
    return (int)std::lround((double)mTailPoints * durationTicks / 480.0);
}

int Scoring::GetStreakMult(int streak) const {
    int multiplier = 0;
    for (const MultInfo &info : mMultipliers) {
        // The last step reached wins. With steps at 10 and 20 notes for 2 and 3, a streak of 9
        // gives 1, 10 gives 2 and 25 gives 3.
        if (info.notes > streak) break;
        multiplier = info.multiplier;
    }
    ORV_ASSERT(multiplier >= 1);
    return multiplier;
}

DataArray *Scoring::GetCrowdConfig(Difficulty d) const {
    return mConfig->FindArray(mType)->FindArray("crowd")->FindArray((int)d);
}

float Scoring::GetCrowdWarningLevel(Difficulty d) const {
    float level = 0;
    GetCrowdConfig(d)->FindData(Symbol("warning_level"), level);
    return level;
}

DataArray *Scoring::Thresholds(Difficulty d) const {
    return mConfig->FindArray("star_ratings")->FindArray("thresholds")->FindArray((int)d);
}

int Scoring::GetNumStars(int score, Difficulty d, int maxPoints) const {
    return GetNumStars(Thresholds(d), score, maxPoints);
}

int Scoring::GetNumStars(DataArray *thresholds, int score, int maxPoints) const {
    int n = thresholds->Size() - 1;
    // Element 0 is the key, and the highest fraction is tried first. With fractions 0.5 and 0.75
    // of 10000 points, 7500 gives 5 stars, 7499 gives 4 and 4999 gives 3. If maxPoints is 0, any
    // score from 0 up earns the top rating.
    for (int i = n; i >= 1; i--) {
        if (thresholds->Float(i) * (float)maxPoints <= (float)score) return i + 3;
    }
    return 3;
}

Symbol Scoring::GetStarRating(int numStars) const {
    ORV_ASSERT_RANGE(3, numStars, 5);
    // The symbols are listed from 3 stars upward, so 3 stars reads index 0 and 5 stars index 2.
    return mConfig->FindArray("star_ratings")->FindArray("symbols")->Array(1)->Sym(numStars - 3);
}

int Scoring::GetScoreForStars(int stars, Difficulty d, int maxPoints) const {
    if (stars == 3) return 3;
    // Stars 4 and 5 use fractions 1 and 2. The cast drops the fraction and the 1 moves past it:
    // 0.5 of 10001 is 5000.5, which gives 5001.
    return (int)(Thresholds(d)->Float(stars - 3) * (float)maxPoints) + 1;
}

void SetupScoring(Symbol type) {
    delete gScoring;
    // Cleared before the new rules are read, so a GetScoring call in the meantime hits the assert
    // instead of returning the deleted object.
    gScoring = nullptr;
    gScoring = new Scoring(type);
}

Scoring *GetScoring() {
    ORV_ASSERT(gScoring);
    return gScoring;
}

int GetStarsForScore(int score, int player) {
    return GetScoring()->GetNumStars(score, TheGameConfig->GetDifficulty(player), TheSongDB->GetBaseMaxPoints(player));
}

int GetScoreForStars(int stars) {
    return GetScoring()->GetScoreForStars(stars, TheGameConfig->GetDifficulty(0), TheSongDB->GetBaseMaxPoints(0));
}

namespace {

// The score bounds for 4 and 5 stars in the current song; false when the song has no entry.
bool CoopBounds(int bounds[2]) {
    DataArray *coop = GetScoring()->GetConfig()->FindArray("star_ratings")->FindArray("coop");
    Symbol song = TheGameConfig->GetSong();
    // A song without an entry is an expected case: the lookup gives null, and the bounds are left
    // unset, so callers must not read them after false.
    DataArray *entry = coop->FindArray("max_scores")->FindArray(song, false);
    if (!entry) {
        TheDebug.Notify(MakeString("no coop score data for %s", song));
        return false;
    }
    DataArray *maxScores = entry->Array(1);
    DataArray *thresholds = coop->FindArray("thresholds");
    for (int k = 1; k <= 2; k++) {
        DataArray *pair = thresholds->Array(k);
        // Each pair names an index into the song's maximum scores and a fraction of it. A maximum
        // of 200000 with 0.75 gives a bound of 150000; any fraction of a point is dropped.
        bounds[k - 1] = (int)((float)maxScores->Int(pair->Int(0)) * pair->Float(1));
    }
    return true;
}

} // namespace

int GetCoopScoreForStars(int stars) {
    int bounds[2];
    // Without song data 5 stars asks for a fixed score and any other rating for 0.
    if (!CoopBounds(bounds)) return stars == 5 ? 2000000 : 0;
    if (stars == 4) return bounds[0] + 1;
    if (stars == 5) return bounds[1] + 1;
    return 3;
}

int GetStarsForCoopScore(int score) {
    int bounds[2];
    // Without song data every score counts as 5 stars.
    if (!CoopBounds(bounds)) return 5;
    if (score >= bounds[1]) return 5;
    if (score >= bounds[0]) return 4;
    return 3;
}
