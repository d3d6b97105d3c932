#pragma once
#include "obj/Object.h"
#include "os/Joypad.h"
#include "os/Timer.h"

class ButtonDownMsg;
class ButtonUpMsg;

// A held button's repeat: after the hold time the press is sent again, then every repeat time.
class JoypadRepeat {
public:
    JoypadRepeat() : mButton(kJoypadNumButtons) {}
    void Start(JoypadButton button);
    // Stops the repeat when it is of this button.
    void Reset(JoypadButton button);
    void Poll(float holdMs, float repeatMs, Orv::Object *sink, int player);
    JoypadButton Button() const { return mButton; }

private:
    void SendRepeat(Orv::Object *sink, int player);
    JoypadButton mButton;
    Timer mHoldTimer;
    Timer mRepeatTimer;
};

// Stands between the joypad messages and one object: passes one player's messages (or every
// player's), can turn left-stick directions into direction-pad buttons, and repeats the held
// buttons of its repeat mask.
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
    void Poll();

private:
    void Init();
    void OnMsg(const ButtonDownMsg &msg);
    void OnMsg(const ButtonUpMsg &msg);
    // The button as the sink gets it: a left-stick direction as the pad's with the virtual d-pad.
    JoypadButton Translate(int button) const;
    template <class Msg> bool Forward(const Msg &msg, JoypadButton &button);

    int mPlayer;
    Orv::Object *mSink;
    int mRepeatMask;
    float mHoldMs;
    float mRepeatMs;
    JoypadRepeat mRepeats[kNumJoypads];
    bool mVirtualDpad;
};

// Polls every live client, in creation order; once a frame from SystemPoll.
void JoypadClientPoll();
