/*
 * Reads and writes a byte vector at one shared position, mTell, which stays between 0 and the
 * buffer's size. Writes first have Grow extend the buffer over their end, so they overwrite inside
 * the data and lengthen it past the end. A failure sets mFail, which lasts until Clear.
 */
#include "utl/MemStream.h"
#include <climits>
#include <cstring>

namespace {
const int kInitialCapacity = 4096;
}

MemStream::MemStream(bool littleEndian) : BinStream(littleEndian), mFail(false), mTell(0) {
    mData.reserve(kInitialCapacity);
}

// The end is a long long so that position plus length cannot wrap; more than INT_MAX is refused
// because positions are ints.
bool MemStream::Grow(long long end) {
    if (end > INT_MAX) {
        mFail = true;
        return false;
    }
    size_t need = (size_t)end;
    if (mData.capacity() < need) {
        // Doubling keeps the number of copies logarithmic in the final length.
        size_t cap = mData.capacity() ? mData.capacity() : kInitialCapacity;
        while (cap < need) cap *= 2;
        // From a capacity of 4096, a need of 10000 reserves 16384.
        mData.reserve(cap);
    }
    if (mData.size() < need) mData.resize(need);
    return true;
}

void MemStream::WriteImpl(const void *data, int bytes) {
    if (bytes < 0) {
        mFail = true;
        return;
    }
    if (bytes == 0 || !Grow((long long)mTell + bytes)) return;
    memcpy(mData.data() + mTell, data, bytes);
    mTell += bytes;
}

void MemStream::WriteStream(BinStream &src, int bytes) {
    if (bytes < 0) {
        mFail = true;
        return;
    }
    if (bytes == 0 || !Grow((long long)mTell + bytes)) return;
    src.Read(mData.data() + mTell, bytes);
    mTell += bytes;
}

void MemStream::Clear() {
    mData.clear();
    mTell = 0;
    mFail = false;
}

void MemStream::ReadImpl(void *data, int bytes) {
    if (bytes < 0) {
        mFail = true;
        return;
    }
    int left = (int)mData.size() - mTell;
    int n = bytes;
    // With 4 bytes left, a read of 10 copies 4, advances by 4 and fails; the other 6 bytes of the
    // destination stay untouched.
    if (n > left) {
        n = left;
        mFail = true;
    }
    if (n > 0) memcpy(data, mData.data() + mTell, n);
    mTell += n;
}

void MemStream::SeekImpl(int offset, SeekType type) {
    long long size = (long long)mData.size();
    long long target;
    switch (type) {
    case kSeekBegin: target = offset; break;
    case kSeekCur: target = (long long)mTell + offset; break;
    case kSeekEnd: target = size + offset; break;
    default: return;
    }
    // The size itself is a valid target, the place to append; a refused seek leaves the position
    // alone.
    if (target < 0 || target > size) {
        mFail = true;
        return;
    }
    mTell = (int)target;
}
