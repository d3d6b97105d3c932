#pragma once

// A song position: the fractional tick from the song start and its measure, beat and tick.
struct SongPos {
    SongPos() : mTotalTick(0), mMeasure(0), mBeat(0), mTick(0), mBeatsPerMeasure(0) {}
    SongPos(float totalTick, int measure, int beat, int tick, int beatsPerMeasure)
        : mTotalTick(totalTick), mMeasure(measure), mBeat(beat), mTick(tick), mBeatsPerMeasure(beatsPerMeasure) {}
    float mTotalTick;
    int mMeasure;
    int mBeat;
    int mTick;
    int mBeatsPerMeasure;
};
