#pragma once
#include <vector>

// A song's tempo: converts between ticks (480 per quarter note) and milliseconds from the start.
class TempoMap {
public:
    virtual ~TempoMap() {}
    virtual float TickToTime(float tick) const = 0;
    virtual float TimeToTick(float ms) const = 0;
    // Milliseconds per quarter note at the tick.
    virtual float GetTempo(int tick) const = 0;
    virtual float GetTempoBPM(int tick) const = 0;
    virtual int GetNumTempoChangePoints() const = 0;
    // The tick of a change.
    virtual int GetTempoChangePoint(int index) const = 0;
};

// A tempo map of tempo changes, each holding until the next.
class MultiTempoTempoMap : public TempoMap {
public:
    struct TempoInfoPoint {
        TempoInfoPoint(float ms, int tick, int us) : mMs(ms), mTick(tick), mTempo(us) {}
        float mMs;
        int mTick;
        // Microseconds per quarter note.
        int mTempo;
    };

    MultiTempoTempoMap();
    virtual float TickToTime(float tick) const;
    virtual float TimeToTick(float ms) const;
    virtual float GetTempo(int tick) const;
    virtual float GetTempoBPM(int tick) const;
    virtual int GetNumTempoChangePoints() const { return (int)mTempoPoints.size(); }
    virtual int GetTempoChangePoint(int index) const;

    // The first point must be at tick 0 and each later one at a larger tick, with a tempo above
    // 0; a point that breaks this is refused (after the failure report) and false returned.
    bool AddTempoInfoPoint(int tick, int microsecondsPerQuarter);
    const std::vector<TempoInfoPoint> &Points() const { return mTempoPoints; }

private:
    const TempoInfoPoint &PointForTick(float tick) const;
    const TempoInfoPoint &PointForTime(float ms) const;

    std::vector<TempoInfoPoint> mTempoPoints;
};
