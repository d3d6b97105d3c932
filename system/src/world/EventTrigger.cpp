/*
 * Runs a set of effects when its directory sends an event: animations, messages to proxies,
 * sounds, and drawables shown or hidden. Each trigger adds itself to the directory as a sink, with
 * every kind of event delivered under its own message name, and Handle turns those messages into
 * enabling, arming or firing. Sinks are removed by event name, so the event lists may change only
 * between UnregisterEvents and RegisterEvents. Loading converts old records into filters and extra
 * triggers, and CleanupTriggers merges those that turn out alike.
 */
#include "world/EventTrigger.h"
#include "audio/Sfx.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/MsgSource.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjUtl.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Anim.h"
#include "render/AnimFilter.h"
#include "render/Draw.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The revision of the record being read, for the entries' readers.
int gRev = 0;
// The most nodes the editing aids' lists hold.
const int kMaxListNodes = 512;

// The name without directory and extension.
std::string Base(const char *name) { return FileGetBase(name ? name : ""); }

}

void EventTrigger::Anim::Save(BinStream &s) const { s << mAnim << mBlend << mWait << mDelay; }

void EventTrigger::Anim::Load(BinStream &s) { s >> mAnim >> mBlend >> mWait >> mDelay; }

void EventTrigger::ProxyCall::Save(BinStream &s) const { s << mProxy << mCall; }

void EventTrigger::ProxyCall::Load(BinStream &s) { s >> mProxy >> mCall; }

bool PropSync(EventTrigger::Anim &a, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol anim("anim"), blend("blend"), wait("wait"), delay("delay");
    // The path ends at the entry itself, so there is no field to sync and the entry counts as
    // found.
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == anim) return ::PropSync(a.mAnim, val, prop, i + 1, op);
    if (name == blend) return ::PropSync(a.mBlend, val, prop, i + 1, op);
    if (name == wait) return ::PropSync(a.mWait, val, prop, i + 1, op);
    if (name == delay) return ::PropSync(a.mDelay, val, prop, i + 1, op);
    return false;
}

bool PropSync(EventTrigger::ProxyCall &c, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol proxy("proxy"), call("call");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == proxy) {
        bool ret = ::PropSync(c.mProxy, val, prop, i + 1, op);
        // The call names a message of the former proxy, so a new proxy starts without one. Reads
        // and size queries leave it alone.
        if (ret && !(op & (kPropGet | kPropSize))) c.mCall = Symbol();
        return ret;
    }
    if (name == call) return ::PropSync(c.mCall, val, prop, i + 1, op);
    return false;
}

EventTrigger::EventTrigger()
    : mAnims(this), mProxyCalls(this), mSounds(this), mShows(this), mHides(this), mNextRandom(this),
      mEnabled(true), mWaiting(false), mSource(this) {
    // The event lists are still empty here, so no sink is added yet.
    RegisterEvents();
}

EventTrigger::~EventTrigger() {
    // Sinks left behind would send the directory's events to freed memory.
    UnregisterEvents();
}

// The object the sinks were last added to. It can differ from Dir() after the trigger has moved to
// another directory.
MsgSource *EventTrigger::Source() const { return dynamic_cast<MsgSource *>(mSource.Ptr()); }

// Adds sinks without removing those already on the same source, so a caller changing the events
// must unregister first. Does nothing when the directory is no message source.
void EventTrigger::RegisterEvents() {
    MsgSource *src = dynamic_cast<MsgSource *>(Dir());
    if (!src) return;
    // Moved to another directory: the old one keeps none of this trigger's sinks.
    if (Source() && Source() != src) UnregisterEvents();
    static Symbol trigger("trigger"), enable("enable"), disable("disable"), wait_for("wait_for");
    // The last argument is the name the event arrives under, which is how Handle tells a firing
    // event from an enabling, disabling or awaited one.
    if (!mEvent.Null()) src->AddSink(this, mEvent, trigger);
    for (Symbol e : mEnableEvents) src->AddSink(this, e, enable);
    for (Symbol e : mDisableEvents) src->AddSink(this, e, disable);
    for (Symbol e : mWaitForEvents) src->AddSink(this, e, wait_for);
    mSource = Dir();
    // Registering also enables, so an edit of the events, a copy or a load ends an earlier
    // disable.
    mEnabled = true;
}

// Works from the names now in the lists, so it must run before they are changed; a sink under a
// name already overwritten would stay behind. With no remembered source it tries the present
// directory.
void EventTrigger::UnregisterEvents() {
    MsgSource *src = Source();
    if (!src) src = dynamic_cast<MsgSource *>(Dir());
    if (!src) return;
    if (!mEvent.Null()) src->RemoveSink(this, mEvent);
    for (Symbol e : mEnableEvents) src->RemoveSink(this, e);
    for (Symbol e : mDisableEvents) src->RemoveSink(this, e);
    for (Symbol e : mWaitForEvents) src->RemoveSink(this, e);
    mSource = nullptr;
}

// Picks one trigger from the chain that starts here and follows mNextRandom, each with one place
// in the draw. For A, B, C linked in that order, firing A draws from all three, while firing B
// draws from B and C only.
void EventTrigger::Trigger() {
    // Disarmed before anything runs, so a further awaited event does not fire it again until it is
    // armed anew.
    mWaiting = false;
    EventTrigger *chosen = this;
    if (mNextRandom) {
        std::vector<EventTrigger *> chain{this};
        for (EventTrigger *t = mNextRandom; t; t = t->mNextRandom) {
            // Without this test a chain that links back to itself would never end. The members
            // gathered so far still take part in the draw.
            if (std::find(chain.begin(), chain.end(), t) != chain.end()) {
                ORV_NOTIFY("%s: next_random loops back to %s", Name(), t->Name());
                break;
            }
            chain.push_back(t);
        }
        // The size serves as an exclusive upper bound: a chain of three has the indices 0 to 2.
        chosen = chain[RandomInt(0, (int)chain.size())];
    }
    // Calls TriggerSelf and not Trigger, which would draw again from the rest of the chain. The
    // chosen trigger's own enabled and waiting states are not consulted.
    chosen->TriggerSelf();
}

void EventTrigger::TriggerSelf() {
    for (Anim &a : mAnims) {
        if (a.mAnim) a.mAnim->Animate(a.mBlend, a.mWait, a.mDelay);
    }
    for (ProxyCall &c : mProxyCalls) {
        // An entry without a proxy or a call is unfinished and sends nothing.
        if (!c.mProxy || c.mCall.Null()) continue;
        Message msg(c.mCall);
        c.mProxy->Handle(msg, true);
    }
    for (Sfx *s : mSounds) {
        if (s) s->Play(0, 0, 0);
    }
    for (RndDrawable *d : mShows) {
        if (d) d->SetShowing(true);
    }
    // Runs after the shows, so a drawable in both lists ends up hidden.
    for (RndDrawable *d : mHides) {
        if (d) d->SetShowing(false);
    }
    static Message trigger(Symbol("trigger"));
    // Goes straight to the base class's handler. Sent through this class's Handle, the message
    // would fire the trigger again without end.
    Orv::Object::Handle(trigger, false);
}

// Lists the directories found below this one for the editor to choose from, with a null object
// last as the choice of no proxy.
DataNode EventTrigger::OnListProxies() {
    DataArray *a = new DataArray(0);
    std::vector<Orv::Object *> dirs;
    if (Dir()) {
        for (ObjDirItr<ObjectDir> it(Dir(), true); it; ++it) {
            if ((ObjectDir *)it != Dir()) dirs.push_back(static_cast<Orv::Object *>((ObjectDir *)it));
        }
    }
    // Leaves one slot for the closing null, so at most 511 directories are listed.
    if ((int)dirs.size() > kMaxListNodes - 1) dirs.resize(kMaxListNodes - 1);
    a->Resize((int)dirs.size() + 1);
    for (int i = 0; i < (int)dirs.size(); i++) a->Node(i) = DataNode(dirs[i]);
    a->Node((int)dirs.size()) = DataNode((Orv::Object *)nullptr);
    return DataNode::Adopt(a, kDataArray);
}

// Lists the messages the edited entry's proxy can be sent, after an empty symbol that stands for
// no call.
DataNode EventTrigger::OnProxyCalls() {
    DataArray *a = new DataArray(1);
    a->Node(0) = DataNode(Symbol());
    DataNode *pathVar = DataVariable(Symbol("pexa.prop_path"));
    DataArray *path = pathVar->Type() == kDataArray ? pathVar->Array() : nullptr;
    ObjectDir *proxy = nullptr;
    // The path being edited has the form (proxy_calls 2 call), with the field's name in node 2.
    // Putting "proxy" there reads the sibling field of the same entry. The array belongs to the
    // variable, so the old node is put back at once.
    if (path && path->Size() > 2) {
        DataNode saved = path->Node(2);
        path->Node(2) = DataNode(Symbol("proxy"));
        DataNode *v = Property(path, true);
        path->Node(2) = saved;
        if (v) proxy = dynamic_cast<ObjectDir *>(v->GetObj());
    }
    DataArray *def = proxy ? static_cast<Orv::Object *>(proxy)->TypeDef() : nullptr;
    if (def) {
        for (int i = 1; i < def->Size() && a->Size() < kMaxListNodes; i++) {
            if (def->Node(i).Type() != kDataArray) continue;
            DataArray *entry = def->Array(i);
            // Only entries of the form (name {command}) are handlers; other parts of the type
            // definition are passed over.
            if (entry->Size() >= 2 && entry->Node(1).Type() == kDataCommand) a->Insert(a->Size(), entry->Node(0));
        }
    }
    return DataNode::Adopt(a, kDataArray);
}

DataNode EventTrigger::Handle(DataArray *msg, bool warn) {
    static Symbol trigger("trigger"), enable("enable"), disable("disable"), wait_for("wait_for"),
        list_proxies("list_proxies"), proxy_calls("proxy_calls");
    Symbol m = msg->Sym(1);
    if (m == trigger) {
        // While disabled the event is dropped, not remembered. With awaited events it only arms
        // the trigger, and the wait_for message does the firing.
        if (mEnabled) {
            if (mWaitForEvents.empty()) {
                Trigger();
            } else {
                mWaiting = true;
            }
        }
        return DataNode(0);
    }
    if (m == enable) {
        mEnabled = true;
        return DataNode(0);
    }
    if (m == disable) {
        mEnabled = false;
        return DataNode(0);
    }
    if (m == wait_for) {
        // One awaited event is enough, whichever comes first. mEnabled is tested when arming and
        // not again here.
        if (mWaiting) Trigger();
        return DataNode(0);
    }
    if (m == list_proxies) return OnListProxies();
    if (m == proxy_calls) return OnProxyCalls();
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool EventTrigger::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol event("event"), anims("anims"), proxy_calls("proxy_calls"), sounds("sounds"), shows("shows"),
        hides("hides"), enable_events("enable_events"), disable_events("disable_events"),
        wait_for_events("wait_for_events"), next_random("next_random");
    Symbol name = path->Sym(0);
    bool events = name == event || name == enable_events || name == disable_events || name == wait_for_events;
    if (events) {
        bool change = !(op & (kPropGet | kPropSize));
        // Must come before the sync, while the lists still hold the names the sinks were added
        // under. Registering afterwards adds sinks for the new names.
        if (change) UnregisterEvents();
        bool ret;
        if (name == event) {
            ret = PropSync(mEvent, val, path, 1, op);
        } else {
            Symbols &l = name == enable_events ? mEnableEvents
                         : name == disable_events ? mDisableEvents
                                                  : mWaitForEvents;
            ret = PropSync(l, val, path, 1, op);
        }
        if (change) RegisterEvents();
        return ret;
    }
    if (name == anims) return PropSync(mAnims, val, path, 1, op);
    if (name == proxy_calls) return PropSync(mProxyCalls, val, path, 1, op);
    if (name == sounds) return PropSync(mSounds, val, path, 1, op);
    if (name == shows) return PropSync(mShows, val, path, 1, op);
    if (name == hides) return PropSync(mHides, val, path, 1, op);
    if (name == next_random) return PropSync(mNextRandom, val, path, 1, op);
    return false;
}

// The last fields stand in the order the revisions added them, which lets Load stop early for
// older records: awaited events from 6, the random link from 7, proxy calls from 8.
void EventTrigger::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    s << mEvent << mAnims << mSounds << mShows << mHides;
    s << mEnableEvents << mDisableEvents << mWaitForEvents;
    s << mNextRandom;
    s << mProxyCalls;
}

void EventTrigger::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const EventTrigger *f = dynamic_cast<const EventTrigger *>(from);
    // Copying from another class takes only the base part. Copying from itself ends here too,
    // before the lists are touched.
    if (!f || f == this) return;
    UnregisterEvents();
    mEvent = f->mEvent;
    mAnims = f->mAnims;
    mProxyCalls = f->mProxyCalls;
    mSounds = f->mSounds;
    mShows = f->mShows;
    mHides = f->mHides;
    mEnableEvents = f->mEnableEvents;
    mDisableEvents = f->mDisableEvents;
    mWaitForEvents = f->mWaitForEvents;
    // Copies the link and not the trigger it points to, so both triggers share the rest of the
    // chain.
    mNextRandom = f->mNextRandom.Ptr();
    RegisterEvents();
}

// Turns one old animation entry into a filter on the target and adds that filter to mAnims.
void EventTrigger::LoadOldAnim(BinStream &s, RndAnimatable *target, Symbol event) {
    int rate, type, start, end;
    float period, blend, delay;
    bool jump;
    // The whole entry is read before the checks, so the stream stays in step even when no filter
    // can be made.
    s >> rate >> type >> start >> end >> period >> blend >> jump >> delay;
    if (!target || s.Fail() || !Dir()) return;
    // A target "lights.anim" and an event "intro" give "lights_intro.filt".
    std::string name = MakeString("%s_%s.filt", Base(target->Name()).c_str(), event.Str());
    RndAnimFilter *filt = new RndAnimFilter;
    filt->SetName(NextName(name.c_str(), Dir()), Dir());
    filt->SetAnim(target);
    filt->SetRate(rate);
    float fstart = (float)start, fend = (float)end;
    // A jump goes straight to the end frame: start 0, end 30 and period 2 become a filter from 30
    // to 30 with a blend of 2.
    if (jump) {
        fstart = fend;
        blend = period;
    }
    filt->SetProperty(Symbol("type"), DataNode(type));
    filt->SetProperty(Symbol("start"), DataNode(fstart));
    filt->SetProperty(Symbol("end"), DataNode(fend));
    filt->SetProperty(Symbol("period"), DataNode(period));
    Anim a(this);
    a.mAnim = filt;
    a.mBlend = blend;
    a.mDelay = delay;
    mAnims.push_back(a);
}

void EventTrigger::LoadOldEvent(BinStream &s, int rev, Orv::Object *target, const char *base) {
    s >> mEvent;
    // A base is passed only when the record holds several events; each trigger is then named after
    // its own event.
    if (base && Dir()) {
        std::string name = MakeString("%s_%s.trig", base, mEvent.Str());
        SetName(NextName(name.c_str(), Dir()), Dir());
    }
    RndAnimatable *anim = dynamic_cast<RndAnimatable *>(target);
    if (rev < 5) {
        bool has;
        s >> has;
        // With the flag off the entry's fields are still in the stream, so it is read with a null
        // target and dropped.
        LoadOldAnim(s, has ? anim : nullptr, mEvent);
    } else {
        int m = ReadCount(s);
        EventTrigger *cur = this;
        for (int k = 0; k < m && !s.Fail(); k++) {
            // The first animation stays in this trigger and each further one gets a new trigger
            // linked through mNextRandom, so a firing plays one of them. The new ones get no event
            // of their own. With m = 3 their numbers are 2 and then 1.
            if (k > 0 && Dir()) {
                EventTrigger *next = new EventTrigger;
                std::string name = MakeString("%s_%d.trig", Base(Name()).c_str(), m - k);
                next->SetName(NextName(name.c_str(), Dir()), Dir());
                cur->mNextRandom = next;
                cur = next;
            }
            cur->LoadOldAnim(s, anim, mEvent);
        }
    }
    int kind;
    s >> kind;
    RndDrawable *draw = dynamic_cast<RndDrawable *>(target);
    const char *targetName = target ? target->Name() : "''";
    // Kinds 1 and 2 become an entry in the shows or hides. Kinds 3 and 4 have no counterpart here
    // and are only reported.
    if (kind == 1 && draw) mShows.push_back(draw);
    if (kind == 2 && draw) mHides.push_back(draw);
    if (kind == 3) ORV_NOTIFY("%s: can't enable %s", Name(), targetName);
    if (kind == 4) ORV_NOTIFY("%s: can't disable %s", Name(), targetName);
    if (rev >= 2) {
        float delay;
        s >> delay;
        if (delay != 0) {
            for (Anim &a : mAnims) {
                // The old delay counts seconds, so it can be added only to animations that run in
                // seconds; for others it is reported.
                if (a.mAnim && a.mAnim->Units() == Task::kTaskSeconds) {
                    a.mDelay += delay;
                } else {
                    ORV_NOTIFY("%s: anim delay not in seconds", Name());
                }
            }
        }
    }
    if (rev >= 4) {
        // The text has no field to go to, so it is read to advance the stream and shown in a
        // notice.
        char text[256];
        s.ReadString(text, sizeof(text));
        if (*text) ORV_NOTIFY("%s: %s", Name(), text);
    }
}

void EventTrigger::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        ORV_NOTIFY("Can't load new EventTrigger");
        return;
    }
    // Puts the previous revision back on leaving, so a load nested in another does not change the
    // revision the outer one works with.
    struct RevScope {
        int old;
        explicit RevScope(int r) : old(gRev) { gRev = r; }
        ~RevScope() { gRev = old; }
    } scope(rev);
    Orv::Object::Load(s);
    // Needed before the lists are read over, because sinks are removed by the names in them.
    UnregisterEvents();
    std::vector<EventTrigger *> made;
    if (rev < 7) {
        bool edit = TheLoadMgr.EditMode();
        // Forced on for the conversion. The former mode is restored after the loop, which is also
        // reached when the loop breaks off.
        TheLoadMgr.SetEditMode(true);
        char targetName[ObjStream::kNameSize];
        s.ReadString(targetName, sizeof(targetName));
        Orv::Object *target = *targetName && Dir() ? ObjStream::FindRef(this, targetName) : nullptr;
        int n = ReadCount(s);
        std::string base = Base(Name());
        EventTrigger *cur = this;
        for (int k = 0; k < n && !s.Fail(); k++) {
            // The first event goes into this trigger. Each further one gets a new trigger, whose
            // provisional name is replaced once its event is known.
            cur->LoadOldEvent(s, rev, target, n > 1 ? base.c_str() : nullptr);
            if (k + 1 < n) {
                if (!Dir()) break;
                cur = new EventTrigger;
                cur->SetName(NextName(MakeString("%s.trig", base.c_str()), Dir()), Dir());
                made.push_back(cur);
            }
        }
        TheLoadMgr.SetEditMode(edit);
    } else {
        s >> mEvent >> mAnims >> mSounds >> mShows >> mHides;
    }
    if (rev >= 3) s >> mEnableEvents >> mDisableEvents;
    if (rev >= 6) s >> mWaitForEvents;
    // The record stores these lists once, after all its events, so the extra triggers can get
    // their copies only now.
    for (EventTrigger *t : made) {
        t->mEnableEvents = mEnableEvents;
        t->mDisableEvents = mDisableEvents;
        t->mWaitForEvents = mWaitForEvents;
    }
    if (rev >= 7) s >> mNextRandom;
    if (rev >= 8) s >> mProxyCalls;
    RegisterEvents();
}

void CleanupTriggers(ObjectDir *dir) {
    if (!dir) return;
    // Gathered up front because triggers are deleted below, which must not happen under a running
    // directory iterator.
    std::vector<EventTrigger *> trigs;
    for (ObjDirItr<EventTrigger> it(dir, true); it; ++it) trigs.push_back(it);
    for (EventTrigger *t : trigs) {
        // Names are kept short; a longer one is cut to what the names hold.
        char buf[ObjStream::kNameSize];
        strncpy(buf, t->mEvent.Str(), sizeof(buf) - 1);
        // strncpy writes no terminator when the name fills the buffer.
        buf[sizeof(buf) - 1] = 0;
        FileNormalizePath(buf);
        t->mEvent = Symbol(buf);
    }
    for (size_t a = 0; a < trigs.size(); a++) {
        EventTrigger *A = trigs[a];
        for (size_t b = a + 1; b < trigs.size();) {
            EventTrigger *B = trigs[b];
            // All four event settings must agree. If the third trigger matches the first but the
            // second does not, the third is folded into the first and the second stays.
            if (B->mEvent != A->mEvent || B->mEnableEvents != A->mEnableEvents ||
                B->mDisableEvents != A->mDisableEvents || B->mWaitForEvents != A->mWaitForEvents) {
                b++;
                continue;
            }
            ORV_NOTIFY("Combining %s with %s", B->Name(), A->Name());
            for (EventTrigger::Anim &x : B->mAnims) A->mAnims.push_back(x);
            for (Sfx *x : B->mSounds) A->mSounds.push_back(x);
            for (RndDrawable *x : B->mShows) A->mShows.push_back(x);
            for (RndDrawable *x : B->mHides) A->mHides.push_back(x);
            for (EventTrigger::ProxyCall &x : B->mProxyCalls) A->mProxyCalls.push_back(x);
            B->mAnims.clear();
            B->mSounds.clear();
            B->mShows.clear();
            B->mHides.clear();
            B->mProxyCalls.clear();
            // Whatever pointed at B, such as another trigger's random link, must point at A before
            // B is deleted.
            MoveReferences(B, A);
            delete B;
            // The next trigger moves into place b, so b is not advanced after a merge.
            trigs.erase(trigs.begin() + b);
        }
    }
    // Filters come second: merged triggers can hold several that play the same range of the same
    // animation. The values are compared exactly, with no tolerance.
    std::vector<RndAnimFilter *> filts;
    for (ObjDirItr<RndAnimFilter> it(dir, true); it; ++it) filts.push_back(it);
    for (size_t a = 0; a < filts.size(); a++) {
        RndAnimFilter *F1 = filts[a];
        for (size_t b = a + 1; b < filts.size();) {
            RndAnimFilter *F2 = filts[b];
            if (F2->Anim() != F1->Anim() || F2->Start() != F1->Start() || F2->End() != F1->End() ||
                F2->Period() != F1->Period() || F2->Offset() != F1->Offset() || F2->Rate() != F1->Rate()) {
                b++;
                continue;
            }
            ORV_NOTIFY("Combining %s with %s", F2->Name(), F1->Name());
            MoveReferences(F2, F1);
            delete F2;
            filts.erase(filts.begin() + b);
        }
    }
}

namespace {

// Node 0 is the function's name and node 1 its argument. An object that is no directory becomes
// null, which CleanupTriggers ignores.
DataNode OnCleanupTriggers(DataArray *a) {
    CleanupTriggers(dynamic_cast<ObjectDir *>(a->GetObj(1)));
    return DataNode(0);
}

}

// Has to run before the class can be made by name or scripts can call cleanup_triggers.
void EventTrigger::Init() {
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
    DataRegisterFunc(Symbol("cleanup_triggers"), OnCleanupTriggers);
}
