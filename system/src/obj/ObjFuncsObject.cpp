// Built-ins for objects: creating, finding, messaging and deleting them, $this, script-defined
// functions and directory merging.
#include "obj/DataExecScript.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "obj/ObjFuncs.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjUtlDataMergeFilter.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {

// A script-defined function: an object of the root directory whose every message runs the
// definition with the call's nodes as its arguments.
class DataFuncObj : public Orv::Object {
public:
    explicit DataFuncObj(DataArray *def) : mFunc(def) { mFunc->AddRef(); }
    virtual ~DataFuncObj() { mFunc->Release(); }

    virtual DataNode Handle(DataArray *msg, bool warn) {
        // The definition is held while it runs: the body may redefine or delete this function,
        // and with it mFunc's reference. ExecuteScript's work, inline for these arguments.
        return DataRunScript(mFunc, 2, nullptr, msg, 1);
    }

    static void *operator new(size_t bytes) { return MemOrPoolAlloc((int)bytes, "DataFuncObj"); }
    static void operator delete(void *mem, size_t bytes) { MemOrPoolFree((int)bytes, mem); }

private:
    DataArray *mFunc;
};

DataNode DataFuncNew(DataArray *cmd) {
    ObjectDir *root = ObjectDir::sMainDir;
    if (!ORV_CHECK(root)) return DataNode((Orv::Object *)nullptr);
    String name = cmd->Str(1);
    Orv::Object *old = root->FindObject(name.c_str(), false);
    // The root directory holds everything, the scripts included: it is never redefined.
    if (old == static_cast<Orv::Object *>(root)) {
        DebugFail(MakeString("func %s would delete the main directory (file %s, line %d)", name.c_str(),
                                 cmd->File(), cmd->Line()));
        return DataNode((Orv::Object *)nullptr);
    }
    delete old;
    DataFuncObj *func = new DataFuncObj(cmd);
    func->SetName(name.c_str(), root);
    return DataNode(func);
}

// Deletes the object it holds unless let go, so a failure while naming leaks nothing.
struct NewObjectGuard {
    Orv::Object *obj;
    ~NewObjectGuard() { delete obj; }
};

DataNode DataNew(DataArray *cmd) {
    Orv::Object *obj = Orv::Object::NewObject(cmd->Sym(1));
    if (!obj) return DataNode((Orv::Object *)nullptr);
    NewObjectGuard guard = {obj};
    int size = cmd->Size();
    if (size > 2 && cmd->Type(2) != kDataArray) {
        obj->SetName(cmd->Str(2), DataCurrentDir());
        if (size > 3 && cmd->Type(3) != kDataArray) obj->SetType(cmd->Sym(3));
    }
    // An inline definition: the command's own child arrays are the handlers and defaults.
    if ((size > 2 && cmd->Type(2) == kDataArray) || (size > 3 && cmd->Type(3) == kDataArray)) obj->SetTypeDef(cmd);
    guard.obj = nullptr;
    return DataNode(obj);
}

DataNode DataDelete(DataArray *cmd) {
    Orv::Object *obj = cmd->GetObj(1);
    // The main directory holds everything and is never deleted by a script.
    if (obj && obj != static_cast<Orv::Object *>(ObjectDir::sMainDir)) delete obj;
    return DataNode(0);
}

DataNode DataObject(DataArray *cmd) {
    String name = cmd->Str(1);
    if (name.empty()) return DataNode((Orv::Object *)nullptr);
    ObjectDir *dir = DataCurrentDir();
    Orv::Object *obj = dir ? dir->FindObject(name.c_str(), true) : nullptr;
#ifdef ORV_DEBUG
    if (!obj) DebugFail(MakeString("Could not find %s", name.c_str()));
#endif
    return DataNode(obj);
}

DataNode DataExists(DataArray *cmd) {
    DataNode n = cmd->Evaluate(1);
    if (n.Type() == kDataObject) return DataNode(1);
    const char *name = n.LiteralStr(cmd);
    ObjectDir *dir = DataCurrentDir();
    if (dir && dir->FindObject(name, true)) return DataNode(1);
    return DataNode(*name && DataFindFunc(Symbol(name)) ? 1 : 0);
}

DataNode DataFindObj(DataArray *cmd) {
    ObjectDir *dir = ObjectDir::sMainDir;
    int last = cmd->Size() - 1;
    if (!dir || last < 1) return DataNode((Orv::Object *)nullptr);
    for (int i = 1; i < last; i++) {
        dir = dynamic_cast<ObjectDir *>(dir->FindObject(cmd->Str(i), false));
        if (!dir) return DataNode((Orv::Object *)nullptr);
    }
    return DataNode(dir->FindObject(cmd->Str(last), false));
}

DataNode DataHandle(DataArray *cmd) {
    for (int i = 1; i < cmd->Size(); i++) {
        DataNode held = cmd->Evaluate(i);
        DataArray *msg = held.Array(cmd);
        if (!msg || msg->Size() < 2) continue;
        DataNode receiver = msg->Evaluate(0);
        Orv::Object *obj = nullptr;
        if (receiver.Type() == kDataObject) {
            obj = receiver.GetObj();
        } else {
            ObjectDir *dir = DataCurrentDir();
            if (dir) obj = dir->FindObject(receiver.LiteralStr(msg), true);
        }
        if (obj) obj->Handle(msg, false);
    }
    return DataNode(0);
}

// Follows the object set_this made current, so deleting or replacing it updates $this.
class DataThisPtr : public ObjPtrBase<Orv::Object> {
public:
    DataThisPtr() : ObjPtrBase<Orv::Object>(nullptr, nullptr) {}
    void Set(Orv::Object *obj) { SetTarget(obj); }
    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        if (mPtr != from) return;
        SetTarget(to);
        if (DataThis() == from) DataSetThis(to);
    }
};

DataThisPtr &ThisPtr() {
    // Never destroyed: at exit its target may be gone already.
    static DataThisPtr *sPtr = new DataThisPtr;
    return *sPtr;
}

DataNode DataSetThisFunc(DataArray *cmd) {
    Orv::Object *obj = cmd->GetObj(1);
    ThisPtr().Set(obj);
    DataSetThis(obj);
    return DataNode(0);
}

}

void ObjFuncsObjectInit() {
    DataRegisterFunc("func", DataFuncNew);
    DataRegisterFunc("new", DataNew);
    DataRegisterFunc("delete", DataDelete);
    DataRegisterFunc("object", DataObject);
    DataRegisterFunc("exists", DataExists);
    DataRegisterFunc("find_obj", DataFindObj);
    DataRegisterFunc("handle", DataHandle);
    DataRegisterFunc("set_this", DataSetThisFunc);
    DataRegisterFunc("merge_dirs", DataMergeDirs);
}

void ObjFuncsInit() {
    ObjFuncsArrayInit();
    ObjFuncsObjectInit();
    ObjFuncsTextInit();
}
