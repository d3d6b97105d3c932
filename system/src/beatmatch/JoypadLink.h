#pragma once
// The least of the joypad layer that the beat-match controllers use, under the joypad layer's
// own names: the button codes, each player's pad state, the subscription to the pad messages
// (os/JoypadMsgs.h) and the joypad client that filters them for one player. A stand-in until
// the joypad layer is linked in: it holds the state and the subscribers but reads no pads.
#include "obj/Object.h"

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

struct JoypadData {
    JoypadData();
    // Bits held after the last poll, and those that went down and up in it.
    unsigned int mButtons;
    unsigned int mPressed;
    unsigned int mReleased;
    // Left X, left Y, right X, right Y, each -1 to 1 (Y negative upwards).
    float mSticks[2][2];
    int mPlayer;
    bool mConnected;
    bool mVibrate;
    int mType;
    float mThreshold;
};

extern JoypadData gJoypadData[kNumJoypads];

// The pad the player plays on.
JoypadData *JoypadGetData(int player);
// Every pad message reaches the subscribed objects.
void JoypadSubscribe(Orv::Object *obj);
void JoypadUnsubscribe(Orv::Object *obj);

// Passes one player's pad messages (every player's with -1) to its sink, left-stick directions
// as the direction pad's with the virtual d-pad on. The stand-in does not repeat held buttons.
class JoypadClient : public Orv::Object {
public:
    JoypadClient(int player, Orv::Object *sink);
    explicit JoypadClient(Orv::Object *sink);
    virtual ~JoypadClient();
    virtual DataNode Handle(DataArray *msg, bool warn);

    void SetRepeatMask(int mask) { mRepeatMask = mask; }
    void SetHoldMs(float ms) { mHoldMs = ms; }
    void SetRepeatMs(float ms) { mRepeatMs = ms; }
    void SetVirtualDpad(bool b) { mVirtualDpad = b; }
    int RepeatMask() const { return mRepeatMask; }
    float HoldMs() const { return mHoldMs; }
    float RepeatMs() const { return mRepeatMs; }
    void Poll() {}

private:
    int mPlayer;
    Orv::Object *mSink;
    int mRepeatMask;
    float mHoldMs;
    float mRepeatMs;
    bool mVirtualDpad;
};
