#include "midi/TempoMap.h"
#include "midi/Midi.h"
#include "midi/MidiCheck.h"

namespace {
// Answered when a map without points is asked (after the failure report): 120 beats a minute.
const MultiTempoTempoMap::TempoInfoPoint kNoPoint(0, 0, 500000);
}

MultiTempoTempoMap::MultiTempoTempoMap() { mTempoPoints.reserve(10); }

namespace {

// The last point whose field is at or before the value; the first for an earlier value.
template <class F>
const MultiTempoTempoMap::TempoInfoPoint &LastPointAtOrBefore(const std::vector<MultiTempoTempoMap::TempoInfoPoint> &points,
                                                              float value, F field) {
    // Checked in every configuration: a song file without a tempo leaves the map empty.
    if (!ORV_CHECK_TEXT(points.size() >= 1, "mTempoPoints.size() >= 1")) return kNoPoint;
    size_t lo = 0, hi = points.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (field(points[mid]) <= value) lo = mid;
        else hi = mid;
    }
    return points[lo];
}

}

const MultiTempoTempoMap::TempoInfoPoint &MultiTempoTempoMap::PointForTick(float tick) const {
    return LastPointAtOrBefore(mTempoPoints, tick, [](const TempoInfoPoint &p) { return (float)p.mTick; });
}

const MultiTempoTempoMap::TempoInfoPoint &MultiTempoTempoMap::PointForTime(float ms) const {
    return LastPointAtOrBefore(mTempoPoints, ms, [](const TempoInfoPoint &p) { return p.mMs; });
}

float MultiTempoTempoMap::TickToTime(float tick) const {
    if (tick == 0) return 0;
    const TempoInfoPoint &p = PointForTick(tick);
    return p.mMs + ((tick - p.mTick) / kMidiTicksPerBeat * p.mTempo) / 1000.0f;
}

float MultiTempoTempoMap::TimeToTick(float ms) const {
    if (ms == 0) return 0;
    const TempoInfoPoint &p = PointForTime(ms);
    return p.mTick + ((ms - p.mMs) * 1000.0f / p.mTempo) * kMidiTicksPerBeat;
}

float MultiTempoTempoMap::GetTempo(int tick) const { return PointForTick(tick).mTempo / 1000.0f; }

float MultiTempoTempoMap::GetTempoBPM(int tick) const { return 60000.0f / GetTempo(tick); }

int MultiTempoTempoMap::GetTempoChangePoint(int index) const {
    if (!ORV_CHECK(index >= 0 && index < (int)mTempoPoints.size())) return 0;
    return mTempoPoints[index].mTick;
}

bool MultiTempoTempoMap::AddTempoInfoPoint(int tick, int us) {
    // Every conversion divides by the tempo.
    if (!ORV_CHECK(us > 0)) return false;
    if (mTempoPoints.empty()) {
        if (!ORV_CHECK(tick == 0)) return false;
    } else if (!ORV_CHECK(tick > mTempoPoints.back().mTick)) {
        return false;
    }
    float ms = mTempoPoints.empty() ? 0 : TickToTime(tick);
    mTempoPoints.push_back(TempoInfoPoint(ms, tick, us));
    return true;
}
