#pragma once

// The song position of a time.
struct SongPos {
    SongPos() : mTotalTick(0), mMeasure(0), mBeat(0), mTick(0), mBeatsPerMeasure(4) {}
    SongPos(float totalTick, int measure, int beat, int tick, int beatsPerMeasure)
        : mTotalTick(totalTick), mMeasure(measure), mBeat(beat), mTick(tick), mBeatsPerMeasure(beatsPerMeasure) {}
    // Fractional ticks from the song start, 480 a beat.
    float mTotalTick;
    // From 0.
    int mMeasure;
    // The beat within the measure, from 0.
    int mBeat;
    // The tick within the beat, 0 to 479.
    int mTick;
    int mBeatsPerMeasure;
};
