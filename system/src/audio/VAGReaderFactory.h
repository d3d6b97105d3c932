#pragma once
#include "utl/Str.h"

class File;
class VAGFileReader;

// Opens a stream file (or a memory image of one), reads its first 128 bytes asynchronously and
// makes the reader of its layout: VGS when it starts with "VgS!", else the older layout when
// its header passes that layout's checks. Anything else is refused with a failure.
class VAGReaderFactory {
public:
    static constexpr int kHeaderBytes = 128;

    VAGReaderFactory();
    ~VAGReaderFactory();
    VAGReaderFactory(const VAGReaderFactory &) = delete;
    VAGReaderFactory &operator=(const VAGReaderFactory &) = delete;

    // A file that cannot be opened fails with "\nFile not found:\n%s".
    void Init(const char *file, float startMs);
    // Over the caller's memory, which must outlive the reader.
    void Init(const void *buf, int bytes, float startMs);
    // True once the header has arrived and the reader is made; the file then belongs to it.
    bool IsReady();
    // Hands the reader over to the caller.
    VAGFileReader *GetReader();
    // Closes what is open and forgets the reader not yet taken.
    void Reset() { Clear(); }
    const char *Name() const { return mName.c_str(); }

private:
    void Clear();
    // The reader of the header's layout, or false after the failure that refused it.
    bool CreateReader(int headerBytes);
    // The refusal of a header: a failure with the file's name.
    void Refuse(const char *why);

    File *mFile;
    VAGFileReader *mReader;
    float mStartMs;
    unsigned char mHeader[kHeaderBytes];
    String mName;
    // The source could not be opened or its header was refused: no reader ever comes.
    bool mRefused;
};
