/*
 * Ties a list's selection and scrolling state to the display that draws its rows. Button presses
 * move the state, which reports the start and end of a step to this object as messages; those
 * drive the display and are then passed on to the UI. Settings go through setters that cancel a
 * running step or rebuild the row elements where the change calls for it. Rows come from a
 * provider, which is the list itself until another is set. Loading applies the saved settings with
 * rebuilding held off and rebuilds once at the end.
 */
#include "ui/UIList.h"
#include "obj/Data.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Dir.h"
#include "render/Mat.h"
#include "render/Utl.h"
#include "ui/UIManager.h"
#include "ui/UIMessages.h"
#include "ui/UIResource.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

namespace {
// While PostLoad applies a record's settings: no resets, no rebuilds.
bool gLoading = false;
}

void UIList::Init() {
    TheUI.InitResources(StaticClassName());
    Orv::Object::RegisterFactory(StaticClassName(), NewObject);
}

// mDisplay is built from mState, so mState must stay declared before it. This mState is the list's
// own and hides the base's field of that name. As a sink the list gets the scroll messages that
// Handle passes to the display.
UIList::UIList() : mState(this), mDisplay(mState, this), mDataProvider(nullptr), mRev(REV) { mState.AddSink(this); }

// The list owns the provider made by SetData and no other, so a provider given to SetProvider must
// be deleted by its owner.
UIList::~UIList() {
    mState.RemoveSink(this);
    delete mDataProvider;
}

RndDir *UIList::ResourceDir() const {
    UIResource *r = Resource();
    return r ? r->Dir() : nullptr;
}

// Spacing changes the row layout and so needs a rebuild, unlike the offsets and speed below, which
// are just passed on.
void UIList::SetSpacing(float s) {
    mDisplay.SetSpacing(s);
    Update();
}

void UIList::SetArrowOffset(float o) { mDisplay.SetArrowOffset(o); }
void UIList::SetFadeOffset(int o) { mDisplay.SetFadeOffset(o); }
void UIList::SetSpeed(float s) { mState.SetSpeed(s); }

void UIList::SetNumDisplay(int n) {
    // The old window's step, if any, ends with it.
    mDisplay.CancelScroll();
    // A false result is taken as nothing to rebuild. During a load the second argument is false,
    // which keeps the state from resetting.
    if (!mState.SetNumDisplay(n, !gLoading)) return;
    Update();
}

void UIList::SetCircular(bool c) {
    mDisplay.CancelScroll();
    mState.SetCircular(c, !gLoading);
    Update();
    // Update returns early during a load or without a type, before it marks the display, so the
    // mark is made here as well.
    mDisplay.MakeDirty();
}

// A provider that gives no symbol for the selected row is fatal here, so this is for providers
// that name their data.
Symbol UIList::SelectedSym() const {
    Symbol s = mState.Provider()->DataSymbol(mState.SelectedData());
    if (s.Null()) TheDebug.Fail("DataSymbol() not implemented in UIList provider");
    return s;
}

void UIList::SetSelected(int i) {
    // A step under way ends here: its incoming element becomes the spare again.
    mDisplay.CancelScroll();
    mState.SetSelected(i);
    mDisplay.MakeDirty();
}

// Turns the symbol into an index through the provider. An answer of -1 is fatal, so the caller
// must pass a symbol the provider can place.
void UIList::SetSelected(Symbol s) {
    int i = mState.Provider()->DataIndex(s);
    if (i == -1) TheDebug.Fail("DataIndex() not implemented for UIList provider");
    SetSelected(i);
}

void UIList::SetProvider(ListProvider *p) {
    // Never without one: none means the list's own rows.
    if (!p) p = this;
    mDisplay.CancelScroll();
    mState.SetProvider(p, ResourceDir());
    mDisplay.MakeDirty();
}

// The new provider is installed before the old one is deleted, so the state never points at a dead
// provider. A later SetProvider with another one leaves this one allocated until the next SetData
// or the destructor.
void UIList::SetData(DataArray *data) {
    DataProvider *old = mDataProvider;
    mDataProvider = new DataProvider(data);
    SetProvider(mDataProvider);
    delete old;
}

void UIList::Scroll(int dir) { mState.Scroll(dir); }

void UIList::Update() {
    if (gLoading) return;
    RndDir *dir = ResourceDir();
    ORV_ASSERT(dir);
    // The type definition describes the elements and the resource directory supplies their
    // objects, so nothing can be built until both are there.
    if (!dir || !TypeDef()) return;
    mDisplay.MakeDirty();
    mDisplay.UpdateObjects(TypeDef(), dir);
}

void UIList::Poll() {
    UIComponent::Poll();
    // The state moves on before the display is polled, so the display works from this frame's
    // step. The time is the UI clock, which the UI manager sets in its own Poll.
    mState.Poll(TheTaskMgr.UISeconds());
    mDisplay.Poll();
}

void UIList::DrawShowing(DrawType type) {
    if (type == kDrawNormal) {
        mDisplay.Draw(StateSym());
    } else if (type == kDrawHighlight) {
        mDisplay.DrawHighlit();
    }
}

RndDrawable *UIList::CollideShowing(const Segment &seg, float &dist, Plane &plane) {
    return mDisplay.Collide(seg, dist, plane) ? this : nullptr;
}

int UIList::CollidePlane(const Plane &plane) { return mDisplay.CollidePlane(plane); }

// The type's provider entry holds an array of strings, one for each slot. With the strings "Song"
// and "Star", slot 1 gives "Star", while slot 2 or -1 gives "".
const char *UIList::DummyString(int slot) const {
    static Symbol provider("provider");
    DataArray *def = TypeDef();
    if (!def) return "";
    DataArray *entry = def->FindArray(provider, true);
    DataArray *strings = entry->Array(1);
    return slot >= 0 && slot < strings->Size() ? strings->Str(slot) : "";
}

// The dummy string with the data index after it: "Song" and index 7 give "Song7". A slot without a
// string stays empty rather than showing a bare number.
const char *UIList::Text(int, int data, int slot) const {
    const char *s = DummyString(slot);
    return *s ? MakeString("%s%i", s, data) : "";
}

// The same dummy string serves as a material name in the resource directory. If no material has
// that name the result is null.
RndMat *UIList::Mat(int, int, int slot) const {
    const char *s = DummyString(slot);
    RndDir *dir = ResourceDir();
    if (!*s || !dir) return nullptr;
    return dir->Find<RndMat>(s, false);
}

DataNode UIList::OnMsg(const ButtonDownMsg &msg) {
    int dir = ScrollDirection(msg.GetButton(), mDisplay.IsVertical());
    // Zero means the button does not move along this list's axis, so a vertical list leaves
    // sideways presses to others.
    if (dir != 0) {
        Scroll(dir);
        return DataNode(1);
    }
    // When SendSelect declines, the press is returned as unhandled so that another handler may
    // take it.
    if (msg.GetButton() == 6 && SendSelect(msg.GetButton(), msg.GetPlayer())) return DataNode(1);
    return DataNode(kDataUnhandled, 0);
}

DataNode UIList::Handle(DataArray *msg, bool warn) {
    static Symbol selected_sym("selected_sym"), selected_pos("selected_pos"), set_provider("set_provider"),
        set_data("set_data"), set_selected("set_selected");
    Symbol m = msg->Sym(1);
    // A shorter message lacks the button or the player and goes on to the base instead.
    if (m == ButtonDownMsg::Type() && msg->Size() > 3) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        if (r.Type() != kDataUnhandled) return r;
    }
    if (m == ListScrollStartMsg::Type()) {
        mDisplay.StartScroll();
        return DataNode(1);
    }
    if (m == ListScrollMsg::Type()) {
        // The step is completed before the UI is told, so handlers find the list settled on its
        // new row.
        mDisplay.CompleteScroll();
        // Built once: a list scrolls without allocating.
        static UIComponentScrollMsg scrollMsg((Orv::Object *)nullptr);
        // A handler may scroll another list: its message is this one's, given back after.
        DataNode outer = scrollMsg->Node(2);
        scrollMsg->Node(2) = DataNode(this);
        TheUI.Handle(scrollMsg, false);
        scrollMsg->Node(2) = outer;
        return DataNode(1);
    }
    if (m == selected_sym) return DataNode(SelectedSym());
    if (m == selected_pos) return DataNode(Selected());
    if (m == set_provider) {
        Orv::Object *o = msg->GetObj(2);
        ListProvider *p = dynamic_cast<ListProvider *>(o);
        // Null from a script does not bring back the dummy rows as it does in SetProvider: it is
        // reported and the current provider stays.
        if (!p) {
            TheDebug.Notify(MakeString("%s: set_provider: %s is not a list provider", PathName(this),
                                       o ? PathName(o) : "(null)"));
            return DataNode(0);
        }
        SetProvider(p);
        return DataNode(0);
    }
    if (m == set_data) {
        SetData(msg->Array(2));
        return DataNode(0);
    }
    if (m == set_selected) {
        // Evaluated once, then chosen by type: an int is a position, a symbol is looked up through
        // the provider.
        DataNode arg = msg->Evaluate(2);
        if (arg.Type() == kDataInt) {
            SetSelected(arg.Int(msg));
        } else if (arg.Type() == kDataSymbol) {
            SetSelected(arg.Sym(msg));
        } else {
            TheDebug.Fail("bad arg to set_selected");
        }
        return DataNode(1);
    }
    DataNode r = UIComponent::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool UIList::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol spacing("spacing"), arrow_offset("arrow_offset"), fade_offset("fade_offset"),
        display_num("display_num"), circular("circular"), scroll_time("scroll_time");
    Symbol name = path->Sym(0);
    bool set = op == kPropSet;
    if (name == spacing) {
        if (set) SetSpacing(val.Float());
        else val = DataNode(Spacing());
        return true;
    }
    if (name == arrow_offset) {
        if (set) SetArrowOffset(val.Float());
        else val = DataNode(ArrowOffset());
        return true;
    }
    if (name == fade_offset) {
        if (set) SetFadeOffset(val.Int());
        else val = DataNode(FadeOffset());
        return true;
    }
    if (name == display_num) {
        if (set) SetNumDisplay(val.Int());
        else val = DataNode(NumDisplay());
        return true;
    }
    if (name == circular) {
        if (set) SetCircular(val.Int() != 0);
        else val = DataNode(IsCircular() ? 1 : 0);
        return true;
    }
    if (name == scroll_time) {
        if (set) SetSpeed(val.Float());
        else val = DataNode(Speed());
        return true;
    }
    return UIComponent::SyncProperty(path, val, op);
}

// The values go through the setters, so this list cancels its step and rebuilds as for any change.
// The provider is left alone: the copy keeps its own rows.
void UIList::Copy(const Orv::Object *from, Orv::CopyType type) {
    const UIList *l = dynamic_cast<const UIList *>(from);
    if (!l) TheDebug.Fail(MakeString("Can't copy %s into UIList", from ? from->ClassName().Str() : "(null)"));
    UIComponent::Copy(from, type);
    SetSpacing(l->Spacing());
    SetArrowOffset(l->ArrowOffset());
    SetFadeOffset(l->FadeOffset());
    SetCircular(l->IsCircular());
    SetNumDisplay(l->NumDisplay());
    SetSpeed(l->Speed());
}

void UIList::Save(BinStream &s) {
    s << REV;
    UIComponent::Save(s);
    // PostLoad reads these in this same order, so a change here needs a new revision and a
    // matching change there.
    s << Spacing() << ArrowOffset() << FadeOffset() << NumDisplay();
    s << (unsigned char)(IsCircular() ? 1 : 0);
    s << Speed();
}

void UIList::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void UIList::PreLoad(BinStream &s) {
    // Kept per list: a scene reads every record before it finishes any.
    s >> mRev;
    if (mRev > REV) {
        TheDebug.Notify("Can't load new UIList");
        mRefused = true;
        return;
    }
    // The list's own settings stay in the stream until PostLoad, after the base's post-load data.
    UIComponent::PreLoad(s);
}

void UIList::PostLoad(BinStream &s) {
    UIComponent::PostLoad(s);
    if (mRefused) return;
    int rev = mRev;
    float spacing, arrow, speed;
    int fade, num;
    unsigned char circular;
    s >> spacing >> arrow >> fade >> num >> circular >> speed;
    // Several of these setters would each rebuild the elements; with the flag up they store their
    // values and the one Update below does the work.
    gLoading = true;
    SetSpacing(spacing);
    SetArrowOffset(arrow);
    SetFadeOffset(fade);
    SetNumDisplay(num);
    SetCircular(circular != 0);
    SetSpeed(speed);
    // Revision 1 ends with two more ints, read and dropped so that the stream stops at the end of
    // the record.
    if (rev == 1) {
        int skip;
        s >> skip >> skip;
    }
    gLoading = false;
    // Must come after the flag is cleared, or Update would return at once.
    Update();
}
