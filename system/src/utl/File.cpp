/*
 * Forwards file operations through a table of platform hooks kept by pointer, so the table must
 * outlive its use. Until one is installed, these calls give null, false or -1, and "." for the
 * root. The safe write, seek arithmetic and time decoding are worked out here.
 */
#include "utl/File.h"
#include <cstddef>

namespace {
const FileSystemHooks *gHooks = nullptr;
}

void SetFileSystemHooks(const FileSystemHooks *hooks) { gHooks = hooks; }

File *NewFile(const char *name, int flags) { return gHooks ? gHooks->newFile(name, flags) : nullptr; }
const char *FileRoot() { return gHooks ? gHooks->root() : "."; }
const char *FileWorkingFolder() { return gHooks && gHooks->workingFolder ? gHooks->workingFolder() : nullptr; }
bool FileCapturingOpens() { return gHooks && gHooks->capturingOpens(); }
int FileGetStat(const char *name, FileStat *out) { return gHooks ? gHooks->getStat(name, out) : -1; }
int FileMkDir(const char *path) { return gHooks ? gHooks->mkDir(path) : -1; }
bool FileRename(const char *from, const char *to) { return gHooks && gHooks->rename(from, to); }
bool FileRemove(const char *path) { return gHooks && gHooks->remove(path); }
SafeFile *NewSafeFile(const char *name) { return gHooks ? gHooks->newSafeFile(name) : nullptr; }

bool FileWriteSafely(const char *name, const void *data, int bytes) {
    if (bytes < 0) return false;
    SafeFile *file = NewSafeFile(name);
    if (!file) return false;
    // Zero bytes skip Write but still commit, replacing the target with an empty file. A short
    // write skips Commit.
    bool ok = (bytes == 0 || file->Write(data, bytes) == bytes) && file->Commit();
    delete file;
    return ok;
}

bool FileResolvedWithin(const char *root, const char *path) {
    return gHooks && gHooks->resolvedWithin(root, path);
}

bool FileSeekTarget(int offset, int type, int tell, int size, int &target) {
    // Summed in 64 bits so tell + offset cannot overflow before the clamp: size 100, tell 90,
    // offset 20 gives 110, then 100.
    long long t;
    switch (type) {
    case FILE_SEEK_SET: t = offset; break;
    case FILE_SEEK_CUR: t = (long long)tell + offset; break;
    case FILE_SEEK_END: t = (long long)size + offset; break;
    default: return false;
    }
    if (t < 0) t = 0;
    if (t > size) t = size;
    target = (int)t;
    return true;
}

uint64_t FileStat::ModTime() const {
    uint64_t t = 0;
    // Starts at byte 7 so that byte 0 ends up lowest.
    for (int i = 7; i >= 0; i--) t = (t << 8) | mMtime[i];
    return t;
}
