/*
 * Gives UI components a state, navigation links, a resource from the UI manager and a delayed
 * selection. SendSelect offers the selection to the UI and starts a countdown; Poll runs it down
 * and announces the result. The resource is looked up when the type is set: outside a load it is
 * held at once, while during PreLoad the hold waits for PostLoad.
 */
#include "ui/UIComponent.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

int UIComponent::sSelectFrames = 1;

UIComponent::UIComponent()
    : mRefused(false), mState(kNormal), mNavRight(this), mNavDown(this), mSelectCountdown(0), mResource(nullptr),
      mResourceGen(0), mResourceHeld(false), mLoading(0) {}

UIComponent::~UIComponent() {
    ReleaseResource();
    mNavRight = nullptr;
    mNavDown = nullptr;
}

void UIComponent::SetSelectFrames(int frames) {
    // None or fewer would select for ever with all input dropped.
    if (frames < 1) {
        TheDebug.Notify(MakeString("UIComponent select_frames %d is taken as 1", frames));
        frames = 1;
    }
    sSelectFrames = frames;
}

void UIComponent::Init() {
    static Symbol objects("objects"), select_frames("select_frames");
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
    int frames = 1;
    SystemConfig(objects, StaticClassName())->FindData(select_frames, frames, true);
    SetSelectFrames(frames);
}

Symbol UIComponent::StateSym() const {
    static Symbol syms[kNumStates] = {Symbol("normal"), Symbol("focused"), Symbol("disabled"), Symbol("selecting")};
    // A state outside the table reads as normal.
    return mState >= 0 && mState < kNumStates ? syms[mState] : syms[0];
}

void UIComponent::SetTypeDef(DataArray *def) {
    Orv::Object::SetTypeDef(def);
    UpdateResource();
}

UIResource *UIComponent::Resource() const {
    // The pointer counts only under the manager generation it was taken in. After that callers get
    // null, so ReleaseResource does not touch an old one.
    return mResourceGen == TheUI.ResourceGeneration() ? mResource : nullptr;
}

void UIComponent::ReleaseResource() {
    UIResource *r = Resource();
    // A resource found during PreLoad is not held until PostLoad, so dropping it in between must
    // not release it.
    if (r && mResourceHeld) r->Release();
    mResource = nullptr;
    mResourceHeld = false;
}

void UIComponent::UpdateResource() {
    // Comes before the lookup, which overwrites the pointer and generation needed to release the
    // old resource.
    ReleaseResource();
    if (!TheUI.Initialized()) return;
    mResource = TheUI.Resource(this);
    mResourceGen = TheUI.ResourceGeneration();
    if (mResource) {
        mResource->Load(mLoading != 0);
        // mLoading is set only while PreLoad reads the object record; a type set in that time
        // leaves the hold to PostLoad.
        mResourceHeld = !mLoading;
        if (!mLoading) Update();
    }
}

void UIComponent::Copy(const Orv::Object *from, Orv::CopyType type) {
    const UIComponent *c = dynamic_cast<const UIComponent *>(from);
    if (!c) TheDebug.Fail(MakeString("Can't copy %s into UIComponent", from ? from->ClassName().Str() : "(null)"));
    Orv::Object::Copy(from, type);
    RndTransformable::Copy(from, type);
    RndDrawable::Copy(from, type);
    // Of the fields declared by this class, only the links are taken over here; the state and a
    // running countdown are not.
    mNavRight = c->mNavRight.Ptr();
    mNavDown = c->mNavDown.Ptr();
}

void UIComponent::Save(BinStream &s) {
    s << REV;
    Orv::Object::Save(s);
    RndTransformable::Save(s);
    RndDrawable::Save(s);
    s << mNavRight << mNavDown;
}

void UIComponent::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UIComponent::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    // Reset on each read, so one refused record does not mark the component for good.
    mRefused = false;
    if (rev > REV) {
        TheDebug.Notify("Can't load new UIComponent");
        mRefused = true;
        return;
    }
    mLoading = 1;
    Orv::Object::Load(s);
    mLoading = 0;
    RndTransformable::Load(s);
    RndDrawable::Load(s);
    if (rev >= 1) {
        s >> mNavRight;
        s >> mNavDown;
    } else {
        // Revision 0 has no links in its record; clearing them keeps old ones from surviving a
        // reload.
        mNavRight = nullptr;
        mNavDown = nullptr;
    }
}

void UIComponent::PostLoad(BinStream &s) {
    UIResource *r = Resource();
    // Skips a resource that is already held, so the hold is taken once and matches the single
    // Release.
    if (r && !mResourceHeld) {
        r->PostLoad();
        mResourceHeld = true;
    }
}

bool UIComponent::SendSelect(int button, int pad) {
    UIComponentSelectStartMsg msg(this, button, pad);
    DataNode r = TheUI.Handle(msg, false);
    // Any answer from the UI means the press was dealt with there: no selection starts, and false
    // tells the caller so.
    if (r.Type() != kDataUnhandled) return false;
    mSelectCountdown = sSelectFrames;
    SetState(kSelecting);
    return true;
}

void UIComponent::Poll() {
    // Counts Poll calls: with 1 the next Poll selects, with 3 the third. At 0 nothing is pending.
    if (mSelectCountdown > 0 && --mSelectCountdown == 0) {
        // Set before the message goes out, so that a handler finds the component focused and any
        // state it sets is not overwritten.
        SetState(kFocused);
        UIComponentSelectMsg msg(this);
        TheUI.Handle(msg, false);
    }
}

DataNode UIComponent::Handle(DataArray *msg, bool warn) {
    static Symbol set_state("set_state");
    Symbol m = msg->Sym(1);
    if (m == set_state) {
        int s = msg->Int(2);
        // Checked before the cast, as a script can pass any integer.
        if (s < 0 || s >= kNumStates) TheDebug.Fail(MakeString("%s: no state %d", PathName(this), s));
        SetState((State)s);
        return DataNode(0);
    }
    DataNode r = RndTransformable::Handle(msg, false);
    // The base classes are asked in turn, and the first one to handle the message ends the search.
    if (r.Type() == kDataUnhandled) r = RndDrawable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = RndPollable::Handle(msg, false);
    if (r.Type() == kDataUnhandled) r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UIComponent::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol nav_right("nav_right"), nav_down("nav_down");
    Symbol name = path->Sym(0);
    if (name == nav_right) return PropSync(mNavRight, val, path, 1, op);
    if (name == nav_down) return PropSync(mNavDown, val, path, 1, op);
    if (RndDrawable::SyncProperty(path, val, op)) return true;
    return RndTransformable::SyncProperty(path, val, op);
}
