/*
 * Plays a guitar part on an ordinary pad, where one button press both holds a fret and swings it.
 * It subscribes to the pad messages itself and keeps the held slots in mFrets, which is reconciled
 * with the pad at construction and whenever the controller is enabled.
 */
#include "beatmatch/JoypadGuitarController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/JoypadController.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

JoypadGuitarController::JoypadGuitarController(int player, const DataArray *cfg, BeatMatchControllerSink *sink,
                                               bool disabled)
    : BeatMatchController(player, cfg, sink, disabled), mDpadNavigation(true), mFrets(0) {
    JoypadSubscribe(this);
    if (!mDisabled) ReconcileFretState();
    cfg->FindData(Symbol("dpad_for_navigation"), mDpadNavigation, false);
}

JoypadGuitarController::~JoypadGuitarController() { JoypadUnsubscribe(this); }

void JoypadGuitarController::OnMsg(const ButtonDownMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), true)) return;
    int button = msg.GetButton();
    // Select stands for the tilt whatever the configuration says.
    if (TiltOrNavigation(button, kJoypadSelect, mDpadNavigation)) return;
    int slot = ButtonToSlot(button);
    // Slots outside 0 to 7 are dropped before they are used as a shift count for the mask.
    if (slot < 0 || slot > 7) return;
    // Fret first, then swing: a chord is matched against the held frets, so its last button has to
    // be among them when the swing is judged.
    mSink->FretButtonDown(slot);
    mSink->Swing(slot, false);
    mFrets |= 1 << slot;
}

void JoypadGuitarController::OnMsg(const ButtonUpMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), true)) return;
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
    mFrets = SendFretDifferences(mFrets);
    mSink->ForceMercurySwitch(PadButtonHeld(mPlayer, mForceMercuryButton));
}

void JoypadGuitarController::Disable(bool disable) {
    mDisabled = disable;
    // Disabling sends no releases and keeps the mask. If slots 0 and 1 were held then and only 1
    // is down on enabling, the difference is a release of slot 0.
    if (!disable) ReconcileFretState();
}

float JoypadGuitarController::GetWhammyBar() const { return LeftStickWhammy(mPlayer); }
