#pragma once
#include "os/File.h"
#include "utl/Str.h"

// The file for everything that is not an archive entry: host files, disc files outside the
// archive, and every written file. Reads and writes go through a 16 KB buffer; a read is
// started and then polled with ReadDone while the console works. A file named with the
// extension "z" ends in a 4-byte little-endian uncompressed size, which is not part of its
// contents. The console's own calls sit behind six operations of the derived class.
class AsyncFile : public File {
public:
    static constexpr int kBufferSize = 16384;

    // A new file, already open; the caller checks Fail().
    static AsyncFile *New(const char *name, int mode);
    virtual ~AsyncFile();

    virtual int Read(void *buf, int bytes);
    virtual bool ReadAsync(void *buf, int bytes);
    // The bytes taken: all of them, or fewer when writing the buffer out failed (Fail() then
    // tells). What a later Flush fails to write is reported by Fail() after it.
    virtual int Write(const void *buf, int bytes);
    virtual int Seek(int offset, int type);
    virtual int Tell() { return mTell; }
    virtual void Flush();
    virtual bool Eof() { return mTell >= mSize; }
    virtual bool Fail() { return mFail; }
    virtual int Size() { return mSize; }
    virtual int UncompressedSize() { return mUCSize; }
    virtual bool ReadDone(int &bytes);

    const char *QualifiedName() const { return mFilename.c_str(); }
    // Writes out and closes now; false when a byte or the close failed. Nothing more can be
    // read or written after it.
    bool Close();
    // The console's result of an open that failed (negative), else 0.
    int OpenError() const { return mOpenError; }

protected:
    // The state meaning no console handle: reopened at the next read.
    static constexpr int kNoHandle = -12;

    AsyncFile();
    void Init(const char *name, int mode);
    // Writes out, closes and frees; the derived destructor calls it while its operations
    // still exist.
    void Terminate();

    // The file's size; sets mHandle, and mFail when the file cannot be opened.
    virtual int _Open() = 0;
    virtual void _Write(const void *buf, int bytes) = 0;
    virtual void _SeekToTell() = 0;
    virtual void _ReadAsync(void *buf, int bytes) = 0;
    virtual bool _ReadDone() = 0;
    virtual void _Close() = 0;

    int mHandle;
    int mMode;
    bool mFail;
    String mFilename;
    int mTell;
    int mOffset;
    int mSize;
    int mUCSize;
    char *mBuffer;
    char *mData;
    int mBytesLeft;
    int mBytesRead;
    int mOpenError;

private:
    void FillBuffer();
    void ReadTrailer();
    bool mTerminated;
    bool mReportedFailure;
};
