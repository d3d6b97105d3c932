#pragma once
#include "utl/FilePath.h"

// Something loaded from a file in the background, one step at a time. A loader enters the load
// manager's lists when it is made and leaves them when it is destroyed.
class Loader {
public:
    Loader(const FilePath &file, bool front);
    virtual ~Loader();
    virtual bool IsLoaded() = 0;
    virtual void PollLoading() = 0;

    // The path the loader serves; the load manager finds it again by this text.
    const FilePath &LoaderFile() const { return mPath; }

protected:
    FilePath mPath;

private:
    Loader(const Loader &) = delete;
    Loader &operator=(const Loader &) = delete;
};
