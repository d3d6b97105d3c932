#pragma once
#include "utl/StlAlloc.h"
#include <list>

namespace Orv {
class Object;
}

// A list of records holding object handles; every record it makes itself is built from the
// owner, T(owner).
template <class T> class ObjList : public std::list<T, StlNodeAlloc<T>> {
    typedef std::list<T, StlNodeAlloc<T>> Base;

public:
    explicit ObjList(Orv::Object *owner) : mOwner(owner) {}
    ObjList(const ObjList &l) : Base(l), mOwner(l.mOwner) {}

    // Keeps this container's owner: the records stay built from it.
    ObjList &operator=(const ObjList &l) {
        if (&l == this) return *this;
        Resize((int)l.size());
        auto from = l.begin();
        for (auto it = this->begin(); it != this->end(); ++it, ++from) *it = *from;
        return *this;
    }

    Orv::Object *Owner() const { return mOwner; }

    // n records: those past n are destroyed, new ones are copies of one built from the owner.
    void Resize(int n) {
        if (n < 0) n = 0;
        int size = (int)this->size();
        while (size > n) {
            this->pop_back();
            size--;
        }
        if (size == n) return;
        T proto(mOwner);
        for (; size < n; size++) this->push_back(proto);
    }

private:
    Orv::Object *mOwner;
};
