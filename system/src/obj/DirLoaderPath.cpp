/*
 * Accepts a data-supplied path that resolves under the data root or lies within a folder on the
 * gRoots stack; otherwise it is reported. Scopes push and pop that stack, so they must end in
 * reverse order.
 */
#include "obj/DirLoaderPath.h"
#include "obj/DataFilePath.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <vector>

namespace {

std::vector<String> gRoots;

}

bool SceneDataPathOk(const char *path) {
    if (!path || !*path) return true;
    String resolved;
    if (DataResolvePath(".", path, resolved)) return true;
    for (const String &root : gRoots) {
        if (DataPathWithin(root.c_str(), path)) return true;
    }
    DataRefusePath(path);
    return false;
}

SceneRootScope::SceneRootScope(const char *file) { gRoots.push_back(String(FileGetPath(file ? file : ""))); }

SceneRootScope::~SceneRootScope() { gRoots.pop_back(); }
