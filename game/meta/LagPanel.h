#pragma once
#include "ui/UIPanel.h"

// The lag calibration screen's panel: the script keeps the strums' and the beats' times and
// asks for the player's average lag between them.
class LagPanel : public UIPanel {
    ORV_DECLARE_OBJECT(LagPanel)
public:
    virtual ~LagPanel() {}
    DataNode Handle(DataArray *msg, bool warn) override;
    // (calculate_lag window_ms min_hits (hit seconds ...) (beat seconds ...)): milliseconds late
    // (a float), or the integer -500 when too few hits can be used.
    DataNode OnCalculateLag(const DataArray *msg);
};
