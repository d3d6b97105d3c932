#pragma once
#include "obj/Data.h"
#include <vector>

// A script value that holds over a stretch of song time (in the owner's unit: the MIDI event
// parsers count beats).
struct DataEvent {
    DataEvent() : start(0), end(0) {}
    DataEvent(float s, float e, const DataNode &v) : start(s), end(e), value(v) {}
    float start;
    float end;
    DataNode value;
};

// Stored events.
class RawDataEventList {
public:
    virtual ~RawDataEventList() {}
    // The event must not end before it starts.
    virtual void AddEvent(const DataEvent &e);
    virtual void Clear();
    int Size() const { return (int)mEvents.size(); }
    const DataEvent &Event(int i) const { return mEvents[i]; }
    // Storage of exactly the events' size.
    void Compact() { std::vector<DataEvent>(mEvents).swap(mEvents); }

    std::vector<DataEvent> mEvents;
};

// Events that never overlap, in time order, with a cursor that hands them out as time passes.
class DataEventList : public RawDataEventList {
public:
    DataEventList() : mCurIndex(0) {}
    // The event must start at or after the end of the last one.
    virtual void AddEvent(const DataEvent &e);
    virtual void Clear();
    // The next event becomes the first one not over at `time`.
    void Reset(float time);
    // The event at the cursor once it has started (the cursor moves on), else null.
    const DataEvent *NextEvent(float time);
    // The start of the event at the cursor, 1e30 when none is left.
    float NextEventTime() const;
    std::vector<DataEvent>::const_iterator NextIterator() const;
    int CurIndex() const { return mCurIndex; }
    void SetCurIndex(int i) { mCurIndex = i < 0 ? 0 : (i > Size() ? Size() : i); }

private:
    int mCurIndex;
};

class SymbolVec : public std::vector<Symbol> {
public:
    void Append(const SymbolVec &other) { insert(end(), other.begin(), other.end()); }
};
