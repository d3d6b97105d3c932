#pragma once
#include "obj/Object.h"
#include <utility>
#include <vector>

class BeatMatchControllerSink;
class ButtonDownMsg;
class ButtonUpMsg;
class DataArray;

// Turns one player's pad messages into the matcher's input: frets, strums, swings without a
// strum, track changes, the tilt switch and the whammy bar. Configured by the controller type's
// entry of `beatmatcher` `controller`: (slots BUTTON SLOT ...) and (force_mercury BUTTON).
class BeatMatchController : public Orv::Object {
public:
    BeatMatchController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled);
    virtual void Disable(bool disable) = 0;
    virtual bool IsDisabled() const { return mDisabled; }
    // From 0 (at rest) to -1 (fully pressed).
    virtual float GetWhammyBar() const = 0;
    // A bit per held fret.
    virtual int GetFretButtons() const = 0;
    // Answers the pad messages through OnMsg; anything else goes to the object.
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual void OnMsg(const ButtonDownMsg &msg) = 0;
    virtual void OnMsg(const ButtonUpMsg &msg) = 0;

    int GetPlayerNum() const { return mPlayer; }
    // The slot of the button, -1 for none; the first pair that matches wins.
    int ButtonToSlot(int button) const;
    int SlotToButton(int slot) const;
    int ForceMercuryButton() const { return mForceMercuryButton; }

protected:
    // Whether a message of the player is for the sink now: not while disabled, nor another
    // player's when the controller takes every player's messages itself.
    bool TakesMsg(int msgPlayer, bool ownPlayerOnly) const;
    // The tilt button and the direction pad's track changes of the pads; false for any other
    // button.
    bool TiltOrNavigation(int button, int tiltButton, bool navigation);
    // Tells the sink each of frets 0 to 4 where the pad differs from `held`; the pad's frets.
    int SendFretDifferences(int held) const;

    bool mDisabled;
    BeatMatchControllerSink *mSink;
    int mPlayer;
    int mForceMercuryButton;
    // (button, slot) pairs in configuration order.
    std::vector<std::pair<int, int>> mSlots;
};

// Whether the player's pad holds the button now.
bool PadButtonHeld(int player, int button);

// The controller of the configuration's type (its first element), handed to the sink.
BeatMatchController *NewController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled);
