#pragma once

// A free list of equal nodes threaded through the free nodes themselves, refilled a chunk at a
// time. Nodes are never given back to their chunk.
class FixedSizeAlloc {
public:
    FixedSizeAlloc(int allocSizeWords, int nodesPerChunk);
    virtual ~FixedSizeAlloc() {}

    void *Alloc();
    void Free(void *mem);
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
};
