#pragma once
#include "utl/Symbol.h"

namespace Orv {
class Object;
}

// Up to eight controllers (two ports, each with up to four multitap slots) read once a frame,
// assigned to the four players, told apart by the configuration's detection rules, and turned
// into ButtonDownMsg, ButtonUpMsg and JoypadConnectionMsg (os/JoypadMsgs.h) sent at once to
// every subscriber. Pad index = port * 4 + slot.

enum JoypadButton {
    kJoypadL2 = 0,
    kJoypadR2 = 1,
    kJoypadL1 = 2,
    kJoypadR1 = 3,
    kJoypadTriangle = 4,
    kJoypadCircle = 5,
    kJoypadCross = 6,
    kJoypadSquare = 7,
    kJoypadSelect = 8,
    kJoypadL3 = 9,
    kJoypadR3 = 10,
    kJoypadStart = 11,
    kJoypadDUp = 12,
    kJoypadDRight = 13,
    kJoypadDDown = 14,
    kJoypadDLeft = 15,
    kJoypadLStickUp = 16,
    kJoypadLStickRight = 17,
    kJoypadLStickDown = 18,
    kJoypadLStickLeft = 19,
    kJoypadRStickUp = 20,
    kJoypadRStickRight = 21,
    kJoypadRStickDown = 22,
    kJoypadRStickLeft = 23,
    kJoypadNumButtons = 24,
};

const int kNumJoypads = 8;
const int kNumJoypadPlayers = 4;
// The buttons that are not directions: bits 0 to 11.
extern const unsigned int gNonDirectionalMask;

struct JoypadData {
    JoypadData();
    // Bits held after the last poll, and those that went down and up in it.
    unsigned int mButtons;
    unsigned int mPressed;
    unsigned int mReleased;
    // Left X, left Y, right X, right Y, each -1 to 1 (Y negative upwards); 0 without analog.
    float mSticks[2][2];
    // The player this pad serves; -1 for none (not polled).
    int mPlayer;
    bool mConnected;
    // The player's vibration preference.
    bool mVibrate;
    // 2 analog, 3 analog with pressure; 0 while not connected.
    int mType;
    float mThreshold;
};

extern JoypadData gJoypadData[kNumJoypads];

void JoypadInit();
void JoypadTerminate();
void JoypadPoll();
void JoypadPollCommon();
bool JoypadInitialized();

JoypadData *JoypadGetData(int player);
void JoypadSubscribe(Orv::Object *obj);
void JoypadUnsubscribe(Orv::Object *obj);
// The cheats' way in (CheatsSetInput): subscription and a player's held buttons.
void JoypadCheatsSubscribe(Orv::Object *obj, bool subscribe);
int JoypadHeldButtons(int player);

bool JoypadIsControllerType(int player, Symbol type);
// The first type of the configuration's `controllers` whose rules match, else "unknown".
Symbol JoypadControllerType(int player);
bool JoypadIsGuitar(int player);

void JoypadSetVibrate(int player, bool vibrate);
bool JoypadVibrate(int player);
void JoypadSetActuatorsImp(int player, int small, int large);

// Blocks, polling every 10 ms with no messages sent, until a new non-directional press on the
// player's pad; the button word. Without the pad library: a 5 s sleep, 0.
int JoypadWaitForButton(int player);
// A button box can wait on player 0's pad: the pads are read, it is connected and a person
// holds it (not a scripted timeline).
bool JoypadCanWaitForButton();
bool JoypadDetectionIsStable(int pad);

void JoypadSetMtapConfig(bool mtap0, bool mtap1);
void AssociatePlayerAndPad(int player, int pad);
int GetPlayersPadNum(int player);

// The multitap: its connection is checked each frame, first in SystemPoll; a change reassigns
// the players' pads and the memory cards.
void MtapInit();
void MtapPoll();
void MtapTerminate();
bool MtapIsConnected();
