#include "beatmatch/JoypadGuitarController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/JoypadController.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

JoypadGuitarController::JoypadGuitarController(int player, const DataArray *cfg, BeatMatchControllerSink *sink,
                                               bool disabled)
    : BeatMatchController(player, cfg), mDisabled(disabled), mDpadNavigation(true), mFrets(0), mSink(sink) {
    JoypadSubscribe(this);
    if (!mDisabled) ReconcileFretState();
    cfg->FindData(Symbol("dpad_for_navigation"), mDpadNavigation, false);
}

JoypadGuitarController::~JoypadGuitarController() { JoypadUnsubscribe(this); }

void JoypadGuitarController::OnMsg(const ButtonDownMsg &msg) {
    if (mDisabled || msg.GetPlayer() != mPlayer) return;
    ORV_ASSERT(mSink);
    if (!mSink) return;
    int button = msg.GetButton();
    if (button == kJoypadSelect) {
        mSink->ForceMercurySwitch(true);
    } else if (button == kJoypadDLeft && mDpadNavigation) {
        mSink->ChangeTrack(-1);
    } else if (button == kJoypadDRight && mDpadNavigation) {
        mSink->ChangeTrack(1);
    } else {
        int slot = ButtonToSlot(button);
        if (slot < 0 || slot > 7) return;
        mSink->FretButtonDown(slot);
        mSink->Swing(slot, false);
        mFrets |= 1 << slot;
    }
}

void JoypadGuitarController::OnMsg(const ButtonUpMsg &msg) {
    if (mDisabled || msg.GetPlayer() != mPlayer) return;
    ORV_ASSERT(mSink);
    if (!mSink) return;
    int button = msg.GetButton();
    if (button == mForceMercuryButton) mSink->ForceMercurySwitch(false);
    int slot = ButtonToSlot(button);
    if (slot < 0 || slot > 7) return;
    mSink->FretButtonUp(slot);
    mFrets &= ~(1 << slot);
}

void JoypadGuitarController::ReconcileFretState() {
    ORV_ASSERT(mSink);
    if (!mSink) return;
    mFrets = SendFretDifferences(mSink, mFrets);
    mSink->ForceMercurySwitch(PadButtonHeld(mPlayer, mForceMercuryButton));
}

void JoypadGuitarController::Disable(bool disable) {
    mDisabled = disable;
    if (!disable) ReconcileFretState();
}

float JoypadGuitarController::GetWhammyBar() const { return LeftStickWhammy(mPlayer); }
