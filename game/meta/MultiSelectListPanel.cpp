/*
 * Marks a range of list rows with one rectangle. The first select fixes the start, scrolling moves
 * the end, and button 4 drops the range. mStartRow is -1 while no range is open; the slots are
 * places on display and shift as the list scrolls, while the start row stays. Apart from a scroll
 * that does not pass the start row, the handlers answer unhandled, so the base class sees the same
 * messages.
 */
#include "game/meta/MultiSelectListPanel.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "render/Mesh.h"
#include "ui/PanelDir.h"
#include "ui/UIList.h"
#include "ui/UIMessages.h"

namespace {

DataNode Unhandled() { return DataNode(kDataUnhandled, 0); }

} // namespace

MultiSelectListPanel::MultiSelectListPanel()
    : mMesh(nullptr), mList(nullptr), mStartRow(-1), mStartSlot(-1), mEndSlot(-1), mSpacing(0) {}

void MultiSelectListPanel::FinishLoad() {
    UIPanel::FinishLoad();
    mMesh = mDir ? mDir->Find<RndMesh>("full_selection.mesh", false) : nullptr;
    if (!mMesh) ORV_FAIL("Could not find %s", "full_selection.mesh");
    mList = mDir ? mDir->Find<UIList>("sel_section.lst", false) : nullptr;
    if (!mList) ORV_FAIL("Could not find %s", "sel_section.lst");
    mStartRow = mStartSlot = mEndSlot = -1;
    mSpacing = mList ? mList->Spacing() : 0;
    if (mMesh) mMesh->SetShowing(false);
}

void MultiSelectListPanel::Unload() {
    UIPanel::Unload();
    mMesh = nullptr;
    mList = nullptr;
}

// Callers must have checked the mesh and the list. With a spacing of 20 and start slot 3, the mesh
// sits 60 below the list's origin and keeps its own rotation and scale.
void MultiSelectListPanel::PlaceMesh() {
    Transform xfm = mMesh->LocalXfm();
    xfm.v = mList->LocalXfm().v;
    xfm.v.z -= mSpacing * mStartSlot;
    mMesh->SetLocalXfm(xfm);
}

void MultiSelectListPanel::ResetSelectRect(float height) {
    if (!mMesh) return;
    RndMesh *owner = mMesh->GeometryOwner();
    ORV_ASSERT(owner);
    // Vertex 0 gives the top and vertices 1 and 3 are moved, so fewer than four cannot be handled.
    if (!owner || owner->Verts().size() < 4) return;
    RndMesh::VertVector &v = owner->Verts();
    v[1].pos.z = v[0].pos.z - height;
    v[3].pos.z = v[0].pos.z - height;
    mMesh->Sync(31);
}

DataNode MultiSelectListPanel::OnMsg(const UIComponentSelectStartMsg &) {
    // A range already open keeps its start when another select begins.
    if (mStartRow != -1 || !mList || !mMesh) return Unhandled();
    mStartRow = mList->Selected();
    if (mStartRow == 0) {
        mMesh->SetShowing(false);
        return Unhandled();
    }
    mStartSlot = mEndSlot = mList->SelectedDisplay();
    mMesh->SetShowing(true);
    PlaceMesh();
    ResetSelectRect(mSpacing);
    return Unhandled();
}

DataNode MultiSelectListPanel::OnMsg(const UIComponentScrollMsg &) {
    if (!mList || !mMesh) return Unhandled();
    int s = mList->Selected();
    if (s - 1 < mStartRow) {
        mEndSlot = mStartSlot;
        return DataNode(1);
    }
    if (mStartRow == -1) return Unhandled();
    int slot = mList->SelectedDisplay();
    // The row changed but its place on display did not, so the rows themselves moved: slots 2 to 5
    // become 1 to 5. At slot 0 the start can go no higher.
    if (slot == mEndSlot && mStartSlot != 0) {
        mStartSlot--;
        PlaceMesh();
    } else {
        mEndSlot = slot;
    }
    ResetSelectRect(mSpacing * (mEndSlot - mStartSlot));
    return Unhandled();
}

DataNode MultiSelectListPanel::OnMsg(const ButtonDownMsg &msg) {
    if (msg.GetButton() == 4 && mStartRow != -1) {
        mStartRow = mStartSlot = mEndSlot = -1;
        if (mMesh) mMesh->SetShowing(false);
    }
    return Unhandled();
}

DataNode MultiSelectListPanel::Handle(DataArray *msg, bool warn) {
    Symbol m = msg->Sym(1);
    DataNode r = Unhandled();
    if (m == UIComponentSelectStartMsg::Type()) r = OnMsg(UIComponentSelectStartMsg(msg));
    else if (m == UIComponentScrollMsg::Type()) r = OnMsg(UIComponentScrollMsg(msg));
    else if (m == ButtonDownMsg::Type()) r = OnMsg(ButtonDownMsg(msg));
    if (r.Type() != kDataUnhandled) return r;
    return KTPanel::Handle(msg, warn);
}
