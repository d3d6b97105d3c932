#pragma once
#include "utl/BinStream.h"
#include "utl/Str.h"

class File;

// A binary stream over a file, read or written call by call.
class FileStream : public BinStream {
public:
    enum FileType {
        kRead = 0,
        kWrite = 1,
        // Read straight from the device even when running from disc (the archive's own header).
        kReadNoArk = 2,
    };

    FileStream(const char *file, FileType type, bool littleEndian);
    // Over a file already open (or null for a failed open), named `name`; the stream owns it.
    FileStream(File *file, const char *name, bool littleEndian);
    virtual ~FileStream();
    virtual void Flush();
    virtual int Tell();
    virtual bool Eof();
    virtual bool Fail() { return mFail; }
    virtual const char *Name() const { return mFilename.c_str(); }

protected:
    virtual void ReadImpl(void *data, int bytes);
    virtual void WriteImpl(const void *data, int bytes);
    virtual void SeekImpl(int offset, SeekType type);

    File *mFile;
    String mFilename;
    bool mFail;
};
