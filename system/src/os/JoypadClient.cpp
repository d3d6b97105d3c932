/*
 * Relays button presses and releases to one sink object per client and makes further presses while
 * a button is held. A message enters Handle, is filtered by player and perhaps turned into a d-pad
 * button in Forward, and then starts or stops that player's repeat if the button is in the repeat
 * mask. Messages only start and stop the timers: JoypadClientPoll has to run regularly to turn
 * elapsed time into repeated presses. Live clients stand in one list, which Init joins and the
 * destructor leaves.
 */
#include "os/JoypadClient.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "os/System.h"
#include <algorithm>
#include <vector>

namespace {

// Negative means not read yet: the first client made fills both from the configuration for the
// later ones.
float gDefaultHoldMs = -1;
float gDefaultRepeatMs = -1;
std::vector<JoypadClient *> gClients;

} // namespace

void JoypadRepeat::Start(JoypadButton button) {
    mHoldTimer.Reset();
    mRepeatTimer.Reset();
    mHoldTimer.Start();
    mButton = button;
}

void JoypadRepeat::Reset(JoypadButton button) {
    // The slot belongs to the latest press. With Down held and then Up pressed, releasing Down
    // must leave Up repeating.
    if (button != mButton) return;
    mHoldTimer.Reset();
    mRepeatTimer.Reset();
}

void JoypadRepeat::SendRepeat(Orv::Object *sink, int player) {
    ButtonDownMsg msg(mButton, player);
    sink->Handle(msg, false);
}

void JoypadRepeat::Poll(float holdMs, float repeatMs, Orv::Object *sink, int player) {
    float hold = mHoldTimer.SplitMs();
    float repeat = mRepeatTimer.SplitMs();
    // The hold timer fires once and hands over to the repeat timer. With a hold of 400 and a
    // repeat of 100, presses follow at about 400, 500 and 600 ms, at most one a poll.
    if (hold >= holdMs && mHoldTimer.Running()) {
        SendRepeat(sink, player);
        mHoldTimer.Reset();
        mRepeatTimer.Start();
    } else if (repeat >= repeatMs && mRepeatTimer.Running()) {
        SendRepeat(sink, player);
        mRepeatTimer.Reset();
        mRepeatTimer.Start();
    }
}

JoypadClient::JoypadClient(int player, Orv::Object *sink)
    : mPlayer(player), mSink(sink), mRepeatMask(0), mHoldMs(0), mRepeatMs(0), mVirtualDpad(false) {
    Init();
}

JoypadClient::JoypadClient(Orv::Object *sink) : JoypadClient(-1, sink) {}

void JoypadClient::Init() {
    ORV_ASSERT_MSG(mSink, "sink");
    JoypadSubscribe(this);
    if (gDefaultHoldMs < 0 || gDefaultRepeatMs < 0) {
        DataArray *cfg = SystemConfig(Symbol("joypad"));
        cfg->FindData(Symbol("hold_ms"), gDefaultHoldMs, true);
        cfg->FindData(Symbol("repeat_ms"), gDefaultRepeatMs, true);
    }
    mHoldMs = gDefaultHoldMs;
    mRepeatMs = gDefaultRepeatMs;
    gClients.push_back(this);
}

JoypadClient::~JoypadClient() {
    JoypadUnsubscribe(this);
    gClients.erase(std::remove(gClients.begin(), gClients.end(), this), gClients.end());
}

DataNode JoypadClient::Handle(DataArray *msg, bool warn) {
    Symbol type = msg->Sym(1);
    if (type == ButtonDownMsg::Type()) {
        OnMsg(ButtonDownMsg(msg));
        return DataNode(0);
    }
    if (type == ButtonUpMsg::Type()) {
        OnMsg(ButtonUpMsg(msg));
        return DataNode(0);
    }
    // Messages other than presses and releases are not filtered by player, and the sink's answer
    // is returned unless it left the message unhandled.
    if (mSink) {
        DataNode r = mSink->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    if (warn) TheDebug.Notify(MakeString("Unhandled msg: %s", type.Str()));
    return DataNode(kDataUnhandled, 0);
}

JoypadButton JoypadClient::Translate(int button) const {
    if (button < 0 || button >= kJoypadNumButtons) {
        TheDebug.Fail("illegal button");
        return kJoypadNumButtons;
    }
    // Both groups run up, right, down, left, so a shift is enough: left stick down is 18 - 16 + 12
    // = 14, d-pad down.
    if (mVirtualDpad && button >= kJoypadLStickUp && button <= kJoypadLStickLeft)
        return (JoypadButton)(button - kJoypadLStickUp + kJoypadDUp);
    return (JoypadButton)button;
}

// Passes a press or a release of the client's player to the sink, as the d-pad's when the
// virtual d-pad turns it; true with the button when it was passed.
template <class Msg> bool JoypadClient::Forward(const Msg &msg, JoypadButton &button) {
    int player = msg.GetPlayer();
    if (mPlayer != -1 && player != mPlayer) return false;
    button = Translate(msg.GetButton());
    if (button == kJoypadNumButtons || !mSink) return false;
    if (button != msg.GetButton()) {
        Msg translated(button, player);
        mSink->Handle(translated, false);
    } else {
        mSink->Handle(msg, false);
    }
    // The mask is tested with the translated button, and the player must be a valid index of
    // mRepeats.
    return (mRepeatMask & (1 << button)) != 0 && player >= 0 && player < kNumJoypads;
}

void JoypadClient::OnMsg(const ButtonDownMsg &msg) {
    JoypadButton button;
    if (Forward(msg, button)) mRepeats[msg.GetPlayer()].Start(button);
}

void JoypadClient::OnMsg(const ButtonUpMsg &msg) {
    JoypadButton button;
    if (Forward(msg, button)) mRepeats[msg.GetPlayer()].Reset(button);
}

void JoypadClient::Poll() {
    if (!mSink) return;
    for (int i = 0; i < kNumJoypads; i++) mRepeats[i].Poll(mHoldMs, mRepeatMs, mSink, i);
}

void JoypadClientPoll() {
    // A sink may make or delete clients while it is told: walk a copy, skipping the deleted.
    std::vector<JoypadClient *> clients = gClients;
    for (JoypadClient *c : clients) {
        if (std::find(gClients.begin(), gClients.end(), c) != gClients.end()) c->Poll();
    }
}
