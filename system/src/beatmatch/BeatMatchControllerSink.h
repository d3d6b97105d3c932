#pragma once

class BeatMatchController;

// What a controller calls: the matcher's input. Slots are fret (or pad) numbers, -1 for none.
class BeatMatchControllerSink {
public:
    virtual ~BeatMatchControllerSink() {}
    // strum: from the strum bar; otherwise a button that plays its note when pressed.
    virtual void Swing(int slot, bool strum) {}
    // A hammer-on (press) or pull-off attempt, without a strum.
    virtual void NonStrumSwing(int slot, bool press) {}
    // The raw tilt switch.
    virtual void MercurySwitch(bool on) {}
    // A button that stands for the tilt.
    virtual void ForceMercurySwitch(bool on) {}
    virtual void ChangeTrack(int delta) {}
    virtual void FretButtonDown(int slot) {}
    virtual void FretButtonUp(int slot) {}
    virtual void SetController(BeatMatchController *controller) {}
};
