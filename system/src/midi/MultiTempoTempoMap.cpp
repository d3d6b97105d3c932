#include "midi/TempoMap.h"
#include "midi/Midi.h"
#include "os/Debug.h"

namespace {
// Answered when a map without points is asked (after the failure report): 120 beats a minute.
const MultiTempoTempoMap::TempoInfoPoint kNoPoint(0, 0, 500000);
}

MultiTempoTempoMap::MultiTempoTempoMap() { mTempoPoints.reserve(10); }

const MultiTempoTempoMap::TempoInfoPoint &MultiTempoTempoMap::PointForTick(float tick) const {
    // Checked in every configuration: a song file without a tempo leaves the map empty.
    if (!ORV_CHECK(mTempoPoints.size() >= 1)) return kNoPoint;
    size_t lo = 0, hi = mTempoPoints.size();
    // The last point at or before the tick.
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (mTempoPoints[mid].mTick <= tick) lo = mid;
        else hi = mid;
    }
    return mTempoPoints[lo];
}

const MultiTempoTempoMap::TempoInfoPoint &MultiTempoTempoMap::PointForTime(float ms) const {
    if (!ORV_CHECK(mTempoPoints.size() >= 1)) return kNoPoint;
    size_t lo = 0, hi = mTempoPoints.size();
    while (hi - lo > 1) {
        size_t mid = (lo + hi) / 2;
        if (mTempoPoints[mid].mMs <= ms) lo = mid;
        else hi = mid;
    }
    return mTempoPoints[lo];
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
