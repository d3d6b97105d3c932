// Per-object values of type-definition properties, with the bookkeeping of objects they hold.
#include "obj/TypeProps.h"
#include "obj/Data.h"
#include "obj/DataExecGuards.h"
#include "obj/DataUtl.h"
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/BinStream.h"

TypeProps::~TypeProps() { ClearAll(); }

// Registers with (or releases) the objects a value holds: an object node, or the objects among
// the elements of an array value, one level deep.
void TypeProps::RefValue(const DataNode &n, bool add) {
    if (n.Type() == kDataObject) {
        Orv::Object *obj = n.GetObj();
        if (obj) add ? Hold(obj) : Drop(obj);
    } else if (n.Type() == kDataArray) {
        DataArray *a = n.Array();
        for (int i = a->Size() - 1; i >= 0; i--) {
            const DataNode &e = a->Node(i);
            if (e.Type() == kDataObject && e.GetObj()) add ? Hold(e.GetObj()) : Drop(e.GetObj());
        }
    }
}

void TypeProps::Hold(Orv::Object *obj) {
    // The owner does not track references it holds to itself.
    if (obj == mOwner) return;
    obj->AddRef(this);
    mHeld.push_back(obj);
}

void TypeProps::Drop(Orv::Object *obj) {
    // Only what was registered is released: an array value changed behind our back must not
    // release an object we never registered with.
    for (int i = (int)mHeld.size() - 1; i >= 0; i--) {
        if (mHeld[i] == obj) {
            mHeld.erase(mHeld.begin() + i);
            obj->Release(this);
            return;
        }
    }
}

int TypeProps::Find(Symbol key) const {
    if (!mMap) return -1;
    for (int i = mMap->Size() - 2; i >= 0; i -= 2) {
        const DataNode &k = mMap->Node(i);
        if (k.Type() == kDataSymbol && k.Sym() == key) return i;
    }
    return -1;
}

DataNode *TypeProps::KeyValue(Symbol key, bool fail) {
    int i = Find(key);
    if (i >= 0) return &mMap->Node(i + 1);
#ifdef ORV_DEBUG
    if (fail) DebugFail(MakeString("Key %s not found", key));
#endif
    return nullptr;
}

void TypeProps::SetKeyValue(Symbol key, const DataNode &value) {
    // A copy: the value may live in this map, which may move as it grows.
    DataNode v(value);
    RefValue(v, true);
    if (!mMap) {
        mMap = new DataArray(2);
        mMap->Node(0) = DataNode(key);
        mMap->Node(1) = v;
        return;
    }
    int i = Find(key);
    if (i >= 0) {
        RefValue(mMap->Node(i + 1), false);
        mMap->Node(i + 1) = v;
        return;
    }
    int n = mMap->Size();
    mMap->Resize(n + 2);
    mMap->Node(n) = DataNode(key);
    mMap->Node(n + 1) = v;
}

DataArray *TypeProps::GetArray(Symbol key, DataArray *typeDef) {
    DataNode *n = KeyValue(key, false);
    if (n) {
        if (!ORV_CHECK(n->Type() == kDataArray)) return nullptr;
        return n->Array();
    }
    if (!ORV_CHECK(typeDef)) return nullptr;
    DataArray *def = typeDef->FindArray(key, true);
    if (!def) return nullptr;
    DataArray *defaults = def->Array(1);
    if (!defaults) return nullptr;
    // Element changes never touch the definition.
    DataArray *copy = defaults->Clone(true);
    SetKeyValue(key, DataNode(copy, kDataArray));
    copy->Release();
    return copy;
}

void TypeProps::SetArrayValue(Symbol key, int i, const DataNode &value, DataArray *typeDef) {
    DataNode v(value);
    DataArray *a = GetArray(key, typeDef);
    if (!a || !a->NodeOk(i)) return;
    DataNode &e = a->Node(i);
    if (e.Type() == kDataObject && e.GetObj()) Drop(e.GetObj());
    e = v;
    if (v.Type() == kDataObject && v.GetObj()) Hold(v.GetObj());
}

void TypeProps::InsertArrayValue(Symbol key, int i, const DataNode &value, DataArray *typeDef) {
    DataNode v(value);
    DataArray *a = GetArray(key, typeDef);
    if (!a || !a->NodeOk(i, true)) return;
    a->Insert(i, v);
    if (v.Type() == kDataObject && v.GetObj()) Hold(v.GetObj());
}

void TypeProps::RemoveArrayValue(Symbol key, int i, DataArray *typeDef) {
    DataArray *a = GetArray(key, typeDef);
    if (!a || !a->NodeOk(i)) return;
    const DataNode &e = a->Node(i);
    if (e.Type() == kDataObject && e.GetObj()) Drop(e.GetObj());
    a->Remove(i);
}

void TypeProps::ClearKeyValue(Symbol key) {
    int i = Find(key);
    if (i < 0) return;
    RefValue(mMap->Node(i + 1), false);
    mMap->Remove(i + 1);
    mMap->Remove(i);
    if (mMap->Size() == 0) {
        mMap->Release();
        mMap = nullptr;
    }
}

void TypeProps::ClearAll() {
    ReleaseObjects();
    if (mMap) {
        mMap->Release();
        mMap = nullptr;
    }
}

int TypeProps::Size() const { return mMap ? mMap->Size() / 2 : 0; }

Symbol TypeProps::Key(int i) const {
    if (!ORV_CHECK(mMap)) return Symbol();
    return mMap->Node(2 * i).Sym();
}

DataNode *TypeProps::Value(int i) {
    if (!ORV_CHECK(mMap)) return nullptr;
    return &mMap->Node(2 * i + 1);
}

void TypeProps::ReleaseObjects() {
    while (!mHeld.empty()) {
        Orv::Object *obj = mHeld.back();
        mHeld.pop_back();
        obj->Release(this);
    }
}

void TypeProps::AddRefObjects() {
    if (!mMap) return;
    for (int i = mMap->Size() - 1; i >= 1; i -= 2) RefValue(mMap->Node(i), true);
}

TypeProps &TypeProps::operator=(const TypeProps &other) {
    if (this == &other) return *this;
    ClearAll();
    if (other.mMap) {
        mMap = other.mMap->Clone(true);
        AddRefObjects();
    }
    return *this;
}

void TypeProps::Replace(Orv::Object *from, Orv::Object *to) {
    int replaced = 0;
    if (mMap) {
        for (int i = mMap->Size() - 1; i >= 1; i -= 2) {
            DataNode &v = mMap->Node(i);
            if (v.Type() == kDataObject) {
                if (v.GetObj() == from) {
                    v = DataNode(to);
                    replaced++;
                }
            } else if (v.Type() == kDataArray) {
                DataArray *a = v.Array();
                for (int j = a->Size() - 1; j >= 0; j--) {
                    DataNode &e = a->Node(j);
                    if (e.Type() == kDataObject && e.GetObj() == from) {
                        e = DataNode(to);
                        replaced++;
                    }
                }
            }
        }
    }
    // Every registration with `from` goes, even one whose value was changed behind our back,
    // so a replacement that waits for all referrers to let go always ends.
    for (int i = (int)mHeld.size() - 1; i >= 0; i--) {
        if (mHeld[i] == from) {
            mHeld.erase(mHeld.begin() + i);
            from->Release(this);
        }
    }
    if (to && to != mOwner)
        for (int k = 0; k < replaced; k++) Hold(to);
}

void TypeProps::Load(BinStream &s, bool bind) {
    // A scene load reads a record per object made just before, which holds nothing yet.
    if (mMap || !mHeld.empty()) ClearAll();
    if (bind) {
        // Object names stored in the record resolve in the owner's directory; the previous
        // $this comes back even when the read fails.
        DataThisScope scope(mOwner);
        s >> mMap;
        AddRefObjects();
    } else {
        // No array, as most records have, passed over inline when its flag lies in the window.
        static const unsigned char kNoArray = 0;
        if (!s.SkipWindowBytes(&kNoArray, 1)) s >> mMap;
    }
}
