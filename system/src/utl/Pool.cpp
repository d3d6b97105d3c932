/*
 * Links equal nodes of caller memory into a list; Alloc pops the head and Free pushes, so the last
 * freed goes out first.
 */
#include "utl/Pool.h"

ORV_SHARED_BEGIN

Pool::Pool(int nodeBytes, void *mem, int memBytes) : mFree(nullptr) {
    int stride = Stride(nodeBytes);
    // Leftover bytes go unused: 100 bytes at stride 24 give 4 nodes.
    int count = mem && stride > 0 && memBytes > 0 ? memBytes / stride : 0;
    if (count == 0) return;
    char *node = (char *)mem;
    for (int i = 0; i < count - 1; i++, node += stride) *(void **)node = node + stride;
    *(void **)node = nullptr;
    mFree = mem;
}

void *Pool::Alloc() {
    void *node = mFree;
    if (node) mFree = *(void **)node;
    return node;
}

void Pool::Free(void *mem) {
    if (!mem) return;
    *(void **)mem = mFree;
    mFree = mem;
}

ORV_SHARED_END
