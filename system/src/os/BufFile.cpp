/*
 * Copies straight from the caller's memory, so a read is complete on return and ReadDone only
 * repeats the last count.
 */
#include "os/BufFile.h"
#include "os/Debug.h"
#include <cstring>

BufFile::BufFile(const void *data, int size)
    : mData((const char *)data), mSize(data && size > 0 ? size : 0), mPos(mData), mBytesRead(0) {}

int BufFile::Read(void *buf, int bytes) {
    // A read past the end is cut short: with 10 bytes left, asking for 16 gives 10. Null data has
    // size 0, so memcpy is never reached.
    int left = (int)(mData + mSize - mPos);
    int n = bytes < left ? bytes : left;
    if (n < 0) n = 0;
    if (n > 0) memcpy(buf, mPos, n);
    mPos += n;
    mBytesRead = n;
    return n;
}

bool BufFile::ReadAsync(void *buf, int bytes) {
    Read(buf, bytes);
    return true;
}

bool BufFile::ReadDone(int &bytes) {
    bytes = mBytesRead;
    return true;
}

int BufFile::Write(const void *buf, int bytes) {
    TheDebug.Fail("not implemented");
    return 0;
}

int BufFile::Seek(int offset, int type) {
    ORV_ASSERT_MSG(type == FILE_SEEK_SET, "iType == FILE_SEEK_SET");
    // The position stays inside the block, so a bad offset cannot make a read leave it.
    if (offset < 0) offset = 0;
    if (offset > mSize) offset = mSize;
    mPos = mData + offset;
    return offset;
}
