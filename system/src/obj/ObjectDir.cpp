// Directories of named objects: the name table, lookups across subdirectories and parents,
// proxies, viewports and the main directory.
#include "obj/ObjectDir.h"
#include "math/Rot.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "obj/SystemConfig.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include <algorithm>

// Keeps objects findable by name: each directory owns a hash table of names and objects, a string
// table for the names, and a list of handles to included subdirectories. Lookups try a directory's
// own table, then its subdirectories depth first, then the enclosing directories and the main
// directory. Work over a whole tree asks NextSubDir for directory 0, 1, 2 and so on until it
// returns null. File loading goes through gDirLoaderHooks, whose null members are tested before
// use, so Init installs the hooks before it makes the main directory and registers the script
// functions.
DirLoaderHooks gDirLoaderHooks = {};
ObjectDir *ObjectDir::sMainDir = nullptr;
std::vector<FilePath> gPaths;
ObjectDir *gDir = nullptr;
bool gLoadingProxy = false;

namespace {

// Marks a vacant slot: walks over the table skip a slot whose name is null. A slot with a name but
// no object is also possible, so they test both fields.
const ObjectDir::Entry kNoEntry = {nullptr, nullptr};

// Walks up the enclosing directories stop after this many steps, so directories entered in
// each other cannot loop a lookup for ever.
const int kMaxParentSteps = 256;

bool OnPath(const std::vector<ObjectDir *> &path, ObjectDir *dir) {
    return std::find(path.begin(), path.end(), dir) != path.end();
}

}

ObjectDir::ObjectDir()
    : mHashTable(0, kNoEntry, kNoEntry), mStringTable(0), mProxyOverride(false),
      mInlineProxyType(kInlineNever), mLoader(nullptr), mCurViewport(0), mNamedObject(nullptr),
      mCurCam(nullptr) {
    ResetViewports();
}

ObjectDir::~ObjectDir() {
    // Before its objects go: no script name may be looked up in it from here on.
    DataObjectGone(this);
    DataNamesChanged();
    // Each handle drops its reference here, which deletes a subdirectory that has no outside
    // references left.
    mSubDirs.clear();
    if (mLoader) {
        DirLoader *loader = mLoader;
        // Cleared before the hook runs, so anything reached from the loader's destruction finds no
        // loader here to destroy a second time.
        mLoader = nullptr;
        if (gDirLoaderHooks.destroy) gDirLoaderHooks.destroy(loader);
    }
    DeleteObjects();
    // DeleteObjects skips the directory itself, so a directory that is its own Dir() gives up its
    // name here, while its tables still exist.
    if (Dir() == this) SetName(nullptr, nullptr);
}

void ObjectDir::Reserve(int hashSize, int stringBytes) {
    if (mHashTable.Size() < hashSize) {
        // Growing leaves room for twice the present entries plus one. With 50 slots and 40
        // entries, a request for 60 asks for max(60, 81) = 81, while a request for 50 changes
        // nothing. The table is not shrunk here.
        int size = std::max(hashSize, mHashTable.NumEntries() * 2 + 1);
        mHashTable.Resize(size, nullptr);
    }
    mStringTable.Reserve(stringBytes);
}

// An empty or null name has no entry, even when adding. A new entry's name is copied into
// mStringTable, so it does not depend on the caller's buffer, and its object starts null for the
// caller to fill in. A negative probe length means the name was not measured, so the string table
// has to find its end.
ObjectDir::Entry *ObjectDir::FindEntry(const char *name, bool add, const NameProbe &probe) {
    if (!name || !*name) return nullptr;
    if (!add) return mHashTable.Find(name, probe);
    return mHashTable.FindOrInsert(name, probe, [&] {
        return Entry{probe.length >= 0 ? mStringTable.Add(name, probe.length) : mStringTable.Add(name), nullptr};
    });
}

Orv::Object *ObjectDir::FindInTree(const char *name, std::vector<ObjectDir *> &path) {
    // An entry without an object does not end the search; the name may still be found in a
    // subdirectory.
    Entry *entry = mHashTable.Find(name);
    if (entry && entry->obj) return entry->obj;
    path.push_back(this);
    Orv::Object *found = nullptr;
    for (size_t i = 0; i < mSubDirs.size() && !found; i++) {
        ObjectDir *sub = mSubDirs[i];
        // A directory already on the way down would make the search circle.
        if (sub && !OnPath(path, sub)) found = sub->FindInTree(name, path);
    }
    // The path holds just the directories between the root and here. Popping lets a directory
    // included by two branches be searched from both, and hands the path back as it came.
    path.pop_back();
    return found;
}

Orv::Object *ObjectDir::FindObject(const char *name, bool parentDirs) {
    if (!name || !*name) return nullptr;
    std::vector<ObjectDir *> path;
    ObjectDir *dir = this;
    bool parents = parentDirs;
    for (int step = 0; step < kMaxParentSteps; step++) {
        Orv::Object *found = dir->FindInTree(name, path);
        if (found || !parents) return found;
        // For a proxy P in D, the search goes through P's tree, then D's tree. When D is its own
        // Dir() the climb ends, and the main directory's tree is tried unless D is that directory.
        ObjectDir *up = dir->Dir();
        if (up && up != dir) {
            dir = up;
            continue;
        }
        if (dir == sMainDir || !sMainDir) return nullptr;
        dir = sMainDir;
        // The main directory is the last resort: a miss there returns null without climbing again.
        parents = false;
    }
    return nullptr;
}

// Counts `which` down by one for each directory passed, and the one that sees 0 is the answer. If
// the root includes A and B, and A includes C, the order is root 0, A 1, C 2, B 3. For 3, the root
// leaves 2, A leaves 1, C leaves 0, and B returns itself.
ObjectDir *ObjectDir::SubDirOf(int &which, std::vector<ObjectDir *> &path) {
    if (which == 0) return this;
    which--;
    path.push_back(this);
    ObjectDir *found = nullptr;
    for (size_t i = 0; i < mSubDirs.size() && !found; i++) {
        ObjectDir *sub = mSubDirs[i];
        if (sub && !OnPath(path, sub)) found = sub->SubDirOf(which, path);
    }
    path.pop_back();
    return found;
}

// Changes the caller's `which`, so loops pass a fresh copy of their counter. Null means the index
// is past the last directory. Each call walks again from the root, and a directory included
// through two branches is counted twice.
ObjectDir *ObjectDir::NextSubDir(int &which) {
    ORV_ASSERT(which >= 0);
    if (which < 0) return nullptr;
    std::vector<ObjectDir *> path;
    return SubDirOf(which, path);
}

ObjectDir::Viewport &ObjectDir::CurViewport() {
    static Viewport sDefault;
    // The list is set up with seven views, 0 to 6. kCustom (7) has no stored view, so it gets the
    // one fallback that all directories share.
    if (!ORV_CHECK(mCurViewport < kNumViewports - 1)) return sDefault;
    if (mCurViewport < 0 || mCurViewport >= (int)mViewports.size()) return sDefault;
    return mViewports[mCurViewport];
}

void ObjectDir::ResetViewports() {
    static const float kDist = 768;
    mViewports.resize(kNumViewports - 1);
    Orv::Matrix3 persp;
    MakeRotMatrix(Vector3(1, 1, -1), Vector3(0, 0, 1), persp);
    Vector3 back;
    // Every view stands 768 units back from the origin along its own y row. The left view's y row
    // is (1, 0, 0), for example, which puts it at (-768, 0, 0).
    Scale(persp.y, -kDist, back);
    mViewports[kPerspective].mXfm = Transform(persp, back);
    mViewports[kLeft].mXfm = Transform(Orv::Matrix3(0, -1, 0, 1, 0, 0, 0, 0, 1), Vector3(-kDist, 0, 0));
    mViewports[kRight].mXfm = Transform(Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), Vector3(kDist, 0, 0));
    mViewports[kTop].mXfm = Transform(Orv::Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0), Vector3(0, 0, kDist));
    mViewports[kBottom].mXfm = Transform(Orv::Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0), Vector3(0, 0, -kDist));
    mViewports[kFront].mXfm = Transform(Orv::Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), Vector3(0, -kDist, 0));
    mViewports[kBack].mXfm = Transform(Orv::Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), Vector3(0, kDist, 0));
}

bool ObjectDir::InlineProxy() const {
    if (mInlineProxyType == kInlineAlways) return true;
    // The cached type follows the loader's cache mode, and counts as not inline while no hook is
    // installed.
    return mInlineProxyType == kInlineCached && gDirLoaderHooks.cacheMode && gDirLoaderHooks.cacheMode();
}

void ObjectDir::LoadProxy(BinStream *stream, bool wait) {
    if (gDirLoaderHooks.loadInto) {
        gDirLoaderHooks.loadInto(mProxyFile, this, stream, wait);
    } else {
        DebugNotify(MakeString("Couldn't load %s", mProxyFile.c_str()));
    }
}

void ObjectDir::SetProxyFile(const FilePath &path, bool override) {
    if (Dir() == this) {
        DebugNotify("Can't set proxy file if own dir");
        return;
    }
    if (override && mInlineProxyType != kInlineNever) {
        DebugNotify("Can't override inline proxy");
        return;
    }
    // Stored before loading because LoadProxy reads it. An override stops after recording the path
    // and keeps the present objects. Otherwise they are deleted first, and an empty path leaves
    // the directory without a load.
    mProxyFile = path;
    mProxyOverride = override;
    if (override) return;
    DeleteObjects();
    if (!mProxyFile.empty()) LoadProxy(nullptr, true);
}

void ObjectDir::DeleteObjects() {
    // By slot, re-reading the table each time: a destructor may name or delete other objects.
    for (int i = 0; i < mHashTable.Size(); i++) {
        Entry &entry = mHashTable.Entries()[i];
        if (!entry.name || !entry.obj) continue;
        Orv::Object *obj = entry.obj;
        // A directory can be listed in its own table; deleting it here would destroy it in the
        // middle of its own walk.
        if (obj == static_cast<Orv::Object *>(this)) continue;
        delete obj;
    }
}

// Forgets plain pointers to an object that is leaving. Losing the current camera while the custom
// viewport (7) is chosen also switches back to the perspective one (0).
void ObjectDir::RemovingObject(Orv::Object *obj) {
    if (obj == mNamedObject) mNamedObject = nullptr;
    if (obj == mCurCam) {
        mCurCam = nullptr;
        if (mCurViewport == kCustom) mCurViewport = 0;
    }
}

namespace {

// Calls fn on every object of the tree rooted at `root`, directory by directory in pre-order.
template <class F> void ForEachTreeObject(ObjectDir *root, F fn) {
    for (int d = 0;; d++) {
        int which = d;
        ObjectDir *dir = root->NextSubDir(which);
        if (!dir) return;
        ObjectDir::NameHash &table = dir->HashTable();
        for (int i = 0; i < table.Size(); i++) {
            ObjectDir::Entry &entry = table.Entries()[i];
            if (entry.name && entry.obj) fn(entry.obj);
        }
    }
}

}

void ObjectDir::AddedSubDir(ObjectDir *sub) {
    if (!sub) return;
    // The directory gives up its own name and place first, then AddedObject hears of each object
    // in its whole tree, not just the top level.
    sub->SetName(nullptr, nullptr);
    ForEachTreeObject(sub, [this](Orv::Object *obj) { AddedObject(obj); });
}

void ObjectDir::RemovingSubDir(ObjectDir *sub) {
    if (!sub) return;
    ForEachTreeObject(sub, [this](Orv::Object *obj) { RemovingObject(obj); });
}

void ObjectDir::AppendSubDir(ObjectDir *sub) {
    mSubDirs.push_back(ObjDirPtr<ObjectDir>());
    // Assigned after the push, so the reference is registered by the handle that lives in the
    // list. A null directory still takes up a place, which walks skip.
    mSubDirs.back() = sub;
    AddedSubDir(sub);
}

void ObjectDir::SyncObjects() {
    std::vector<ObjectDir *> seen;
    for (int d = 0;; d++) {
        int which = d;
        ObjectDir *dir = NextSubDir(which);
        if (!dir) break;
        // With a directory S included by both A and B, the walk gives root, A, S, B, S, and the
        // second S is reported. The list itself is left as it is.
        if (std::find(seen.begin(), seen.end(), dir) != seen.end()) {
#ifdef ORV_DEBUG
            DebugNotify(MakeString("%s: subdir %s included more than once", PathName(this), PathName(dir)));
#endif
            continue;
        }
        seen.push_back(dir);
    }
}

void ObjectDir::Iterate(DataArray *msg, bool recurse) {
    Symbol cls = msg->Sym(2);
    DataNode *var = msg->Node(3).Var(msg);
    if (!var) return;
    // The message holds the class at 2, the variable at 3 and commands from 4 on. The variable is
    // borrowed for the loop, and its old value is put back at the end.
    DataNode saved = *var;
    for (int d = 0;; d++) {
        int which = d;
        ObjectDir *dir = NextSubDir(which);
        // Index 0 is this directory, so without `recurse` the loop ends on reaching index 1.
        if (!dir || (d > 0 && !recurse)) break;
        NameHash &table = dir->HashTable();
        // By slot: the commands may add, rename or delete objects.
        for (int i = 0; i < table.Size(); i++) {
            Entry &entry = table.Entries()[i];
            if (!entry.name || !entry.obj) continue;
            Orv::Object *obj = entry.obj;
            if (!IsASubclass(obj->ClassName(), cls)) continue;
            *var = DataNode(obj);
            for (int c = 4; c < msg->Size(); c++) {
                DataArray *cmd = msg->Command(c);
                if (cmd) cmd->Execute();
            }
        }
    }
    *var = saved;
}

const char *ObjectDir::LoadingFile() const {
    // Null once loading has finished, unlike LoaderFile, which still gives the name then and
    // returns an empty string rather than null.
    if (!mLoader || !gDirLoaderHooks.isLoaded || gDirLoaderHooks.isLoaded(mLoader)) return nullptr;
    const char *file = gDirLoaderHooks.fileName ? gDirLoaderHooks.fileName(mLoader) : nullptr;
    if (!file) return nullptr;
    return FileLocalize(file, nullptr);
}

const char *ObjectDir::LoaderFile() const {
    if (!mLoader || !gDirLoaderHooks.fileName) return "";
    const char *file = gDirLoaderHooks.fileName(mLoader);
    return file ? file : "";
}

void ObjectDir::OldLoadProxies(BinStream &s, int rev) {
    int count;
    // Read even when zero, so the stream moves past the count.
    s >> count;
    // Checked in every configuration: nothing here knows how to read them.
    if (count != 0) DebugFail("Proxies not allowed here");
}

void ObjectDir::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    if (type == Orv::kCopyMerge) return;
    const ObjectDir *fromDir = dynamic_cast<const ObjectDir *>(from);
    if (!fromDir) return;
    if (Dir() == this) {
        mViewports = fromDir->mViewports;
        mCurViewport = fromDir->mCurViewport;
        // Done while the old list still holds its directories, since RemovingSubDir walks their
        // trees. A directory that is not its own Dir() takes just the inline type instead.
        for (size_t i = 0; i < mSubDirs.size(); i++) RemovingSubDir(mSubDirs[i]);
        // Through a copy: fromDir may be among our own subdirectories.
        SubDirList subs = fromDir->mSubDirs;
        mSubDirs = subs;
        for (size_t i = 0; i < mSubDirs.size(); i++) AddedSubDir(mSubDirs[i]);
    } else {
        mInlineProxyType = fromDir->mInlineProxyType;
    }
}

void ObjectDir::CheckForDuplicates() {
#ifdef ORV_DEBUG
    DataArray *objects = SystemConfig(Symbol("objects"));
    if (!objects) return;
    std::vector<Symbol> names;
    int children = 0;
    for (int i = 0; i < objects->Size(); i++) {
        if (objects->Type(i) != kDataArray) continue;
        DataArray *child = objects->Array(i);
        if (child->Size() == 0 || child->Type(0) != kDataSymbol) continue;
        children++;
        names.push_back(child->Sym(0));
    }
    // Sorting brings equal names together, as std::unique drops only neighbours. Children A, B, A
    // count 3 but leave 2 names, so the check fails.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    if ((int)names.size() < children) DebugFail("Duplicate objects in config");
#endif
}

namespace {

DataNode DataLoadObjects(DataArray *cmd) {
    FilePath path(FilePath::sRoot.c_str(), cmd->Str(1));
    Orv::Object *dir = nullptr;
    if (gDirLoaderHooks.loadObjects) {
        dir = gDirLoaderHooks.loadObjects(path);
    } else {
        DebugNotify(MakeString("Couldn't load %s", path.c_str()));
    }
    return DataNode(dir);
}

DataNode DataPathName(DataArray *cmd) {
    Orv::Object *obj = cmd->GetObj(1);
    if (!ORV_CHECK(obj)) return DataNode("");
    return DataNode(PathName(obj));
}

}

void ObjectDir::Init() {
    Orv::Object::RegisterFactory(Orv::Object::StaticClassName(), Orv::Object::NewObject);
    RegisterFactory(StaticClassName(), NewObject);
    // Scene files: the loader's factories and the directory hooks.
    DirLoaderInit();
    if (!sMainDir) {
        DataArray *cfg = SystemConfig(Symbol("system"), Symbol("main_dir"));
        int hashSize = cfg ? cfg->Int(1) : 0;
        int stringBytes = cfg ? cfg->Int(2) : 0;
        sMainDir = new ObjectDir;
        sMainDir->Reserve(hashSize, stringBytes);
        // Entered in itself, the main directory is its own Dir(), which is where FindObject's
        // climb stops.
        sMainDir->SetName("main", sMainDir);
    }
    CheckForDuplicates();
    DataRegisterFunc("load_objects", DataLoadObjects);
    DataRegisterFunc("path_name", DataPathName);
    DataSetThis(sMainDir);
}

void ObjectDir::Terminate() {}

ObjectDir *DataCurrentDir() {
    ObjectDir *dir = DataDirOfThis();
    // Still null if Init has not yet made the main directory, so callers test the result.
    return dir ? dir : ObjectDir::sMainDir;
}
