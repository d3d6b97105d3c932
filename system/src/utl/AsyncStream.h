#pragma once
#include "utl/BinStream.h"
#include "utl/Str.h"

class File;

// A stream over a whole file read in the background: construction starts one read of the file
// into memory, and each read waits only until the bytes it needs have arrived.
class AsyncStream : public BinStream {
public:
    AsyncStream(const char *file, bool littleEndian);
    // Over a file already open for reading; the stream owns it.
    AsyncStream(File *file, const char *name, bool littleEndian);
    virtual ~AsyncStream();
    AsyncStream(const AsyncStream &) = delete;
    AsyncStream &operator=(const AsyncStream &) = delete;

    virtual void Flush() {}
    virtual int Tell() { return mTell; }
    virtual bool Eof() { return mTell == mSize; }
    virtual bool Fail() { return mFail; }
    virtual const char *Name() const { return mFilename.c_str(); }

    // True once no read is in flight, or while one is, once `bytes` bytes have arrived.
    bool IsLoaded(int bytes);

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int offset, SeekType type);

private:
    void Start(File *file);
    // The count of bytes from the position that a transfer of `bytes` may move; sets the
    // fail flag when that is fewer.
    int Clip(int bytes);

    String mFilename;
    bool mFail;
    int mTell;
    int mSize;
    char *mBuffer;
    File *mFile;
};
