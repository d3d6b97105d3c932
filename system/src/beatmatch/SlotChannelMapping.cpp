/*
 * Maps a gem's slot to the stream channels that sound for it. NewSlotChannelMapping picks the kind
 * from the number of channels given; the per-slot kind either reads its lists directly or builds
 * them from a named submix, whose positions are turned into channel numbers. The lists are fixed
 * at construction, and the Fill calls append them to the caller's vector.
 */
#include "beatmatch/SlotChannelMapping.h"
#include "beatmatch/Submix.h"
#include "midi/MidiCheck.h"
#include "obj/Data.h"

namespace {

// The integers of a node: the node's own, or every element of its array.
std::vector<int> SlotList(const DataArray *array, int i) {
    std::vector<int> list;
    if (array->Type(i) == kDataArray) {
        const DataArray *a = array->Array(i);
        for (int j = 0; j < a->Size(); j++) list.push_back(a->Int(j));
    } else {
        list.push_back(array->Int(i));
    }
    return list;
}

// A song entry naming no submix is the configuration's fault and fails; a song's mix event
// (`notify`) is noted, and the track keeps its channels.
const Submix *FindSubmix(const SubmixCollection *submixes, Symbol name, bool notify) {
    // A missing collection is treated like an undeclared name. The caller gets null in both cases
    // and marks its mapping invalid.
    const Submix *submix = submixes ? submixes->Find(name) : nullptr;
    if (submix) return submix;
    const char *text = MakeString("Submix %s is not declared in (beatmatcher (audio (submixes ...)))", name);
    if (notify) {
        TheDebug.Notify(MakeString("%s; the track keeps its channels", text));
    } else {
        TheDebug.Fail(text);
    }
    return nullptr;
}

} // namespace

MassChannelMapping::MassChannelMapping(const DataArray *channels) {
    for (int i = 0; i < channels->Size(); i++) mChannels.push_back(channels->Int(i));
}

void MassChannelMapping::FillChannelList(std::vector<int> &channels) const {
    channels.insert(channels.end(), mChannels.begin(), mChannels.end());
}

MultiChannelMapping::MultiChannelMapping(const SubmixCollection *submixes, const DataArray *channels)
    : mValid(true) {
    int start = 0;
    const Submix *submix = nullptr;
    // A leading symbol names a submix and moves the first channel to element 1; without one,
    // element i is slot i's list.
    if (channels->Size() > 0 && channels->Type(0) == kDataSymbol) {
        start = 1;
        submix = FindSubmix(submixes, channels->Sym(0), false);
        if (!submix) {
            mValid = false;
            return;
        }
    }
    if (!submix) {
        for (int i = start; i < channels->Size(); i++) mChannelsPerSlot.push_back(SlotList(channels, i));
        return;
    }
    // Positions count from the first channel after the name: for a submix name followed by 5 6 7,
    // start is 1 and position 2 reads element 3, channel 7.
    for (int s = 0; s < submix->GetNumSlots(); s++) {
        std::vector<int> positions, list;
        submix->FillChannelList(positions, s);
        for (int p : positions) {
            if (p < 0 || start + p >= channels->Size()) {
                ORV_FAIL("Submix %s: position %d has no channel in %d given", submix->Name(), p,
                         channels->Size() - start);
                // Slots already built are dropped as well, so an invalid mapping has no slots
                // rather than some of them.
                mChannelsPerSlot.clear();
                mValid = false;
                return;
            }
            list.push_back(channels->Int(start + p));
        }
        mChannelsPerSlot.push_back(list);
    }
}

MultiChannelMapping::MultiChannelMapping(const SubmixCollection *submixes, const char *submixName,
                                         const std::vector<int> &numbers)
    : mValid(true) {
    // This submix name comes from a mix event, so an undeclared one is notified instead of
    // failing.
    const Submix *submix = FindSubmix(submixes, Symbol(submixName), true);
    if (!submix) {
        mValid = false;
        return;
    }
    for (int s = 0; s < submix->GetNumSlots(); s++) {
        std::vector<int> list;
        submix->FillChannelList(list, s);
        if (!numbers.empty()) {
            // Rewrites each position in place as its channel number: with numbers 8 and 9,
            // position 1 becomes 9. With an empty vector the loop is skipped and the positions
            // stand as channel numbers.
            for (int &p : list) {
                if (p < 0 || p >= (int)numbers.size()) {
                    TheDebug.Notify(MakeString("Submix %s: position %d has no channel in %d given; the track keeps "
                                               "its channels",
                                               submix->Name(), p, (int)numbers.size()));
                    mChannelsPerSlot.clear();
                    mValid = false;
                    return;
                }
                p = numbers[p];
            }
        }
        mChannelsPerSlot.push_back(list);
    }
}

void MultiChannelMapping::FillChannelList(std::vector<int> &channels, int slot) const {
    // Slot -1 joins the slots' lists in slot order; a channel listed for two slots is appended
    // twice.
    if (slot == -1) {
        for (const std::vector<int> &list : mChannelsPerSlot) channels.insert(channels.end(), list.begin(), list.end());
        return;
    }
    // A gem's slot comes from the song file: checked in every configuration.
    if (!ORV_CHECK_TEXT(0 <= slot && slot < (int)mChannelsPerSlot.size(), "slot < mChannelsPerSlot.size()")) return;
    // A slot out of range has already returned with nothing appended, so the index is valid here.
    const std::vector<int> &list = mChannelsPerSlot[slot];
    channels.insert(channels.end(), list.begin(), list.end());
}

SlotChannelMapping *NewSlotChannelMapping(const SubmixCollection *submixes, const DataArray *channels,
                                          bool massAllowed) {
    // A single element is settled first, so massAllowed does not matter for it. The caller owns
    // the mapping returned.
    if (channels->Size() == 1) return new SingleSlotChannelMapping(channels->Int(0));
    if (channels->Size() == 2 || massAllowed) return new MassChannelMapping(channels);
    // The mapping is returned even when its submix could not be resolved. It then has no slots,
    // and only MultiChannelMapping itself offers Valid to tell.
    return new MultiChannelMapping(submixes, channels);
}
