#pragma once

class ChunkAllocator;
class DataArray;
class TextStream;

// The size-class pools behind PoolAlloc (MemOrPoolAlloc and PoolFree are declared with the
// other allocation names in utl/Mem.h). Pool memory comes in hunks from heap 0 once heaps exist,
// and is never given back.
extern ChunkAllocator *gChunkAlloc;

// Reads `big_hunk`, the size of the next hunk.
void PoolAllocInit(DataArray *pool);
void PoolReport(TextStream &ts);
// The next bytes & ~3 of the current hunk, taking a new hunk when it has too little left.
void *RawPoolAlloc(int bytes);
// Bytes of all chunk requests so far (the pool report's capacity).
int PoolTotalChunksSize();
