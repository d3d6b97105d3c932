#pragma once
#include "utl/Symbol.h"
#include <bitset>
#include <vector>

class DataArray;
class SlotChannelMapping;
class SubmixCollection;

// How a track's audio follows its player.
enum AudioStyle {
    // Hits unmute the track; misses and unplayed gems mute it.
    kAudioStyleUnmute = 0,
    // Each hit plays the audio from the hit gem to the next one; misses leave the faders.
    kAudioStyleSlip = 1,
};

// "slip" or "unmute"; any other word is noted and taken as unmute.
AudioStyle ParseStyle(Symbol style);

// The slots (frets) a track keeps a succeeding flag for.
const int kMaxSlots = 8;

// One instrument track of the song audio mixer: which channels sound for which slot, whether
// the player is playing it well (per slot or as a whole), its style and its player. A track
// made without submixes (an unplayed part) has no mapping, and every channel operation on it
// does nothing.
class TrackData {
public:
    TrackData();
    // The channels of node `mappingIndex` of the song entry `entry` (1 for a track's first
    // player, 2, 3 ... for further players).
    TrackData(SubmixCollection *submixes, const DataArray *entry, AudioStyle style, bool drumStyle,
              int mappingIndex = 1);
    ~TrackData();
    TrackData(const TrackData &) = delete;
    TrackData &operator=(const TrackData &) = delete;

    void SetMapping(const DataArray *entry);
    // A mix event: a submix name and the channel numbers its positions stand for. Without
    // submixes, with a submix that cannot be made, or (`numChannels` from 0) with a channel
    // outside the stream's, the mapping stays as it was; the song's text is only noted.
    void SetMapping(const char *text, int numChannels = -1);
    // The entry has a channel list for one more player.
    bool HasMoreChannelsAvailable() const;
    // Slot -1: every channel.
    void FillChannelList(std::vector<int> &channels, int slot = -1) const;
    // Once the mapping is built, a copied track keeps no entry.
    void ForgetMappingData() { mMappingData = nullptr; }

    void SetSucceeding(bool succeeding, int slot);
    bool GetSucceeding(int slot) const;
    void Hit(int gemId, int slot);
    void Miss(int slot);
    void Reset();

    bool mSucceeding;
    std::bitset<kMaxSlots> mSlotSucceeding;
    bool mMultiSlot;
    int mLastHitGem;
    bool mCaptured;
    SlotChannelMapping *mMapping;
    SubmixCollection *mSubmixes;
    AudioStyle mStyle;
    // -1: no player.
    int mPlayer;
    bool mDrumStyle;
    const DataArray *mMappingData;
    int mMappingIndex;
};
