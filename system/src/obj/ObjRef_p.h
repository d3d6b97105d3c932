#pragma once
#include "obj/ObjRef.h"
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

namespace Orv {

// The target converted to T: null when it is not one.
template <class T> inline T *RefCast(Object *obj) { return dynamic_cast<T *>(obj); }
template <> inline Object *RefCast<Object>(Object *obj) { return obj; }

}

// A handle held by an owner object that registers with its target, so the target's deletion or
// replacement reaches it. Never deletes its target.
template <class T> class ObjPtrBase : public ObjRef {
public:
    virtual ~ObjPtrBase() { SetTarget(nullptr); }
    virtual Orv::Object *RefOwner() { return mOwner; }
    virtual void Replace(Orv::Object *from, Orv::Object *to) = 0;

    Orv::Object *Owner() const { return mOwner; }
    // The target as the object it registered with; comparable with what a Replace is given.
    Orv::Object *Target() const { return mObj; }
    operator T *() const { return mPtr; }
    T *Ptr() const { return mPtr; }
    T *operator->() const {
        ORV_ASSERT(mPtr);
        return mPtr;
    }
    T &operator*() const {
        ORV_ASSERT(mPtr);
        return *mPtr;
    }

protected:
    ObjPtrBase(Orv::Object *owner, T *ptr) : mOwner(owner), mPtr(nullptr), mObj(nullptr) { SetTarget(ptr); }
    ObjPtrBase(const ObjPtrBase &p) : ObjRef(), mOwner(p.mOwner), mPtr(nullptr), mObj(nullptr) { SetTarget(p.mPtr); }

    // Every store of a target is one registration, every drop one release.
    void SetTarget(T *obj) {
        if (obj == mPtr) return;
        if (mObj) mObj->Release(this);
        mPtr = obj;
        mObj = obj;
        if (mObj) mObj->AddRef(this);
    }

    Orv::Object *mOwner;
    T *mPtr;
    // mPtr as an object, converted while the target is whole: a target being destroyed can no
    // longer be converted to its virtual base.
    Orv::Object *mObj;
};

// A handle that follows its target: empty when the target is deleted, re-pointed when it is
// replaced by an object of a suitable class.
template <class T> class ObjPtr : public ObjPtrBase<T> {
public:
    ObjPtr(Orv::Object *owner, T *ptr = nullptr) : ObjPtrBase<T>(owner, ptr) {}
    ObjPtr(const ObjPtr &p) : ObjPtrBase<T>(p) {}
    ObjPtr &operator=(T *obj) {
        this->SetTarget(obj);
        return *this;
    }
    ObjPtr &operator=(const ObjPtr &p) {
        this->SetTarget(p.mPtr);
        return *this;
    }

    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        if (this->mObj != from) return;
        this->SetTarget(to ? Orv::RefCast<T>(to) : nullptr);
    }
};

// A handle whose owner decides what happens when the target goes: the owner's Replace must
// re-point or drop it.
template <class T> class ObjOwnerPtr : public ObjPtrBase<T> {
public:
    ObjOwnerPtr(Orv::Object *owner, T *ptr = nullptr) : ObjPtrBase<T>(owner, ptr) { ORV_ASSERT(owner); }
    ObjOwnerPtr(const ObjOwnerPtr &p) : ObjPtrBase<T>(p) {}
    ObjOwnerPtr &operator=(T *obj) {
        this->SetTarget(obj);
        return *this;
    }
    ObjOwnerPtr &operator=(const ObjOwnerPtr &p) {
        this->SetTarget(p.mPtr);
        return *this;
    }

    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        if (this->mOwner) this->mOwner->Replace(from, to);
    }
};
