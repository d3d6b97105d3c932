/*
 * Answers scripts' price questions by reading the "store" configuration afresh on each call, with
 * the cheapest and dearest item of a category found by a scan that sends every entry back through
 * the single-item lookup.
 */
#include "game/meta/StorePanel.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"

int StorePanel::Price(Symbol category, Symbol item) const {
    return SystemConfig(Symbol("store"), category, item)->FindArray("price")->Int(1);
}

int StorePanel::LowCost(Symbol category) const {
    DataArray *items = SystemConfig(Symbol("store"), category);
    int low = 10000000;
    // Element 0 is the category's own name, so the items start at 1.
    for (int i = 1; i < items->Size(); i++) {
        int price = Price(category, items->Array(i)->Sym(0));
        if (price < low) low = price;
    }
    return low;
}

int StorePanel::HighCost(Symbol category) const {
    DataArray *items = SystemConfig(Symbol("store"), category);
    int high = 0;
    for (int i = 1; i < items->Size(); i++) {
        int price = Price(category, items->Array(i)->Sym(0));
        if (price > high) high = price;
    }
    return high;
}

DataNode StorePanel::Handle(DataArray *msg, bool warn) {
    static Symbol price("price"), low_cost("low_cost"), high_cost("high_cost");
    Symbol m = msg->Sym(1);
    if (m == price) return DataNode(Price(msg->ForceSym(2), msg->ForceSym(3)));
    if (m == low_cost) return DataNode(LowCost(msg->ForceSym(2)));
    if (m == high_cost) return DataNode(HighCost(msg->ForceSym(2)));
    // The base class is asked without a warning, so a message that nobody handles gives one
    // notice, here.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
