/*
 * Passes bytes through a fixed ring, first in, first out. WriteFrom advances mWritePos and ReadTo
 * advances mReadPos, both wrapping at mSize; where the two meet, mFull tells a full ring from an
 * empty one. A ring whose construction failed keeps size 0, so it has nothing to read and no room
 * to write, and transfers are refused before the buffer is touched.
 */
#include "utl/StreamingBuffer.h"
#include "utl/SharedHost.h"
#include <cstdio>
#include <cstring>

ORV_SHARED_BEGIN

namespace {

// A transfer refused as fatal: what the ring holds and what was asked.
void Shortage(const char *what, const char *request, int size, int held, int bytes) {
    char text[256];
    snprintf(text, sizeof(text),
             "StreamingBuffer: buffer %s.\n  Capacity: %i bytes\n  Current: %i bytes\n  %s request: %i bytes\n", what,
             size, held, request, bytes);
    SharedHost::Fail(text);
}

} // namespace

StreamingBuffer::StreamingBuffer(int bytes)
    : mSize(0), mReadPos(0), mWritePos(0), mFull(false), mBuffer(nullptr), mOwnsBuffer(true) {
    if (!SHARED_CHECK(bytes>0)) return;
    mBuffer = (char *)SharedHost::Alloc(bytes, "StreamingBuffer", 32);
    if (mBuffer) mSize = bytes;
}

StreamingBuffer::StreamingBuffer(void *buffer, int bytes)
    : mSize(0), mReadPos(0), mWritePos(0), mFull(false), mBuffer((char *)buffer),
      mOwnsBuffer(false) {
    if (!SHARED_CHECK(bytes>0) || !SHARED_CHECK(mBuffer)) {
        mBuffer = nullptr;
        return;
    }
    mSize = bytes;
}

StreamingBuffer::~StreamingBuffer() {
    if (mOwnsBuffer) SharedHost::Free(mBuffer);
}

int StreamingBuffer::BytesReadable() const {
    if (mWritePos > mReadPos) return mWritePos - mReadPos;
    // The data wraps: with size 10, read position 8 and write position 3, 3 + 10 - 8 = 5 bytes are
    // held.
    if (mWritePos < mReadPos) return mWritePos + mSize - mReadPos;
    return mFull ? mSize : 0;
}

int StreamingBuffer::BytesWriteable() const {
    if (mReadPos > mWritePos) return mReadPos - mWritePos;
    if (mReadPos < mWritePos) return mReadPos + mSize - mWritePos;
    return mFull ? 0 : mSize;
}

bool StreamingBuffer::WriteFrom(const void *dataIn, int bytes, bool failOnShortage) {
    if (!SHARED_CHECK(dataIn) || !SHARED_CHECK(bytes>0)) return false;
    if (BytesWriteable() < bytes) {
        if (failOnShortage) Shortage("overflow", "Write", mSize, BytesReadable(), bytes);
        return false;
    }
    const char *src = (const char *)dataIn;
    // Splits the copy at the ring's end: 5 bytes at position 8 of 10 go as 2 there and 3 at the
    // front. Without a wrap the second copy has length 0.
    int first = mSize - mWritePos < bytes ? mSize - mWritePos : bytes;
    memcpy(mBuffer + mWritePos, src, first);
    memcpy(mBuffer, src + first, bytes - first);
    mWritePos = (mWritePos + bytes) % mSize;
    // At least one byte went in, so positions that meet here mean full, not empty.
    mFull = mWritePos == mReadPos;
    return true;
}

bool StreamingBuffer::ReadTo(void *dataOut, int bytes, bool failOnShortage) {
    if (!SHARED_CHECK(dataOut) || !SHARED_CHECK(bytes>0)) return false;
    if (BytesReadable() < bytes) {
        if (failOnShortage) Shortage("underflow", "Read", mSize, BytesReadable(), bytes);
        return false;
    }
    char *dst = (char *)dataOut;
    int first = mSize - mReadPos < bytes ? mSize - mReadPos : bytes;
    memcpy(dst, mBuffer + mReadPos, first);
    memcpy(dst + first, mBuffer, bytes - first);
    mReadPos = (mReadPos + bytes) % mSize;
    // At least one byte came out, so positions that meet now mean empty.
    mFull = false;
    return true;
}

ORV_SHARED_END
