#pragma once
#include "ui/UIPanel.h"

// The game's panel: with (joypad (hold_ms H) (repeat_ms R)) in its type definition, held
// buttons repeat at its own pace while it is up, and at the configuration's joypad pace again
// once it goes.
class KTPanel : public UIPanel {
    ORV_DECLARE_OBJECT(KTPanel)
public:
    virtual void Enter() override;
    virtual void Exit() override;
    virtual DataNode Handle(DataArray *msg, bool warn) override;
};
