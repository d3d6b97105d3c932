#pragma once
#include "obj/Object.h"
#include "utl/StlAlloc.h"
#include <list>

// An object that broadcasts: sinks register for every message or for one message symbol
// (optionally under another handler name), and each message it exports reaches them.
class MsgSource : public virtual Orv::Object {
public:
    struct Sink {
        Orv::Object *obj;
        Symbol handler;
    };
    typedef std::list<Orv::Object *, StlNodeAlloc<Orv::Object *>> SinkList;
    struct EventSink;
    typedef std::list<EventSink, StlNodeAlloc<EventSink>> EventSinkList;
    struct EventSink {
        Symbol event;
        // Newest first; a removed sink stays as a null entry until an export erases it.
        std::list<Sink, StlNodeAlloc<Sink>> sinks;
        void Add(Orv::Object *s, Symbol handler);
        void Remove(Orv::Object *s, MsgSource *src);
    };

    MsgSource() : mExporting(0) {}
    MsgSource(const MsgSource &) = delete;
    MsgSource &operator=(const MsgSource &) = delete;
    virtual ~MsgSource();
    virtual void Replace(Orv::Object *from, Orv::Object *to);
    virtual DataNode Handle(DataArray *msg, bool warn);

    void AddSink(Orv::Object *s, Symbol event = Symbol(), Symbol handler = Symbol());
    void RemoveSink(Orv::Object *s, Symbol event = Symbol());
    void MergeSinks(MsgSource *other);
    // Sends the message to the sinks: all-message sinks first, then the sinks of its event.
    DataNode Export(DataArray *msg) { return OnExport(msg); }

    const SinkList &Sinks() const { return mSinks; }
    const EventSinkList &EventSinks() const { return mEventSinks; }

protected:
    DataNode OnExport(DataArray *msg);

private:
    SinkList mSinks;
    EventSinkList mEventSinks;
    // Exports running now; entries are erased only by the outermost, so no walk loses its place.
    int mExporting;
};
