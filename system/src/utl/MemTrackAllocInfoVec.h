#pragma once

class AllocInfo;

// A fixed-capacity list of records over memory the tracker supplies.
class AllocInfoVec {
public:
    AllocInfoVec(AllocInfo **mem, int capacity)
        : mBegin(mem), mEnd(mem), mEndOfStorage(mem + capacity) {}
    // False (after the failure report) when full.
    bool push_back(AllocInfo *info);
    AllocInfo **begin() const { return mBegin; }
    AllocInfo **end() const { return mEnd; }
    int size() const { return int(mEnd - mBegin); }
    void clear() { mEnd = mBegin; }

private:
    AllocInfo **mBegin;
    AllocInfo **mEnd;
    AllocInfo **mEndOfStorage;
};
