/*
 * Keeps a list of time-signature changes, each with the tick at which it starts, and converts
 * positions both ways by finding the change in force and counting from it. AddTimeSignature must
 * be called in measure order, because both conversions use binary searches over the list.
 */
#include "utl/MeasureMap.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <climits>

// Starts with 4/4 at tick 0, so the list is never empty and the lookups have an entry to fall back
// on.
MeasureMap::MeasureMap() { mTimeSigChanges.push_back(TimeSigChange(0, 4, 4, 0)); }

// Zero stands for a signature that cannot be used. For example, 7/8 gives 7 * 1920 / 8 = 1680.
int MeasureMap::TicksPerMeasure(int num, int denom) {
    if (num <= 0 || denom <= 0) return 0;
    long long ticks = (long long)num * kTicksPerWhole / denom;
    return ticks > INT_MAX ? 0 : (int)ticks;
}

int MeasureMap::DenominatorFromPower(int power) {
    if (power < 0 || power > kMaxDenominatorPower) return 0;
    return 1 << power;
}

bool MeasureMap::AddTimeSignature(int measure, int numerator, int denominator) {
    // Every later division is by the ticks per measure, so a signature without any is refused.
    if (TicksPerMeasure(numerator, denominator) <= 0) {
        ORV_NOTIFY("Bad time signature %d/%d at measure %d ignored", numerator, denominator, measure);
        return false;
    }
    if (measure == 0) {
        ORV_ASSERT(mTimeSigChanges.size() == 1);
        if (mTimeSigChanges.size() != 1) return false;
        mTimeSigChanges[0] = TimeSigChange(0, numerator, denominator, 0);
        return true;
    }
    const TimeSigChange &last = mTimeSigChanges.back();
    int measures_passed = measure - last.mMeasure;
    ORV_ASSERT(measures_passed > 0);
    // Out of order, the searches would no longer see a sorted map.
    if (measures_passed < 0) return false;
    // Computed in 64 bits so that the limit check sees the true value. From 4/4 at tick 0, a
    // change at measure 4 starts at 4 * 4 * 1920 / 4 = 7680.
    long long tick = last.mTick + (long long)last.mNumerator * measures_passed * kTicksPerWhole /
                                      last.mDenominator;
    if (tick > INT_MAX) {
        ORV_NOTIFY("Time signature at measure %d lies past the last tick", measure);
        return false;
    }
    mTimeSigChanges.push_back(TimeSigChange(measure, numerator, denominator, (int)tick));
    return true;
}

int MeasureMap::MeasureBeatTickToTick(int measure, int beat, int tick) const {
    // Finds the first change after the measure; the one before it is in force.
    auto it = std::upper_bound(mTimeSigChanges.begin(), mTimeSigChanges.end(), measure, CompareMeasure);
    const TimeSigChange &g = it == mTimeSigChanges.begin() ? *it : *(it - 1);
    long long t = g.mTick + (long long)(measure - g.mMeasure) * g.mNumerator * kTicksPerWhole / g.mDenominator +
                  (long long)beat * kTicksPerBeat + tick;
    return (int)t;
}

void MeasureMap::TickToMeasureBeatTick(int tick, int &measure, int &beat, int &tickInBeat) const {
    int beatsPerMeasure;
    TickToMeasureBeatTick(tick, measure, beat, tickInBeat, beatsPerMeasure);
}

// In 4/4, tick 2500 is one measure of 1920 with 580 left: measure 1, beat 1, tick 100, all counted
// from zero.
void MeasureMap::TickToMeasureBeatTick(int tick, int &measure, int &beat, int &tickInBeat,
                                       int &beatsPerMeasure) const {
    auto it = std::upper_bound(mTimeSigChanges.begin(), mTimeSigChanges.end(), tick, CompareTick);
    const TimeSigChange &g = it == mTimeSigChanges.begin() ? *it : *(it - 1);
    int perMeasure = TicksPerMeasure(g.mNumerator, g.mDenominator);
    int d = tick - g.mTick;
    int measures = d / perMeasure;
    measure = g.mMeasure + measures;
    int r = d - measures * perMeasure;
    beat = r / kTicksPerBeat;
    tickInBeat = r - beat * kTicksPerBeat;
    // Rounded down: 7/8 has 1680 ticks and gives 3, while its last 240 ticks are reported as beat
    // 3.
    beatsPerMeasure = perMeasure / kTicksPerBeat;
}

const MeasureMap::TimeSigChange &MeasureMap::GetTimeSignaturePoint(int index) const {
    if (!ORV_CHECK(index >= 0) || !ORV_CHECK(index < (int)mTimeSigChanges.size())) return mTimeSigChanges[0];
    return mTimeSigChanges[index];
}
