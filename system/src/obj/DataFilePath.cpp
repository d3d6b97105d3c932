// Confinement of the paths that script data supplies.
#include "obj/DataFilePath.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cctype>
#include <cstring>

namespace {

// The folder of the outermost file being read; empty while nothing is read.
String gOuterRoot;

bool HasDrive(const char *p) { return isalpha((unsigned char)p[0]) && p[1] == ':'; }

bool IsAbsolute(const char *p) { return p[0] == '/' || p[0] == '\\' || HasDrive(p); }

bool StartsWithDir(const char *p, const char *dir) {
    size_t n = strlen(dir);
    return strncmp(p, dir, n) == 0 && (p[n] == '/' || p[n] == 0);
}

// True when path, normalised, lies in root or below it by its text.
bool TextWithin(const String &r, const String &p) {
    if (r == ".") return !IsAbsolute(p.c_str()) && !StartsWithDir(p.c_str(), "..");
    if (IsAbsolute(r.c_str()) != IsAbsolute(p.c_str())) return false;
    if (r.length() > 0 && r[r.length() - 1] == '/') return strncmp(p.c_str(), r.c_str(), r.length()) == 0;
    return StartsWithDir(p.c_str(), r.c_str());
}

}

bool DataPathWithin(const char *root, const char *path) {
    String r = FileMakePath(".", root);
    String p = FileMakePath(".", path);
    // The text first; then where it leads, since a link inside the root may lead out of it.
    return TextWithin(r, p) && FileResolvedWithin(r.c_str(), p.c_str());
}

void DataRefusePath(const char *name) {
    DebugNotify(MakeString("Refusing %s: outside the data root", name ? name : ""));
}

int DataReadScope::sDepth = 0;

DataReadScope::DataReadScope(const char *name) {
    if (sDepth++ == 0) gOuterRoot = FileGetPath(name ? name : "");
}

DataReadScope::~DataReadScope() {
    if (--sDepth == 0) gOuterRoot = "";
}

bool DataResolvePath(const char *dir, const char *name, String &out) {
    out = "";
    if (!dir || !name || !*name || IsAbsolute(name)) return false;
    String joined = FileMakePath(dir, name);
    if (!DataPathWithin(FileRoot(), joined.c_str()) &&
        (gOuterRoot.empty() || !DataPathWithin(gOuterRoot.c_str(), joined.c_str()))) {
        return false;
    }
    out = joined;
    return true;
}
