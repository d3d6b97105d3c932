#pragma once
#include "os/File.h"
#include "utl/Str.h"
#include <vector>

class BinStream;

// The disc archive: a header "gen/main.hdr" that lists every file by directory and name
// (through a string hash table) with its offset, size and uncompressed size, and numbered part
// files "gen/main_%i.ark" that hold the bytes. Offsets count from the start of part 0 through
// all parts in order.

const int kArchiveVersion = 3;

struct FileEntry {
    unsigned int mOffset;
    int mFileNameIdx;
    int mDirIdx;
    int mSize;
    int mUCSize;
    bool operator<(const FileEntry &o) const {
        return mDirIdx != o.mDirIdx ? mDirIdx < o.mDirIdx : mFileNameIdx < o.mFileNameIdx;
    }
};

// Names by the slots of a hash table into one blob of NUL-terminated names.
class ArkHash {
public:
    ArkHash() {}
    // The slot of the name, or -1. Probing ends: a table is only ever made with an empty slot.
    int GetHashValue(const char *name) const;
    int TableSize() const { return (int)mTable.size(); }
    // The name in a slot, or null for an empty one.
    const char *Name(int slot) const {
        return slot >= 0 && slot < (int)mTable.size() && mTable[slot] ? &mBlob[mTable[slot]] : nullptr;
    }

    // Takes the blob and the slots' offsets; false with the reason unless every offset names a
    // terminated name inside the blob and the table has an empty slot.
    bool Set(std::vector<char> &blob, std::vector<int> &table, String &error);

private:
    std::vector<char> mBlob;
    // Per slot the name's offset in the blob, 0 for an empty slot.
    std::vector<int> mTable;
};

// A header as read: every count, offset and name checked against the header and the parts.
struct ArkHeader {
    std::vector<unsigned int> mArkfileSizes;
    ArkHash mHash;
    std::vector<FileEntry> mEntries;
};

// Reads a header of `size` bytes. False with the reason when it is not a sound header; a
// version other than 3 is left in `version` (the reason then says so too).
bool ArkHeaderRead(BinStream &s, int size, ArkHeader &out, String &error, int &version);

class Archive {
public:
    explicit Archive(const char *basename);
    bool GetFileInfo(const char *path, int &part, unsigned int &offset, int &size, int &ucSize) const;
    bool IsValidBlock(int part, int block) const;
    int NumArkfiles() const { return (int)mHeader.mArkfileSizes.size(); }
    unsigned int ArkfileSize(int part) const { return mHeader.mArkfileSizes[part]; }
    const char *BaseName() const { return mBasename.c_str(); }
    const ArkHeader &Header() const { return mHeader; }
    // "%s_%i.ark" of the base name: the part file's name.
    String PartName(int part) const;

private:
    void Read();
    String mBasename;
    ArkHeader mHeader;
};

extern Archive *TheArchive;

// When running from disc, opens "gen/main"; the block cache starts in every case.
void ArchiveInit();
// Replaces the archive by the one of `basename`; a header that fails to read keeps the old one.
void ArchiveReInit(const char *basename);

// An entry of the archive, read through the block cache.
class ArkFile : public File {
public:
    ArkFile(const char *name, int flags);
    virtual ~ArkFile();
    virtual int Read(void *buf, int bytes);
    virtual bool ReadAsync(void *buf, int bytes);
    virtual int Write(const void *buf, int bytes);
    // Kept within the file: a seek before the start stops at 0, past the end at the end.
    virtual int Seek(int offset, int type);
    virtual int Tell() { return mTell; }
    virtual void Flush() {}
    virtual bool Eof() { return mTell == mSize; }
    virtual bool Fail() { return mFail; }
    virtual int Size() { return mSize; }
    virtual int UncompressedSize() { return mUCSize; }
    virtual bool ReadDone(int &bytes);

    // A task's bytes have reached the buffer.
    void TaskDone(int bytes);
    // A task the cache could not read; the read ends short and the file fails.
    void TaskFailed();
    int ReadAhead() const { return mReadAhead; }
    int NumOutstandingTasks() const { return mNumOutstandingTasks; }

private:
    int mArkfileNum;
    unsigned int mByteStart;
    int mSize;
    int mUCSize;
    int mNumOutstandingTasks;
    int mBytesRead;
    int mTell;
    bool mFail;
    int mReadAhead;
    String mFilename;
};
