// The file-backed side of directories: the hooks through which directories load and save
// scene files, the scene-file factories and the save_objects script function.
#include "obj/Data.h"
#include "obj/DataFilePath.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "obj/LoadMgr.h"
#include "utl/MakeString.h"

namespace {

const char *const kSceneExtensions[] = {"pexa", "rnd", "m2", "kt", "kr"};

DirLoader *HookLoadFile(const FilePath &path) {
    if (path.empty() || !SceneDataPathOk(path.c_str())) return nullptr;
    Loader *loader = TheLoadMgr.GetLoader(path, false);
    if (loader && !loader->IsLoaded()) {
        DebugNotify(MakeString("Can't share unloaded dir %s", path.c_str()));
        return nullptr;
    }
    // A failed load goes with the handle that waited for it (HookFinish deletes it): sharing it
    // would leave this handle holding a deleted loader. Try the file afresh instead.
    DirLoader *existing = dynamic_cast<DirLoader *>(loader);
    if (existing && !existing->Dir()) loader = nullptr;
    bool made = !loader;
    if (made) loader = TheLoadMgr.AddLoader(path, true);
    DirLoader *dl = dynamic_cast<DirLoader *>(loader);
    if (!dl) {
        // Not a scene file: a loader made just for this would belong to no one.
        if (made) delete loader;
        DebugNotify(MakeString("Couldn't load %s", path.c_str()));
    }
    return dl;
}

bool HookIsLoaded(DirLoader *loader) { return loader->IsLoaded(); }

ObjectDir *HookFinish(DirLoader *loader) {
    TheLoadMgr.PollUntilLoaded(loader);
    ObjectDir *dir = loader->IsLoaded() ? loader->Dir() : nullptr;
    // A failed load leaves its loader to no one; a later try of the file starts afresh.
    if (!dir) delete loader;
    return dir;
}

void HookDestroy(DirLoader *loader) { delete loader; }

const char *HookFileName(DirLoader *loader) { return loader->LoaderFile().c_str(); }

void HookLoadInto(const FilePath &path, ObjectDir *dir, BinStream *stream, bool wait) {
    if (!SceneDataPathOk(path.c_str())) return;
    // Deletes itself when done.
    DirLoader *loader = new DirLoader(path, true, nullptr, stream, dir);
    if (wait) TheLoadMgr.PollUntilLoaded(loader);
}

void HookWaitFor(const FilePath &path) {
    Loader *loader = TheLoadMgr.GetLoader(path, false);
    if (loader) TheLoadMgr.PollUntilLoaded(loader);
}

ObjectDir *HookLoadObjects(const FilePath &path) {
    if (!SceneDataPathOk(path.c_str())) return nullptr;
    return DirLoader::LoadObjects(path, nullptr, nullptr);
}

// A path a script names, resolved against the data root.
bool ResolveScriptPath(const char *name, String &out) {
    if (DataResolvePath(FileRoot(), name, out)) return true;
    DataRefusePath(name);
    return false;
}

bool HookSaveObjects(const char *path, ObjectDir *dir) {
    String resolved;
    if (!ResolveScriptPath(path, resolved)) return false;
    return DirLoader::SaveObjects(resolved.c_str(), dir);
}

void HookSaveObjectsTo(BinStream &s, ObjectDir *dir) { DirLoader::SaveObjects(s, dir); }

bool HookCacheMode() { return TheLoadMgr.CacheMode(); }

// {save_objects path [dir]}: 1 when the file was written whole. The directory defaults to the
// current one.
DataNode DataSaveObjects(DataArray *cmd) {
    ObjectDir *dir = nullptr;
    if (cmd->Size() > 2) {
        dir = dynamic_cast<ObjectDir *>(cmd->GetObj(2));
        if (!dir) {
            DebugNotify(MakeString("save_objects: %s is no directory", cmd->Str(2)));
            return DataNode(0);
        }
    } else {
        dir = DataCurrentDir();
    }
    if (!dir) return DataNode(0);
    // Through the hook, as the directory's message goes: a tool may write its own way.
    return DataNode(gDirLoaderHooks.saveObjects(cmd->Str(1), dir) ? 1 : 0);
}

}

void DirLoaderInit() {
    gDirLoaderHooks.loadFile = HookLoadFile;
    gDirLoaderHooks.isLoaded = HookIsLoaded;
    gDirLoaderHooks.finish = HookFinish;
    gDirLoaderHooks.destroy = HookDestroy;
    gDirLoaderHooks.fileName = HookFileName;
    gDirLoaderHooks.loadInto = HookLoadInto;
    gDirLoaderHooks.waitFor = HookWaitFor;
    gDirLoaderHooks.loadObjects = HookLoadObjects;
    gDirLoaderHooks.saveObjects = HookSaveObjects;
    gDirLoaderHooks.saveObjectsTo = HookSaveObjectsTo;
    gDirLoaderHooks.cacheMode = HookCacheMode;
    for (const char *ext : kSceneExtensions) {
        bool known = false;
        for (const auto &f : TheLoadMgr.Factories()) {
            if (f.first == ext) known = true;
        }
        if (!known) TheLoadMgr.RegisterFactory(ext, DirLoader::New);
    }
    DataRegisterFunc("save_objects", DataSaveObjects);
}
