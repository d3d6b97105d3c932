#pragma once
#include "ui/UIPanel.h"

// The store's panel: the prices the store screens' scripts ask for, from the "store" section
// (a category, an array per item with its (price N)).
class StorePanel : public UIPanel {
    ORV_DECLARE_OBJECT(StorePanel)
public:
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    int Price(Symbol category, Symbol item) const;
    // 10000000 for a category without items.
    int LowCost(Symbol category) const;
    // 0 for a category without items.
    int HighCost(Symbol category) const;
};
