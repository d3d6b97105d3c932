#pragma once
#include "utl/Shared.h"

ORV_SHARED_BEGIN

// A free list of equal nodes over memory the caller supplies; it never grows.
class Pool {
public:
    Pool(int nodeBytes, void *mem, int memBytes);
    // Null when every node is in use.
    void *Alloc();
    void Free(void *mem);

    // Nodes hold the free link, so they keep pointer alignment on this host.
    static int Stride(int nodeBytes) {
        return (nodeBytes + (int)sizeof(void *) - 1) & ~((int)sizeof(void *) - 1);
    }

private:
    void *mFree;
};

ORV_SHARED_END
