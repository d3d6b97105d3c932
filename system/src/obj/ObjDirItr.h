#pragma once
#include "obj/ObjRef_p.h"
#include "obj/ObjectDir.h"

// Walks the objects of class T in a directory and, with `recurse`, in its whole subdirectory
// tree, directory by directory in pre-order. Holds plain pointers: the tables it walks must
// not change during the walk.
template <class T> class ObjDirItr {
public:
    ObjDirItr(ObjectDir *dir, bool recurse)
        : mTop(recurse ? dir : nullptr), mDir(dir), mEntry(nullptr), mObj(nullptr), mWhich(0) {
        if (dir) mEntry = dir->HashTable().FirstFrom(dir->HashTable().Entries());
        Advance();
    }

    T *operator*() const { return mObj; }
    T *operator->() const { return mObj; }
    operator T *() const { return mObj; }

    ObjDirItr &operator++() {
        if (mEntry) {
            mEntry = mDir->HashTable().FirstFrom(mEntry + 1);
            Advance();
        }
        return *this;
    }

    void Advance() {
        for (;;) {
            while (mEntry) {
                mObj = mEntry->obj ? Orv::RefCast<T>(mEntry->obj) : nullptr;
                if (mObj) return;
                mEntry = mDir->HashTable().FirstFrom(mEntry + 1);
            }
            ObjectDir *next = nullptr;
            if (mTop) {
                int which = ++mWhich;
                next = mTop->NextSubDir(which);
            }
            if (!next) {
                mObj = nullptr;
                return;
            }
            mDir = next;
            mEntry = mDir->HashTable().FirstFrom(mDir->HashTable().Entries());
        }
    }

private:
    ObjectDir *mTop;
    ObjectDir *mDir;
    ObjectDir::Entry *mEntry;
    T *mObj;
    int mWhich;
};
