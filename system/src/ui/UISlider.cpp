/*
 * Keeps a step within a count and shows it by posing a directory shared with other sliders. Button
 * presses and script messages change the step through SetCurrent. Drawing and both collision calls
 * go through SyncSlider, which sets the shared directory's frame and place for this slider before
 * it is used.
 */
#include "ui/UISlider.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

void UISlider::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

UISlider::UISlider() : mCurrent(0), mNumSteps(1), mVertical(false), mWarned(false) {}

void UISlider::Copy(const Orv::Object *from, Orv::CopyType type) {
    if (!dynamic_cast<const UISlider *>(from))
        TheDebug.Fail(MakeString("Can't copy %s into UISlider", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
}

// Divides by one less than the count so that the last step lands on 1: with 5 steps, step 2 gives
// 0.5 and step 4 gives 1. A single step returns early, which avoids dividing by zero.
float UISlider::Frame() const {
    if (mNumSteps <= 1) return 0.0f;
    return (float)mCurrent / (float)(mNumSteps - 1);
}

// Steps run from 0 to mNumSteps - 1. A new slider has one step and takes only 0, so set the count
// first: 5 steps, then step 3.
void UISlider::SetCurrent(int step) {
    if (step < 0 || step >= mNumSteps) TheDebug.Fail(MakeString("Can't set slider to %i (%i steps)", step, mNumSteps));
    mCurrent = step;
}

void UISlider::SetNumSteps(int steps) {
    if (steps < 1) TheDebug.Fail(MakeString("Can't set num steps to %i (must be greater than 1)", steps));
    mNumSteps = steps;
}

// The direction is the type's to give; without a `vertical` entry mVertical keeps its value.
void UISlider::Update() {
    static Symbol vertical("vertical");
    if (TypeDef()) TypeDef()->FindData(vertical, mVertical, false);
}

RndDir *UISlider::SyncSlider() {
    UIResource *r = Resource();
    RndDir *dir = r ? r->Dir() : nullptr;
    if (!dir) {
        // A draw comes each frame, so mWarned holds the notice to one per slider.
        if (!mWarned) {
            TheDebug.Notify(MakeString("%s: no UI resource to draw with", PathName(this)));
            mWarned = true;
        }
        return nullptr;
    }
    dir->SetFrame(Frame(), 1.0f);
    dir->SetWorldXfm(WorldXfm());
    return dir;
}

void UISlider::DrawShowing(DrawType type) {
    RndDir *dir = SyncSlider();
    if (!dir) return;
    // Materials are shared like the pose, so they are set for this slider's state on each draw.
    // Resource() can't be null here, as SyncSlider found a directory in it.
    Resource()->UpdateMeshes(StateSym());
    dir->DrawShowing(type);
}

RndDrawable *UISlider::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    RndDir *dir = SyncSlider();
    if (!dir) return nullptr;
    // The hit is credited to the slider, not to the piece of the shared directory that was struck.
    return dir->CollideShowing(seg, dist, plane) ? this : nullptr;
}

int UISlider::CollidePlane(const Plane &plane) {
    RndDir *dir = SyncSlider();
    // Nothing to collide with: wholly on neither side.
    if (!dir) return 0;
    return dir->CollidePlane(plane);
}

DataNode UISlider::OnMsg(const ButtonDownMsg &msg) {
    int dir = ScrollDirection(msg.GetButton(), mVertical);
    if (dir == 0) return DataNode(kDataUnhandled, 0);
    int next = mCurrent + dir;
    // At either end the step stays put but the press still counts as handled: at step 4 of 5 a
    // move of 1 would give 5, so nothing changes and no one else gets the press.
    if (next >= 0 && next < mNumSteps) SetCurrent(next);
    return DataNode(0);
}

DataNode UISlider::Handle(DataArray *msg, bool warn) {
    static Symbol set_num_steps("set_num_steps"), set_current("set_current"), current("current"),
        num_steps("num_steps");
    Symbol m = msg->Sym(1);
    if (m == ButtonDownMsg::Type() && msg->Size() > 3) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        // A button off the slider's axis comes back unhandled and goes on to the component's own
        // handling below.
        if (r.Type() != kDataUnhandled) return r;
    }
    if (m == set_num_steps) {
        SetNumSteps(msg->Int(2));
        return DataNode(0);
    }
    if (m == set_current) {
        SetCurrent(msg->Int(2));
        return DataNode(0);
    }
    if (m == current) return DataNode(mCurrent);
    if (m == num_steps) return DataNode(mNumSteps);
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

void UISlider::Save(BinStream &s) {
    // The revision goes first because PreLoad checks it before reading more. The step and the
    // count are not written.
    s << REV;
    UIComponent::Save(s);
}

void UISlider::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UISlider::PreLoad(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > REV) {
        TheDebug.Notify("Can't load new UISlider");
        mRefused = true;
        return;
    }
    UIComponent::PreLoad(s);
}

void UISlider::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    // Follows the base's post-load so that the direction is read from the type the slider ends up
    // with.
    Update();
}
