/*
 * Wraps one handle of the blocking console calls and keeps its own position and size beside it.
 * ReadAsync does the whole read at once and leaves the count in mBytesRead, where Read and
 * ReadDone pick it up. Once mFail is set nothing clears it, and later reads, writes and seeks do
 * nothing.
 */
#include "os/HostFile.h"
#include "os/Debug.h"
#include "platform/host/HostIo.h"

HostFile::HostFile(const char *name, int mode)
    : mHandle(-1), mMode(mode), mFail(false), mTell(0), mSize(0), mBytesRead(0) {
    ORV_ASSERT_MSG((mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) != (FILE_OPEN_READ | FILE_OPEN_WRITE),
                   "(mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) != (FILE_OPEN_READ | FILE_OPEN_WRITE)");
    // Tested again in case control gets past the assertion; the handle then stays -1 and the
    // destructor closes nothing.
    if ((mMode & (FILE_OPEN_READ | FILE_OPEN_WRITE)) == (FILE_OPEN_READ | FILE_OPEN_WRITE)) {
        mFail = true;
        return;
    }
    if (mMode & FILE_OPEN_WRITE) {
        FileHostQualifiedFilename(mName, name);
    } else {
        FileQualifiedFilename(mName, name);
    }
    mHandle = sceOpen(mName.c_str(), mMode);
    if (mHandle < 0) {
        mFail = true;
        return;
    }
    // Seeking to the end yields the size; the second seek returns to the start, matching mTell's
    // 0.
    int size = sceLseek(mHandle, 0, SCE_SEEK_END);
    if (size < 0 || sceLseek(mHandle, 0, SCE_SEEK_SET) < 0) {
        mFail = true;
        return;
    }
    mSize = size;
}

HostFile::~HostFile() {
    if (mHandle >= 0) sceClose(mHandle);
}

int HostFile::Read(void *buf, int bytes) {
    if (!ReadAsync(buf, bytes)) return 0;
    return mBytesRead;
}

bool HostFile::ReadAsync(void *buf, int bytes) {
    ORV_ASSERT(bytes >= 0);
    ORV_ASSERT(mMode & FILE_OPEN_READ);
    mBytesRead = 0;
    if (mFail || !(mMode & FILE_OPEN_READ)) return false;
    int left = mSize - mTell;
    // With size 100 and position 90, a request for 30 becomes 10; at the end it becomes 0, which
    // succeeds with no bytes.
    if (bytes > left) bytes = left;
    if (bytes <= 0) return true;
    int n = sceRead(mHandle, buf, bytes);
    if (n < 0) {
        mFail = true;
        return false;
    }
    mTell += n;
    mBytesRead = n;
    return true;
}

bool HostFile::ReadDone(int &bytes) {
    bytes = mFail ? 0 : mBytesRead;
    return true;
}

int HostFile::Write(const void *buf, int bytes) {
    ORV_ASSERT(mMode & FILE_OPEN_WRITE);
    if (mFail || !(mMode & FILE_OPEN_WRITE) || bytes <= 0) return 0;
    int n = sceWrite(mHandle, buf, bytes);
    if (n < 0) {
        mFail = true;
        return 0;
    }
    mTell += n;
    // Writing beyond the old end grows the file; overwriting inside it leaves the size alone.
    if (mTell > mSize) mSize = mTell;
    return n;
}

int HostFile::Seek(int offset, int type) {
    if (mFail) return mTell;
    int target;
    if (!FileSeekTarget(offset, type, mTell, mSize, target)) return mTell;
    mTell = target;
    if (sceLseek(mHandle, mTell, SCE_SEEK_SET) < 0) mFail = true;
    return mTell;
}
