/*
 * Starts one asynchronous read of the whole file, then polls for its end. The open file is also
 * the loading flag: once it is deleted and null, the loader counts as loaded and the buffer is the
 * caller's.
 */
#include "obj/LoaderFile.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"

FileLoader::FileLoader(const FilePath &file, const char *fileToRead, bool front)
    : Loader(file, front), mFile(nullptr), mBuffer(nullptr), mSize(0) {
    mFile = fileToRead ? NewFile(fileToRead, FILE_OPEN_READ) : nullptr;
    if (mFile) {
        mSize = mFile->Size();
        mBuffer = MemAlloc(mSize, "Resource", 0);
        // An empty file needs no buffer, so a null one is a failure only for a size above 0.
        if (mSize >= 0 && (mBuffer || mSize == 0) && mFile->ReadAsync(mBuffer, mSize)) return;
        delete mFile;
        mFile = nullptr;
        MemFree(mBuffer);
        mBuffer = nullptr;
        mSize = 0;
    }
    if (fileToRead) DebugNotify(MakeString("Could not load: %s", FileLocalize(mPath.c_str(), nullptr)));
}

FileLoader::~FileLoader() {
    if (mFile) {
        // Still in flight: the buffer never reached the caller.
        delete mFile;
        MemFree(mBuffer);
    }
}

void FileLoader::PollLoading() {
    int bytes = 0;
    if (!mFile || !mFile->ReadDone(bytes)) return;
    delete mFile;
    mFile = nullptr;
    // A short read shrinks the size: 60 of 100 bytes gives 60, and a negative count gives 0.
    if (bytes < mSize) mSize = bytes < 0 ? 0 : bytes;
}

void *FileLoader::Buffer() {
    ORV_ASSERT(IsLoaded());
    // The buffer is still being filled.
    return IsLoaded() ? mBuffer : nullptr;
}

int FileLoader::Size() {
    ORV_ASSERT(IsLoaded());
    return IsLoaded() ? mSize : 0;
}
