/*
 * Carves fixed-size nodes out of chunks and keeps the unused ones on a linked free list, with one
 * FixedSizeAlloc for each size class of ChunkAllocator. When a list is empty, RefillAndAlloc has
 * Refill fetch and link a new chunk. The byte count picks the class, so a node must be freed with
 * a size of the same class it was allocated with.
 */
#include "utl/ChunkAlloc.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"
#include "utl/PoolAlloc.h"
#include "utl/PoolFixedSizeAlloc.h"
#include "utl/TextStream.h"
#include <new>

FixedSizeAlloc::FixedSizeAlloc(int allocSizeWords, int nodesPerChunk)
    : mAllocSizeWords(allocSizeWords), mNumAllocs(0), mMaxAllocs(0), mNumChunks(0),
      mFreeList(nullptr), mNodesPerChunk(nodesPerChunk < 1 ? 1 : nodesPerChunk), mLinks(2) {
    ORV_CHECK(mAllocSizeWords != 0);
    // A free node holds the links to at least the next two.
    const int linkWords = 2 * (int)sizeof(void *) / 4;
    // With 8-byte pointers linkWords is 4, so a node is at least 16 bytes, and one of 8 words or
    // more carries four links.
    if (mAllocSizeWords < linkWords) mAllocSizeWords = linkWords;
    if (mAllocSizeWords >= 2 * linkWords) mLinks = 4;
}

void *FixedSizeAlloc::RawAlloc(int bytes) { return RawPoolAlloc(bytes); }

// Free nodes are poisoned: the list code reads and writes their links unchecked.
ORV_NO_ASAN void FixedSizeAlloc::Refill() {
    // Refilling a list that still had nodes would lose them, as mFreeList is overwritten below.
    ORV_ASSERT(mFreeList == 0);
    int nodeBytes = mAllocSizeWords * 4;
    char *chunk = (char *)RawAlloc(nodeBytes * mNodesPerChunk);
    if (!chunk) return;
    mNumChunks++;
    for (int i = 0; i < mNodesPerChunk; i++) {
        void **node = (void **)(chunk + i * nodeBytes);
        // Link j of node i points to node i + 1 + j, or null past the chunk. Of 20 nodes, node 18
        // links to 19 and then null.
        for (int j = 0; j < mLinks; j++)
            node[j] = i + 1 + j < mNodesPerChunk ? chunk + (i + 1 + j) * nodeBytes : nullptr;
    }
    MemPoison(chunk, (size_t)nodeBytes * mNodesPerChunk);
    mFreeList = chunk;
}

void *FixedSizeAlloc::RefillAndAlloc() {
    Refill();
    return mFreeList ? Alloc() : nullptr;
}

void FixedSizeAlloc::GetStats(int &nodeBytes, int &numAllocs, int &maxAllocs, int &capacity,
                              int &wastedBytes) const {
    nodeBytes = mAllocSizeWords * 4;
    numAllocs = mNumAllocs;
    maxAllocs = mMaxAllocs;
    capacity = mNumChunks * mNodesPerChunk;
    // With 40 nodes of 16 bytes and 30 in use, 160 bytes are wasted.
    wastedBytes = (capacity - mNumAllocs) * nodeBytes;
}

ChunkAllocator::ChunkAllocator() {
    for (int i = 0; i < MAX_FIXED_ALLOCS; i++) {
        void *mem = MemAlloc(sizeof(FixedSizeAlloc), "FixedSizeAlloc");
        // Sizes are in 4-byte words: class 0 gets 4 and class 31 gets 128, or 512 bytes.
        mAllocs[i] = mem ? new (mem) FixedSizeAlloc(IndexToPoolSize(i), kNodesPerChunk) : nullptr;
    }
}

ChunkAllocator::~ChunkAllocator() {
    for (int i = 0; i < MAX_FIXED_ALLOCS; i++) {
        if (!mAllocs[i]) continue;
        // Built by placement new in MemAlloc memory, so it is destroyed and freed in two steps.
        mAllocs[i]->~FixedSizeAlloc();
        MemFree(mAllocs[i]);
    }
}

FixedSizeAlloc *ChunkAllocator::BadClass(int fixedSizeIndex) const {
    // The range is checked before the slot is read. A size of 0 gives index -1 and 513 gives 32,
    // and both fail.
    if (!ORV_CHECK(fixedSizeIndex < MAX_FIXED_ALLOCS) || !ORV_CHECK(fixedSizeIndex >= 0) ||
        !ORV_CHECK(mAllocs[fixedSizeIndex]))
        return nullptr;
    return mAllocs[fixedSizeIndex];
}

void ChunkAllocator::Print(TextStream &ts) {
    ts << MakeString("\n*** POOL REPORT (Total Capacity: %d)***\n", PoolTotalChunksSize());
    ts << "   NodeSize   NumAllocs  MaxAllocs  Capacity  Wasted\n";
    int totalWaste = 0;
    for (int i = 0; i < MAX_FIXED_ALLOCS; i++) {
        int nodeBytes = IndexToPoolSize(i) * 4, numAllocs = 0, maxAllocs = 0, capacity = 0,
            wasted = 0;
        // A missing class still prints its node size, with zeros for the rest.
        if (mAllocs[i]) mAllocs[i]->GetStats(nodeBytes, numAllocs, maxAllocs, capacity, wasted);
        ts << MakeString("   %8d  %8d  %8d  %8d  %8d\n", nodeBytes, numAllocs, maxAllocs, capacity,
                         wasted);
        totalWaste += wasted;
    }
    ts << MakeString("                             Total Waste = %8d\n", totalWaste);
}
