#pragma once
#include "utl/Shared.h"

ORV_SHARED_BEGIN

// A byte ring with an explicit full flag, so the whole capacity is usable. Transfers are all
// or nothing; one that does not fit is refused, quietly or fatally as the caller asks.
class StreamingBuffer {
public:
    explicit StreamingBuffer(int bytes);
    // Over the caller's memory, which stays the caller's.
    StreamingBuffer(void *buffer, int bytes);
    ~StreamingBuffer();
    StreamingBuffer(const StreamingBuffer &) = delete;
    StreamingBuffer &operator=(const StreamingBuffer &) = delete;

    int BytesReadable() const;
    int BytesWriteable() const;
    bool WriteFrom(const void *dataIn, int bytes, bool failOnShortage);
    bool ReadTo(void *dataOut, int bytes, bool failOnShortage);

    int Size() const { return mSize; }
    int ReadPos() const { return mReadPos; }
    int WritePos() const { return mWritePos; }
    bool Full() const { return mFull; }

private:
    int mSize;
    int mReadPos;
    int mWritePos;
    bool mFull;
    char *mBuffer;
    bool mOwnsBuffer;
};

ORV_SHARED_END
