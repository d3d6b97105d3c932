/*
 * Stores paths relative to sRoot on write and rejoins them on read, so the root in force at each
 * call decides the result.
 */
#include "utl/FilePath.h"
#include "utl/File.h"
#include "utl/BinStream.h"

FilePath FilePath::sRoot;
FilePath FilePath::sNull;

void FilePath::Set(const char *root, const char *name) {
    // FileMakePath would turn an empty name into ".".
    if (!name || !*name) {
        *this = "";
        return;
    }
    *this = FileMakePath(root, name);
}

BinStream &operator<<(BinStream &bs, const FilePath &path) {
    bs << FileRelativePath(FilePath::sRoot.c_str(), path.c_str());
    return bs;
}

BinStream &operator>>(BinStream &bs, FilePath &path) {
    char buf[256];
    bs.ReadString(buf, sizeof(buf));
    path.Set(FilePath::sRoot.c_str(), buf);
    return bs;
}
