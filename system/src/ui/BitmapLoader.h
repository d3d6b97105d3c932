#pragma once
#include "utl/FilePath.h"

class RndBitmap;

// Reads one image file into a bitmap of the caller's, in the background: made for a file
// under the file root, asked IsLoaded (which waits for that file), then CreateBitmap.
class BitmapLoader {
public:
    explicit BitmapLoader(const char *file);
    ~BitmapLoader();
    BitmapLoader(const BitmapLoader &) = delete;
    BitmapLoader &operator=(const BitmapLoader &) = delete;

    // Waits for the file; false for an empty path.
    bool IsLoaded();
    // The caller owns the bitmap. A file that did not open is fatal; an image the bitmap reader
    // refuses gives an empty bitmap.
    RndBitmap *CreateBitmap();

    const FilePath &File() const { return mFile; }

private:
    FilePath mFile;
};

// The notice for a file that a disc build leaves out; true when it was given.
bool NotifyNotOnDisc(const char *path);
