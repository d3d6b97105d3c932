/*
 * Serves the console's file calls from the host's own file system. A name goes through HostPath,
 * which picks the device by prefix, puts the name under that device's root and has MatchCase find
 * the spelling used on disk. sceOpen then keeps the host descriptor in gFds and hands out its slot
 * number, which the calls taking a handle turn back with FdOf. The roots are read at each name
 * lookup, so changing one affects later names but not handles already open. Host failures are
 * returned as negated errno values.
 */
#include "platform/host/HostIoControl.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Console handles are small numbers; the host's descriptors are mapped onto a table of them.
const int kMaxHandles = 32;
// -1 marks a free slot. Every entry is spelt out because entries left off the list would start as
// 0, which is a valid descriptor. Keep the list in step with kMaxHandles.
int gFds[kMaxHandles] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
std::string gHostRoot;
std::string gDiscRoot = ".";

const char kHostPrefix[] = "host0:";
const char kDiscPrefix[] = "cdrom0:";

bool StartsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// Declared ahead because HostPath calls it before its definition.
std::string MatchCase(const std::string &path);

// The host path of a console name; false for a device this stand-in does not serve.
bool HostPath(const char *name, std::string &out, bool &disc) {
    if (!name) return false;
    if (StartsWith(name, kHostPrefix)) {
        const char *rest = name + strlen(kHostPrefix);
        disc = false;
        // With the root "/r", "host0:a.txt" becomes "/r/a.txt", while "host0:/tmp/a.txt" stays
        // "/tmp/a.txt".
        if (rest[0] == '/' || gHostRoot.empty()) out = rest;
        else out = gHostRoot + "/" + rest;
        out = MatchCase(out);
        return true;
    }
    if (StartsWith(name, kDiscPrefix)) {
        // cdrom0:\DIR\FILE.EXT;1: the disc's names are upper case with a version; the folder
        // standing in for the disc holds them in lower case.
        const char *rest = name + strlen(kDiscPrefix);
        while (*rest == '\\' || *rest == '/') rest++;
        std::string path;
        // For example "\DATA\A.BIN;1" becomes "data/a.bin": the leading separators are already
        // skipped, and the copy stops at the semicolon.
        for (const char *c = rest; *c && *c != ';'; c++) {
            char ch = *c == '\\' ? '/' : *c;
            if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
            path += ch;
        }
        disc = true;
        out = MatchCase(gDiscRoot.empty() ? path : gDiscRoot + "/" + path);
        return true;
    }
    return false;
}

// The engine folds file names to lower case, as the console's file servers match names without
// regard to case; this host's file system does not, so a name that is not there as written is
// matched component by component against the folder's entries, ignoring case.
std::string MatchCase(const std::string &path) {
    struct stat st;
    // A path that exists as written wins over any other spelling and costs a single stat. The
    // folder scans below run only for the rest.
    if (path.empty() || stat(path.c_str(), &st) == 0) return path;
    std::string done;
    size_t pos = 0;
    if (path[0] == '/') {
        done = "/";
        pos = 1;
    }
    // The bound is inclusive so that a trailing slash, which leaves pos equal to the size, yields
    // one last empty part. After the final component pos is size + 1 and the loop ends.
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (!part.empty()) {
            std::string dir = done.empty() ? "." : done;
            std::string cand = done + part;
            // A part with no match keeps its spelling, so a file about to be created gets the name
            // asked for, inside folders whose real case was found. The dot entries are left for
            // the host to resolve.
            if (part != "." && part != ".." && stat(cand.c_str(), &st) != 0) {
                if (DIR *d = opendir(dir.c_str())) {
                    while (dirent *e = readdir(d)) {
                        // If several entries differ only in case, the first one readdir returns is
                        // taken.
                        if (strcasecmp(e->d_name, part.c_str()) == 0) {
                            cand = done + e->d_name;
                            break;
                        }
                    }
                    closedir(d);
                }
            }
            done = cand;
            // The slash goes back only where the input had one, so "a/b" does not turn into
            // "a/b/". It also lets the next part be appended to done directly.
            if (end < path.size()) done += "/";
        }
        pos = end + 1;
    }
    return done;
}

// Out-of-range handles and free slots both give -1, so callers need one test for a bad handle.
int FdOf(int handle) {
    if (handle < 0 || handle >= kMaxHandles) return -1;
    return gFds[handle];
}

// Fills the eight-byte time of sce_stat, in UTC whatever the host's time zone is.
void PackTime(const struct timespec &ts, unsigned char out[8]) {
    struct tm t;
    time_t secs = ts.tv_sec;
    gmtime_r(&secs, &t);
    int year = t.tm_year + 1900;
    // Scales nanoseconds to 1/256 second: 500000000 gives 128 and 999999999 gives 255, so the
    // result fits the byte. The wide type keeps the product from overflowing where long is 32
    // bits.
    out[0] = (unsigned char)((long long)ts.tv_nsec * 256 / 1000000000LL);
    out[1] = (unsigned char)t.tm_sec;
    out[2] = (unsigned char)t.tm_min;
    out[3] = (unsigned char)t.tm_hour;
    out[4] = (unsigned char)t.tm_mday;
    out[5] = (unsigned char)(t.tm_mon + 1);
    // The year 2004 is 0x07D4, stored as 0xD4 and then 0x07.
    out[6] = (unsigned char)(year & 0xFF);
    out[7] = (unsigned char)((year >> 8) & 0xFF);
}
}

int sceOpen(const char *name, int flags, ...) {
    std::string path;
    bool disc = false;
    if (!HostPath(name, path, disc)) return -ENODEV;
    // SCE_RDWR is both access bits together, so it doubles as the mask. Flags with neither bit
    // give 0, which ends as -EINVAL for a host name and as -EROFS for a disc name.
    int access = flags & SCE_RDWR;
    if (disc && access != SCE_RDONLY) return -EROFS;
    int oflags;
    switch (access) {
    case SCE_RDONLY: oflags = O_RDONLY; break;
    case SCE_WRONLY: oflags = O_WRONLY; break;
    case SCE_RDWR: oflags = O_RDWR; break;
    default: return -EINVAL;
    }
    if (flags & SCE_APPEND) oflags |= O_APPEND;
    if (flags & SCE_CREAT) oflags |= O_CREAT;
    if (flags & SCE_TRUNC) oflags |= O_TRUNC;
    if (flags & SCE_EXCL) oflags |= O_EXCL;
    oflags |= O_CLOEXEC;

    // The slot is found before the file is opened, so a full table fails without creating or
    // truncating anything. The lowest free slot is reused first.
    int handle = 0;
    while (handle < kMaxHandles && gFds[handle] >= 0) handle++;
    if (handle == kMaxHandles) return -EMFILE;

    // The optional mode argument is not read: new files get 0666 less the process umask.
    int fd = open(path.c_str(), oflags, 0666);
    if (fd < 0) return -errno;
    struct stat st;
    // The host lets a folder be opened for reading, so it has to be turned away here, and the
    // descriptor closed before it reaches the table.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -EISDIR;
    }
    gFds[handle] = fd;
    return handle;
}

int sceClose(int handle) {
    int fd = FdOf(handle);
    if (fd < 0) return -EBADF;
    // The slot is freed before the close, so the handle is gone even when close reports an error.
    gFds[handle] = -1;
    return close(fd) == 0 ? 0 : -errno;
}

// Repeats the host read until the buffer is full, since one read may return less. A count below
// the request therefore means the end of the file or an error part way.
int sceRead(int handle, void *buf, int bytes) {
    int fd = FdOf(handle);
    if (fd < 0) return -EBADF;
    if (bytes < 0) return -EINVAL;
    int total = 0;
    while (total < bytes) {
        ssize_t n = read(fd, (char *)buf + total, bytes - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Bytes already transferred are reported ahead of the error, so the caller does not
            // lose track of them. The error itself is returned only when nothing was read.
            return total ? total : -errno;
        }
        if (n == 0) break;
        total += (int)n;
    }
    return total;
}

// Works like sceRead: it goes on after partial writes and interruptions, and returns a short count
// if an error comes after some bytes are out.
int sceWrite(int handle, const void *buf, int bytes) {
    int fd = FdOf(handle);
    if (fd < 0) return -EBADF;
    if (bytes < 0) return -EINVAL;
    int total = 0;
    while (total < bytes) {
        ssize_t n = write(fd, (const char *)buf + total, bytes - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return total ? total : -errno;
        }
        total += (int)n;
    }
    return total;
}

int sceLseek(int handle, int offset, int whence) {
    int fd = FdOf(handle);
    if (fd < 0) return -EBADF;
    int w;
    switch (whence) {
    case SCE_SEEK_SET: w = SEEK_SET; break;
    case SCE_SEEK_CUR: w = SEEK_CUR; break;
    case SCE_SEEK_END: w = SEEK_END; break;
    default: return -EINVAL;
    }
    off_t pos = lseek(fd, offset, w);
    if (pos < 0) return -errno;
    // The console's positions are 32-bit.
    if (pos > 0x7FFFFFFF) return -EOVERFLOW;
    return (int)pos;
}

int sceIoctl(int handle, int req, void *arg) {
    if (FdOf(handle) < 0) return -EBADF;
    if (req != SCE_FS_EXECUTING) return -EINVAL;
    // Every operation of this stand-in has finished when its call returns.
    if (arg) *(int *)arg = 0;
    return 0;
}

int sceGetstat(const char *name, struct sce_stat *out) {
    std::string path;
    bool disc = false;
    if (!HostPath(name, path, disc)) return -ENODEV;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -errno;
    // Clears st_attr and st_private as well, which nothing below fills in.
    memset(out, 0, sizeof(*out));
    out->st_mode = (unsigned int)st.st_mode;
    // The size is split over two words: 5 GiB, 0x140000000, gives 0x40000000 here and 1 in
    // st_hisize.
    out->st_size = (unsigned int)((unsigned long long)st.st_size & 0xFFFFFFFFu);
    out->st_hisize = (unsigned int)((unsigned long long)st.st_size >> 32);
    PackTime(st.st_ctim, out->st_ctm);
    PackTime(st.st_atim, out->st_atm);
    PackTime(st.st_mtim, out->st_mtm);
    return 0;
}

int sceMkdir(const char *name, int mode) {
    std::string path;
    bool disc = false;
    if (!HostPath(name, path, disc)) return -ENODEV;
    if (disc) return -EROFS;
    return mkdir(path.c_str(), (mode_t)mode) == 0 ? 0 : -errno;
}

int sceRemove(const char *name) {
    std::string path;
    bool disc = false;
    if (!HostPath(name, path, disc)) return -ENODEV;
    if (disc) return -EROFS;
    return unlink(path.c_str()) == 0 ? 0 : -errno;
}

int sceRename(const char *oldName, const char *newName) {
    std::string from, to;
    bool discFrom = false, discTo = false;
    // Both names are resolved first, so an unserved device on either side is reported before a
    // disc name is refused.
    if (!HostPath(oldName, from, discFrom) || !HostPath(newName, to, discTo)) return -ENODEV;
    if (discFrom || discTo) return -EROFS;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

void HostIoSetHostRoot(const char *dir) { gHostRoot = dir ? dir : ""; }

void HostIoSetDiscRoot(const char *dir) { gDiscRoot = dir ? dir : ""; }

// Peels components off the end of the path until realpath accepts what is left, collecting the
// peeled ones in rest. If only /a/b exists, /a/b/c/d fails twice, rest grows to "c/d", and the
// result is the real path of /a/b with "/c/d" added.
bool HostIoResolve(const char *name, std::string &out) {
    std::string path;
    bool disc = false;
    if (!HostPath(name, path, disc)) return false;
    // The loop needs an absolute path: it stops at the leading slash when nothing else resolves.
    if (path.empty() || path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) return false;
        path = std::string(cwd) + "/" + path;
    }
    std::string rest;
    for (;;) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            out = real;
            free(real);
            // When the resolved part is the root itself, it already ends in the slash that joins
            // it to rest.
            if (!rest.empty()) out += (out == "/" ? "" : "/") + rest;
            return true;
        }
        // An entry that is there but leads nowhere (a dangling link) cannot be placed.
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return false;
        size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            out = "/" + (slash == 0 ? path.substr(1) : path) + (rest.empty() ? "" : "/" + rest);
            return true;
        }
        std::string part = path.substr(slash + 1);
        // What is appended is taken as written: it must not climb back out.
        if (part == "..") return false;
        // Empty parts and "." are dropped, so doubled slashes do not survive in the appended tail.
        if (!part.empty() && part != ".") rest = rest.empty() ? part : part + "/" + rest;
        path = path.substr(0, slash);
    }
}

int HostIoOpenHandles() {
    int n = 0;
    for (int i = 0; i < kMaxHandles; i++) n += gFds[i] >= 0;
    return n;
}
