#pragma once
#include "utl/StlAlloc.h"
#include <vector>

namespace Orv {
class Object;
}

// A vector of records holding object handles. Every record it makes itself is built from the
// owner, T(owner), so the handles inside have the holding object as owner.
template <class T> class ObjVector : public std::vector<T, StlNodeAlloc<T>> {
    typedef std::vector<T, StlNodeAlloc<T>> Base;

public:
    explicit ObjVector(Orv::Object *owner) : mOwner(owner) {}
    ObjVector(const ObjVector &v) : Base(v), mOwner(v.mOwner) {}
    ~ObjVector() {
        // Last record first.
        while (!this->empty()) this->pop_back();
    }

    // Keeps this container's owner: the records stay built from it.
    ObjVector &operator=(const ObjVector &v) {
        if (&v == this) return *this;
        Resize((int)v.size());
        for (size_t i = 0; i < v.size(); i++) (*this)[i] = v[i];
        return *this;
    }

    Orv::Object *Owner() const { return mOwner; }

    // n records: those past n are destroyed, new ones are copies of one built from the owner.
    // Records that stay are not rebuilt.
    void Resize(int n) {
        if (n < 0) n = 0;
        if ((int)this->size() > n) {
            this->erase(this->begin() + n, this->end());
            return;
        }
        if ((int)this->size() == n) return;
        T proto(mOwner);
        this->reserve(n);
        while ((int)this->size() < n) this->push_back(proto);
    }

private:
    Orv::Object *mOwner;
};
