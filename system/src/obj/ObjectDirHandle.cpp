// The directory's messages and properties.
#include "obj/ObjectDir.h"
#include "obj/DirLoaderPath.h"
#include "obj/PropSync_p.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

// Messages carry their name at node 1 and their arguments from node 2 on. The directory's own
// names are tried first and the rest go to Orv::Object::Handle, so a name listed here hides a type
// definition's handler of the same name.
DataNode ObjectDir::Handle(DataArray *msg, bool warn) {
    static Symbol iterate("iterate"), iterate_self("iterate_self"), save_objects("save_objects"),
        find("find"), exists("exists"), sync_objects("sync_objects"), replace_subdirs("replace_subdirs"),
        is_proxy("is_proxy");
    Symbol m = msg->Sym(1);
    if (m == iterate) {
        Iterate(msg, true);
        return DataNode(0);
    }
    if (m == iterate_self) {
        Iterate(msg, false);
        return DataNode(0);
    }
    if (m == save_objects) {
        const char *path = msg->Str(2);
        if (gDirLoaderHooks.saveObjects) {
            gDirLoaderHooks.saveObjects(path, this);
        } else {
            DebugNotify(MakeString("Could not open file: %s", path));
        }
        return DataNode(0);
    }
    if (m == find) {
        const char *name = msg->Str(2);
        // The lookup itself stays quiet about a missing name. The debug configuration reports it
        // below, and either way the caller gets a node holding a null object.
        Orv::Object *obj = FindObject(name, false);
#ifdef ORV_DEBUG
        if (!obj) DebugFail(MakeString("Couldn't find %s in %s", name, Name()));
#endif
        return DataNode(obj);
    }
    if (m == exists) return DataNode(FindObject(msg->Str(2), false) ? 1 : 0);
    if (m == sync_objects) {
        SyncObjects();
        return DataNode(0);
    }
    if (m == replace_subdirs) {
        // The old list is dropped whole, then nodes 2 onward are resolved against the root: a
        // message of size 4 leaves two paths. No subdirectory is loaded here; the list is only
        // used when StartSubDirLoads copies it.
        gPaths.clear();
        for (int i = 2; i < msg->Size(); i++) gPaths.push_back(FilePath(FilePath::sRoot.c_str(), msg->Str(i)));
        return DataNode(0);
    }
    if (m == is_proxy) return DataNode(IsProxy() ? 1 : 0);

    // The base is told not to warn, so an unhandled message is reported once, by the notice below.
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
#ifdef ORV_DEBUG
    if (warn) DebugNotify(MakeString("Unhandled msg: %s", m));
#endif
    return r;
}

// The directory that owns v is not a parameter: the calls to RemovingSubDir and AddedSubDir go
// through gDir, which SyncProperty sets just before calling.
bool PropSyncSubDirs(ObjectDir::SubDirList &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    if (op == kPropSize) {
        ORV_ASSERT(i == prop->Size());
        val = DataNode((int)v.size());
        return true;
    }
    ORV_ASSERT(i == prop->Size() - 1);
    int index = prop->Int(i);
    // An insert may also name the end. With 3 entries it accepts 0 to 3, while the other
    // operations accept 0 to 2.
    int limit = (int)v.size() + (op == kPropInsert ? 1 : 0);
    // Checked in every configuration: the index reaches into the vector.
    if (!ORV_CHECK(index >= 0 && index < limit)) return false;
    switch (op) {
    case kPropGet: {
        ObjectDir *dir = v[index];
        val = DataNode(dir ? dir->LoaderFile() : FilePath::sNull.c_str());
        return true;
    }
    case kPropSet: {
        FilePath path(FilePath::sRoot.c_str(), val.Str());
        // A refused file is not stored (the refusal is reported).
        if (!SceneDataPathOk(path.c_str())) return true;
        // The notice must come before LoadFile, while the entry still refers to the old directory;
        // AddedSubDir then gets the new one.
        gDir->RemovingSubDir(v[index]);
        v[index].LoadFile(path, false);
        gDir->AddedSubDir(v[index]);
        return true;
    }
    case kPropInsert: {
        FilePath path(FilePath::sRoot.c_str(), val.Str());
        // True means the property was recognised. False would send InsertProperty on to the stored
        // type properties, which would take the refused path under the same name.
        if (!SceneDataPathOk(path.c_str())) return true;
        ObjDirPtr<ObjectDir> sub;
        sub.LoadFile(path, false);
        gDir->AddedSubDir(sub);
        v.insert(v.begin() + index, sub);
        return true;
    }
    case kPropRemove:
        // The entry has to be announced before the erase, after which this index names the next
        // entry or none.
        gDir->RemovingSubDir(v[index]);
        v.erase(v.begin() + index);
        return true;
    default:
        return false;
    }
}

bool ObjectDir::SyncProperty(DataArray *prop, DataNode &val, PropOp op) {
    static Symbol subdirs("subdirs"), proxy_file("proxy_file"), inline_proxy("inline_proxy");
    // Must be set before PropSyncSubDirs runs, which reaches the directory through it.
    gDir = this;
    Symbol name = prop->Sym(0);
    if (name == subdirs) {
        // A bare path can only ask for the size. Other operations need an index at node 1 and
        // would fail the position assertion in PropSyncSubDirs.
        if (prop->Size() == 1 && op != kPropSize) return false;
        return PropSyncSubDirs(mSubDirs, val, prop, 1, op);
    }
    if (name == proxy_file) {
        if (op == kPropGet) {
            val = DataNode(mProxyFile.c_str());
            return true;
        }
        if (op == kPropSet) {
            FilePath path(FilePath::sRoot.c_str(), val.Str());
            if (SceneDataPathOk(path.c_str())) SetProxyFile(path, false);
            return true;
        }
        return false;
    }
    if (name == inline_proxy) return PropSync(mInlineProxyType, val, prop, 1, op);
    return Orv::Object::SyncProperty(prop, val, op);
}
