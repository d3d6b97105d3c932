#include "beatmatch/JoypadController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

float LeftStickWhammy(int player) {
    float v = JoypadGetData(player)->mSticks[0][1];
    return v < 0 ? v : 0.0f;
}

JoypadController::JoypadController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled)
    : BeatMatchController(player, cfg), mDisabled(disabled), mDpadNavigation(true), mSink(sink),
      mClient(new JoypadClient(player, this)) {
    DataArray *nav = cfg->FindArray("dpad_for_navigation", false);
    if (nav) {
        mDpadNavigation = nav->Int(1) != 0;
        int flag = 0;
        float ms = 0;
        if (nav->FindData(Symbol("virtual_dpad"), flag, false)) mClient->SetVirtualDpad(flag != 0);
        if (nav->FindData(Symbol("repeat_dpad"), flag, false) && flag) mClient->SetRepeatMask(0xA000);
        if (nav->FindData(Symbol("repeat_ms"), ms, false)) mClient->SetRepeatMs(ms);
        if (nav->FindData(Symbol("hold_ms"), ms, false)) mClient->SetHoldMs(ms);
    }
}

JoypadController::~JoypadController() { delete mClient; }

void JoypadController::OnMsg(const ButtonDownMsg &msg) {
    if (mDisabled) return;
    ORV_ASSERT(mSink);
    if (!mSink) return;
    int button = msg.GetButton();
    if (button == mForceMercuryButton) {
        mSink->ForceMercurySwitch(true);
    } else if (button == kJoypadDLeft && mDpadNavigation) {
        mSink->ChangeTrack(-1);
    } else if (button == kJoypadDRight && mDpadNavigation) {
        mSink->ChangeTrack(1);
    } else {
        int slot = ButtonToSlot(button);
        if (slot >= 0) mSink->Swing(slot, false);
    }
}

void JoypadController::OnMsg(const ButtonUpMsg &msg) {
    if (mDisabled) return;
    ORV_ASSERT(mSink);
    if (!mSink) return;
    int button = msg.GetButton();
    if (button == mForceMercuryButton) mSink->ForceMercurySwitch(false);
    int slot = ButtonToSlot(button);
    if (slot >= 0) mSink->FretButtonUp(slot);
}

float JoypadController::GetWhammyBar() const { return LeftStickWhammy(mPlayer); }
