#pragma once
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
#include <cstdint>

// A free list of equal nodes threaded through the free nodes themselves, refilled a chunk at a
// time. Nodes are never given back to their chunk.
class FixedSizeAlloc {
public:
    FixedSizeAlloc(int allocSizeWords, int nodesPerChunk);
    virtual ~FixedSizeAlloc() {}

    // Inline, and a node a few pops ahead prefetched: once nodes have been freed in scattered
    // order each link is a cache miss, which the caller's work until that pop then hides. A
    // free node holds the links to the next mLinks nodes, so a pop reads its own node only.
    // Free nodes are poisoned: the list code reads and writes their links unchecked.
    ORV_NO_ASAN void *Alloc() {
        void **node = (void **)mFreeList;
        if (__builtin_expect(!node, 0)) return RefillAndAlloc();
        mFreeList = node[0];
        // As a number: the node may be null, and a prefetch of any address is harmless.
        uintptr_t ahead = (uintptr_t)node[mLinks - 1];
        __builtin_prefetch((const void *)ahead, 1);
        if (mAllocSizeWords > 16) __builtin_prefetch((const void *)(ahead + 64), 1);
        if (++mNumAllocs > mMaxAllocs) mMaxAllocs = mNumAllocs;
        return node;
    }
    ORV_NO_ASAN void Free(void *mem) {
        void **node = (void **)mem, **head = (void **)mFreeList;
        // Straight-line: mLinks is two or four.
        node[0] = head;
        node[1] = head ? head[0] : nullptr;
        if (mLinks > 2) {
            node[2] = head ? head[1] : nullptr;
            node[3] = head ? head[2] : nullptr;
        }
        mFreeList = mem;
        MemPoison(mem, (size_t)mAllocSizeWords * 4);
        ORV_ASSERT(mNumAllocs > 0);
        mNumAllocs--;
    }
    void Refill();
    void GetStats(int &nodeBytes, int &numAllocs, int &maxAllocs, int &capacity, int &wastedBytes) const;

    int NodeBytes() const { return mAllocSizeWords * 4; }
    int NumAllocs() const { return mNumAllocs; }
    int NumChunks() const { return mNumChunks; }
    int NodesPerChunk() const { return mNodesPerChunk; }

protected:
    // Where a chunk comes from: the shared pool hunks unless a subclass says otherwise.
    virtual void *RawAlloc(int bytes);

    int mAllocSizeWords;
    int mNumAllocs;
    int mMaxAllocs;
    int mNumChunks;
    void *mFreeList;
    int mNodesPerChunk;
    // Links a free node holds: two, or four where the node has room.
    int mLinks;

private:
    [[gnu::noinline]] void *RefillAndAlloc();
};
