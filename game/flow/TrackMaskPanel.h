#pragma once
#include "ui/UIPanel.h"

class HudPanel;
class TrackPanel;

// Draws only masks: every track's, then the HUD's, where it stands in the screen's panel order,
// so that the HUD's masks lie over the highway.
class TrackMaskPanel : public UIPanel {
    ORV_DECLARE_OBJECT(TrackMaskPanel)
public:
    TrackMaskPanel() : mTrackPanel(nullptr), mHudPanel(nullptr) {}
    virtual ~TrackMaskPanel() {}
    void Draw() override;
    void Enter() override;

private:
    TrackPanel *mTrackPanel;
    HudPanel *mHudPanel;
};
