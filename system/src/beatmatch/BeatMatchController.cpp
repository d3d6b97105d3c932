/*
 * Maps pad buttons to fret slots and sends a player's input to the sink, with NewController
 * choosing the concrete class from the configuration. Handle unpacks button messages for the
 * subclass's OnMsg, which can use the helpers here to filter them and compare frets.
 * TiltOrNavigation and SendFretDifferences call the sink without a null check, so TakesMsg has to
 * have answered true first.
 */
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatchControllerSink.h"
#include "beatmatch/GuitarController.h"
#include "beatmatch/JoypadController.h"
#include "beatmatch/JoypadGuitarController.h"
#include "beatmatch/JoypadLink.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"

BeatMatchController::BeatMatchController(int player, const DataArray *cfg, BeatMatchControllerSink *sink,
                                         bool disabled)
    : mDisabled(disabled), mSink(sink), mPlayer(player), mForceMercuryButton(-1) {
    DataArray *slots = cfg->FindArray("slots", true);
    // Element 0 is the word slots itself, so pairs start at 1. A button left without a slot at the
    // end is dropped: (slots 5 0 6) gives only button 5 for slot 0.
    for (int i = 1; slots && i + 1 < slots->Size(); i += 2) mSlots.push_back({slots->Int(i), slots->Int(i + 1)});
    cfg->FindData(Symbol("force_mercury"), mForceMercuryButton, false);
}

int BeatMatchController::ButtonToSlot(int button) const {
    for (const auto &p : mSlots) {
        if (p.first == button) return p.second;
    }
    return -1;
}

int BeatMatchController::SlotToButton(int slot) const {
    for (const auto &p : mSlots) {
        if (p.second == slot) return p.first;
    }
    return -1;
}

DataNode BeatMatchController::Handle(DataArray *msg, bool warn) {
    Symbol type = msg->Sym(1);
    if (type == ButtonDownMsg::Type()) {
        OnMsg(ButtonDownMsg(msg));
        return DataNode(0);
    }
    if (type == ButtonUpMsg::Type()) {
        OnMsg(ButtonUpMsg(msg));
        return DataNode(0);
    }
    return Orv::Object::Handle(msg, warn);
}

bool BeatMatchController::TakesMsg(int msgPlayer, bool ownPlayerOnly) const {
    if (mDisabled || (ownPlayerOnly && msgPlayer != mPlayer)) return false;
    ORV_ASSERT(mSink);
    return mSink != nullptr;
}

bool BeatMatchController::TiltOrNavigation(int button, int tiltButton, bool navigation) {
    // The tilt button is tested first, so it wins even when it is also a direction button. Only
    // switching the tilt on is sent from here.
    if (button == tiltButton) {
        mSink->ForceMercurySwitch(true);
    } else if (button == kJoypadDLeft && navigation) {
        mSink->ChangeTrack(-1);
    } else if (button == kJoypadDRight && navigation) {
        mSink->ChangeTrack(1);
    } else {
        return false;
    }
    return true;
}

// With held 5 (frets 0 and 2) and the pad on 6 (frets 1 and 2), the sink hears fret 0 up and fret
// 1 down, and 6 is returned. A caller that passes the result back as held next time gets each
// change once.
int BeatMatchController::SendFretDifferences(int held) const {
    const int kNumFrets = 5;
    int pad = 0;
    for (int slot = 0; slot < kNumFrets; slot++) {
        int bit = 1 << slot;
        bool down = PadButtonHeld(mPlayer, SlotToButton(slot));
        if (down) pad |= bit;
        if (down == ((held & bit) != 0)) continue;
        if (down) {
            mSink->FretButtonDown(slot);
        } else {
            mSink->FretButtonUp(slot);
        }
    }
    return pad;
}

bool PadButtonHeld(int player, int button) {
    // An unmapped slot arrives as button -1; shifting by a negative count is undefined, so it
    // counts as not held.
    if (button < 0 || button >= kJoypadNumButtons) return false;
    return (JoypadGetData(player)->mButtons & (1u << button)) != 0;
}

BeatMatchController *NewController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled) {
    static Symbol guitar("guitar"), qv_guitar_xbox("qv_guitar_xbox"), joypad("joypad"), drums("drums"),
        lefty_drums("lefty_drums"), joypad_guitar("joypad_guitar"), joypad_guitar_xbox("joypad_guitar_xbox"),
        lefty_joypad_guitar("lefty_joypad_guitar"), midi_drums("midi_drums");
    Symbol type = cfg->Sym(0);
    BeatMatchController *c = nullptr;
    if (type == guitar || type == qv_guitar_xbox) {
        c = new GuitarController(player, cfg, sink, disabled);
    } else if (type == joypad || type == drums || type == lefty_drums) {
        c = new JoypadController(player, cfg, sink, disabled);
    } else if (type == joypad_guitar || type == joypad_guitar_xbox || type == lefty_joypad_guitar) {
        c = new JoypadGuitarController(player, cfg, sink, disabled);
    } else if (type == midi_drums) {
        ORV_FAIL("New Controller: %s only available on PC", type.Str());
        return nullptr;
    } else {
        ORV_FAIL("NewController: Bad controller type %s", type.Str());
        return nullptr;
    }
    // Told only once a controller exists: on a bad type the sink keeps what it had.
    if (sink) sink->SetController(c);
    return c;
}
