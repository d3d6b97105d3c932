/*
 * CustAlloc and CustFree wrap the base class's free list, while RawAlloc notes each chunk it
 * obtains so that DeallocAll can return them together.
 */
#include "utl/PoolReclaimableAlloc.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"

namespace {
// A chunk holds 10240 bytes of nodes.
int ChunkNodes(int nodeBytes) { return nodeBytes > 0 ? 10240 / nodeBytes : 1; }
}

// Rounds a node up to 16 bytes, counted in 4-byte words: 20 bytes give 2 * 4 = 8 words, or 32
// bytes.
ReclaimableAlloc::ReclaimableAlloc(int nodeBytes, const char *name)
    : FixedSizeAlloc(((nodeBytes + 15) >> 4) * 4, ChunkNodes(nodeBytes)), mName(name) {
    ORV_CHECK(nodeBytes > 0);
}

ReclaimableAlloc::~ReclaimableAlloc() {}

void *ReclaimableAlloc::CustAlloc(int bytes) {
    // A larger request would run into the next node.
    if (!ORV_CHECK(bytes <= mAllocSizeWords * 4)) return nullptr;
    void *node = Alloc();
    if (node) MemUnpoison(node, (size_t)bytes);
    return node;
}

void ReclaimableAlloc::CustFree(void *mem) {
    if (!mem) return;
    Free(mem);
    if (mNumAllocs == 0) DeallocAll();
}

void *ReclaimableAlloc::RawAlloc(int bytes) {
    void *chunk = MemAlloc(bytes, mName, 0);
    if (chunk) mChunks.push_back(chunk);
    return chunk;
}

void ReclaimableAlloc::DeallocAll() {
    ORV_ASSERT(mNumAllocs == 0);
    for (void *chunk : mChunks) MemFree(chunk);
    mChunks.clear();
    // The free list runs through the chunks just released, so it must be dropped with them.
    mFreeList = nullptr;
    mNumChunks = 0;
}
