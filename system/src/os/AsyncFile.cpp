/*
 * Buffers the reading or writing of one file through a single block of kBufferSize bytes and
 * leaves the device work to the underscore methods. Init opens the file and, for reading, starts
 * loading the buffer before anyone asks. ReadAsync records a request and ReadDone must then be
 * called until it returns true, as each call copies at most one buffer's worth. Write collects
 * bytes that Flush sends out. mTell is the caller's position in the file and mOffset the place in
 * the buffer, where kBufferSize means used up when reading. Once mFail is set, reads, writes and
 * seeks do nothing.
 */
#include "os/AsyncFile.h"
#include "os/AsyncFileEE.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "utl/Mem.h"
#include <cstring>
#include <strings.h>

// The caller owns the result. A file that could not be opened is still returned, with mFail set.
AsyncFile *AsyncFile::New(const char *name, int mode) {
    AsyncFile *file = new AsyncFileEE;
    try {
        file->Init(name, mode);
    } catch (...) {
        // A failure inside a try region: the file goes with it, without writing anything out.
        file->mFail = true;
        // Flush returns at once when mFail is set, which is what keeps this delete from writing.
        delete file;
        throw;
    }
    return file;
}

AsyncFile::AsyncFile()
    : mHandle(-1), mMode(0), mFail(false), mTell(0), mOffset(kBufferSize), mSize(0), mUCSize(0),
      mBuffer(nullptr), mData(nullptr), mBytesLeft(0), mBytesRead(0), mOpenError(0), mTerminated(false),
      mReportedFailure(false) {}

AsyncFile::~AsyncFile() {
    // Only the buffer is left when the derived class did not close the file.
    if (mBuffer) MemFree(mBuffer);
}

void AsyncFile::Init(const char *name, int mode) {
    mBuffer = (char *)MemAlloc(kBufferSize, "AsyncFileBuf");
    mMode = mode;
    ORV_ASSERT_MSG((mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) != (FILE_OPEN_READ | FILE_OPEN_WRITE),
                   "(mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) != (FILE_OPEN_READ | FILE_OPEN_WRITE)");
    if (!name || !mBuffer || (mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) == (FILE_OPEN_READ | FILE_OPEN_WRITE) ||
        !(mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE))) {
        mFail = true;
        return;
    }
    if (mMode & FILE_OPEN_WRITE) {
        FileHostQualifiedFilename(mFilename, name);
    } else {
        FileQualifiedFilename(mFilename, name);
    }
    if (mFilename.length() == 0) {
        mFail = true;
        return;
    }
    mSize = _Open();
    if (mFail) {
        mUCSize = 0;
        return;
    }
    // A "z" file, in either case, ends with 4 bytes giving its uncompressed size.
    if ((mMode & FILE_OPEN_READ) && strcasecmp(FileGetExt(name), "z") == 0) {
        if (mSize >= 4) {
            ReadTrailer();
        } else {
            mUCSize = 0;
        }
    }
    if (mMode & FILE_OPEN_READ) {
        // Marks the buffer as used up, so FillBuffer loads from the current device position
        // without another seek.
        mOffset = kBufferSize;
        FillBuffer();
    } else {
        mOffset = 0;
    }
}

// Must not return while the read is running, because its target is a local array. Cutting mSize by
// 4 hides the trailer from readers: a file of 104 bytes then ends at 100.
void AsyncFile::ReadTrailer() {
    unsigned char bytes[4] = {0, 0, 0, 0};
    mTell = mSize - 4;
    _SeekToTell();
    _ReadAsync(bytes, 4);
    // Each pass lets the clock and the other threads run: the read may finish in machine time.
    while (!mFail && !_ReadDone()) ClockSpin();
    // Lowest byte first: 0x10 0x27 0 0 gives 0x2710, or 10000.
    mUCSize = mFail ? 0 : (int)((uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24);
    mSize -= 4;
    mTell = 0;
    _SeekToTell();
}

// Works once; later calls return at once. The order matters: Flush needs the file open and the
// buffer alive, and a read begun by FillBuffer has that buffer as its target, so it is freed last.
void AsyncFile::Terminate() {
    if (mTerminated) return;
    mTerminated = true;
    if (mMode & FILE_OPEN_WRITE) Flush();
    _Close();
    if (mBuffer) MemFree(mBuffer);
    mBuffer = nullptr;
}

// The result takes in the last flush, because Terminate runs before mFail is read.
bool AsyncFile::Close() {
    Terminate();
    return !mFail;
}

// Only starts the load. mOffset becomes 0 at once, but the bytes may be used only after _ReadDone
// returns true.
void AsyncFile::FillBuffer() {
    if (!(mMode & FILE_OPEN_READ) || mFail) return;
    if (mOffset != kBufferSize) _SeekToTell();
    int left = mSize - mTell;
    _ReadAsync(mBuffer, left < kBufferSize ? left : kBufferSize);
    mOffset = 0;
    ORV_ASSERT(!mFail);
}

// A request running past the end is cut to the bytes left. The call to ReadDone may complete it on
// the spot when the buffer already holds the data.
bool AsyncFile::ReadAsync(void *data, int bytes) {
    ORV_ASSERT_MSG(bytes >= 0, "iBytes >= 0");
    ORV_ASSERT(mMode & FILE_OPEN_READ);
    if (mFail || bytes < 0 || !(mMode & FILE_OPEN_READ)) return false;
    int left = mSize - mTell;
    if (bytes > left) bytes = left;
    mData = (char *)data;
    mBytesLeft = bytes;
    mBytesRead = 0;
    int n;
    ReadDone(n);
    return true;
}

// A failure counts as done with 0 bytes, so loops waiting for true come to an end.
bool AsyncFile::ReadDone(int &bytes) {
    if (mFail) {
        bytes = 0;
        return true;
    }
    if (mBytesLeft == 0) {
        bytes = mBytesRead;
        return true;
    }
    if (_ReadDone()) {
        if (mFail) {
            bytes = 0;
            return true;
        }
        if (mOffset + mBytesLeft <= kBufferSize) {
            memcpy(mData, mBuffer + mOffset, mBytesLeft);
            mOffset += mBytesLeft;
            mTell += mBytesLeft;
            mBytesRead += mBytesLeft;
            mBytesLeft = 0;
            bytes = mBytesRead;
            return true;
        }
        // If the buffer held 100 bytes with mOffset at 80, a request for 50 would copy 20 here,
        // start a refill and copy the other 30 in a later call. mTell must move before FillBuffer,
        // which works out the bytes left from it.
        int chunk = kBufferSize - mOffset;
        memcpy(mData, mBuffer + mOffset, chunk);
        mData += chunk;
        mTell += chunk;
        mBytesRead += chunk;
        mBytesLeft -= chunk;
        mOffset = kBufferSize;
        FillBuffer();
    }
    bytes = mBytesRead;
    return false;
}

int AsyncFile::Read(void *data, int bytes) {
    if (!ReadAsync(data, bytes)) return 0;
    int n = 0;
    while (!ReadDone(n)) ClockSpin();
    return n;
}

int AsyncFile::Write(const void *data, int bytes) {
    ORV_ASSERT(mMode & FILE_OPEN_WRITE);
    if (mFail || !(mMode & FILE_OPEN_WRITE) || bytes <= 0 || !data) return 0;
    const char *src = (const char *)data;
    // Bytes of this call that are out in the file.
    int done = 0;
    // With a buffer of 100 and mOffset at 80, writing 50 bytes sends out a full buffer and keeps
    // 30. A write that fills the buffer exactly stays there until the next write or flush.
    while (mOffset + bytes > kBufferSize) {
        int chunk = kBufferSize - mOffset;
        memcpy(mBuffer + mOffset, src, chunk);
        mOffset = kBufferSize;
        mTell += chunk;
        if (mTell > mSize) mSize = mTell;
        src += chunk;
        bytes -= chunk;
        Flush();
        // Only chunks whose flush succeeded are counted in the result.
        if (mFail) return done;
        done += chunk;
    }
    memcpy(mBuffer + mOffset, src, bytes);
    mOffset += bytes;
    mTell += bytes;
    if (mTell > mSize) mSize = mTell;
    return done + bytes;
}

void AsyncFile::Flush() {
    if (!(mMode & FILE_OPEN_WRITE) || mFail) return;
    if (mOffset > 0) _Write(mBuffer, mOffset);
    // Emptied even after a failure, so the same bytes are not written twice.
    mOffset = 0;
    if (mFail && !mReportedFailure) {
        // The bytes were taken earlier: the failure must not pass unseen.
        mReportedFailure = true;
        TheDebug.Notify(MakeString("AsyncFile: writing %s failed; what was written since the last flush is lost",
                                   mFilename.c_str()));
    }
}

int AsyncFile::Seek(int offset, int type) {
    if (mFail) return mTell;
    if (mMode & FILE_OPEN_WRITE) {
        // Buffered bytes belong at the old position, so they go out before it changes.
        Flush();
        if (mFail) return mTell;
    } else {
        ORV_ASSERT(!mBytesLeft);
        mBytesLeft = 0;
    }
    int target;
    if (!FileSeekTarget(offset, type, mTell, mSize, target)) return mTell;
    mTell = target;
    _SeekToTell();
    // The buffer is dropped and loaded anew, even for a target it already held.
    if (mMode & FILE_OPEN_READ) {
        mOffset = kBufferSize;
        FillBuffer();
    }
    return mTell;
}
