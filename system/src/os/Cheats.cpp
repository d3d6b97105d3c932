/*
 * Runs configuration scripts when the player enters a cheat. CheatsSetInput supplies the input
 * hooks, CheatsInit creates the manager, subscribes it and loads the cheats, and button and key
 * messages then arrive through Handle. Quick cheats need a shift combination held, long cheats
 * match a sequence of recent presses, and key cheats match one key. Each stored cheat owns a
 * reference to its configuration array, given back by the destructor. CheatsSetInput must come
 * before CheatsInit, which skips a null hook without a warning.
 */
#include "os/Cheats.h"
#include "obj/DataUtl.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "os/JoypadMsgs.h"
#include "os/KeyboardMsgs.h"
#include "os/System.h"
#include "utl/Str.h"
#include <cstring>

CheatsManager *gCheatsManager = nullptr;

namespace {

bool gDisable = false;
CheatsSubscribeFunc *gJoypadSubscribe = nullptr;
CheatsSubscribeFunc *gKeyboardSubscribe = nullptr;
CheatsHeldButtonsFunc *gHeldButtons = nullptr;

// Each mask is two bits, and both must be held: 5 is bits 0 and 2, 10 is bits 1 and 3. Held bits
// of 4 give 4 & 5 = 4, not 5, so no shift is on.
const int kLeftShiftMask = 5;
const int kRightShiftMask = 10;

// A configuration node as it was written, for the warnings.
String Written(const DataNode &n) {
    String s;
    n.Print(s, false);
    return s;
}

bool ValidButton(const DataNode &n) {
    // The unsigned comparison also rejects negatives: -1 becomes 4294967295, far above the button
    // count.
    return n.Type() == kDataInt && (unsigned)n.Int() < (unsigned)CheatsManager::kNumButtons;
}

// Entry j of a section, or null (with a warning) when it is not an array.
DataArray *EntryAt(DataArray *cheats, int j, const char *section) {
    if (cheats->Type(j) == kDataArray) return cheats->Array(j);
    DebugPrint(MakeString("Error in %s: %s is not a cheat\n", section, Written(cheats->Node(j)).c_str()));
    return nullptr;
}

// Entries stay in the configuration; each cheat holds a reference so it never outlives its array.
DataArray *Hold(DataArray *entry) {
    entry->AddRef();
    return entry;
}

}

void CheatsSetInput(CheatsSubscribeFunc *joypad, CheatsSubscribeFunc *keyboard, CheatsHeldButtonsFunc *held) {
    gJoypadSubscribe = joypad;
    gKeyboardSubscribe = keyboard;
    gHeldButtons = held;
}

CheatsManager::CheatsManager() { mPressTimer.Start(); }

// Balances the AddRef that Hold made for each stored cheat; entries rejected while loading were
// never held.
CheatsManager::~CheatsManager() {
    for (LongJoyCheat &c : mLongJoyCheats) c.mEntry->Release();
    for (std::vector<QuickJoyCheat> &v : mQuickJoyCheats) {
        for (QuickJoyCheat &c : v) c.mEntry->Release();
    }
    for (KeyCheat &c : mKeyCheats) c.mEntry->Release();
}

// Element 1 of the message is its type. Both known types return 1; others return a node of type
// kDataUnhandled, so the sender can tell the difference.
DataNode CheatsManager::Handle(DataArray *msg, bool warn) {
    Symbol type = msg->Sym(1);
    if (type == ButtonDownMsg::Type()) {
        OnMsg(ButtonDownMsg(msg));
        return DataNode(1);
    }
    if (type == KeyboardKeyMsg::Type()) {
        OnMsg(KeyboardKeyMsg(msg));
        return DataNode(1);
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", type.Str());
    return DataNode(kDataUnhandled, 0);
}

void CheatsManager::InitQuickJoyCheats(DataArray *cheats, ShiftMode mode) {
    for (int j = 1; j < cheats->Size(); j++) {
        DataArray *entry = EntryAt(cheats, j, "quick_cheats");
        if (!entry) continue;
        if (entry->Size() < 1 || !ValidButton(entry->Node(0))) {
            String button = entry->Size() ? Written(entry->Node(0)) : String();
            DebugPrint(MakeString("Error in quick_cheats: %s is not a valid button\n", button.c_str()));
            continue;
        }
        // The reference is taken only once the entry has passed its checks, so skipping a bad one
        // leaks nothing.
        QuickJoyCheat c = {entry->Int(0), Hold(entry)};
        mQuickJoyCheats[mode].push_back(c);
    }
}

void CheatsManager::InitKeyCheats(DataArray *cheats) {
    for (int j = 1; j < cheats->Size(); j++) {
        DataArray *entry = EntryAt(cheats, j, "quick_cheats");
        if (!entry || entry->Size() < 1) continue;
        const DataNode &key = entry->Node(0);
        int code;
        if (key.Type() == kDataInt) {
            code = key.Int();
            if (code < 0) {
                DebugPrint(MakeString("Error in quick_cheats: %i is not a valid key code\n", code));
                continue;
            }
        } else if ((key.Type() == kDataString || key.Type() == kDataSymbol) && strlen(key.Str()) == 1) {
            // Going through unsigned char keeps the code from being negative: "a" gives 97, and a
            // byte of 0xE9 gives 233, not -23.
            code = (unsigned char)key.Str()[0];
        } else {
            DebugPrint(MakeString("Error in quick_cheats: %s is not a valid key\n", Written(key).c_str()));
            continue;
        }
        KeyCheat c = {code, Hold(entry)};
        mKeyCheats.push_back(c);
    }
}

void CheatsManager::InitLongJoyCheats(DataArray *cheats) {
    for (int j = 1; j < cheats->Size(); j++) {
        DataArray *entry = EntryAt(cheats, j, "long_cheats");
        if (!entry) continue;
        if (entry->Size() < 1 || entry->Type(0) != kDataArray || entry->Array(0)->Size() == 0) {
            String seq = entry->Size() ? Written(entry->Node(0)) : String();
            DebugPrint(MakeString("Error in long_cheats: %s is not a list of buttons\n", seq.c_str()));
            continue;
        }
        DataArray *seq = entry->Array(0);
        // Only this many recent presses are remembered, so a longer sequence could never be
        // matched. One of exactly the maximum length is accepted.
        if (seq->Size() > kMaxLongCheatButtons) {
            DebugPrint(MakeString("Too many buttons in long cheat, max %d\n", kMaxLongCheatButtons));
            continue;
        }
        LongJoyCheat c;
        bool ok = true;
        for (int k = 0; k < seq->Size() && ok; k++) {
            if (ValidButton(seq->Node(k))) {
                c.mButtons.push_back(seq->Int(k));
            } else {
                DebugPrint(MakeString("Error in long_cheats: %s is not a valid button\n",
                                       Written(seq->Node(k)).c_str()));
                // One bad button rejects the whole cheat, as a shortened sequence would fire on
                // the wrong presses.
                ok = false;
            }
        }
        if (!ok) continue;
        c.mEntry = Hold(entry);
        mLongJoyCheats.push_back(c);
    }
}

void CheatsManager::CallCheatScript(DataArray *entry, int pad) {
    static Symbol controller("cheat.controller");
    // The script reads the pad number from this variable. Key cheats pass -1, which leaves
    // whatever value it had before.
    if (pad >= 0) *DataVariable(controller) = DataNode(pad);
    // The script may change the configuration; keep its array alive while it runs.
    entry->AddRef();
    // Commands start at element 1, since element 0 holds the button, key or sequence that triggers
    // the cheat.
    entry->RunCommands(1);
    entry->Release();
}

void CheatsManager::OnMsg(const ButtonDownMsg &msg) {
    int button = msg.GetButton();
    int pad = msg.GetPlayer();
    // Without the hook no button counts as held, so quick cheats cannot fire.
    int held = gHeldButtons ? gHeldButtons(pad) : 0;
    int mode = -1;
    // The left shift is tested first, so with both combinations held (bits 15) only the left
    // cheats are tried.
    if ((held & kLeftShiftMask) == kLeftShiftMask) {
        mode = kLeftShift;
    } else if ((held & kRightShiftMask) == kRightShiftMask) {
        mode = kRightShift;
    }
    if (mode >= 0) {
        for (const QuickJoyCheat &c : mQuickJoyCheats[mode]) {
            if (c.mButton == button) CallCheatScript(c.mEntry, pad);
        }
    }

    mPressTimer.Stop();
    bool restarted = false;
    // The timer runs from the previous press. A pause longer than kLongCheatGapMs forgets the
    // earlier presses, so a sequence has to be entered without long breaks.
    if (!mRecentButtons.empty() && mPressTimer.Ms() > kLongCheatGapMs) {
        mRecentButtons.clear();
        restarted = true;
    }
    mPressTimer.Reset();
    mPressTimer.Start();
    mRecentButtons.push_back(button);
    if ((int)mRecentButtons.size() > kMaxLongCheatButtons) mRecentButtons.pop_front();
    if (restarted) return;

    for (const LongJoyCheat &c : mLongJoyCheats) {
        if (c.mButtons.size() > mRecentButtons.size()) continue;
        auto recent = mRecentButtons.begin();
        bool match = true;
        for (int b : c.mButtons) {
            if (*recent++ != b) {
                match = false;
                break;
            }
        }
        if (match) {
            // Emptied before the script runs, so these presses cannot count towards another cheat.
            // The loop stops at the first match: of several matching cheats, the earliest in the
            // configuration wins.
            mRecentButtons.clear();
            CallCheatScript(c.mEntry, pad);
            break;
        }
    }
}

void CheatsManager::OnMsg(const KeyboardKeyMsg &msg) {
    int key = msg.GetKey();
    for (const KeyCheat &c : mKeyCheats) {
        if (c.mKey == key) CallCheatScript(c.mEntry, -1);
    }
}

// When cheats are disabled no manager is made, and gDisable makes CheatsTerminate return early
// too.
void CheatsInit() {
    static Symbol disable("disable_cheats"), quick("quick_cheats"), longCheats("long_cheats");
    SystemConfig()->FindData(disable, gDisable, true);
    if (gDisable) return;
    ORV_ASSERT(gCheatsManager == nullptr);
    if (gCheatsManager) return;
    gCheatsManager = new CheatsManager;
    if (gJoypadSubscribe) gJoypadSubscribe(gCheatsManager, true);
    if (gKeyboardSubscribe) gKeyboardSubscribe(gCheatsManager, true);
#ifdef ORV_DEBUG
    // Quick and key cheats are loaded only in builds with ORV_DEBUG; long cheats are loaded in the
    // others as well.
    DataArray *q = SystemConfig(quick);
    gCheatsManager->InitQuickJoyCheats(q->FindArray(Symbol("left"), true), CheatsManager::kLeftShift);
    gCheatsManager->InitQuickJoyCheats(q->FindArray(Symbol("right"), true), CheatsManager::kRightShift);
    gCheatsManager->InitKeyCheats(q->FindArray(Symbol("keyboard"), true));
#endif
    gCheatsManager->InitLongJoyCheats(SystemConfig(longCheats));
}

void CheatsTerminate() {
    if (gDisable) return;
    ORV_ASSERT(gCheatsManager);
    if (!gCheatsManager) return;
    // Unsubscribed before the delete, so that the input side is not left with a pointer to a freed
    // manager. The hooks must still be the ones CheatsInit subscribed through.
    if (gJoypadSubscribe) gJoypadSubscribe(gCheatsManager, false);
    if (gKeyboardSubscribe) gKeyboardSubscribe(gCheatsManager, false);
    delete gCheatsManager;
    gCheatsManager = nullptr;
}
