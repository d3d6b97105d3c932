/*
 * Keeps one state record per pad, maps player numbers to those records, and lets a client pass pad
 * messages on to its sink. A client subscribes itself to the shared message source on construction
 * and unsubscribes on destruction; in between, Handle drops button messages from other players and
 * forwards the rest.
 */
#include "beatmatch/JoypadLink.h"
#include "obj/MsgSource.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

JoypadData::JoypadData()
    : mButtons(0), mPressed(0), mReleased(0), mSticks{{0, 0}, {0, 0}}, mPlayer(-1), mConnected(false),
      mVibrate(true), mType(0), mThreshold(0) {}

JoypadData gJoypadData[kNumJoypads];

namespace {

int gPlayerNumToPadNum[kNumJoypadPlayers] = {0, 1, 2, 3};

MsgSource *JoypadMsgSource() {
    // Made on first use and not deleted, so a client destroyed during program exit can still
    // unsubscribe.
    static MsgSource *sSource = new MsgSource;
    return sSource;
}

} // namespace

JoypadData *JoypadGetData(int player) {
    if (!ORV_CHECK(0 <= player && player < kNumJoypadPlayers)) return &gJoypadData[0];
    return &gJoypadData[gPlayerNumToPadNum[player]];
}

void JoypadSubscribe(Orv::Object *obj) { JoypadMsgSource()->AddSink(obj, Symbol()); }

void JoypadUnsubscribe(Orv::Object *obj) { JoypadMsgSource()->RemoveSink(obj, Symbol()); }

JoypadClient::JoypadClient(int player, Orv::Object *sink)
    : mPlayer(player), mSink(sink), mRepeatMask(0), mHoldMs(0), mRepeatMs(0), mVirtualDpad(false) {
    ORV_ASSERT_MSG(mSink, "sink");
    JoypadSubscribe(this);
}

JoypadClient::JoypadClient(Orv::Object *sink) : JoypadClient(-1, sink) {}

JoypadClient::~JoypadClient() { JoypadUnsubscribe(this); }

DataNode JoypadClient::Handle(DataArray *msg, bool warn) {
    Symbol type = msg->Sym(1);
    bool down = type == ButtonDownMsg::Type();
    if (down || type == ButtonUpMsg::Type()) {
        int player = msg->Int(3);
        int button = msg->Int(2);
        // A client whose player is -1 accepts every player. Filtered button messages still answer
        // 0, so they count as handled.
        if ((mPlayer != -1 && player != mPlayer) || !mSink) return DataNode(0);
        if (mVirtualDpad && button >= kJoypadLStickUp && button <= kJoypadLStickLeft) {
            // Both button ranges must run in the same order: kJoypadLStickUp + 2 becomes
            // kJoypadDUp + 2.
            button = button - kJoypadLStickUp + kJoypadDUp;
            if (down) {
                mSink->Handle(ButtonDownMsg(button, player), false);
            } else {
                mSink->Handle(ButtonUpMsg(button, player), false);
            }
        } else {
            mSink->Handle(msg, false);
        }
        return DataNode(0);
    }
    if (mSink) {
        DataNode r = mSink->Handle(msg, false);
        if (r.Type() != kDataUnhandled) return r;
    }
    if (warn) ORV_NOTIFY("Unhandled msg: %s", type.Str());
    return DataNode(kDataUnhandled, 0);
}
