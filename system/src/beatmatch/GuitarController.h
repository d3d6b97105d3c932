#pragma once
#include "beatmatch/BeatMatchController.h"

// A guitar-shaped controller: fret buttons, a strum bar (the direction pad's up and down), a tilt
// switch and a whammy bar on a stick. It subscribes to the pad messages itself and takes only
// its own player's.
class GuitarController : public BeatMatchController {
public:
    GuitarController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled);
    virtual ~GuitarController();
    virtual void Disable(bool disable);
    virtual float GetWhammyBar() const;
    virtual int GetFretButtons() const { return mFrets; }

    virtual void OnMsg(const ButtonDownMsg &msg);
    virtual void OnMsg(const ButtonUpMsg &msg);
    // Tells the sink every difference between the held frets and the pad, then the tilt.
    void ReconcileFretState();

private:
    // The highest held fret, -1 with none.
    int CurrentSlot() const;

    int mFrets;
    // 0: the left stick's Y ("ps2"); 1: the right stick's X, negated ("xbox").
    int mWhammyStyle;
    int mTiltButton;
};

// The highest set bit, -1 for none.
int HighestSlot(int frets);
