/*
 * Serves reads, writes and seeks from a memory buffer that one asynchronous file read fills. Both
 * constructors hand their file to Start, which allocates the buffer and begins the read; a
 * non-null mFile means that read is still in flight. Transfers spin until IsLoaded reports the
 * bytes they need, and IsLoaded also closes the file once the read is done.
 */
#include "utl/AsyncStream.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "platform/ee/Clock.h"
#include <cstring>

AsyncStream::AsyncStream(const char *file, bool littleEndian)
    : BinStream(littleEndian), mFilename(file), mFail(false), mTell(0), mSize(0), mBuffer(nullptr),
      mFile(nullptr) {
    Start(NewFile(file, FILE_OPEN_READ));
}

AsyncStream::AsyncStream(File *file, const char *name, bool littleEndian)
    : BinStream(littleEndian), mFilename(name), mFail(false), mTell(0), mSize(0), mBuffer(nullptr),
      mFile(nullptr) {
    Start(file);
}

void AsyncStream::Start(File *file) {
    if (!file) {
        DebugPrint(MakeString("AsyncStream: Couldn't open %s\n", mFilename.c_str()));
        mFail = true;
        return;
    }
    mFile = file;
    mSize = file->Size();
    if (mSize < 0) mSize = 0;
    mBuffer = (char *)MemAlloc(mSize, "AsyncStream buf", 0);
    if (!mFile->ReadAsync(mBuffer, mSize)) {
        delete mFile;
        mFile = nullptr;
        mFail = true;
        return;
    }
    // The result is unused: the call closes the file at once if the read has already finished.
    IsLoaded(999999999);
}

AsyncStream::~AsyncStream() {
    MemFree(mBuffer);
    delete mFile;
}

bool AsyncStream::IsLoaded(int bytes) {
    if (!mFile) return true;
    int arrived = 0;
    if (!mFile->ReadDone(arrived)) return arrived >= bytes;
    delete mFile;
    mFile = nullptr;
    if (arrived < mSize) {
        // The file delivered less than its size: what never arrived can't be read, and a
        // read that wants it comes up short.
        mSize = arrived < 0 ? 0 : arrived;
        // Keeps mSize - mTell from going negative, which Clip relies on.
        if (mTell > mSize) mTell = mSize;
    }
    return true;
}

int AsyncStream::Clip(int bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes > mSize - mTell) {
        // At position 90 of 100, a request for 20 gives 10 and sets the fail flag.
        bytes = mSize - mTell;
        mFail = true;
    }
    return bytes;
}

void AsyncStream::ReadImpl(void *data, int bytes) {
    ORV_ASSERT(!mFail);
    // Without a buffer there is nothing to read, whatever the configuration.
    if (!mBuffer) {
        mFail = true;
        memset(data, 0, bytes > 0 ? bytes : 0);
        return;
    }
    int n = Clip(bytes);
    // Each pass lets the clock and the other threads run: the bytes come in machine time.
    while (!IsLoaded(mTell + n)) ClockSpin();
    // The wait may have shrunk mSize. At 950 of 1000, a read of 100 is first clipped to 50; if
    // only 970 bytes arrived, this gives 20 and the other 80 are zeroed.
    n = Clip(n);
    memcpy(data, mBuffer + mTell, n);
    if (n < bytes) memset((char *)data + n, 0, bytes - n);
    mTell += n;
}

void AsyncStream::WriteImpl(const void *data, int bytes) {
    ORV_ASSERT(!mFail);
    if (!mBuffer) {
        mFail = true;
        return;
    }
    // Waiting first keeps file data still on its way from landing on top of the written bytes. The
    // write changes the buffer, not the file.
    int n = Clip(bytes);
    while (!IsLoaded(mTell + n)) ClockSpin();
    n = Clip(n);
    memcpy(mBuffer + mTell, data, n);
    mTell += n;
}

void AsyncStream::SeekImpl(int offset, SeekType type) {
    ORV_ASSERT(!mFail);
    // Held in 64 bits so that the sum cannot overflow before the range test.
    long long target = offset;
    if (type == kSeekCur) target += mTell;
    if (type == kSeekEnd) target += mSize;
    if (target < 0 || target > mSize) {
        mFail = true;
        return;
    }
    mTell = (int)target;
}
