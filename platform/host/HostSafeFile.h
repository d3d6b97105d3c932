#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// A host file written over an old one, for the stand-ins and the tools. The bytes go to a
// temporary file beside the target, created afresh under a name of its own (never through a
// symbolic link, never over a file that is already there, such as a user's own "OUT.tmp"), and
// the temporary is renamed over the target only once every byte is out. Until then, and after
// anything fails, the old file stays whole; a temporary not renamed is removed. Each call that
// fails returns false with errno saying why.
class HostSafeFile {
public:
    HostSafeFile() {}
    ~HostSafeFile() { Abandon(); }
    HostSafeFile(const HostSafeFile &) = delete;
    HostSafeFile &operator=(const HostSafeFile &) = delete;
    HostSafeFile(HostSafeFile &&other) noexcept;
    HostSafeFile &operator=(HostSafeFile &&other) noexcept;

    // Creates the temporary beside `path` (abandoning one open before): in the target's folder,
    // named `prefix`, the target's name, a dot and six random letters or digits. It can be read
    // and written, and starts empty.
    bool Open(const std::string &path, const char *prefix = ".");
    bool IsOpen() const { return mFd >= 0; }
    // The temporary's descriptor, or -1; it stays this object's.
    int Fd() const { return mFd; }
    // A stdio stream over the descriptor, made at the first call, for writers that want one;
    // null when none can be made. Use one or the other, not both.
    FILE *Stream();
    // All of the bytes, at the file's position.
    bool Write(const void *data, size_t bytes);
    // Writes out what is buffered, with `sync` also to the disc, and closes the temporary.
    bool Close(bool sync);
    // Renames the closed temporary over the target.
    bool Replace();
    // Close, then Replace.
    bool Commit(bool sync) { return Close(sync) && Replace(); }
    // Closes and removes the temporary, if any: the target stays as it was.
    void Abandon();

    const std::string &Path() const { return mPath; }
    // The temporary's name: the one made, or the last one tried when Open failed.
    const std::string &Temp() const { return mTemp; }

private:
    // Removes the temporary and forgets it, keeping errno.
    void Fail();

    std::string mPath;
    std::string mTemp;
    int mFd = -1;
    FILE *mStream = nullptr;
    // Closed and waiting for Replace.
    bool mClosed = false;
};

// The folder `dir` and those above it, made where they are missing, as every output of the
// stand-ins and the tools has its folder made. False, with the reason, when one cannot be (a
// file in the way, no permission).
bool HostMakeFolders(const std::string &dir, std::string &error);
// The folder of `path` (nothing for a bare name), made as above.
bool HostMakeFolderOf(const std::string &path, std::string &error);
