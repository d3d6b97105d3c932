#pragma once
#include "obj/Object.h"
#include <vector>

class TextStream;
class UIPanel;

// What the UI shows at one time: panels in drawing order with one focus panel, an optional back
// action and the type's enter, exit and poll scripts. The panels belong to the directory that
// holds the screen; several screens may list one.
class UIScreen : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(UIScreen)
public:
    UIScreen();
    virtual ~UIScreen();
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;

    virtual void Poll();
    virtual void Draw();
    virtual void Enter(UIScreen *from);
    virtual bool Entering();
    virtual void Exit(UIScreen *to);
    virtual bool Exiting();
    virtual void Print(TextStream &s);

    void SetFocusPanel(UIPanel *panel);
    // A panel that goes leaves the list (and the focus).
    void RemovePanel(UIPanel *panel);
    UIPanel *FocusPanel() const { return mFocusPanel; }
    bool HasPanel(UIPanel *panel) const;
    bool SharesPanels(UIScreen *other) const;
    void LoadPanels();
    void UnloadPanels();
    bool ArePanelsLoaded();
    bool AllPanelsDown() const;
    const std::vector<UIPanel *> &Panels() const { return mPanels; }
    bool ClearVram() const { return mClearVram; }

protected:
    // The type's enter, exit and poll scripts, warnings off.
    void SendScript(Symbol callback);
    // Button 4 with a back action: the back transition. Always unhandled.
    DataNode OnBack(DataArray *msg);

    // Entries that name no panel are dropped (with a notice) rather than kept as nulls.
    std::vector<UIPanel *> mPanels;
    UIPanel *mFocusPanel;
    DataArray *mBack;
    bool mClearVram;
};
