/*
 * Plays an animation when the directory holding the object sends a chosen event, and reports
 * itself as blocking until the end time worked out for that animation. The event is a sink
 * registration on the directory, and it reaches Handle as a trigger message, which calls Trigger.
 * Trigger sets mEndTime, which IsBlocking compares with the UI clock. Copying, loading and
 * property edits all change mEvent between UnregisterEvent and RegisterEvent.
 */
#include "ui/UITrigger.h"
#include "obj/LoadMgr.h"
#include "obj/MsgSource.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Anim.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {

const Symbol &TriggerSym() {
    static Symbol trigger("trigger");
    return trigger;
}

}

UITrigger::UITrigger() : mEvent("ui_enter"), mAnim(this), mBlockTransition(false), mEndTime(0) { RegisterEvent(); }

UITrigger::~UITrigger() { mAnim = nullptr; }

void UITrigger::RegisterEvent() {
    // A directory that is null or not a MsgSource gives a null cast, and nothing is registered.
    if (MsgSource *src = dynamic_cast<MsgSource *>(Dir())) src->AddSink(this, mEvent, TriggerSym());
}

void UITrigger::UnregisterEvent() {
    // The sink is removed under the current mEvent, so this has to run before mEvent changes.
    if (MsgSource *src = dynamic_cast<MsgSource *>(Dir())) src->RemoveSink(this, mEvent);
}

void UITrigger::SetAnim(RndAnimatable *a) {
    mAnim = a;
    CheckAnim();
}

void UITrigger::CheckAnim() {
    RndAnimatable *a = mAnim.Ptr();
    if (!a || a->Rate() == RndAnimatable::k30_fps_ui) return;
    // Edit mode decides only whether a notice is given; the rate is changed either way.
    if (TheLoadMgr.EditMode())
        TheDebug.Notify(MakeString("Setting animatable rate to k30_fps_ui for %s", a->Name() ? a->Name() : ""));
    // The end time reckons at 30 frames a second of the UI clock.
    a->SetRate(RndAnimatable::k30_fps_ui);
}

void UITrigger::Trigger() {
    RndAnimatable *a = mAnim.Ptr();
    if (!a) return;
    // Copy and PreLoad assign the animation without checking its rate, so it is checked again
    // before playing.
    CheckAnim();
    a->Animate(0.0f, false, 0.0f);
    // Frames 0 to 60 last 60 / 30 = 2 seconds, so a firing at UI time 10 ends at 12. The absolute
    // value keeps the length positive for a range that runs backwards.
    mEndTime = TheTaskMgr.UISeconds() + std::fabs(a->StartFrame() - a->EndFrame()) / 30.0f;
}

bool UITrigger::IsBlocking() const {
    // A zero end time means no firing since the last Enter.
    return mBlockTransition && mEndTime != 0 && TheTaskMgr.UISeconds() < mEndTime;
}

void UITrigger::Enter() {
    // An earlier firing does not hold a panel that enters again.
    mEndTime = 0;
    UIComponent::Enter();
}

void UITrigger::Copy(const Orv::Object *from, Orv::CopyType type) {
    const UITrigger *t = dynamic_cast<const UITrigger *>(from);
    if (!t) TheDebug.Fail(MakeString("Can't copy %s into UITrigger", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
    // Taken off while mEvent still holds the old name; after the assignment the old registration
    // could no longer be named.
    UnregisterEvent();
    mEvent = t->mEvent;
    mAnim = t->mAnim.Ptr();
    mBlockTransition = t->mBlockTransition;
    RegisterEvent();
}

DataNode UITrigger::Handle(DataArray *msg, bool warn) {
    if (msg->Sym(1) == TriggerSym()) {
        Trigger();
        return DataNode(0);
    }
    // The base is asked with warnings off, so that UnhandledMsg alone applies the caller's warn
    // flag.
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UITrigger::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol event("event"), anim("anim"), block_transition("block_transition");
    Symbol name = path->Sym(0);
    if (name == event || name == block_transition) {
        ORV_ASSERT_MSG(path->Size() == 1 && op <= kPropInsert, "i == prop->Size() && op <= kPropInsert");
        if (path->Size() != 1 || op > kPropInsert)
            TheDebug.Fail(MakeString("%s: %s takes no path (i == prop->Size() && op <= kPropInsert)", PathName(this),
                                     name.Str()));
        if (op == kPropGet) {
            val = name == event ? DataNode(mEvent) : DataNode(mBlockTransition ? 1 : 0);
        } else if (name == event) {
            UnregisterEvent();
            mEvent = Symbol(val.Str());
            RegisterEvent();
        } else {
            mBlockTransition = val.Int() != 0;
        }
        return true;
    }
    if (name == anim) {
        bool r = PropSync(mAnim, val, path, 1, op);
        // A get or a size query leaves the animation as it was, so the rate is checked only after
        // the other operations.
        if (op != kPropGet && op != kPropSize) CheckAnim();
        return r;
    }
    return UIComponent::SyncProperty(path, val, op);
}

void UITrigger::Save(BinStream &s) {
    s << REV;
    UIComponent::Save(s);
    s << mEvent;
    s << mAnim;
    s << (unsigned char)(mBlockTransition ? 1 : 0);
}

void UITrigger::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UITrigger::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    // A newer revision is refused before any field or the event registration is touched.
    if (rev > REV) {
        TheDebug.Notify("Can't load new UITrigger");
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
    if (mRefused) return;
    UnregisterEvent();
    s >> mEvent;
    s >> mAnim;
    unsigned char b;
    s >> b;
    mBlockTransition = b != 0;
    // Registers under the event just read, the old one having been dropped above.
    RegisterEvent();
}

void UITrigger::PostLoad(BinStream &s) { UIComponent::PostLoad(s); }
