#pragma once
#include "obj/ObjList.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"
#include <list>

class BinStream;
class MsgSource;
class ObjectDir;
class RndAnimatable;
class RndDrawable;
class Sfx;

// Reacts to named events of its directory: its event starts animations, calls handlers of proxy
// directories, plays sounds, shows and hides drawables and runs its own script's trigger
// handler. Other events enable or disable it, or release it when it waits. A chain of
// next_random links makes one firing pick one trigger of the chain. Old scene data kept this as
// per-target event records with animation filters; Load converts them.
class EventTrigger : public Orv::Object {
    ORV_DECLARE_OBJECT(EventTrigger)
public:
    static const int REV = 8;

    struct Anim {
        explicit Anim(Orv::Object *owner) : mAnim(owner), mBlend(0), mWait(false), mDelay(0) {}
        void Save(BinStream &s) const;
        void Load(BinStream &s);
        ObjPtr<RndAnimatable> mAnim;
        float mBlend;
        bool mWait;
        float mDelay;
    };
    struct ProxyCall {
        explicit ProxyCall(Orv::Object *owner) : mProxy(owner) {}
        void Save(BinStream &s) const;
        void Load(BinStream &s);
        ObjPtr<ObjectDir> mProxy;
        Symbol mCall;
    };
    typedef std::list<Symbol> Symbols;

    EventTrigger();
    virtual ~EventTrigger();

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;

    // The factory and cleanup_triggers.
    static void Init();

    // Fires this trigger or, along its next_random chain, one of its alternatives.
    void Trigger();
    void TriggerSelf();
    void RegisterEvents();
    void UnregisterEvents();

    Symbol Event() const { return mEvent; }
    bool Enabled() const { return mEnabled; }
    bool Waiting() const { return mWaiting; }
    EventTrigger *NextRandom() const { return mNextRandom; }

    Symbol mEvent;
    ObjList<Anim> mAnims;
    ObjList<ProxyCall> mProxyCalls;
    ObjPtrList<Sfx> mSounds;
    ObjPtrList<RndDrawable> mShows;
    ObjPtrList<RndDrawable> mHides;
    Symbols mEnableEvents;
    Symbols mDisableEvents;
    Symbols mWaitForEvents;
    ObjPtr<EventTrigger> mNextRandom;

private:
    void LoadOldEvent(BinStream &s, int rev, Orv::Object *target, const char *base);
    void LoadOldAnim(BinStream &s, RndAnimatable *target, Symbol event);
    DataNode OnListProxies();
    DataNode OnProxyCalls();

    bool mEnabled;
    bool mWaiting;
    // The directory the sinks were added to, the one they are taken from again, so a trigger
    // that moved or went away leaves none behind. Reached as a source only while it still is
    // one: a directory being destroyed has lost its source part before its objects go.
    ObjPtr<Orv::Object> mSource;
    MsgSource *Source() const;
};

// Merges triggers of one event and one set of conditions, and filters that play one range of
// one animation, in a directory and its subdirectories.
void CleanupTriggers(ObjectDir *dir);
