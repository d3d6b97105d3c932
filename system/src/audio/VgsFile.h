#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Our writer of the VGS stream file: each channel (a song's part) encoded with our ADPCM
// codec, the blocks interleaved in time order (at equal times channel 0 first, so every time
// slice starts with channel 0's block), byte 1 of each naming its channel and marking its
// last block. The header carries each channel's rate and its block count.

struct VgsChannel {
    int mRate;
    std::vector<int16_t> mPcm;
};

// The file's bytes; false, with the reason, for no channels or more than 15, an empty channel
// or a rate the console cannot play.
bool VgsImage(const std::vector<VgsChannel> &channels, std::vector<char> &out, std::string &err);
// A channel's blocks as a reader places them in that channel's ring.
std::vector<uint8_t> VgsChannelBlocks(const VgsChannel &channel, int index);
// The channels of a 16-bit PCM WAV file, one per WAV channel; false, with the reason, for any
// other file.
bool WavChannels(const void *bytes, int size, std::vector<VgsChannel> &out, std::string &err);
