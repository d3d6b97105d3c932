#pragma once
#include "os/Debug.h"
#include <algorithm>
#include <vector>

// A value that holds from a tick on.
template <class T> class TickedInfo {
public:
    TickedInfo(int tick, const T &value) : mTick(tick), mValue(value) {}
    int GetTick() const { return mTick; }
    const T &Value() const { return mValue; }

private:
    int mTick;
    T mValue;
};

// Values in non-decreasing tick order; the value at a tick is the last one at or before it.
template <class T> class TickedInfoCollection {
public:
    void AddInfo(int tick, const T &value) {
        ORV_ASSERT(mInfos.empty() || mInfos.back().GetTick() <= tick);
        mInfos.push_back(TickedInfo<T>(tick, value));
    }
    // The first value for a tick before all; there must be at least one (checked in every
    // configuration, answering a default value).
    const T &ValueAt(int tick) const {
        static const T kNone = T();
        if (!ORV_CHECK(!mInfos.empty())) return kNone;
        auto it = std::upper_bound(mInfos.begin(), mInfos.end(), tick,
                                   [](int t, const TickedInfo<T> &i) { return t < i.GetTick(); });
        if (it == mInfos.begin()) return it->Value();
        return (it - 1)->Value();
    }
    int Size() const { return (int)mInfos.size(); }
    bool Empty() const { return mInfos.empty(); }
    const TickedInfo<T> &operator[](int i) const { return mInfos[i]; }

    std::vector<TickedInfo<T>> mInfos;
};
