#pragma once
#include "audio/VAGFileReader.h"
#include <cstdint>

// The 128-byte header of a VGS file: the magic "VgS!", the version (1 and 2 read alike), then
// per channel its sample rate and a second word nothing reads (our writer puts the channel's
// block count there); the first rate of 0 ends the list.
struct VGSHeader {
    static constexpr int kMaxChannels = 15;
    struct Channel {
        int32_t mRate;
        int32_t mBlocks;
    };
    char mMagic[4];
    int32_t mVersion;
    Channel mChannels[kMaxChannels];

    bool HasMagic() const;
    // The channels up to the first rate of 0.
    int NumChannels() const;
};
static_assert(sizeof(VGSHeader) == 128, "a VGS header is 128 bytes");

// The VGS layout: after the header the channels' blocks interleaved in any order, byte 1 of
// each naming its channel and marking its last block; wherever playback may start, channel 0's
// block comes first. Read 8 KB at a time; a read waits until the previous buffer is placed, so
// a full ring stalls reading instead of growing memory.
class VAGFileReader_New : public VAGFileReader {
public:
    static constexpr int kBufferBytes = 8192;
    static constexpr int kBufferBlocks = kBufferBytes / 16;

    // The file is positioned behind the header; a start other than 0 seeks there and discards
    // blocks up to the next block of channel 0.
    VAGFileReader_New(File *file, float startMs, const VGSHeader &header);

    virtual void Poll() override;
    virtual float GetFilePos() const override;
    virtual float GetFileLength() const override;
    virtual int MsToBytes(float ms) const override;

private:
    // Places the buffer's blocks until a ring is full, a jump is due or the buffer is used up.
    void ScanData();
    void DoJump();

    float mStartMs;
    VGSHeader mHeader;
    unsigned char mBuffer[kBufferBytes];
    // The next block to place; kBufferBlocks when the buffer is used up.
    int mNextBlock;
    bool mReadInProgress;
    bool mTimeToJump;
    // After a seek: blocks are discarded up to the next one of channel 0.
    bool mSkipping;
};
