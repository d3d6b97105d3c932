#pragma once
#include "game/meta/CharsysPanel.h"
#include "obj/ObjRef_p.h"
#include "ui/UIPanel.h"
#include <vector>

class ButtonDownMsg;

// Two players pick their band characters at once from the type's char_navigator: up and down
// step through the unlocked characters, skipping the other player's; Cross confirms (the
// player is frozen), Triangle withdraws. The screen's script hears multi_char_selected,
// multi_char_scroll and deselect_char with the pad, and shows the characters on "char_multi".
class MultiCharSelPanel : public UIPanel {
    ORV_DECLARE_OBJECT(MultiCharSelPanel)
public:
    static const int kNumPlayers = 2;

    MultiCharSelPanel();
    virtual ~MultiCharSelPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    void Enter() override;
    void Exit() override;

    // 1 when the player's character changed, else unhandled.
    DataNode CharNavigate(bool next, int player);
    bool CharUnlocked(Symbol character) const;
    int NumOutfits(Symbol character) const;
    void SetFrozen(int player, bool on);
    bool Frozen(int player) const { return mFrozen[player]; }
    int CharIndex(int player) const { return mIndices[player]; }
    DataNode OnMsg(const ButtonDownMsg &msg);
    CharsysPanel *Charsys() const { return mCharsys; }

private:
    bool PlayerOk(int player, Symbol verb) const;
    DataArray *Navigator() const;

    bool mFrozen[kNumPlayers];
    std::vector<int> mIndices;
    std::vector<Symbol> mUnlocked;
    DataArray *mNavigator;
    ObjPtr<CharsysPanel> mCharsys;
};
