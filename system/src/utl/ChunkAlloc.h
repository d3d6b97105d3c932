#pragma once

class FixedSizeAlloc;
class TextStream;

// The 32 size classes of the pools: class i holds nodes of (i + 1) x 16 bytes, 20 to a chunk.
class ChunkAllocator {
public:
    enum { MAX_FIXED_ALLOCS = 32, kNodesPerChunk = 20 };

    ChunkAllocator();
    ~ChunkAllocator();
    ChunkAllocator(const ChunkAllocator &) = delete;
    ChunkAllocator &operator=(const ChunkAllocator &) = delete;

    void *Alloc(int bytes);
    void Free(void *mem, int bytes);
    // The pool report.
    void Print(TextStream &ts);
    FixedSizeAlloc *Class(int index) const { return mAllocs[index]; }

    static int SizeToIndex(int bytes) { return (bytes - 1) >> 4; }
    static int IndexToPoolSize(int index) { return (index + 1) * 4; }

private:
    FixedSizeAlloc *mAllocs[MAX_FIXED_ALLOCS];
};
