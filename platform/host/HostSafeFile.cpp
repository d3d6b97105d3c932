/*
 * Replaces host files by writing a temporary and renaming it into place, and makes the folders
 * that outputs need. The order is Open, then Write or the stream, then Close, then Replace. While
 * the temporary is being written mFd is valid; between Close and Replace mClosed is set instead,
 * and these two tell Abandon whether there is a file of this object's to remove. The folder
 * helpers stand apart and report through a string rather than errno.
 */
#include "platform/host/HostSafeFile.h"
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>
#include <utility>

namespace {

// Names tried before giving up: each taken one means something is already there.
const int kTries = 100;

// The generator is shared by every HostSafeFile, so the lock covers each draw. sizeof counts the
// string's closing null, hence the minus one, which leaves 36 characters to choose from.
std::string RandomSuffix() {
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::lock_guard<std::mutex> lk(lock);
    std::string s(6, 'a');
    for (char &c : s) c = kChars[random() % (sizeof(kChars) - 1)];
    return s;
}

} // namespace

// The member initialisers have already run, so the Abandon inside the assignment finds nothing to
// remove.
HostSafeFile::HostSafeFile(HostSafeFile &&other) noexcept { *this = std::move(other); }

HostSafeFile &HostSafeFile::operator=(HostSafeFile &&other) noexcept {
    if (this == &other) return *this;
    // This object's own temporary has to go before its name and descriptor are overwritten, or it
    // would be left on disk.
    Abandon();
    mPath = std::move(other.mPath);
    mTemp = std::move(other.mTemp);
    mFd = std::exchange(other.mFd, -1);
    mStream = std::exchange(other.mStream, nullptr);
    mClosed = std::exchange(other.mClosed, false);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    other.mTemp.clear();
    return *this;
}

bool HostSafeFile::Open(const std::string &path, const char *prefix) {
    Abandon();
    mPath = path;
    size_t slash = path.rfind('/');
    // The slash stays with dir, so "out/a.png" gives a temporary such as "out/.a.png.k3x9qz".
    // Being in the same folder keeps the later rename within one file system.
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) {
        mTemp.clear();
        errno = EISDIR;
        return false;
    }
    for (int i = 0; i < kTries; i++) {
        mTemp = dir + (prefix ? prefix : "") + name + "." + RandomSuffix();
        // Exclusive creation never follows a link at the name, and never opens what is there.
        mFd = open(mTemp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (mFd >= 0) return true;
        // Only a taken name is worth another try; a missing folder or a lack of permission would
        // fail the same way each time.
        if (errno != EEXIST) return false;
    }
    return false;
}

FILE *HostSafeFile::Stream() {
    // The stream takes over the descriptor, so from here on it is closed with fclose and not with
    // close as well.
    if (!mStream && mFd >= 0) mStream = fdopen(mFd, "w+b");
    return mStream;
}

bool HostSafeFile::Write(const void *data, size_t bytes) {
    if (mFd < 0) {
        errno = EBADF;
        return false;
    }
    // Once a stream exists the bytes must go through its buffer, or they would land ahead of data
    // still waiting there.
    if (mStream) return fwrite(data, 1, bytes, mStream) == bytes;
    const char *p = (const char *)data;
    while (bytes > 0) {
        ssize_t n = write(mFd, p, bytes);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        bytes -= (size_t)n;
    }
    return true;
}

bool HostSafeFile::Close(bool sync) {
    if (mFd < 0) {
        errno = EBADF;
        return false;
    }
    // A stream's failed write leaves its error flag even when the flush has nothing left to do.
    bool ok = !mStream || (fflush(mStream) == 0 && !ferror(mStream));
    // The sync has to follow the flush, as fsync covers only what has left the stdio buffer.
    if (ok && sync) ok = fsync(mFd) == 0;
    // Keeps the first failure's errno, which the close below could overwrite. If errno was not
    // set, EIO is reported further down.
    int error = ok ? 0 : errno;
    bool closed = mStream ? fclose(mStream) == 0 : close(mFd) == 0;
    if (ok && !closed) {
        ok = false;
        error = errno;
    }
    mStream = nullptr;
    mFd = -1;
    if (!ok) {
        errno = error ? error : EIO;
        Fail();
        return false;
    }
    mClosed = true;
    return true;
}

bool HostSafeFile::Replace() {
    if (!mClosed) {
        errno = EBADF;
        return false;
    }
    if (rename(mTemp.c_str(), mPath.c_str()) != 0) {
        Fail();
        return false;
    }
    // With the flag and name cleared, a later Abandon or the destructor leaves the new target's
    // surroundings alone.
    mClosed = false;
    mTemp.clear();
    return true;
}

void HostSafeFile::Abandon() {
    // After a failed Open, mTemp may name a file that belongs to someone else, so it is removed
    // only if this object created it.
    bool made = mFd >= 0 || mClosed;
    if (mStream) fclose(mStream);
    else if (mFd >= 0) close(mFd);
    mStream = nullptr;
    mFd = -1;
    if (made) Fail();
}

void HostSafeFile::Fail() {
    int saved = errno;
    if (!mTemp.empty()) unlink(mTemp.c_str());
    mClosed = false;
    errno = saved;
}

// Calls itself for the parent first, so the outermost missing folder is made first. The recursion
// ends at a folder that exists, at the root or at a name without a slash.
bool HostMakeFolders(const std::string &dir, std::string &error) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    if (d.empty()) return true;
    struct stat st;
    if (stat(d.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        error = d + " is not a folder";
        return false;
    }
    // A file in the way further up is the one to name.
    if (errno != ENOENT && errno != ENOTDIR) {
        error = "cannot make the folder " + d + ": " + strerror(errno);
        return false;
    }
    size_t slash = d.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !HostMakeFolders(d.substr(0, slash), error)) return false;
    // EEXIST is accepted because another process may make the folder between the stat and this
    // call.
    if (mkdir(d.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + d + ": " + strerror(errno);
        return false;
    }
    return true;
}

bool HostMakeFolderOf(const std::string &path, std::string &error) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return true;
    return HostMakeFolders(path.substr(0, slash), error);
}
