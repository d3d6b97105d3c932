#pragma once
#include "os/File.h"
#include "utl/Str.h"

// A host or disc file read and written through the console's blocking file calls. An
// asynchronous read completes within ReadAsync.
class HostFile : public File {
public:
    HostFile(const char *name, int mode);
    virtual ~HostFile();
    virtual int Read(void *buf, int bytes);
    virtual bool ReadAsync(void *buf, int bytes);
    virtual int Write(const void *buf, int bytes);
    virtual int Seek(int offset, int type);
    virtual int Tell() { return mTell; }
    virtual void Flush() {}
    virtual bool Eof() { return mTell >= mSize; }
    virtual bool Fail() { return mFail; }
    virtual int Size() { return mSize; }
    virtual int UncompressedSize() { return 0; }
    virtual bool ReadDone(int &bytes);

    // The console name the file was opened with.
    const char *QualifiedName() const { return mName.c_str(); }

private:
    int mHandle;
    int mMode;
    bool mFail;
    String mName;
    int mTell;
    int mSize;
    int mBytesRead;
};
