/*
 * Wraps a slot-to-position mapping under a name, and keeps a list of such arrangements that is
 * searched in declaration order.
 */
#include "beatmatch/Submix.h"
#include "beatmatch/SlotChannelMapping.h"
#include "obj/Data.h"

Submix::Submix(const DataArray *data)
    : mName(data->Sym(0)), mMapping(new MultiChannelMapping(nullptr, data->Array(1))) {}

// The constructor made the mapping and this object owns it; copying is deleted, so it is freed
// once.
Submix::~Submix() { delete mMapping; }

int Submix::GetNumSlots() const { return mMapping->GetNumSlots(); }

void Submix::FillChannelList(std::vector<int> &positions, int slot) const { mMapping->FillChannelList(positions, slot); }

SubmixCollection::SubmixCollection(const DataArray *data) {
    for (int i = 1; data && i < data->Size(); i++) mSubmixes.emplace_back(new Submix(data->Array(i)));
}

SubmixCollection::~SubmixCollection() {}

const Submix *SubmixCollection::Find(Symbol name) const {
    for (const std::unique_ptr<Submix> &s : mSubmixes) {
        if (s->Name() == name) return s.get();
    }
    return nullptr;
}
