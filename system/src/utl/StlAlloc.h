#pragma once
#include "utl/Mem.h"
#include <climits>
#include <cstddef>
#include <new>
#include <typeinfo>

// The tag of container allocations, or (with `mem` `track_stl`) the node type's own name.
extern const char *gStlAllocName;
extern bool gStlAllocNameLookup;

// The allocator of the engine's containers: small blocks from the pools, larger from the heap.
template <class T> class StlNodeAlloc {
public:
    typedef T value_type;

    StlNodeAlloc() noexcept {}
    template <class U> StlNodeAlloc(const StlNodeAlloc<U> &) noexcept {}

    T *allocate(size_t n) {
        static_assert(alignof(T) <= 16, "pool and heap blocks are 16-byte aligned");
        if (n > (size_t)INT_MAX / sizeof(T)) throw std::bad_alloc();
        const char *tag = gStlAllocNameLookup ? typeid(T).name() : gStlAllocName;
        void *mem = MemOrPoolAlloc(int(n * sizeof(T)), tag);
        if (!mem && n) throw std::bad_alloc();
        return (T *)mem;
    }
    void deallocate(T *mem, size_t n) noexcept { MemOrPoolFree(int(n * sizeof(T)), mem); }

    template <class U> bool operator==(const StlNodeAlloc<U> &) const { return true; }
    template <class U> bool operator!=(const StlNodeAlloc<U> &) const { return false; }
};
