// Message sources: sinks by message and by event, with handler renaming.
#include "obj/MsgSource.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

// New sinks go to the front: they are called before older ones, and one added while this list is
// being walked is not reached by that walk.
void MsgSource::EventSink::Add(Orv::Object *s, Symbol handler) { sinks.push_front(Sink{s, handler}); }

// Empties the entry instead of erasing it, because OnExport may be standing on it in the middle of
// a walk; an outermost export erases it later.
void MsgSource::EventSink::Remove(Orv::Object *s, MsgSource *src) {
    for (Sink &sink : sinks) {
        if (sink.obj == s) {
            if (src) s->Release(src);
            sink.obj = nullptr;
            return;
        }
    }
}

MsgSource::~MsgSource() {
    for (Orv::Object *s : mSinks)
        if (s) s->Release(this);
    // Emptied entries gave up their reference when they were removed, so only those with an object
    // release one.
    for (EventSink &es : mEventSinks)
        for (Sink &sink : es.sinks)
            if (sink.obj) sink.obj->Release(this);
    mSinks.clear();
    mEventSinks.clear();
}

void MsgSource::AddSink(Orv::Object *s, Symbol event, Symbol handler) {
    // Checked in every configuration: a null sink would be called, and a source that is its
    // own sink under the message's own name would export to itself for ever.
    if (!ORV_CHECK(s)) return;
    // The old registration goes first, so adding the same object and event again just changes the
    // handler. It also keeps an object from being in both lists: a sink for everything that is
    // added for one event from then on gets only that event.
    RemoveSink(s, event);
    if (event.Null()) {
        if (!ORV_CHECK(s != this)) return;
        s->AddRef(this);
        mSinks.push_front(s);
        return;
    }
    if (handler.Null()) handler = event;
    if (!ORV_CHECK((s != this) || (handler != event))) return;
    s->AddRef(this);
    for (EventSink &es : mEventSinks) {
        if (es.event == event) {
            es.Add(s, handler);
            return;
        }
    }
    mEventSinks.push_back(EventSink{event, {}});
    mEventSinks.back().Add(s, handler);
}

void MsgSource::RemoveSink(Orv::Object *s, Symbol event) {
    if (!ORV_CHECK(s)) return;
    for (Orv::Object *&sink : mSinks) {
        if (sink == s) {
            s->Release(this);
            sink = nullptr;
            return;
        }
    }
    for (EventSink &es : mEventSinks) {
        if (event.Null()) {
            es.Remove(s, this);
        } else if (es.event == event) {
            es.Remove(s, this);
            return;
        }
    }
}

// Goes through AddSink, so this source takes its own references and a sink it already has for an
// event takes on the other's handler. Each addition goes to the front, which turns the order
// round: c, b, a arrives as a, b, c.
void MsgSource::MergeSinks(MsgSource *other) {
    if (!other || other == this) return;
    for (Orv::Object *s : other->mSinks)
        if (s) AddSink(s);
    for (EventSink &es : other->mEventSinks)
        for (Sink &sink : es.sinks)
            if (sink.obj) AddSink(sink.obj, es.event, sink.handler);
}

// Drops the registrations of the object that goes; the replacement is not made a sink.
void MsgSource::Replace(Orv::Object *from, Orv::Object *to) { RemoveSink(from); }

namespace {

// Keeps the export count and the message's own symbol right even when a sink fails.
class ExportScope {
public:
    ExportScope(int &count) : mCount(count), mMsg(nullptr) { mCount++; }
    ~ExportScope() {
        // The array belongs to the sender, who must find its own symbol in node 1 again after
        // handlers were written over it.
        if (mMsg) mMsg->Node(1) = mSaved;
        mCount--;
    }
    void Keep(DataArray *msg) {
        mMsg = msg;
        mSaved = msg->Node(1);
    }

private:
    int &mCount;
    DataArray *mMsg;
    DataNode mSaved;
};

}

DataNode MsgSource::OnExport(DataArray *msg) {
    ExportScope scope(mExporting);
    // A handler may send another message through this source. Only the outermost export erases
    // emptied entries, since an inner one could erase the entry an outer walk is about to visit.
    bool outermost = mExporting == 1;
    for (auto it = mSinks.begin(); it != mSinks.end();) {
        auto cur = it++;
        if (!*cur) {
            if (outermost) mSinks.erase(cur);
            continue;
        }
        (*cur)->Handle(msg, false);
    }
    auto es = mEventSinks.begin();
    for (; es != mEventSinks.end(); ++es)
        if (es->event == msg->Sym(1)) break;
    if (es == mEventSinks.end()) return DataNode(kDataUnhandled, 0);
    scope.Keep(msg);
    for (auto it = es->sinks.begin(); it != es->sinks.end();) {
        auto cur = it++;
        if (!cur->obj) {
            if (outermost) es->sinks.erase(cur);
            continue;
        }
        // A sink added for hit with the handler on_hit gets the same array with on_hit in node 1;
        // the arguments stay as they are.
        msg->Node(1) = DataNode(cur->handler);
        cur->obj->Handle(msg, false);
    }
    // Entries emptied after the walk passed them still count here, so the event may stay until a
    // later export clears them.
    if (outermost && es->sinks.empty()) mEventSinks.erase(es);
    return DataNode(kDataUnhandled, 0);
}

DataNode MsgSource::Handle(DataArray *msg, bool warn) {
    static Symbol add_sink("add_sink"), add_sinks("add_sinks"), remove_sink("remove_sink");
    Symbol m = msg->Sym(1);
    if (m == add_sink) {
        Orv::Object *s = msg->GetObj(2);
        // With 3 nodes the object becomes a sink for every message, a fourth node limits it to one
        // event, and a fifth names the handler.
        Symbol event = msg->Size() > 3 ? msg->Sym(3) : Symbol();
        Symbol handler = msg->Size() > 4 ? msg->ForceSym(4) : Symbol();
        AddSink(s, event, handler);
        return DataNode(0);
    }
    if (m == add_sinks) {
        Orv::Object *s = msg->GetObj(2);
        for (int i = 3; i < msg->Size(); i++) AddSink(s, msg->Sym(i));
        return DataNode(0);
    }
    if (m == remove_sink) {
        Orv::Object *s = msg->GetObj(2);
        RemoveSink(s, msg->Size() > 3 ? msg->Sym(3) : Symbol());
        return DataNode(0);
    }
    OnExport(msg);
#ifdef ORV_DEBUG
    if (warn) DebugNotify(MakeString("Unhandled msg: %s", m));
#endif
    // Sinks only listen: their results are dropped, and the message counts as unhandled even when
    // one acted on it.
    return DataNode(kDataUnhandled, 0);
}
