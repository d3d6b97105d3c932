#pragma once
#include "obj/Object.h"
#include "os/Timer.h"
#include <list>
#include <vector>

class ButtonDownMsg;
class KeyboardKeyMsg;

// A pad sequence: up to 16 buttons pressed in a row, each within 750 ms of the previous one.
struct LongJoyCheat {
    std::vector<int> mButtons;
    // The configuration entry; its nodes after the first are the script.
    DataArray *mEntry;
};

// One button pressed while a shift pair is held.
struct QuickJoyCheat {
    int mButton;
    DataArray *mEntry;
};

// One key of the keyboard.
struct KeyCheat {
    int mKey;
    DataArray *mEntry;
};

// Runs the configuration's cheat scripts when their pad or key sequences are typed.
class CheatsManager : public Orv::Object {
public:
    enum ShiftMode { kLeftShift = 0, kRightShift = 1 };
    static constexpr int kMaxLongCheatButtons = 16;
    static constexpr int kNumButtons = 24;
    static constexpr float kLongCheatGapMs = 750;

    CheatsManager();
    virtual ~CheatsManager();
    virtual DataNode Handle(DataArray *msg, bool warn);

    void InitQuickJoyCheats(DataArray *cheats, ShiftMode mode);
    void InitKeyCheats(DataArray *cheats);
    void InitLongJoyCheats(DataArray *cheats);

    void OnMsg(const ButtonDownMsg &msg);
    void OnMsg(const KeyboardKeyMsg &msg);
    // Sets "cheat.controller" to the pad when it is 0 or more, then runs the entry's script.
    static void CallCheatScript(DataArray *entry, int pad);

    const std::list<int> &RecentButtons() const { return mRecentButtons; }
    int NumLongCheats() const { return (int)mLongJoyCheats.size(); }
    int NumQuickCheats(ShiftMode mode) const { return (int)mQuickJoyCheats[mode].size(); }
    int NumKeyCheats() const { return (int)mKeyCheats.size(); }

private:
    std::vector<LongJoyCheat> mLongJoyCheats;
    std::vector<QuickJoyCheat> mQuickJoyCheats[2];
    std::vector<KeyCheat> mKeyCheats;
    std::list<int> mRecentButtons;
    Timer mPressTimer;
};

// What the cheats need of the pad and keyboard layers, installed by them: subscription to their
// messages and the held-button word of a pad. Until installed, nothing subscribes and no shift
// pair reads as held.
typedef void CheatsSubscribeFunc(Orv::Object *obj, bool subscribe);
typedef int CheatsHeldButtonsFunc(int pad);
void CheatsSetInput(CheatsSubscribeFunc *joypad, CheatsSubscribeFunc *keyboard, CheatsHeldButtonsFunc *held);

void CheatsInit();
void CheatsTerminate();
extern CheatsManager *gCheatsManager;
