#pragma once
#include "game/meta/KTPanel.h"

class ButtonDownMsg;
class RndMesh;
class UIComponentScrollMsg;
class UIComponentSelectStartMsg;
class UIList;

// A panel that highlights, with the rectangle "full_selection.mesh", the rows of its list
// "sel_section.lst" from the row of the first select down to the row now selected.
class MultiSelectListPanel : public KTPanel {
    ORV_DECLARE_OBJECT(MultiSelectListPanel)
public:
    MultiSelectListPanel();
    virtual ~MultiSelectListPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    void FinishLoad() override;
    void Unload() override;
    // The rectangle's bottom edge `height` below its top.
    void ResetSelectRect(float height);

    int StartRow() const { return mStartRow; }
    int StartSlot() const { return mStartSlot; }
    int EndSlot() const { return mEndSlot; }
    RndMesh *Mesh() const { return mMesh; }

private:
    DataNode OnMsg(const UIComponentSelectStartMsg &msg);
    DataNode OnMsg(const UIComponentScrollMsg &msg);
    DataNode OnMsg(const ButtonDownMsg &msg);
    void PlaceMesh();

    RndMesh *mMesh;
    UIList *mList;
    int mStartRow;
    int mStartSlot;
    int mEndSlot;
    float mSpacing;
};
