#pragma once
#include "utl/PoolFixedSizeAlloc.h"

class TextStream;

// The 32 size classes of the pools: class i holds nodes of (i + 1) x 16 bytes, 20 to a chunk.
class ChunkAllocator {
public:
    enum { MAX_FIXED_ALLOCS = 32, kNodesPerChunk = 20 };

    ChunkAllocator();
    ~ChunkAllocator();
    ChunkAllocator(const ChunkAllocator &) = delete;
    ChunkAllocator &operator=(const ChunkAllocator &) = delete;

    void *Alloc(int bytes) {
        FixedSizeAlloc *cls = ClassFor(bytes);
        return cls ? cls->Alloc() : nullptr;
    }
    void Free(void *mem, int bytes) {
        if (FixedSizeAlloc *cls = ClassFor(bytes)) cls->Free(mem);
    }
    // The pool report.
    void Print(TextStream &ts);
    FixedSizeAlloc *Class(int index) const { return mAllocs[index]; }

    static int SizeToIndex(int bytes) { return (bytes - 1) >> 4; }
    static int IndexToPoolSize(int index) { return (index + 1) * 4; }

private:
    FixedSizeAlloc *ClassFor(int bytes) const {
        int index = SizeToIndex(bytes);
        if (__builtin_expect((unsigned)index < MAX_FIXED_ALLOCS && mAllocs[index], 1)) return mAllocs[index];
        return BadClass(index);
    }
    // Fails as the size or the class calls for; null.
    [[gnu::cold, gnu::noinline]] FixedSizeAlloc *BadClass(int fixedSizeIndex) const;

    FixedSizeAlloc *mAllocs[MAX_FIXED_ALLOCS];
};
