#include "obj/DirLoaderPath.h"
#include "obj/DataFilePath.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <cctype>
#include <cstring>
#include <vector>

namespace {

std::vector<String> gRoots;

bool IsAbsolute(const char *p) {
    return p[0] == '/' || p[0] == '\\' || (isalpha((unsigned char)p[0]) && p[1] == ':');
}

// True when `path` lies in `root` or below it, both normalised.
bool Within(const char *root, const char *path) {
    String rs = FileMakePath(".", root);
    String ps = FileMakePath(".", path);
    const char *r = rs.c_str();
    const char *p = ps.c_str();
    if (strcmp(r, ".") == 0) return !IsAbsolute(p) && !(p[0] == '.' && p[1] == '.' && (p[2] == '/' || !p[2]));
    if (IsAbsolute(r) != IsAbsolute(p)) return false;
    size_t n = strlen(r);
    if (strncmp(p, r, n) != 0) return false;
    return (n && r[n - 1] == '/') || p[n] == '/' || p[n] == 0;
}

}

bool SceneDataPathOk(const char *path) {
    if (!path || !*path) return true;
    String resolved;
    if (DataResolvePath(".", path, resolved)) return true;
    for (const String &root : gRoots) {
        if (Within(root.c_str(), path)) return true;
    }
    TheDebug.Notify(MakeString("Refusing %s: outside the data root", path));
    return false;
}

SceneRootScope::SceneRootScope(const char *file) { gRoots.push_back(String(FileGetPath(file ? file : ""))); }

SceneRootScope::~SceneRootScope() { gRoots.pop_back(); }
