#pragma once
#include "utl/Str.h"

class BinStream;

// A file path; its stream form is relative to sRoot so a scene file can move as a whole.
class FilePath : public String {
public:
    FilePath() {}
    FilePath(const char *str) : String(str) {}
    FilePath(const char *root, const char *name) { Set(root, name); }
    FilePath(const FilePath &p) : String(p) {}
    virtual ~FilePath() {}
    FilePath &operator=(const FilePath &p) { String::operator=(p); return *this; }
    FilePath &operator=(const char *s) { String::operator=(s); return *this; }

    void Set(const char *root, const char *name);

    static FilePath sRoot;
    static FilePath sNull;
};

// Sets the root of stream paths for a scope and puts the old one back however it ends.
class FilePathRootScope {
public:
    explicit FilePathRootScope(const char *root) : mOld(FilePath::sRoot) { FilePath::sRoot = root; }
    ~FilePathRootScope() { FilePath::sRoot = mOld; }
    FilePathRootScope(const FilePathRootScope &) = delete;
    FilePathRootScope &operator=(const FilePathRootScope &) = delete;

private:
    FilePath mOld;
};

BinStream &operator<<(BinStream &bs, const FilePath &path);
BinStream &operator>>(BinStream &bs, FilePath &path);
