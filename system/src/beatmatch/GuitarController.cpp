/*
 * Turns the pad messages of a guitar into fret, strum, hammer-on, pull-off and tilt calls on a
 * sink. mFrets mirrors the frets the sink has been told are down, one bit per slot, and each
 * handler updates it along with its calls. Enabling the controller compares that mask with the
 * pad, so changes made while it was disabled reach the sink.
 */
#include "beatmatch/GuitarController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

namespace {
const int kNumFrets = 5;

bool ValidSlot(int slot) { return slot >= 0 && slot < 8; }
} // namespace

// Scans down from bit 7, so frets 0 and 2 held (mask 5) give 2.
int HighestSlot(int frets) {
    for (int s = 7; s >= 0; s--) {
        if (frets & (1 << s)) return s;
    }
    return -1;
}

GuitarController::GuitarController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled)
    : BeatMatchController(player, cfg, sink, disabled), mFrets(0), mWhammyStyle(0), mTiltButton(0) {
    static Symbol ps2("ps2"), xbox("xbox");
    cfg->FindData(Symbol("mercury_switch"), mTiltButton, false);
    Symbol style;
    // The key is optional: without it the style stays 0, the same as ps2.
    if (cfg->FindData(Symbol("whammy_bar_style"), style, false)) {
        if (style == ps2) {
            mWhammyStyle = 0;
        } else if (style == xbox) {
            mWhammyStyle = 1;
        } else {
            ORV_FAIL("Bad whammy bar style %s\n", style.Str());
        }
    }
    JoypadSubscribe(this);
    if (!mDisabled) ReconcileFretState();
}

GuitarController::~GuitarController() { JoypadUnsubscribe(this); }

int GuitarController::CurrentSlot() const { return HighestSlot(mFrets); }

void GuitarController::OnMsg(const ButtonDownMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), true)) return;
    int button = msg.GetButton();
    if (button == kJoypadDUp || button == kJoypadDDown) {
        // A strum carries the highest held fret, or -1 when the strings are played open.
        mSink->Swing(CurrentSlot(), true);
    } else if (button == mForceMercuryButton) {
        mSink->ForceMercurySwitch(true);
    } else if (button == mTiltButton) {
        mSink->MercurySwitch(true);
    } else {
        int slot = ButtonToSlot(button);
        if (!ValidSlot(slot)) return;
        // The sink hears of the fret before the hammer-on attempt, so its own view of the held
        // frets already includes it.
        mSink->FretButtonDown(slot);
        // The new highest fret: a hammer-on attempt.
        if (!(mFrets & ~((1 << slot) - 1))) mSink->NonStrumSwing(slot, true);
        // Set after the test, whose mask covers the slot's own bit: for slot 2 it is ~3, so a held
        // fret 1 lets the attempt through and a held fret 3 stops it. Setting the bit first would
        // stop every attempt.
        mFrets |= 1 << slot;
    }
}

void GuitarController::OnMsg(const ButtonUpMsg &msg) {
    if (!TakesMsg(msg.GetPlayer(), true)) return;
    int button = msg.GetButton();
    if (button == kJoypadDUp || button == kJoypadDDown) return;
    if (button == mTiltButton) {
        mSink->MercurySwitch(false);
    } else if (button == mForceMercuryButton) {
        mSink->ForceMercurySwitch(false);
    } else {
        int slot = ButtonToSlot(button);
        if (!ValidSlot(slot)) return;
        mSink->FretButtonUp(slot);
        // Cleared first, so that the search finds what is still held. With frets 0 and 2 down,
        // releasing 2 leaves 0 and tries a pull-off on it; releasing 0 leaves 2, which is higher,
        // and nothing is tried.
        mFrets &= ~(1 << slot);
        // Letting go of the highest fret onto a lower one: a pull-off attempt.
        int highest = HighestSlot(mFrets);
        if (highest != -1 && slot > highest) mSink->NonStrumSwing(highest, false);
    }
}

void GuitarController::ReconcileFretState() {
    ORV_ASSERT(mSink);
    if (!mSink) return;
    mFrets = SendFretDifferences(mFrets);
    mSink->ForceMercurySwitch(PadButtonHeld(mPlayer, mForceMercuryButton));
    mSink->MercurySwitch(PadButtonHeld(mPlayer, mTiltButton));
}

void GuitarController::Disable(bool disable) {
    mDisabled = disable;
    if (!disable) {
        ReconcileFretState();
        return;
    }
    for (int slot = 0; slot < kNumFrets; slot++) {
        if ((mFrets & (1 << slot)) && mSink) mSink->FretButtonUp(slot);
    }
    // With an empty mask, the next enable reports frets that are still physically down as new
    // presses.
    mFrets = 0;
}

float GuitarController::GetWhammyBar() const {
    const JoypadData *pad = JoypadGetData(mPlayer);
    // Only the negative half counts: in style 1 a stick X of 0.6 becomes -0.6 and is returned,
    // while -0.6 becomes 0.6 and reads as 0.
    float v = mWhammyStyle == 1 ? -pad->mSticks[1][0] : pad->mSticks[0][1];
    return v < 0 ? v : 0.0f;
}
