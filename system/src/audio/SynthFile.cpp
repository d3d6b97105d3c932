/*
 * Reads and writes whole files, reporting failure by the result and leaving no partial data in the
 * caller's buffer.
 */
#include "audio/SynthFile.h"
#include "os/File.h"
#include "utl/Str.h"
#include <cstring>

namespace {

// Every folder on the way to `path`'s own, outermost first.
void MakeFolders(const char *path) {
    String dir = FileGetPath(path);
    // Starting at 1 keeps a leading slash from counting as an empty folder name. With dir "a/b" it
    // makes "a" at i = 1 and "a/b" at i = 3.
    for (size_t i = 1; i <= dir.length(); i++) {
        if (i == dir.length() || dir[i] == '/') FileMkDir(dir.substr(0, i).c_str());
    }
}

} // namespace

bool SynthReadFile(const char *path, std::vector<char> &out) {
    out.clear();
    File *f = NewFile(path, FILE_OPEN_READ);
    if (!f) return false;
    int size = f->Size();
    bool ok = size >= 0;
    if (ok) {
        out.resize(size);
        // An empty file succeeds without a read; a short read counts as failure.
        ok = size == 0 || f->Read(out.data(), size) == size;
    }
    delete f;
    if (!ok) out.clear();
    return ok;
}

bool SynthWriteFile(const char *path, const void *data, int bytes) {
    if (!path || !*path || bytes < 0) return false;
    MakeFolders(path);
    return FileWriteSafely(path, data, bytes);
}
