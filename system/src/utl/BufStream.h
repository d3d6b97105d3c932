#pragma once
#include "utl/BinStream.h"

// A binary stream over the caller's memory; running off its end sets the fail flag.
class BufStream : public BinStream {
public:
    BufStream(void *buffer, int size, bool littleEndian);
    virtual ~BufStream() {}
    virtual void Flush() {}
    virtual int Tell() { return mTell; }
    virtual bool Eof() { return mTell == mSize; }
    virtual bool Fail() { return mFail; }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int offset, SeekType type);
    // The count of bytes from the position that a transfer of `bytes` may move.
    int Clip(int bytes);

    char *mBuffer;
    bool mFail;
    int mTell;
    int mSize;
};
