/*
 * Adapts a File to the BinStream read, write and seek hooks. Both constructors set mFail when
 * there is no file; later a short transfer, a failed seek or a failed flush sets it, and nothing
 * here clears it. Seek, Tell, Eof and Flush assert that it is unset, so callers check Fail()
 * before them.
 */
#include "utl/FileStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/File.h"

namespace {
int OpenFlags(FileStream::FileType type) {
    switch (type) {
    case FileStream::kWrite: return kFileOpenWrite;
    case FileStream::kReadNoArk: return FILE_OPEN_READ | FILE_OPEN_NOARK;
    // kRead lands here, as does a value outside the enum.
    default: return FILE_OPEN_READ;
    }
}
}

FileStream::FileStream(const char *file, FileType type, bool littleEndian)
    : BinStream(littleEndian), mFile(nullptr), mFilename(file), mFail(false) {
    mFile = NewFile(file, OpenFlags(type));
    mFail = mFile == nullptr;
}

FileStream::FileStream(File *file, const char *name, bool littleEndian)
    : BinStream(littleEndian), mFile(file), mFilename(name), mFail(file == nullptr) {}

// Deleting null does nothing, so a failed open needs no test.
FileStream::~FileStream() { delete mFile; }

void FileStream::ReadImpl(void *data, int bytes) {
    if (!mFile) {
        DebugFail(MakeString("FileStream Error: Can't read from %s", mFilename));
        return;
    }
    // A partial read is a failure too: 10 bytes returned for 16 asked sets mFail.
    if (mFile->Read(data, bytes) != bytes) mFail = true;
}

void FileStream::WriteImpl(const void *data, int bytes) {
    if (!mFile) {
        DebugFail(MakeString("FileStream Error: Can't write to %s", mFilename));
        return;
    }
    if (mFile->Write(data, bytes) != bytes) mFail = true;
}

void FileStream::SeekImpl(int offset, SeekType type) {
    ORV_ASSERT(!mFail);
    if (!mFile) return;
    // Types other than kSeekCur and kSeekEnd count from the start.
    int origin = type == kSeekCur ? FILE_SEEK_CUR : type == kSeekEnd ? FILE_SEEK_END : FILE_SEEK_SET;
    if (mFile->Seek(offset, origin) < 0) mFail = true;
}

int FileStream::Tell() {
    ORV_ASSERT(!mFail);
    return mFile ? mFile->Tell() : 0;
}

bool FileStream::Eof() {
    ORV_ASSERT(!mFail);
    return mFile ? mFile->Eof() : true;
}

void FileStream::Flush() {
    ORV_ASSERT(!mFail);
    if (mFile) {
        mFile->Flush();
        // Buffered bytes the file could not write are lost: the caller must see it.
        if (mFile->Fail()) mFail = true;
    }
}
