#pragma once

// Paths that data supply (scene records, scripts) must stay inside the data root, or inside
// the folder of a scene file that code asked for directly. Paths given by code are taken as
// they are.

// True when the path may be used; otherwise "Refusing %s: outside the data root" is reported.
bool SceneDataPathOk(const char *path);

// While it lives, the folder of `file` counts as data too.
class SceneRootScope {
public:
    explicit SceneRootScope(const char *file);
    ~SceneRootScope();
    SceneRootScope(const SceneRootScope &) = delete;
    SceneRootScope &operator=(const SceneRootScope &) = delete;
};
