#include "beatmatch/Submix.h"
#include "beatmatch/SlotChannelMapping.h"
#include "obj/Data.h"

Submix::Submix(const DataArray *data)
    : mName(data->Sym(0)), mMapping(new MultiChannelMapping(nullptr, data->Array(1))) {}

Submix::~Submix() { delete mMapping; }

int Submix::GetNumSlots() const { return mMapping->GetNumSlots(); }

void Submix::FillChannelList(std::vector<int> &positions, int slot) const { mMapping->FillChannelList(positions, slot); }

SubmixCollection::SubmixCollection(const DataArray *data) {
    for (int i = 1; data && i < data->Size(); i++) mSubmixes.push_back(new Submix(data->Array(i)));
}

SubmixCollection::~SubmixCollection() {
    for (Submix *s : mSubmixes) delete s;
}

const Submix *SubmixCollection::Find(Symbol name) const {
    for (const Submix *s : mSubmixes) {
        if (s->Name() == name) return s;
    }
    return nullptr;
}
