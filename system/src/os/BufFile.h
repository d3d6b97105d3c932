/*
 * Declares a file whose reads need no device: ReadAsync has already copied its bytes when it
 * returns.
 */
#pragma once
#include "os/File.h"

// A read-only file over the caller's memory block, which it does not own.
class BufFile : public File {
public:
    // The memory must stay valid for as long as the file is read, since only the pointer is kept.
    BufFile(const void *data, int size);
    virtual ~BufFile() {}
    virtual int Read(void *buf, int bytes);
    virtual bool ReadAsync(void *buf, int bytes);
    virtual int Write(const void *buf, int bytes);
    virtual int Seek(int offset, int type);
    virtual int Tell() { return (int)(mPos - mData); }
    virtual void Flush() {}
    virtual bool Eof() { return mPos >= mData + mSize; }
    virtual bool Fail() { return false; }
    virtual int Size() { return mSize; }
    virtual int UncompressedSize() { return 0; }
    virtual bool ReadDone(int &bytes);

private:
    const char *mData;
    int mSize;
    const char *mPos;
    int mBytesRead;
};
