#pragma once
#include "obj/Loader.h"

class File;

// Reads a whole raw resource file into memory asynchronously.
class FileLoader : public Loader {
public:
    // `fileToRead` may differ from the path when a factory maps it to a cached or converted
    // file. A file that does not open is reported and counts as loaded, with no data.
    FileLoader(const FilePath &file, const char *fileToRead, bool front);
    virtual ~FileLoader();
    virtual bool IsLoaded() { return !mFile; }
    virtual void PollLoading();

    // Once loaded the buffer belongs to the caller, who frees it with MemFree.
    void *Buffer();
    int Size();

private:
    File *mFile;
    void *mBuffer;
    int mSize;
};
