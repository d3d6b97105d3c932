#pragma once
#include "obj/Data.h"
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

class String;
class FilePath;
namespace Orv {
class Color;
}

// Exposing a value as a property: each overload consumes at most one level of the path `prop`
// from node i and gets, sets, inserts, removes, sizes or hands a message to what it names.
// A leaf must be where the path ends, and treats an insert as a store.

inline bool PropSync(float &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(v);
    } else {
        v = val.Float();
    }
    return true;
}

inline bool PropSync(int &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(v);
    } else {
        v = val.Int();
    }
    return true;
}

inline bool PropSync(bool &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(v ? 1 : 0);
    } else {
        v = val.Int() != 0;
    }
    return true;
}

inline bool PropSync(Symbol &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(v);
    } else {
        v = Symbol(val.Str());
    }
    return true;
}

// A plain pointer registers nothing with the object; the field is simply overwritten.
template <class T> bool PropSync(T *&v, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        Orv::Object *obj = v;
        val = DataNode(obj);
    } else {
        v = dynamic_cast<T *>(val.GetObj());
    }
    return true;
}

bool PropSync(String &v, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(FilePath &v, DataNode &val, DataArray *prop, int i, PropOp op);
bool PropSync(Orv::Color &v, DataNode &val, DataArray *prop, int i, PropOp op);

// The packed form of a colour's red, green and blue, as pack_color makes it.
int PackColor(const Orv::Color &c);
void UnpackColor(int packed, Orv::Color &c);
