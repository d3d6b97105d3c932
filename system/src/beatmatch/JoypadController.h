#pragma once
#include "beatmatch/BeatMatchController.h"

class JoypadClient;

// An ordinary pad (or drum pads): pressing a button plays its slot; left and right on the
// direction pad change tracks while navigation is on. Its messages come through a joypad client
// of the player's pad, which filters and repeats them.
class JoypadController : public BeatMatchController {
public:
    JoypadController(int player, const DataArray *cfg, BeatMatchControllerSink *sink, bool disabled);
    virtual ~JoypadController();
    virtual void Disable(bool disable) { mDisabled = disable; }
    virtual float GetWhammyBar() const;
    virtual int GetFretButtons() const { return 0; }

    virtual void OnMsg(const ButtonDownMsg &msg);
    virtual void OnMsg(const ButtonUpMsg &msg);
    JoypadClient *Client() const { return mClient; }
    bool DpadNavigation() const { return mDpadNavigation; }

private:
    bool mDpadNavigation;
    JoypadClient *mClient;
};

// The left stick pushed down, 0 to -1.
float LeftStickWhammy(int player);
