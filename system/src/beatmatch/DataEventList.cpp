/*
 * Stores timed events and hands them out in order through a cursor. AddEvent keeps them sorted and
 * apart, which Reset's binary search relies on.
 */
#include "beatmatch/DataEventList.h"
#include "os/Debug.h"
#include <algorithm>

void RawDataEventList::AddEvent(const DataEvent &info) {
    ORV_ASSERT(info.start <= info.end);
    mEvents.push_back(info);
}

// The swap gives the storage back, which clear() need not do.
void RawDataEventList::Clear() { std::vector<DataEvent>().swap(mEvents); }

void DataEventList::AddEvent(const DataEvent &info) {
    ORV_ASSERT(mEvents.empty() || mEvents.back().end <= info.start);
    RawDataEventList::AddEvent(info);
}

void DataEventList::Clear() {
    RawDataEventList::Clear();
    mCurIndex = 0;
}

void DataEventList::Reset(float time) {
    // With events 0 to 4 and 4 to 8, time 4 finds the first and 4.5 the second.
    auto it = std::lower_bound(mEvents.begin(), mEvents.end(), time,
                               [](const DataEvent &e, float t) { return e.end < t; });
    mCurIndex = (int)(it - mEvents.begin());
}

// Hands out one event a call; the pointer goes stale when the list grows.
const DataEvent *DataEventList::NextEvent(float time) {
    if (mCurIndex >= (int)mEvents.size()) return nullptr;
    const DataEvent &e = mEvents[mCurIndex];
    if (e.start > time) return nullptr;
    mCurIndex++;
    return &e;
}

float DataEventList::NextEventTime() const {
    if (mCurIndex >= (int)mEvents.size()) return 1e30f;
    return mEvents[mCurIndex].start;
}

std::vector<DataEvent>::const_iterator DataEventList::NextIterator() const {
    if (mCurIndex >= (int)mEvents.size()) return mEvents.end();
    return mEvents.begin() + mCurIndex;
}
