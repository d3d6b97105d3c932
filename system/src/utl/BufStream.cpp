/*
 * Copies between the caller's memory and each request, with Clip cutting a request to the bytes
 * left. The memory is not freed here and must outlive the stream.
 */
#include "utl/BufStream.h"
#include <cstring>

BufStream::BufStream(void *buffer, int size, bool littleEndian)
    : BinStream(littleEndian), mBuffer((char *)buffer), mFail(buffer == nullptr), mTell(0),
      mSize(buffer && size > 0 ? size : 0) {}

int BufStream::Clip(int bytes) {
    if (bytes < 0) {
        mFail = true;
        return 0;
    }
    int left = mSize - mTell;
    if (bytes > left) {
        mFail = true;
        // At position 8 of 10, a request for 4 moves 2 and fails.
        return left;
    }
    return bytes;
}

void BufStream::ReadImpl(void *data, int bytes) {
    int n = Clip(bytes);
    // Bytes of data past n are left untouched.
    if (n > 0) memcpy(data, mBuffer + mTell, n);
    mTell += n;
}

void BufStream::WriteImpl(const void *data, int bytes) {
    int n = Clip(bytes);
    if (n > 0) memcpy(mBuffer + mTell, data, n);
    mTell += n;
}

void BufStream::SeekImpl(int offset, SeekType type) {
    long long target;
    switch (type) {
    case kSeekBegin: target = offset; break;
    case kSeekCur: target = (long long)mTell + offset; break;
    case kSeekEnd: target = (long long)mSize + offset; break;
    default: return;
    }
    // The end itself is a valid position; a refused seek leaves mTell unchanged.
    if (target < 0 || target > mSize) {
        mFail = true;
        return;
    }
    mTell = (int)target;
}
