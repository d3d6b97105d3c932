#pragma once
#include "utl/PoolFixedSizeAlloc.h"
#include "utl/StlAlloc.h"
#include <vector>

// A pool of one node size whose chunks come from MemAlloc and all go back to the heap when
// its last node is freed.
class ReclaimableAlloc : public FixedSizeAlloc {
public:
    ReclaimableAlloc(int nodeBytes, const char *name);
    // Releases only the chunk list: chunks that still hold nodes stay allocated.
    virtual ~ReclaimableAlloc();

    void *CustAlloc(int bytes);
    void CustFree(void *mem);
    void DeallocAll();
    int NumChunkBlocks() const { return (int)mChunks.size(); }

protected:
    virtual void *RawAlloc(int bytes);

private:
    const char *mName;
    std::vector<void *, StlNodeAlloc<void *>> mChunks;
};
