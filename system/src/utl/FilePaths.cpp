// The path and file-name functions. All results are bounded by their 256-byte buffers in both
// configurations: a result that would not fit is a failure, never an overflow.
#include "utl/File.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include "utl/SystemArgs.h"
#include <cstdio>
#include <cstring>

namespace {
const int kPathSize = 256;
const int kMaxDirs = 32;

Symbol gLanguage;
int gGfxMode = 0;

// A bound that protects a buffer, so it is checked in the final configuration too.
bool Check(bool ok, int line, const char *cond) {
    if (!ok) DebugFail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), line, cond));
    return ok;
}
#define PATH_CHECK(cond, text) Check((cond), __LINE__, text)

bool IsSep(char c) { return c == '/' || c == '\\'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
bool HasDrive(const char *s) {
    return ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')) && s[1] == ':';
}
bool Inside(const char *p, const char *buf) { return p >= buf && p < buf + kPathSize; }
bool IsAbsolute(const char *s) { return IsSep(HasDrive(s) ? s[2] : s[0]); }
// One path component: a piece of a caller's text.
struct Component {
    const char *mStr;
    int mLen;
    bool Is(const char *s) const { return (int)strlen(s) == mLen && strncmp(mStr, s, mLen) == 0; }
};

// Splits at separators (both kinds when `bothSeps`), skipping empty pieces.
class Splitter {
public:
    Splitter(const char *s, bool bothSeps) : mPos(s), mBoth(bothSeps) {}
    bool Next(Component &c) {
        while (*mPos && IsSeparator(*mPos)) mPos++;
        if (!*mPos) return false;
        c.mStr = mPos;
        while (*mPos && !IsSeparator(*mPos)) mPos++;
        c.mLen = (int)(mPos - c.mStr);
        return true;
    }

private:
    bool IsSeparator(char c) const { return c == '/' || (mBoth && c == '\\'); }
    const char *mPos;
    bool mBoth;
};

// Appends to a bounded buffer; once full it stays full and reports it.
class Writer {
public:
    explicit Writer(char *buf) : mBuf(buf), mLen(0), mOver(false) {}
    void Put(char c) {
        if (mLen < kPathSize - 1) mBuf[mLen++] = c;
        else mOver = true;
    }
    void Put(const Component &c, bool lower) {
        for (int i = 0; i < c.mLen; i++) Put(lower ? Lower(c.mStr[i]) : c.mStr[i]);
    }
    void Put(const char *s) {
        while (*s) Put(*s++);
    }
    int Len() const { return mLen; }
    // The text so far when it fit, else the empty text.
    bool Finish() {
        mBuf[mOver ? 0 : mLen] = 0;
        return !mOver;
    }

private:
    char *mBuf;
    int mLen;
    bool mOver;
};

// The part of `path` after its last '/', or failing that its last '\\'.
const char *LastComponent(const char *path) {
    const char *sep = strrchr(path, '/');
    if (!sep) sep = strrchr(path, '\\');
    return sep ? sep + 1 : path;
}

// Copies `len` bytes of `src` into a result buffer; false (and the empty text) when too long.
bool CopyOut(char *buf, const char *src, size_t len, int line) {
    if (!Check(len < (size_t)kPathSize, line, "strlen(path) < sizeof(buffer)")) {
        buf[0] = 0;
        return false;
    }
    memmove(buf, src, len);
    buf[len] = 0;
    return true;
}

// The absolute folder `here` (its cases kept) with the relative path `rel` resolved in it as
// FileMakePath resolves it, into `out`; false when the result would not fit.
bool JoinWhole(const char *here, const char *rel, char *out) {
    int seps = 0;
    for (const char *s : {here, rel})
        for (const char *c = s; *c; c++) seps += IsSep(*c);
    if (strlen(here) + strlen(rel) + 2 >= (size_t)kPathSize || seps + 2 > kMaxDirs) return false;
    strcpy(out, here);
    // The root's separator (after a drive) stays.
    size_t base = HasDrive(out) ? 3 : 1, n = strlen(out);
    while (n > base && IsSep(out[n - 1])) n--;
    Splitter split(FileMakePath("", rel), true);
    Component c;
    while (split.Next(c)) {
        if (c.Is(".")) continue;
        if (c.Is("..")) {
            while (n > base && !IsSep(out[n - 1])) n--;
            while (n > base && IsSep(out[n - 1])) n--;
            continue;
        }
        if (n > base) out[n++] = '/';
        memcpy(out + n, c.mStr, c.mLen);
        n += c.mLen;
    }
    out[n] = 0;
    return true;
}
}

const char *FileMakePath(const char *root, const char *file) {
    static char buffer[kPathSize];
    ORV_ASSERT(root && file);
    if (!root) root = "";
    if (!file) file = "";
    ORV_ASSERT(!Inside(root, buffer) && !Inside(file, buffer));
    // An argument that is this function's own last result is read from a copy.
    char rootCopy[kPathSize], fileCopy[kPathSize];
    if (Inside(root, buffer)) root = strcpy(rootCopy, root);
    if (Inside(file, buffer)) file = strcpy(fileCopy, file);

    char rootDrive = 0, fileDrive = 0;
    bool rootGiven = root[0] != 0;
    if (HasDrive(root)) {
        rootDrive = Lower(root[0]);
        root += 2;
    }
    if (HasDrive(file)) {
        fileDrive = Lower(file[0]);
        file += 2;
    }
    // A file that is absolute or empty stands alone; so does any file under no root at all,
    // which joining would wrongly make absolute.
    bool alone = IsSep(file[0]) || !file[0] || !rootGiven;
    char drive = alone ? fileDrive : rootDrive;
    const char *first = alone ? file : root;
    bool absolute = IsSep(first[0]) || (!alone && !first[0]);

    Component dirs[kMaxDirs];
    int numDirs = 0, numSplit = 0;
    const char *sources[2] = {first, alone ? "" : file};
    for (const char *src : sources) {
        Splitter split(src, true);
        Component c;
        while (split.Next(c)) {
            if (!PATH_CHECK(++numSplit <= kMaxDirs, "endDir - dirs <= 32")) {
                buffer[0] = 0;
                return buffer;
            }
            if (c.mStr[0] == '.' && !c.Is("..")) continue;
            if (c.Is("..")) {
                if (numDirs > 0 && !dirs[numDirs - 1].Is("..")) {
                    numDirs--;
                    continue;
                }
            }
            dirs[numDirs++] = c;
        }
    }

    Writer out(buffer);
    if (drive) {
        out.Put(drive);
        out.Put(':');
    }
    if (absolute) out.Put('/');
    for (int i = 0; i < numDirs; i++) {
        if (i > 0) out.Put('/');
        out.Put(dirs[i], true);
    }
    if (numDirs == 0 && !absolute) out.Put('.');
    PATH_CHECK(out.Finish(), "c - buffer < sizeof(buffer)");
    return buffer;
}

const char *FileRelativePath(const char *root, const char *filepath) {
    static char relative[kPathSize];
    ORV_ASSERT(root && filepath);
    if (!filepath) return "";
    if (!root || !*filepath) return filepath;
    // Static: an unchanged path copied here is what the call returns.
    static char rootCopy[kPathSize], pathCopy[kPathSize];
    if (Inside(root, relative)) root = strcpy(rootCopy, root);
    if (Inside(filepath, relative)) filepath = strcpy(pathCopy, filepath);
    // Written, a relative path and an absolute root share nothing (or the other way round): the
    // relative one is taken from the working folder. Static: a path made so may be returned.
    static char rootWhole[kPathSize], pathWhole[kPathSize];
    if (*root && IsAbsolute(root) != IsAbsolute(filepath)) {
        const char *here = FileWorkingFolder();
        const char *&rel = IsAbsolute(root) ? filepath : root;
        char *whole = IsAbsolute(root) ? pathWhole : rootWhole;
        // Only a join that fits: one that would not leaves the path as it was.
        char copy[kPathSize];
        if (here && IsAbsolute(here) && strlen(rel) < sizeof(copy) && JoinWhole(here, strcpy(copy, rel), whole))
            rel = whole;
    }

    Splitter r(root, false), p(filepath, false);
    Component rc, pc;
    bool haveRoot = r.Next(rc), havePath = p.Next(pc);
    if (!haveRoot || !havePath || rc.mLen != pc.mLen || strncmp(rc.mStr, pc.mStr, rc.mLen) != 0)
        return filepath;
    // Drop the common leading components.
    do {
        haveRoot = r.Next(rc);
        havePath = p.Next(pc);
    } while (haveRoot && havePath && rc.mLen == pc.mLen && strncmp(rc.mStr, pc.mStr, rc.mLen) == 0);

    Writer out(relative);
    for (; haveRoot; haveRoot = r.Next(rc)) {
        if (out.Len() > 0) out.Put('/');
        out.Put("..");
    }
    for (; havePath; havePath = p.Next(pc)) {
        if (out.Len() > 0) out.Put('/');
        out.Put(pc, false);
    }
    if (out.Len() == 0) out.Put('.');
    if (!PATH_CHECK(out.Finish(), "p - relative < sizeof(relative)")) return filepath;
    return relative;
}

const char *FileGetPath(const char *path) {
    static char buffer[kPathSize];
    if (!path) return strcpy(buffer, ".");
    const char *sep = strrchr(path, '/');
    if (!sep) sep = strrchr(path, '\\');
    if (!sep) return strcpy(buffer, ".");
    // A root separator, alone or after a drive, belongs to the folder.
    const char *end = (sep == path || sep[-1] == ':') ? sep + 1 : sep;
    if (!CopyOut(buffer, path, end - path, __LINE__)) strcpy(buffer, ".");
    return buffer;
}

const char *FileGetExt(const char *path) {
    if (!path) return "";
    const char *name = LastComponent(path);
    const char *dot = strrchr(name, '.');
    return dot ? dot + 1 : name + strlen(name);
}

const char *FileGetName(const char *path) {
    static char buffer[kPathSize];
    if (!path) path = "";
    const char *name = LastComponent(path);
    CopyOut(buffer, name, strlen(name), __LINE__);
    return buffer;
}

const char *FileGetBase(const char *path) {
    static char buffer[kPathSize];
    if (!path) path = "";
    const char *name = LastComponent(path);
    const char *dot = strrchr(name, '.');
    CopyOut(buffer, name, dot ? dot - name : strlen(name), __LINE__);
    return buffer;
}

void FileNormalizePath(char *path) {
    if (!path) return;
    for (; *path; path++) *path = *path == '\\' ? '/' : Lower(*path);
}

void FileSetLocalization(const char *language, int gfxMode) {
    gLanguage = Symbol(language);
    gGfxMode = gfxMode;
}

const char *FileLocalize(const char *name, char *buffer) {
    return FileLocalize(name, buffer, gLanguage.Str(), gGfxMode);
}

const char *FileLocalize(const char *name, char *buffer, const char *language, int gfxMode) {
    static char sBuffer[kPathSize];
    bool lang = language && *language;
    if (!name || (!lang && gfxMode != 1)) return name;
    char *out = buffer ? buffer : sBuffer;
    if (!CopyOut(out, name, strlen(name), __LINE__)) return name;
    // Only a language of three letters or more can take the place of "eng" in the folder.
    if (lang && strlen(language) >= 3) {
        char *p = strstr(out, "/eng/");
        if (p) memcpy(p + 1, language, 3);
    }
    if (gfxMode == 1) {
        char *p = strstr(out, "/og/");
        if (p) p[1] = 'n';
    }
    return out;
}

void FileQualifiedFilename(char *out, int size, const char *name) {
    ORV_ASSERT_MSG(name && out, "in && out");
    if (!out || size <= 0) return;
    if (!name) name = "";
    int n;
    if (UsingCD()) {
        // The disc's names: upper case from the device colon on, backslashes, version 1.
        const char *rootPrefix = "";
        n = snprintf(out, size, "cdrom0:\\%s%s;1", rootPrefix, name);
        for (char *c = out + 6; c < out + size && *c; c++) *c = *c == '/' ? '\\' : Upper(*c);
    } else {
        n = snprintf(out, size, "host0:%s", name);
    }
    if (!PATH_CHECK(n >= 0 && n < size, "strlen(qualified) < size")) out[0] = 0;
}

void FileQualifiedFilename(String &out, const char *name) {
    char buf[kPathSize];
    FileQualifiedFilename(buf, sizeof(buf), name);
    out = buf;
}

void FileHostQualifiedFilename(String &out, const char *name) {
    DiscSetting disc;
    SetUsingCD(false);
    FileQualifiedFilename(out, name);
}
