/*
 * Plays slots straight from the buttons of an ordinary pad: a press becomes a swing and a release
 * a fret release. Messages arrive through a joypad client that the controller creates, configures
 * and deletes. Tilt and navigation buttons are taken out before a press is mapped to a slot.
 */
#include "beatmatch/JoypadController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

float LeftStickWhammy(int player) {
    // The sign is kept: -0.5 is returned as it is, and 0.3 becomes 0.
    float v = JoypadGetData(player)->mSticks[0][1];
    return v < 0 ? v : 0.0f;
}

JoypadController::JoypadController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled)
    : BeatMatchController(player, cfg, sink, disabled), mDpadNavigation(true), mClient(new JoypadClient(player, this)) {
    // The whole block is optional, and without it navigation stays on. The element after the key
    // is the on/off value, and the client's settings are looked up inside the same array.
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

// The client serves the player's pad alone: the player is not compared here.
void JoypadController::OnMsg(const ButtonDownMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), false)) return;
    int button = msg.GetButton();
    if (TiltOrNavigation(button, mForceMercuryButton, mDpadNavigation)) return;
    int slot = ButtonToSlot(button);
    // Swung with strum false, since a pad has no strum bar, and with no separate fret press before
    // it.
    if (slot >= 0) mSink->Swing(slot, false);
}

void JoypadController::OnMsg(const ButtonUpMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), false)) return;
    int button = msg.GetButton();
    // No return here: a button that also maps to a slot still has to release it.
    if (button == mForceMercuryButton) mSink->ForceMercurySwitch(false);
    int slot = ButtonToSlot(button);
    if (slot >= 0) mSink->FretButtonUp(slot);
}

float JoypadController::GetWhammyBar() const { return LeftStickWhammy(mPlayer); }
