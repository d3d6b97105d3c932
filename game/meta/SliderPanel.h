#pragma once
#include "ui/UIPanel.h"

class BandSlider;
class ButtonDownMsg;

// A panel of themed sliders: while the focused slider is selected, up, down and Triangle go
// straight to it instead of moving the focus; left and right never move anything.
class SliderPanel : public UIPanel {
    ORV_DECLARE_OBJECT(SliderPanel)
public:
    virtual ~SliderPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    // The UI's focus component when it is a slider selected for adjustment, else null.
    BandSlider *SliderSelected() const;
    DataNode OnMsg(const ButtonDownMsg &msg);
};
