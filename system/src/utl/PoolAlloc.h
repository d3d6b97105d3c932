#pragma once
#include "utl/ChunkAlloc.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"
#include "utl/MemTrack.h"

class TextStream;

// The size-class pools behind PoolAlloc (MemOrPoolAlloc and PoolFree are declared with the
// other allocation names in utl/Mem.h). Pool memory comes in hunks from heap 0 once heaps exist,
// and is never given back.
extern ChunkAllocator *gChunkAlloc;

// The size of the next hunk (the configuration's `pool` `big_hunk`).
void PoolAllocInit(int bigHunk);
void PoolReport(TextStream &ts);
// The next bytes & ~3 of the current hunk, taking a new hunk when it has too little left.
void *RawPoolAlloc(int bytes);
// Bytes of all chunk requests so far (the pool report's capacity).
int PoolTotalChunksSize();

// MemOrPoolAlloc and MemOrPoolFree inline, for callers whose cost is their allocations (script
// arrays): the same checks, the same memory, the same tracking.
inline void *MemOrPoolAllocInline(int bytes, const char *name) {
    if (bytes <= 0 || bytes > 128 || !gChunkAlloc) return MemOrPoolAlloc(bytes, name);
    void *mem = gChunkAlloc->Alloc(bytes);
    if (!mem) return nullptr;
    MemUnpoison(mem, (size_t)bytes);
    MemTrackAlloc(bytes, bytes, name, mem, true, 0);
    return mem;
}
inline void MemOrPoolFreeInline(int bytes, void *mem) {
    if (!mem || bytes <= 0 || bytes > 128 || !gChunkAlloc) return MemOrPoolFree(bytes, mem);
    MemTrackFree(mem);
    gChunkAlloc->Free(mem, bytes);
}
