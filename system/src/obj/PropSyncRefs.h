#pragma once
#include "math/Key.h"
#include "obj/ObjList.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjRef_p.h"
#include "obj/ObjVector.h"
#include "obj/PropSync_p.h"
#include <algorithm>
#include <iterator>
#include <list>
#include <vector>

// References and containers as properties. A reference answers get and set as an object; a
// container answers its size at its end, insert and remove at an index, and hands the rest of
// the path to the element at that index. Indices are checked in every configuration.

namespace PropSyncDetail {

// Index n of a container of `size` elements; an insert may name the end.
inline bool IndexOk(int n, int size, bool insert, DataArray *prop) {
    if (n >= 0 && (n < size || (insert && n == size))) return true;
    DebugFail(MakeString("Property index %d out of range for %d elements (file %s, line %d)", n, size,
                             prop->File().Str(), prop->Line()));
    return false;
}

// Whether the operation at an index is the container's own (insert or remove) rather than the
// element's.
inline bool AtIndex(DataArray *prop, int i, PropOp op) {
    return i == prop->Size() && !(op & (kPropGet | kPropSet | kPropSize));
}

// The record-container rule over any standard sequence; `make` builds a new element.
template <class C, class Make>
bool SyncRecords(C &c, DataNode &val, DataArray *prop, int i, PropOp op, Make make) {
    if (i == prop->Size()) {
        ORV_ASSERT(op == kPropSize);
        val = DataNode((int)std::distance(c.begin(), c.end()));
        return true;
    }
    int n = prop->Int(i++);
    bool own = AtIndex(prop, i, op);
    int size = (int)std::distance(c.begin(), c.end());
    if (!IndexOk(n, size, own && op == kPropInsert, prop)) return false;
    auto it = c.begin();
    std::advance(it, n);
    if (own) {
        if (op == kPropRemove) {
            c.erase(it);
            return true;
        }
        if (op == kPropInsert) {
            typename C::value_type elem = make();
            if (!PropSync(elem, val, prop, i, kPropInsert)) return false;
            c.insert(it, elem);
            return true;
        }
        return false;
    }
    return PropSync(*it, val, prop, i, op);
}

}

template <class T> bool PropSync(ObjPtr<T> &p, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(static_cast<Orv::Object *>(p.Ptr()));
    } else {
        p = Orv::RefCast<T>(val.GetObj());
    }
    return true;
}

// Path nodes left over are ignored.
template <class T> bool PropSync(ObjOwnerPtr<T> &p, DataNode &val, DataArray *prop, int i, PropOp op) {
    ORV_ASSERT(op <= kPropInsert);
    if (op == kPropGet) {
        val = DataNode(static_cast<Orv::Object *>(p.Ptr()));
    } else {
        p = Orv::RefCast<T>(val.GetObj());
    }
    return true;
}

// At the list: its size. At an index, which must end the path: get, set, insert and remove of
// the entry; null entries are the list's own check to refuse.
template <class T> bool PropSync(ObjPtrList<T> &l, DataNode &val, DataArray *prop, int i, PropOp op) {
    if (i == prop->Size()) {
        ORV_ASSERT(op == kPropSize);
        val = DataNode(l.size());
        return true;
    }
    int n = prop->Int(i++);
    ORV_ASSERT(i == prop->Size());
    if (!PropSyncDetail::IndexOk(n, l.size(), op == kPropInsert, prop)) return false;
    typename ObjPtrList<T>::iterator it = l.begin();
    for (int k = 0; k < n; k++) ++it;
    switch (op) {
    case kPropSet:
        ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
        l.Set(it, Orv::RefCast<T>(val.GetObj()));
        return true;
    case kPropGet:
        ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
        val = DataNode(static_cast<Orv::Object *>(*it));
        return true;
    case kPropInsert:
        ORV_ASSERT(i == prop->Size() && op <= kPropInsert);
        l.insert(it, Orv::RefCast<T>(val.GetObj()));
        return true;
    case kPropRemove:
        l.erase(it);
        return true;
    default:
        return false;
    }
}

// New records are built from the container's owner.
template <class T> bool PropSync(ObjVector<T> &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    return PropSyncDetail::SyncRecords(v, val, prop, i, op, [&v] { return T(v.Owner()); });
}

template <class T> bool PropSync(ObjList<T> &l, DataNode &val, DataArray *prop, int i, PropOp op) {
    return PropSyncDetail::SyncRecords(l, val, prop, i, op, [&l] { return T(l.Owner()); });
}

template <class T, class A> bool PropSync(std::vector<T, A> &v, DataNode &val, DataArray *prop, int i, PropOp op) {
    return PropSyncDetail::SyncRecords(v, val, prop, i, op, [] { return T(); });
}

template <class T, class A> bool PropSync(std::list<T, A> &l, DataNode &val, DataArray *prop, int i, PropOp op) {
    return PropSyncDetail::SyncRecords(l, val, prop, i, op, [] { return T(); });
}

// A key: "frame", then "value".
template <class T> bool PropSync(Key<T> &k, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol frame("frame"), value("value");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == frame) return PropSync(k.frame, val, prop, i + 1, op);
    if (name == value) return PropSync(k.value, val, prop, i + 1, op);
    return false;
}

// A key track stays in ascending frame order: an insert adds a zero key, and both an insert and
// a set through it re-sort the track.
template <class T> bool PropSync(Keys<T, T> &keys, DataNode &val, DataArray *prop, int i, PropOp op) {
    if (i == prop->Size()) {
        ORV_ASSERT(op == kPropSize);
        val = DataNode((int)keys.size());
        return true;
    }
    int n = prop->Int(i++);
    bool own = PropSyncDetail::AtIndex(prop, i, op);
    if (!PropSyncDetail::IndexOk(n, (int)keys.size(), own && op == kPropInsert, prop)) return false;
    if (own) {
        if (op == kPropRemove) {
            keys.erase(keys.begin() + n);
            return true;
        }
        if (op == kPropInsert) {
            Key<T> k(T(), 0);
            if (!PropSync(k, val, prop, i, kPropInsert)) return false;
            keys.insert(keys.begin() + n, k);
            std::stable_sort(keys.begin(), keys.end(), KeyCmp());
            return true;
        }
        return false;
    }
    bool ret = PropSync(keys[n], val, prop, i, op);
    if (op & kPropSet) std::stable_sort(keys.begin(), keys.end(), KeyCmp());
    return ret;
}
