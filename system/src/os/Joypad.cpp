/*
 * Turns raw controller state into button and connection messages for each player. JoypadInit sets
 * up the pads and gives them players; after that JoypadPoll goes over the pads that have a player
 * and are not ignored, and PollPad compares each reading with the stored JoypadData and sends the
 * differences to the subscribers. gPlayerNumToPadNum leads from player to pad and mPlayer from pad
 * back to player, so code that moves a player has to look after both. Controller types are found
 * by matching the stored pad state against the rules in the configuration's controllers list.
 */
#include "os/Joypad.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/MsgSource.h"
#include "os/Debug.h"
#include "os/JoypadDriver.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include "os/Timer.h"
#include "platform/pad/Pad.h"

const unsigned int gNonDirectionalMask = 0xFFF;

JoypadData::JoypadData()
    : mButtons(0), mPressed(0), mReleased(0), mSticks{{0, 0}, {0, 0}}, mPlayer(-1), mConnected(false),
      mVibrate(true), mType(0), mThreshold(0) {}

JoypadData gJoypadData[kNumJoypads];

namespace {

// JoypadInit moves player 1 to pad 4; players 2 and 3 keep their entries for pads 2 and 3, which
// then have no player and are not polled.
int gPlayerNumToPadNum[kNumJoypadPlayers] = {0, 1, 2, 3};
bool gJoypadDisabled[kNumJoypads];
DataArray *gControllersCfg = nullptr;
bool gJoypadLibInitialized = false;
// Off while JoypadWaitForButton polls, so the presses that answer it do not reach the subscribers.
bool gExportMsgs = true;
int gFakePlayer1 = 0;
// The fake-player swap's saved pads of player 0 and of the fake player; -1 when none.
int gSavedPads[2] = {-1, -1};

MsgSource *JoypadMsgSource() {
    static MsgSource *sSource = new MsgSource;
    return sSource;
}

void Send(DataArray *msg) {
    if (gExportMsgs) JoypadMsgSource()->Handle(msg, false);
}

bool ValidPlayer(int player) {
    ORV_ASSERT(player >= 0 && player < kNumJoypadPlayers);
    return player >= 0 && player < kNumJoypadPlayers;
}

// Every rule of the list from node `first` holds; rules of other heads are ignored.
bool RulesMatch(const JoypadData &pad, DataArray *rules, int first) {
    static Symbol type("type"), button("button"), stick("stick"), x("X"), y("Y");
    for (int i = first; i < rules->Size(); i++) {
        if (rules->Type(i) != kDataArray) continue;
        DataArray *rule = rules->Array(i);
        if (rule->Size() < 1 || rule->Type(0) != kDataSymbol) continue;
        Symbol head = rule->Sym(0);
        if (head == type) {
            if (pad.mType != rule->Int(1)) return false;
        } else if (head == button) {
            int bit = rule->Int(1);
            if (bit < 0 || bit >= kJoypadNumButtons || !(pad.mButtons & (1u << bit))) return false;
        } else if (head == stick) {
            int s = rule->Int(1);
            Symbol axis = rule->Sym(2);
            int a;
            if (axis == x) {
                a = 0;
            } else if (axis == y) {
                a = 1;
            } else {
                TheDebug.Fail(MakeString("bad axis %s in controller detect array\n", axis.Str()));
                return false;
            }
            // The comparison is exact. It suits rest and full deflection, as 127 / 127 is 1.0, but
            // 64 / 127 is about 0.504 and does not match 0.5.
            if (s < 0 || s > 1 || pad.mSticks[s][a] != rule->Float(3)) return false;
        }
    }
    return true;
}

// The axes are judged separately, so a diagonal sets two bits: with a threshold of 0.5, x 0.6 and
// y -0.7 add right and up. When PollPad calls this, mButtons still holds the previous poll's
// buttons, and those are what a button rule in the guitar test sees.
void TranslateSticksToButs(const JoypadData &pad, unsigned int &buttons) {
    if (JoypadIsGuitar(pad.mPlayer)) return;
    float t = pad.mThreshold;
    for (int s = 0; s < 2; s++) {
        float sx = pad.mSticks[s][0], sy = pad.mSticks[s][1];
        if (sx > t) buttons |= 1u << (kJoypadLStickRight + 4 * s);
        if (sx < -t) buttons |= 1u << (kJoypadLStickLeft + 4 * s);
        if (sy > t) buttons |= 1u << (kJoypadLStickDown + 4 * s);
        if (sy < -t) buttons |= 1u << (kJoypadLStickUp + 4 * s);
    }
}

// A connected pad's buttons released and its disconnection reported, as its player sees it.
void ReleasePad(JoypadData &pad) {
    // The state is cleared before the messages go out, so a handler that looks at the pad finds it
    // released. mPlayer has to stay until then, as the messages carry it.
    unsigned int held = pad.mButtons;
    pad.mConnected = false;
    pad.mButtons = 0;
    pad.mPressed = 0;
    pad.mReleased = held;
    for (int s = 0; s < 2; s++) pad.mSticks[s][0] = pad.mSticks[s][1] = 0.0f;
    for (int bit = 0; bit < kJoypadNumButtons; bit++) {
        if (held & (1u << bit)) Send(ButtonUpMsg(bit, pad.mPlayer));
    }
    Send(JoypadConnectionMsg(pad.mPlayer, false, 0));
    pad.mType = 0;
}

void PollPad(int padNum) {
    JoypadData &pad = gJoypadData[padNum];
    unsigned short word = 0;
    signed char sticks[4];
    int kind = ReadSingleJoypad(padNum, word, sticks);
    // Digital-only controllers count as absent.
    if (kind == kVantroDigital) kind = 0;
    unsigned int buttons = word;
    bool disconnected = false;
    if (kind != 0) {
        if (!pad.mConnected) {
            pad.mConnected = true;
            Send(JoypadConnectionMsg(pad.mPlayer, true, kind));
        }
        pad.mType = kind;
    } else {
        if (!pad.mConnected) return;
        // The pad has just gone. With buttons at 0 the code below turns whatever was held into
        // releases, and the connection message follows them.
        pad.mConnected = false;
        buttons = 0;
        disconnected = true;
    }
    for (int s = 0; s < 2; s++) {
        for (int a = 0; a < 2; a++) {
            pad.mSticks[s][a] = kind >= kVantroAnalog ? (float)sticks[s * 2 + a] / 127.0f : 0.0f;
        }
    }
    TranslateSticksToButs(pad, buttons);
    unsigned int old = pad.mButtons;
    pad.mButtons = buttons;
    // The exclusive or marks the changed bits. With old 0110 and new 0011 it is 0101, so pressed
    // is 0001 and released 0100.
    pad.mPressed = (old ^ buttons) & buttons;
    pad.mReleased = (old ^ buttons) & old;
    bool guitar = JoypadIsGuitar(pad.mPlayer);
    for (int bit = 0; bit < kJoypadNumButtons; bit++) {
        unsigned int mask = 1u << bit;
        if (pad.mReleased & mask) {
            Send(ButtonUpMsg(bit, pad.mPlayer));
        } else if (pad.mPressed & mask) {
            // The guitar's direction-left switch is closed at rest: its press means nothing.
            if (bit == kJoypadDLeft && guitar) continue;
            Send(ButtonDownMsg(bit, pad.mPlayer));
        }
    }
    if (disconnected) {
        Send(JoypadConnectionMsg(pad.mPlayer, false, 0));
        pad.mType = 0;
    }
}

void SetPlayerPad(int player, int pad) { AssociatePlayerAndPad(player, pad); }

// With players 0 and 2 on pads 0 and 2, a call with 2 makes player 0 read pad 2 and player 2 read
// pad 0, and pad 0 then reports its buttons as player 2.
DataNode OnSetFakePlayer1(DataArray *a) {
    int n = a->Int(1);
    if (n < 0 || n >= kNumJoypadPlayers) {
        TheDebug.Fail(MakeString("set_fake_player1: no player %d", n));
        return DataNode(0);
    }
    if (n == gFakePlayer1) return DataNode(1);
    // An earlier swap is undone before the new one, so that gSavedPads takes the pads from before
    // any swap.
    if (gSavedPads[0] >= 0) {
        SetPlayerPad(0, gSavedPads[0]);
        SetPlayerPad(gFakePlayer1, gSavedPads[1]);
    }
    gSavedPads[0] = gPlayerNumToPadNum[0];
    gSavedPads[1] = gPlayerNumToPadNum[n];
    gPlayerNumToPadNum[0] = n;
    gPlayerNumToPadNum[n] = 0;
    gJoypadData[0].mPlayer = n;
    gFakePlayer1 = n;
    return DataNode(1);
}

DataNode OnFakePlayer1(DataArray *) { return DataNode(gFakePlayer1); }

DataNode OnJoypadVibrate(DataArray *a) { return DataNode(JoypadVibrate(a->Int(1)) ? 1 : 0); }

DataNode OnJoypadSetVibrate(DataArray *a) {
    JoypadSetVibrate(a->Int(1), a->Int(2) > 0);
    return DataNode(1);
}

void JoypadInitCommon() {
    DataArray *cfg = SystemConfig(Symbol("joypad"));
    float threshold = 0;
    cfg->FindData(Symbol("threshold"), threshold, true);
    for (JoypadData &pad : gJoypadData) pad.mThreshold = threshold;
    for (bool &d : gJoypadDisabled) d = false;
    DataArray *ignore = cfg->FindArray(Symbol("ignore"), true);
    for (int i = 1; ignore && i < ignore->Size(); i++) {
        int pad = ignore->Int(i);
        ORV_ASSERT(pad < kNumJoypads);
        if (pad >= 0 && pad < kNumJoypads) gJoypadDisabled[pad] = true;
    }
    gControllersCfg = cfg->FindArray(Symbol("controllers"), true);
    DataRegisterFunc(Symbol("set_fake_player1"), OnSetFakePlayer1);
    DataRegisterFunc(Symbol("fake_player1"), OnFakePlayer1);
    DataRegisterFunc(Symbol("joypad_vibrate"), OnJoypadVibrate);
    DataRegisterFunc(Symbol("joypad_set_vibrate"), OnJoypadSetVibrate);
    // Set last, as JoypadPollCommon refuses to run until the thresholds and rules are in place.
    gJoypadLibInitialized = true;
}

} // namespace

namespace {
// Only a person at a pad can answer a modal box: headless runs (scripted input, tests, CI) and
// runs without pads go on at once.
void ModalWait() {
    if (JoypadCanWaitForButton()) JoypadWaitForButton(0);
}
}

void JoypadInit() {
    DataArray *cfg = SystemConfig(Symbol("joypad"));
    bool disable = false;
    cfg->FindData(Symbol("disable"), disable, true);
    // When disabled, the library stays uninitialised: polling only notifies, the script functions
    // are not registered and no wait is installed for modal boxes.
    if (disable) return;
    int deadzone = 0;
    cfg->FindData(Symbol("deadzone"), deadzone, true);
    for (int pad = 0; pad < kNumJoypads; pad++) VantroPadInit(pad, pad / 4, pad % 4, deadzone);
    JoypadSetMtapConfig(false, false);
    JoypadInitCommon();
    DebugSetModalWait(ModalWait);
}

void JoypadTerminate() { DebugSetModalWait(nullptr); }

void JoypadPoll() { JoypadPollCommon(); }

bool JoypadInitialized() { return gJoypadLibInitialized; }

void JoypadCheatsSubscribe(Orv::Object *obj, bool subscribe) {
    if (subscribe) JoypadSubscribe(obj);
    else JoypadUnsubscribe(obj);
}

int JoypadHeldButtons(int player) {
    if (player < 0 || player >= kNumJoypadPlayers) return 0;
    return (int)JoypadGetData(player)->mButtons;
}

void JoypadPollCommon() {
    if (!gJoypadLibInitialized) {
        TheDebug.Notify(" Can't call JoypadPoll before initialization...");
        return;
    }
    for (int pad = 0; pad < kNumJoypads; pad++) {
        if (gJoypadDisabled[pad] || gJoypadData[pad].mPlayer == -1) continue;
        PollPad(pad);
    }
}

// The result is never null: a player or pad out of range falls back to pad 0, so callers use it
// without a test.
JoypadData *JoypadGetData(int player) {
    if (!ValidPlayer(player)) return &gJoypadData[0];
    int pad = gPlayerNumToPadNum[player];
    ORV_ASSERT(pad < kNumJoypads);
    return &gJoypadData[pad >= 0 && pad < kNumJoypads ? pad : 0];
}

void JoypadSubscribe(Orv::Object *obj) { JoypadMsgSource()->AddSink(obj, Symbol()); }

void JoypadUnsubscribe(Orv::Object *obj) { JoypadMsgSource()->RemoveSink(obj, Symbol()); }

bool JoypadIsControllerType(int player, Symbol type) {
    if (!ValidPlayer(player)) return false;
    ORV_ASSERT_MSG(gControllersCfg, "gControllersCfg");
    if (!gControllersCfg) return false;
    DataArray *entry = gControllersCfg->FindArray(type, false);
    if (!entry) return false;
    DataArray *detect = entry->FindArray(Symbol("detect"), true);
    if (!detect) return false;
    const JoypadData &pad = *JoypadGetData(player);
    DataArray *any = detect->FindArray(Symbol("or"), false);
    // An (or ...) list decides alone, and rules beside it are not looked at. Its items are bare
    // rule lists, read from node 0: (or ((type 7)) ((type 4) (button 2))) accepts type 7, or type
    // 4 with button 2 held. Without it, the rules of detect must all hold, read from node 1 on,
    // after the head.
    if (any) {
        for (int i = 1; i < any->Size(); i++) {
            if (any->Type(i) == kDataArray && RulesMatch(pad, any->Array(i), 0)) return true;
        }
        return false;
    }
    return RulesMatch(pad, detect, 1);
}

Symbol JoypadControllerType(int player) {
    if (gControllersCfg) {
        // The first entry that matches wins, so in the configuration a narrow rule set has to
        // stand before a wider one that would also match.
        for (int i = 1; i < gControllersCfg->Size(); i++) {
            if (gControllersCfg->Type(i) != kDataArray) continue;
            DataArray *entry = gControllersCfg->Array(i);
            if (entry->Size() < 1 || entry->Type(0) != kDataSymbol) continue;
            if (JoypadIsControllerType(player, entry->Sym(0))) return entry->Sym(0);
        }
    }
    static Symbol unknown("unknown");
    return unknown;
}

bool JoypadIsGuitar(int player) {
    static Symbol guitar("zb_guitar");
    if (player < 0 || player >= kNumJoypadPlayers || !gControllersCfg) return false;
    return JoypadIsControllerType(player, guitar);
}

void JoypadSetVibrate(int player, bool vibrate) {
    if (!ValidPlayer(player)) return;
    // The motors are stopped first, so that switching vibration off does not leave one running.
    // JoypadSetActuatorsImp itself does not look at mVibrate.
    JoypadSetActuatorsImp(player, 0, 0);
    JoypadGetData(player)->mVibrate = vibrate;
}

bool JoypadVibrate(int player) {
    if (!ValidPlayer(player)) return false;
    return JoypadGetData(player)->mVibrate;
}

void JoypadSetActuatorsImp(int player, int small, int large) {
    ORV_ASSERT_MSG(large < 256, "iLargeMotor < 256");
    if (!ValidPlayer(player)) return;
    if (large < 0) large = 0;
    if (large > 255) large = 255;
    VantroPadSetMotors(GetPlayersPadNum(player), small, large);
}

int JoypadWaitForButton(int player) {
    if (!gJoypadLibInitialized) {
        Timer::Sleep(5000);
        return 0;
    }
    gExportMsgs = false;
    unsigned int last = 0;
    bool first = true;
    unsigned int held;
    for (;;) {
        Timer::Sleep(10);
        JoypadPollCommon();
        held = JoypadGetData(player)->mButtons;
        // A button already held at the start ends the wait at once; later only new presses count:
        // held 0011 after last 0001 leaves 0010.
        unsigned int fresh = first ? held : held & ~last;
        if (fresh & gNonDirectionalMask) break;
        last = held;
        first = false;
    }
    // The poll that ended the wait has already stored the press, so the next ordinary poll sends
    // no down message for it, though letting go does send the up message.
    gExportMsgs = true;
    return (int)held;
}

bool JoypadCanWaitForButton() {
    // A timeline never answers a box: only a host controller has a person behind it.
    return gJoypadLibInitialized && JoypadGetData(0)->mConnected && PadPersonPresent();
}

bool JoypadDetectionIsStable(int pad) { return VantroPadPhase(pad) == kVantroPhaseStable; }

void JoypadSetMtapConfig(bool mtap0, bool mtap1) {
    // With mtap0, players 0 to 3 take pads 0 to 3 and mtap1 makes no difference. Otherwise player
    // 0 has pad 0, and player 1 gets pad 4 unless mtap1 is set. Players are linked before the
    // spare pads are let go, so the map already names a player's new pad when the old one sends
    // its releases.
    if (mtap0) {
        for (int i = 0; i < 4; i++) AssociatePlayerAndPad(i, i);
        for (int pad = 4; pad < kNumJoypads; pad++) AssociatePlayerAndPad(-1, pad);
        return;
    }
    AssociatePlayerAndPad(0, 0);
    if (mtap1) AssociatePlayerAndPad(-1, 4);
    else AssociatePlayerAndPad(1, 4);
    for (int pad : {1, 2, 3, 5, 6, 7}) AssociatePlayerAndPad(-1, pad);
}

void AssociatePlayerAndPad(int player, int pad) {
    ORV_ASSERT(pad < kNumJoypads);
    if (pad < 0 || pad >= kNumJoypads) return;
    if (player == -1) {
        // A pad taken from its player (the multitap pulled) lets go of what it held.
        if (gJoypadData[pad].mConnected && gJoypadData[pad].mPlayer != -1) ReleasePad(gJoypadData[pad]);
        // gPlayerNumToPadNum is not changed here: a player whose entry names this pad goes on
        // reading it until linked to another.
        gJoypadData[pad].mPlayer = -1;
        return;
    }
    ORV_ASSERT(player < kNumJoypadPlayers);
    if (player < 0 || player >= kNumJoypadPlayers) return;
    // The pad the player had before keeps its mPlayer; the caller has to pass that pad with -1, or
    // both would report as this player.
    gPlayerNumToPadNum[player] = pad;
    gJoypadData[pad].mPlayer = player;
}

int GetPlayersPadNum(int player) {
    if (!ValidPlayer(player)) return 0;
    return gPlayerNumToPadNum[player];
}
