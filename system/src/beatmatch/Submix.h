#pragma once
#include "utl/Symbol.h"
#include <memory>
#include <vector>

class DataArray;
class MultiChannelMapping;

// A reusable arrangement of a track's channels by slot, declared once in the audio
// configuration and chosen by a song's "mix" events: its lists hold positions into the channel
// numbers the event gives, not channel numbers.
class Submix {
public:
    // Node 0 the name, node 1 the slot array: per slot a position or an array of positions.
    explicit Submix(const DataArray *data);
    ~Submix();
    Submix(const Submix &) = delete;
    Submix &operator=(const Submix &) = delete;

    Symbol Name() const { return mName; }
    int GetNumSlots() const;
    void FillChannelList(std::vector<int> &positions, int slot) const;

private:
    Symbol mName;
    MultiChannelMapping *mMapping;
};

// The configuration's `submixes`, in order.
class SubmixCollection {
public:
    // Node 0 is the key; null gives no submixes.
    explicit SubmixCollection(const DataArray *data);
    ~SubmixCollection();
    SubmixCollection(const SubmixCollection &) = delete;
    SubmixCollection &operator=(const SubmixCollection &) = delete;

    // The first declared with the name, or null.
    const Submix *Find(Symbol name) const;
    int Size() const { return (int)mSubmixes.size(); }

private:
    // Owned; a bad declaration failing part way frees those made before it.
    std::vector<std::unique_ptr<Submix>> mSubmixes;
};
