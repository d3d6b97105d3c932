/*
 * Keeps a list of objects and passes property writes and messages on to them, so that a group can
 * be edited as one. SetTypeDef fills mProps from the type, and AllowedObject tests objects against
 * it, both to prune the list and to report what could join. SyncProperty and Handle do the
 * forwarding, each over a copy of the list. RemoveCycles runs after the list is edited, loaded or
 * copied, because a set reachable from its own members would forward to itself without end.
 */
#include "render/Set.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjStream.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"

RndSet::RndSet() : mObjects(this) {}

// One missing property is enough to refuse an object. While mProps is empty, everything but null
// and the set itself passes.
bool RndSet::AllowedObject(Orv::Object *obj) {
    if (!obj || obj == static_cast<Orv::Object *>(this)) return false;
    for (Symbol prop : mProps) {
        if (!obj->Property(prop, false)) return false;
    }
    return true;
}

void RndSet::SetTypeDef(DataArray *def) {
    Orv::Object::SetTypeDef(def);
    // Rebuilt before the members are tested, because AllowedObject reads it. A null type, or one
    // without an editor array, leaves it empty and the members as they are.
    mProps.clear();
    if (!def) return;
    DataArray *editor = def->FindArray(Symbol("editor"), true);
    if (!editor) return;
    // Element 0 is the array's own tag, so the entries begin at 1.
    for (int i = 1; i < editor->Size(); i++) {
        DataArray *entry = editor->Type(i) == kDataArray ? editor->Array(i) : nullptr;
        if (!entry || entry->Size() == 0) continue;
        Symbol name = entry->Sym(0);
        if (entry->Size() < 2 || entry->Type(1) != kDataSymbol)
            TheDebug.Notify(MakeString("%s not top-level property in %s", name, Name()));
        mProps.push_back(name);
    }
    // Erased one entry at a time: a member may be listed more than once.
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        Orv::Object *obj = *it;
        if (!AllowedObject(obj)) {
            TheDebug.Notify(MakeString("%s not allowed in set", obj ? obj->Name() : ""));
            // erase returns the entry after the removed one, so the iterator advances only in the
            // other branch.
            it = mObjects.erase(it);
        } else {
            ++it;
        }
    }
}

void RndSet::RemoveCycles() {
    // Empty entries go first, so LeadsBack is handed only real objects.
    mObjects.remove(nullptr);
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        if (LeadsBack(this, *it)) {
            it = mObjects.erase(it);
        } else {
            ++it;
        }
    }
}

DataNode RndSet::OnAllowedObjects() {
    std::vector<Orv::Object *> found;
    for (ObjDirItr<Orv::Object> it(Dir(), true); it != nullptr; ++it) {
        if (AllowedObject(it)) found.push_back(it);
    }
    DataArray *a = new DataArray((int)found.size());
    for (size_t i = 0; i < found.size(); i++) a->Node((int)i) = DataNode(found[i]);
    DataNode ret(a, kDataArray);
    // The node holds its own reference to the array, so the one from new is given up here.
    a->Release();
    return ret;
}

// The set's own handlers come first, and a message they answer never reaches the members. Members'
// replies are dropped, so a forwarded message still ends in UnhandledMsg.
DataNode RndSet::Handle(DataArray *msg, bool warn) {
    static Symbol allowed_objects("allowed_objects");
    if (msg->Sym(1) == allowed_objects) return OnAllowedObjects();
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    // A copy: a member's handler may change the set.
    std::vector<Orv::Object *> members;
    for (Orv::Object *obj : mObjects) members.push_back(obj);
    for (Orv::Object *obj : members) {
        // The copied pointer is only compared until it is found in the live list, so a member that
        // an earlier handler took out is skipped.
        if (mObjects.find(obj) != mObjects.end()) obj->Handle(msg, true);
    }
    return UnhandledMsg(msg, warn);
}

bool RndSet::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol objects("objects");
    if (path->Sym(0) == objects) {
        bool ret = PropSync(mObjects, val, path, 1, op);
        // Reads cannot alter the list, so only the other operations need the check.
        if (!(op & (kPropGet | kPropSize))) RemoveCycles();
        return ret;
    }
    // Only a plain set is forwarded; reads and other operations are left to the caller as not
    // handled.
    if (op != kPropSet) return false;
    // The editor records each member before the change, when it is there; looked up each time,
    // so an editor that went is never reached.
    Orv::Object *editor = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("pexa", false) : nullptr;
    std::vector<Orv::Object *> members;
    for (Orv::Object *obj : mObjects) members.push_back(obj);
    for (Orv::Object *obj : members) {
        if (editor) {
            DataArray *rec = new DataArray(4);
            rec->Node(0) = DataNode(editor);
            rec->Node(1) = DataNode(Symbol("record"));
            rec->Node(2) = DataNode(obj);
            rec->Node(3) = DataNode(Symbol("Change from set"));
            editor->Handle(rec, true);
            rec->Release();
        }
        obj->SetProperty(path, val);
    }
    // The value stays on the set too, among its own type properties.
    return false;
}

void RndSet::Save(BinStream &s) {
    s << SET_REV;
    Orv::Object::Save(s);
    s << mObjects;
}

void RndSet::Load(BinStream &s) {
    int rev;
    s >> rev;
    if (rev > SET_REV) {
        TheDebug.Notify(MakeString("Can't load new Set"));
        return;
    }
    // The base part is read first, in the order Save wrote it.
    Orv::Object::Load(s);
    s >> mObjects;
    RemoveCycles();
}

void RndSet::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const RndSet *set = dynamic_cast<const RndSet *>(from);
    if (!set || set == this) return;
    mObjects = set->mObjects;
    RemoveCycles();
}
