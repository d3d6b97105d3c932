#pragma once
#include <vector>

// Converts between absolute MIDI ticks and measure, beat and tick positions through the song's
// time-signature changes. A beat is always 480 ticks; a measure of n/d lasts n x 1920 / d ticks.
class MeasureMap {
public:
    static constexpr int kTicksPerBeat = 480;
    static constexpr int kTicksPerWhole = 1920;
    // The largest power of two a denominator may be: beyond it no signature keeps a whole tick
    // per measure.
    static constexpr int kMaxDenominatorPower = 10;

    struct TimeSigChange {
        TimeSigChange(int measure, int num, int denom, int tick)
            : mMeasure(measure), mNumerator(num), mDenominator(denom), mTick(tick) {}
        int mMeasure;
        int mNumerator;
        int mDenominator;
        int mTick;
    };

    MeasureMap();

    // Appends a change (or, at measure 0 of a fresh map, replaces the default). A signature that
    // gives no whole tick per measure (zero or negative parts, a huge denominator) comes from a
    // bad song file: it is reported and refused, and false is returned.
    bool AddTimeSignature(int measure, int numerator, int denominator);
    // The denominator 2^power of a MIDI time-signature event, or 0 when the power is out of range.
    static int DenominatorFromPower(int power);

    int MeasureBeatTickToTick(int measure, int beat, int tick) const;
    void TickToMeasureBeatTick(int tick, int &measure, int &beat, int &tickInBeat) const;
    void TickToMeasureBeatTick(int tick, int &measure, int &beat, int &tickInBeat,
                               int &beatsPerMeasure) const;

    int GetNumTimeSignaturePoints() const { return (int)mTimeSigChanges.size(); }
    // An index out of range fails and gives the first change.
    const TimeSigChange &GetTimeSignaturePoint(int index) const;

    static bool CompareTick(int tick, const TimeSigChange &c) { return tick < c.mTick; }
    static bool CompareMeasure(int measure, const TimeSigChange &c) { return measure < c.mMeasure; }

private:
    static int TicksPerMeasure(int num, int denom);

    std::vector<TimeSigChange> mTimeSigChanges;
};
