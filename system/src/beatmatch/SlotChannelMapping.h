#pragma once
#include <vector>

class DataArray;
class SubmixCollection;

// Which stream channels of a track sound for a slot (a fret or drum lane): the track is one
// channel, or all its channels sound together whatever the slot, or each slot has channels of
// its own (drum parts recorded as a stem per drum). The lists are appended to, never cleared.
class SlotChannelMapping {
public:
    virtual ~SlotChannelMapping() {}
    // Every channel of the track: what slot -1 gives.
    virtual void FillChannelList(std::vector<int> &channels) const = 0;
    // Slot -1: every channel.
    virtual void FillChannelList(std::vector<int> &channels, int slot) const = 0;
    virtual int GetNumSlots() const = 0;
};

class SingleSlotChannelMapping : public SlotChannelMapping {
public:
    explicit SingleSlotChannelMapping(int channel) : mChannel(channel) {}
    virtual void FillChannelList(std::vector<int> &channels) const { channels.push_back(mChannel); }
    virtual void FillChannelList(std::vector<int> &channels, int slot) const { channels.push_back(mChannel); }
    virtual int GetNumSlots() const { return 1; }

private:
    int mChannel;
};

// Every channel for every slot.
class MassChannelMapping : public SlotChannelMapping {
public:
    // The integer of every element, in order.
    explicit MassChannelMapping(const DataArray *channels);
    virtual void FillChannelList(std::vector<int> &channels) const;
    virtual void FillChannelList(std::vector<int> &channels, int slot) const { FillChannelList(channels); }
    virtual int GetNumSlots() const { return 1; }

private:
    std::vector<int> mChannels;
};

class MultiChannelMapping : public SlotChannelMapping {
public:
    // One list per node: an integer or an array of integers. With a submix name first, the
    // submix's slots with its positions taken as indices into the channel numbers that follow.
    MultiChannelMapping(const SubmixCollection *submixes, const DataArray *channels);
    // A mix event's submix: positions index `numbers`, or are channel numbers when none are
    // given.
    MultiChannelMapping(const SubmixCollection *submixes, const char *submixName, const std::vector<int> &numbers);
    virtual void FillChannelList(std::vector<int> &channels) const { FillChannelList(channels, -1); }
    virtual void FillChannelList(std::vector<int> &channels, int slot) const;
    virtual int GetNumSlots() const { return (int)mChannelsPerSlot.size(); }
    // False when a submix it named is not declared or a position has no channel: it then has
    // no slots.
    bool Valid() const { return mValid; }

    std::vector<std::vector<int>> mChannelsPerSlot;

private:
    bool mValid;
};

// One element: its channel alone; two, or any number when `massAllowed`: all of them together;
// otherwise a list per slot.
SlotChannelMapping *NewSlotChannelMapping(const SubmixCollection *submixes, const DataArray *channels,
                                          bool massAllowed);
