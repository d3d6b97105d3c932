// Properties by path: the class first, then the stored type-property values, then the type
// definition's defaults.
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

namespace Orv {

namespace {

// Shared temporaries, reused by the next property call of any object; never destroyed, so no
// value is released after the allocators are gone.
DataNode &SharedNode() {
    static DataNode *sNode = new DataNode;
    return *sNode;
}

DataArray *SharedPath(Symbol name) {
    static DataArray *sPath = new DataArray(1);
    sPath->Node(0) = DataNode(name);
    return sPath;
}

}

bool Object::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    path->Sym(0);
    return false;
}

DataNode *Object::Property(DataArray *prop, bool fail) {
    DataNode &n = SharedNode();
    if (SyncProperty(prop, n, kPropGet)) return &n;
    Symbol name = prop->Sym(0);
    // Read before a default command runs: it may make property calls of its own.
    int size = prop->Size();
    int index = 0;
    bool indexed = false;
    if (size == 2) {
        DataNode i1 = prop->Evaluate(1);
        indexed = i1.Type() == kDataInt;
        if (indexed) index = i1.Int();
    }
    DataNode *value = mTypeProps.KeyValue(name, false);
    if (!value && mTypeDef) {
        DataArray *def = mTypeDef->FindArray(name, fail);
        if (def) {
#ifdef ORV_DEBUG
            if (def->Size() >= 3)
                DebugNotify(MakeString(
                    "Property %s specifies multiple values. Did you forget to use an array?", prop));
#endif
            // A default written as a command computes the value on every read.
            value = const_cast<DataNode *>(&def->Evaluate(1));
        }
    }
    if (value) {
        if (size == 1) return value;
        if (size == 2 && indexed && value->Type() == kDataArray) return &value->Array()->Node(index);
    }
#ifdef ORV_DEBUG
    if (fail) DebugFail(MakeString("Property %s not found", prop));
#endif
    return nullptr;
}

DataNode *Object::Property(Symbol name, bool fail) { return Property(SharedPath(name), fail); }

void Object::SetProperty(DataArray *prop, const DataNode &val) {
    DataNode v(val);
    if (SyncProperty(prop, v, kPropSet)) return;
    Symbol name = prop->Sym(0);
    if (prop->Size() == 1) {
        mTypeProps.SetKeyValue(name, v);
        return;
    }
    ORV_ASSERT(prop->Size() == 2);
    mTypeProps.SetArrayValue(name, prop->Int(1), v, mTypeDef);
}

void Object::SetProperty(Symbol name, const DataNode &val) { SetProperty(SharedPath(name), val); }

void Object::InsertProperty(DataArray *prop, const DataNode &val) {
    DataNode v(val);
    if (SyncProperty(prop, v, kPropInsert)) return;
    if (!ORV_CHECK(prop->Size() == 2)) return;
    mTypeProps.InsertArrayValue(prop->Sym(0), prop->Int(1), v, mTypeDef);
}

void Object::RemoveProperty(DataArray *prop) {
    DataNode &n = SharedNode();
    if (SyncProperty(prop, n, kPropRemove)) return;
    if (!ORV_CHECK(prop->Size() == 2)) return;
    mTypeProps.RemoveArrayValue(prop->Sym(0), prop->Int(1), mTypeDef);
}

int Object::PropertySize(DataArray *prop) {
    DataNode &n = SharedNode();
    if (SyncProperty(prop, n, kPropSize)) return n.Int();
    ORV_ASSERT(prop->Size() == 1);
    Symbol name = prop->Sym(0);
    const DataNode *a = mTypeProps.KeyValue(name, false);
    if (!a) {
        if (!mTypeDef) {
#ifdef ORV_DEBUG
            DebugFail(MakeString("Property %s not found", name));
#endif
            return 0;
        }
        DataArray *def = mTypeDef->FindArray(name, true);
        if (!def) return 0;
        a = &def->Evaluate(1);
    }
    // Checked in every configuration: anything else is no array to count.
    if (!ORV_CHECK(a->Type() == kDataArray)) return 0;
    return a->Array()->Size();
}

DataNode Object::HandleProperty(DataArray *prop, DataArray *msg, bool fail) {
    DataNode n(msg, kDataArray);
    if (SyncProperty(prop, n, kPropHandle)) return n;
#ifdef ORV_DEBUG
    if (fail) DebugFail(MakeString("Property %s not found", prop));
#endif
    return DataNode(0);
}

} // namespace Orv
