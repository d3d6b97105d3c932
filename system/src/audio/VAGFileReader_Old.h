#pragma once
#include "audio/VAGFileReader.h"
#include <cstdint>

// The older layout, without a magic: a 16-byte header (channels, the one sample rate, each
// channel's length in blocks, a word nothing reads), then 8 KB chunks of one channel after
// another, in channel order. Bit 1 of byte 1 of a chunk's first block says more chunks follow
// for that channel. Positions here are within one channel.
class VAGFileReader_Old : public VAGFileReader {
public:
    static constexpr int kChunkBytes = 8192;
    static constexpr int kChunkBlocks = kChunkBytes / 16;
    static constexpr int kHeaderBytes = 16;

    // The header's four words: channels, rate, blocks per channel, unused.
    VAGFileReader_Old(File *file, float startMs, const void *header);

    virtual void Poll() override;
    virtual float GetFilePos() const override;
    virtual float GetFileLength() const override;
    virtual int MsToBytes(float ms) const override;

    // Whether a header describes this layout in a file of `fileSize` bytes: 1 to 15 channels
    // at a rate the chip plays, and chunk rows that hold every channel's blocks.
    static bool HeaderFits(const int32_t header[4], int fileSize);

private:
    // The chunk to its channel's ring, once the ring has room for a whole chunk.
    void DoStreamData();
    void DoJump();
    void SeekToByte(int64_t b);

    float mStartMs;
    int32_t mHeader[4];
    unsigned char mChunk[kChunkBytes];
    bool mBufferFull;
    bool mReadInProgress;
    bool mTimeToJump;
    // The blocks of the current chunk to deliver: [first, end).
    int mFirstBlock;
    int mEndBlock;
    int mCurChannel;
};
