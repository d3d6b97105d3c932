/*
 * Presents one data chunk of a RIFF list as a bounded stream. The constructor takes the parent's
 * current sub-chunk, seeks the shared stream to its contents and locks the parent; the destructor
 * unlocks it. Reads and seeks move that shared stream, and its position is checked against mStart
 * and mEnd.
 */
#include "utl/RiffData.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/RiffList.h"
#include <cstring>

namespace {
// Kept in every configuration: without it the chunk's bounds would be made up.
bool Check(bool cond, int line, const char *text) {
    if (!cond) DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), line, text));
    return cond;
}
}

IDataChunk::IDataChunk(IListChunk &parent)
    : BinStream(true), mParent(&parent), mStream(parent.Stream()), mStart(0), mEnd(0), mFail(false),
      mEof(false), mLockedParent(false) {
    const ChunkHeader *h = mParent->CurSubChunkHeader();
    // The null test must come first, as the second test uses h. A failure here leaves the parent
    // unlocked, and later reads give zeros.
    if (!Check(h != nullptr, __LINE__, "mParent->CurSubChunkHeader()") ||
        !Check(!h->IsList(), __LINE__, "!mHeader->IsList()")) {
        mFail = true;
        mEof = true;
        return;
    }
    mHeader = *h;
    mStart = parent.SubChunkStart();
    mEnd = mStart + mHeader.Length();
    mStream.Seek(mStart, kSeekBegin);
    mParent->Lock();
    mLockedParent = true;
}

IDataChunk::~IDataChunk() {
    if (mLockedParent) mParent->UnLock();
}

int IDataChunk::Tell() { return mFail ? -1 : mStream.Tell() - mStart; }

void IDataChunk::ReadImpl(void *data, int bytes) {
    if (bytes <= 0) {
        if (bytes < 0) mFail = true;
        return;
    }
    int n = 0;
    if (!mFail) {
        int left = mEnd - mStream.Tell();
        n = bytes;
        // Reaching the end exactly also sets mEof: with 4 bytes left, a read of 4 sets it, and a
        // read of 8 gets 4 bytes and 4 zeros.
        if (n >= left) {
            n = left > 0 ? left : 0;
            mEof = true;
        }
        if (n > 0) {
            // The distance the stream moved shows how much was really read.
            int before = mStream.Tell();
            mStream.Read(data, n);
            int got = mStream.Tell() - before;
            if (got != n) {
                mFail = true;
                n = got > 0 ? got : 0;
            }
        }
    }
    // Callers never see bytes the chunk did not hold.
    if (n < bytes) memset((char *)data + n, 0, bytes - n);
}

void IDataChunk::SeekImpl(int iOffset, SeekType type) {
    if (mFail) return;
    long long target;
    switch (type) {
    case kSeekBegin:
        ORV_ASSERT(iOffset >= 0);
        target = (long long)mStart + iOffset;
        break;
    case kSeekCur:
        target = (long long)mStream.Tell() + iOffset;
        break;
    case kSeekEnd:
        ORV_ASSERT(iOffset <= 0);
        target = (long long)mEnd + iOffset;
        break;
    default:
        return;
    }
    // The target is 64-bit so the sum cannot overflow; mEnd itself is allowed.
    if (target < mStart || target > mEnd) {
        mFail = true;
        return;
    }
    mStream.Seek((int)target, kSeekBegin);
    mEof = mStream.Eof();
}
