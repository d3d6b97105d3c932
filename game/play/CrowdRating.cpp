/*
 * Keeps a running average of note scores (mRawValue) and shows it as a meter: the raw span from
 * mMin to mMax is stretched to 0 to 1 and cut off outside. Configure or ConfigureForCoop has to
 * run first, as the constructor leaves the range and weight at 0; Update then feeds notes in.
 */
#include "game/play/CrowdRating.h"
#include "game/play/RangeAssert.h"
#include "game/play/Scoring.h"
#include "obj/Data.h"
#include <algorithm>

namespace {

struct CrowdSettings {
    float min, max, weight, warning, lose, freeRide;
};

CrowdSettings ReadSettings(DataArray *config) {
    CrowdSettings s;
    DataArray *range = config->FindArray("range");
    s.min = range->Float(1);
    s.max = range->Float(2);
    config->FindData(Symbol("note_weight"), s.weight);
    config->FindData(Symbol("warning_level"), s.warning);
    config->FindData(Symbol("lose_level"), s.lose);
    config->FindData(Symbol("free_ride"), s.freeRide);
    return s;
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

} // namespace

CrowdRating::CrowdRating()
    : mConfig(nullptr), mActive(false), mRawValue(0), mValue(0), mMin(0), mMax(0), mDefaultWeight(0),
      mWarningLevel(0), mLoseLevel(0), mFreeRide(0) {}

void CrowdRating::Configure(Difficulty d) {
    mConfig = GetScoring()->GetCrowdConfig(d);
    CrowdSettings s = ReadSettings(mConfig);
    mMin = s.min;
    mMax = s.max;
    mDefaultWeight = s.weight;
    mWarningLevel = s.warning;
    mLoseLevel = s.lose;
    mFreeRide = s.freeRide;
    ORV_ASSERT_RANGE(0, mDefaultWeight, 1);
    ORV_ASSERT_RANGE(0, mWarningLevel, 1);
    ORV_ASSERT_RANGE(0, mLoseLevel, 1);
    ORV_ASSERT_RANGE_EXCL(0, mMin, 1);
    ORV_ASSERT_RANGE(0, mMax, 1);
    // Comes last, because SetValue derives the raw value from mMin and mMax.
    Reset();
}

void CrowdRating::ConfigureForCoop(Difficulty d0, Difficulty d1, int &adjustPlayer, float &low, float &high,
                                   float &weightRatio) {
    if (d1 > d0) {
        adjustPlayer = 0;
        Configure(d1);
    } else {
        adjustPlayer = 1;
        Configure(d0);
    }
    CrowdSettings other = ReadSettings(GetScoring()->GetCrowdConfig(std::min(d0, d1)));
    // A meter of weight 0 never moves, whatever the ratio.
    weightRatio = mDefaultWeight != 0 ? other.weight / mDefaultWeight : 0;
    float span = other.max - other.min;
    if (span == 0) {
        // An empty range maps nothing: its scores reach the band unchanged.
        low = 0;
        high = 1;
        return;
    }
    // The line that takes other.min to mMin and other.max to mMax. With 0.4 to 0.9 mapped onto 0.2
    // to 0.8, low is -0.28 and high 0.92, so a score of 0.4 gives 0.2.
    low = (other.max * mMin - other.min * mMax) / span;
    high = low + (mMax - mMin) / span;
}

void CrowdRating::Reset() {
    mActive = true;
    SetValue(0.5f);
}

void CrowdRating::Update(float noteScore, float weight, float fractionComplete) {
    ORV_ASSERT(noteScore >= 0 && noteScore <= 1);
    float w = mDefaultWeight * weight;
    // With w 0.1 and raw 0.5, a score of 1 gives 0.55; on a range of 0.2 to 0.8 the meter then
    // reads about 0.58.
    float newRaw = Clamp01((1 - w) * mRawValue + w * noteScore);
    float newValue;
    if (newRaw <= mMin) {
        newValue = 0;
    } else if (newRaw >= mMax) {
        newValue = 1;
    } else {
        // The divisor is never 0 here: with mMin equal to mMax, one of the branches above is
        // taken.
        newValue = (newRaw - mMin) / (mMax - mMin);
    }
    // At or below the lose level the meter only rises.
    if (mValue <= mLoseLevel && newValue <= mValue) return;
    // Returning here leaves mRawValue alone too, so misses ignored during the free ride do not
    // pull the meter down later.
    if (newValue <= mWarningLevel && fractionComplete <= mFreeRide) return;
    mValue = newValue;
    mRawValue = newRaw;
}

void CrowdRating::SetValue(float v) {
    mValue = Clamp01(v);
    mRawValue = mMin + (mMax - mMin) * mValue;
}
