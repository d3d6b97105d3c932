#pragma once
#include "obj/ObjRef.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

// The references registered with one object, newest first. Most objects are aimed at by one
// reference or none, so the first lives in the list itself and only more take a block; entries
// are kept oldest first in memory so that registering and letting go of the newest (the common
// order) move nothing.
class ObjRefList {
public:
    typedef std::reverse_iterator<ObjRef *const *> const_iterator;
    typedef const_iterator iterator;

    ObjRefList() : mInline(nullptr), mSize(0), mCap(1) {}
    ~ObjRefList() { FreeBlock(); }
    ObjRefList(const ObjRefList &) = delete;
    ObjRefList &operator=(const ObjRefList &) = delete;

    size_t size() const { return (size_t)mSize; }
    bool empty() const { return mSize == 0; }
    ObjRef *front() const {
        ORV_ASSERT(mSize > 0);
        return mSize > 0 ? Data()[mSize - 1] : nullptr;
    }
    const_iterator begin() const { return const_iterator(Data() + mSize); }
    const_iterator end() const { return const_iterator(Data()); }

    void push_front(ObjRef *ref) {
        if (mSize == mCap) Grow();
        Data()[mSize++] = ref;
    }
    void pop_front() {
        ORV_ASSERT(mSize > 0);
        if (mSize > 0) mSize--;
    }
    // Takes out the newest registration of ref; false when there is none.
    bool remove(ObjRef *ref) {
        ObjRef **data = Data();
        for (int i = mSize - 1; i >= 0; i--) {
            if (data[i] != ref) continue;
            // The newest, nearly always: nothing after it to move.
            if (i < mSize - 1) memmove(data + i, data + i + 1, sizeof(ObjRef *) * (size_t)(mSize - 1 - i));
            mSize--;
            return true;
        }
        return false;
    }
    void clear() {
        FreeBlock();
        mInline = nullptr;
        mSize = 0;
        mCap = 1;
    }

private:
    ObjRef **Data() { return mCap > 1 ? mBlock : &mInline; }
    ObjRef *const *Data() const { return mCap > 1 ? mBlock : &mInline; }

    void Grow() {
        int cap = mCap < 4 ? 4 : mCap * 2;
        ORV_ASSERT(cap > mCap);
        ObjRef **block = (ObjRef **)MemOrPoolAlloc(int(sizeof(ObjRef *) * cap), "ObjRefList");
        if (!block) throw std::bad_alloc();
        memcpy(block, Data(), sizeof(ObjRef *) * (size_t)mSize);
        FreeBlock();
        mBlock = block;
        mCap = cap;
    }
    void FreeBlock() {
        if (mCap > 1) MemOrPoolFree(int(sizeof(ObjRef *) * mCap), mBlock);
    }

    union {
        ObjRef *mInline;
        ObjRef **mBlock;
    };
    int mSize;
    // 1 while the one entry is held inline.
    int mCap;
};
