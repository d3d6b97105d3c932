#include "utl/StreamingBuffer.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

StreamingBuffer::StreamingBuffer(int bytes)
    : mSize(0), mReadPos(0), mWritePos(0), mFull(false), mBuffer(nullptr), mOwnsBuffer(true) {
    if (!ORV_CHECK(bytes>0)) return;
    mBuffer = (char *)MemAlloc(bytes, "StreamingBuffer", 32);
    if (mBuffer) mSize = bytes;
}

StreamingBuffer::StreamingBuffer(void *buffer, int bytes)
    : mSize(0), mReadPos(0), mWritePos(0), mFull(false), mBuffer((char *)buffer),
      mOwnsBuffer(false) {
    if (!ORV_CHECK(bytes>0) || !ORV_CHECK(mBuffer)) {
        mBuffer = nullptr;
        return;
    }
    mSize = bytes;
}

StreamingBuffer::~StreamingBuffer() {
    if (mOwnsBuffer) MemFree(mBuffer);
}

int StreamingBuffer::BytesReadable() const {
    if (mWritePos > mReadPos) return mWritePos - mReadPos;
    if (mWritePos < mReadPos) return mWritePos + mSize - mReadPos;
    return mFull ? mSize : 0;
}

int StreamingBuffer::BytesWriteable() const {
    if (mReadPos > mWritePos) return mReadPos - mWritePos;
    if (mReadPos < mWritePos) return mReadPos + mSize - mWritePos;
    return mFull ? 0 : mSize;
}

bool StreamingBuffer::WriteFrom(const void *dataIn, int bytes, bool failOnShortage) {
    if (!ORV_CHECK(dataIn) || !ORV_CHECK(bytes>0)) return false;
    if (BytesWriteable() < bytes) {
        if (failOnShortage)
            DebugFail(MakeString("StreamingBuffer: buffer overflow.\n  Capacity: %i bytes\n"
                                     "  Current: %i bytes\n  Write request: %i bytes\n",
                                     mSize, BytesReadable(), bytes));
        return false;
    }
    const char *src = (const char *)dataIn;
    int first = mSize - mWritePos < bytes ? mSize - mWritePos : bytes;
    memcpy(mBuffer + mWritePos, src, first);
    memcpy(mBuffer, src + first, bytes - first);
    mWritePos = (mWritePos + bytes) % mSize;
    mFull = mWritePos == mReadPos;
    return true;
}

bool StreamingBuffer::ReadTo(void *dataOut, int bytes, bool failOnShortage) {
    if (!ORV_CHECK(dataOut) || !ORV_CHECK(bytes>0)) return false;
    if (BytesReadable() < bytes) {
        if (failOnShortage)
            DebugFail(MakeString("StreamingBuffer: buffer underflow.\n  Capacity: %i bytes\n"
                                     "  Current: %i bytes\n  Read request: %i bytes\n",
                                     mSize, BytesReadable(), bytes));
        return false;
    }
    char *dst = (char *)dataOut;
    int first = mSize - mReadPos < bytes ? mSize - mReadPos : bytes;
    memcpy(dst, mBuffer + mReadPos, first);
    memcpy(dst + first, mBuffer, bytes - first);
    mReadPos = (mReadPos + bytes) % mSize;
    mFull = false;
    return true;
}
