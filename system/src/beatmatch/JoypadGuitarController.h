#pragma once
#include "beatmatch/BeatMatchController.h"

// A pad played like a guitar without a strum bar: pressing a fret plays it. Select stands for
// the tilt; left and right on the direction pad change tracks while navigation is on.
class JoypadGuitarController : public BeatMatchController {
public:
    JoypadGuitarController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled);
    virtual ~JoypadGuitarController();
    virtual void Disable(bool disable);
    virtual float GetWhammyBar() const;
    virtual int GetFretButtons() const { return mFrets; }

    virtual void OnMsg(const ButtonDownMsg &msg);
    virtual void OnMsg(const ButtonUpMsg &msg);
    void ReconcileFretState();
    bool DpadNavigation() const { return mDpadNavigation; }

private:
    bool mDpadNavigation;
    int mFrets;
};
