#pragma once
#include "obj/Object.h"
#include <vector>

// A container's plain pointer to a member of one mixin class, kept with the member as an object:
// a member being destroyed can no longer be converted to its object, so removals compare that.
template <class T> struct RndMember {
    T *ptr;
    Orv::Object *obj;
};

template <class T> class RndMembers : public std::vector<RndMember<T> > {
public:
    void Add(T *ptr) { this->push_back(RndMember<T>{ptr, ptr}); }
    // Every entry of the object.
    void Remove(const Orv::Object *obj) {
        size_t out = 0;
        for (size_t i = 0; i < this->size(); i++) {
            if ((*this)[i].obj != obj) (*this)[out++] = (*this)[i];
        }
        this->resize(out);
    }
    bool Has(const Orv::Object *obj) const {
        for (const RndMember<T> &m : *this) {
            if (m.obj == obj) return true;
        }
        return false;
    }
};
