#pragma once
#include "obj/ObjRef.h"
#include "utl/StlAlloc.h"
#include "utl/Symbol.h"
#include <vector>

class BinStream;
class DataArray;
class DataNode;

// An object's values of the properties its type definition declares: alternating key and value
// nodes. Every object a value holds (directly, or as an element of an array value) is registered
// with that object, so deletion and replacement reach the value.
class TypeProps : public ObjRef {
public:
    explicit TypeProps(Orv::Object *owner) : mMap(nullptr), mOwner(owner) {}
    TypeProps(const TypeProps &) = delete;
    virtual ~TypeProps();
    virtual Orv::Object *RefOwner() { return mOwner; }
    virtual void Replace(Orv::Object *from, Orv::Object *to);

    // A deep copy of the other's values; objects held are registered again for this owner.
    TypeProps &operator=(const TypeProps &other);

    DataNode *KeyValue(Symbol key, bool fail);
    void SetKeyValue(Symbol key, const DataNode &value);
    // The stored array of `key`, copied from the definition's default first when none is stored.
    DataArray *GetArray(Symbol key, DataArray *typeDef);
    void SetArrayValue(Symbol key, int i, const DataNode &value, DataArray *typeDef);
    void InsertArrayValue(Symbol key, int i, const DataNode &value, DataArray *typeDef);
    void RemoveArrayValue(Symbol key, int i, DataArray *typeDef);
    void ClearKeyValue(Symbol key);
    void ClearAll();

    int Size() const;
    Symbol Key(int i) const;
    DataNode *Value(int i);
    DataArray *Map() const { return mMap; }

    void ReleaseObjects();
    void AddRefObjects();

    // Reads the optional array; with `bind` the read resolves names for the owner and the
    // objects read are registered.
    void Load(BinStream &s, bool bind);

private:
    void RefValue(const DataNode &n, bool add);
    void Hold(Orv::Object *obj);
    void Drop(Orv::Object *obj);
    int Find(Symbol key) const;

    DataArray *mMap;
    Orv::Object *mOwner;
    // The objects registered with, once per registration.
    std::vector<Orv::Object *, StlNodeAlloc<Orv::Object *>> mHeld;
};
