#pragma once
#include "game/meta/KTPanel.h"
#include "game/meta/KTScreen.h"
#include "obj/Msg.h"
#include <vector>

class BandButton;
class ButtonDownMsg;
class RndDrawable;
class UIComponentFocusChangeMsg;
class UIComponentSelectMsg;
class UIComponentSelectStartMsg;

// One player's choice on a multi-select panel: the empty symbol while nothing is chosen.
class MultiSelector {
public:
    MultiSelector() { Reset(); }
    void Reset() { mSelection = Symbol(); }
    Symbol Selection() const { return mSelection; }
    // The name up to its first dot: the button x.btn chooses x.
    void Select(const char *name);
    // Whether the name holds the choice, so every button naming the chosen word counts.
    bool IsSelected(const char *name) const;
    // Whether the press is taken: Start never is; Triangle withdraws a choice; while a choice
    // is held every other button is taken too.
    bool Handle(int button);

private:
    Symbol mSelection;
};

// (multi_select selection panel selected): a panel's choice was made (1) or withdrawn (0).
class MultiSelectMsg : public Message {
public:
    MultiSelectMsg(Symbol selection, Symbol panel, bool selected)
        : Message(Type(), DataNode(selection), DataNode(panel), DataNode(selected ? 1 : 0)) {}
    explicit MultiSelectMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("multi_select");
        return sType;
    }
    Symbol Selection() const { return mData->Sym(2); }
    Symbol Panel() const { return mData->Sym(3); }
    bool Selected() const { return mData->Int(4) != 0; }
};

// One player's panel of a multi-select screen: its choice, its ready label, and the select
// buttons of which only the chosen one stays in sight.
class MultiSelectPanel : public KTPanel {
    ORV_DECLARE_OBJECT(MultiSelectPanel)
public:
    MultiSelectPanel();
    virtual ~MultiSelectPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Enter() override;
    void Poll() override;
    void FinishLoad() override;
    void Unload() override;

    void Init(int numPlayers);
    bool IsActive() const { return mActive; }
    bool IsRequired() const { return mRequired; }
    Symbol Selection() const { return mSelector.Selection(); }
    bool IsReady() const;
    void SetActive(bool on);
    void SetExclusive(bool on) { mExclusive = on; }
    Symbol ButtonName(Symbol s) const;
    void SetSelectFocus(Symbol s);
    void ForceSelection(const char *name);
    const std::vector<BandButton *> &SelButtons() const { return mSelButtons; }

private:
    DataNode OnMsg(const ButtonDownMsg &msg);
    DataNode OnMsg(const UIComponentSelectStartMsg &msg);
    DataNode OnMsg(const UIComponentSelectMsg &msg);
    DataNode OnMsg(const MultiSelectMsg &msg);
    UIComponent *FindComponent(Symbol name) const;

    MultiSelector mSelector;
    RndDrawable *mReadyLabel;
    bool mActive;
    bool mRequired;
    bool mExclusive;
    std::vector<BandButton *> mSelButtons;
};

// A screen on which two players choose at once, each on a panel of their own (the type's
// panel_base_name followed by 0 and 1). Its script is asked for each player's first focus
// (get_selection) and told set_selection per player and all_ready when everyone has chosen,
// not_ready when a press undoes that. An exclusive screen keeps the players' choices apart.
class MultiSelectScreen : public KTScreen {
    ORV_DECLARE_OBJECT(MultiSelectScreen)
public:
    MultiSelectScreen();
    virtual ~MultiSelectScreen() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    void SetTypeDef(DataArray *def) override;
    void Enter(UIScreen *from) override;

    bool AllReady() const;
    void CheckAllReady();
    // To the panels of the player, every panel for -1: the last answer that was not unhandled.
    DataNode ExportToPanels(const Message &msg, int player);
    const std::vector<MultiSelectPanel *> &MultiPanels() const { return mMultiPanels; }
    bool Exclusive() const { return mExclusive; }

private:
    DataNode OnMsg(const UIComponentSelectMsg &msg);
    DataNode OnMsg(const ButtonDownMsg &msg);
    DataNode OnMsg(const MultiSelectMsg &msg);
    DataNode OnMsg(const UIComponentFocusChangeMsg &msg);

    std::vector<MultiSelectPanel *> mMultiPanels;
    bool mExclusive;
    Symbol mPanelBaseName;
    bool mInSelect;
};
