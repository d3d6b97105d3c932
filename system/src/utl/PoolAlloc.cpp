#include "utl/PoolAlloc.h"
#include "utl/Fail.h"
#include "utl/ChunkAlloc.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"
#include "utl/MemTrack.h"

ChunkAllocator *gChunkAlloc = nullptr;

namespace {
const int gSmallHunkSize = 51200;
int gHunkSize = gSmallHunkSize;
char *gHunkCur = nullptr;
char *gHunkEnd = nullptr;
// Every hunk, chained through its first word: the pools never give one back, and a hunk whose
// nodes are all free would otherwise be reachable only from inside itself.
char *gHunks = nullptr;
int gTotalChunksSize = 0;

// Pool memory always comes from heap 0 once heaps exist, whatever heap is current.
class PoolHeapScope {
public:
    PoolHeapScope() : mPushed(MemNumHeaps() > 0) {
        if (mPushed) MemPushHeap(0);
    }
    ~PoolHeapScope() {
        if (mPushed) MemPopHeap();
    }

private:
    bool mPushed;
};
}

void PoolAllocInit(int bigHunk) { gHunkSize = bigHunk; }

int PoolTotalChunksSize() { return gTotalChunksSize; }

void *RawPoolAlloc(int bytes) {
    gTotalChunksSize += bytes;
    int need = bytes & ~3;
    if (!gHunkCur || need > gHunkEnd - gHunkCur) {
        // A chunk always fits its hunk, however small the configured hunk size.
        int hunk = gHunkSize < need + 64 ? need + 64 : gHunkSize;
        char *start;
        {
            if (MemNumHeaps() > 0 && hunk == gSmallHunkSize)
                DebugPrint("PoolAlloc warning: Allocating small pool chunk\n");
            PoolHeapScope scope;
            start = (char *)MemAlloc(hunk, "PoolChunk", 0);
        }
        if (!start) return nullptr;
        *(char **)start = gHunks;
        gHunks = start;
        // The pools own the rest of the hunk: none of it is anyone's until a node is handed out.
        MemPoison(start + sizeof(char *), (size_t)hunk - sizeof(char *));
        gHunkEnd = start + (hunk & ~3);
        gHunkCur = start + 64;
        gHunkSize = gSmallHunkSize;
    }
    void *mem = gHunkCur;
    gHunkCur += need;
    return mem;
}

void *PoolAlloc(int classSize, int reqSize, const char *name) {
    if (!gChunkAlloc) {
        // Its control blocks must not land in a handle heap that happens to be current.
        PoolHeapScope scope;
        gChunkAlloc = new ChunkAllocator;
    }
    ORV_ASSERT(reqSize == classSize);
    MemCountAlloc();
    void *mem = gChunkAlloc->Alloc(classSize);
    if (!mem) return nullptr;
    // Only the bytes asked for: the rest of the node belongs to no one.
    MemUnpoison(mem, (size_t)reqSize);
    MemTrackAlloc(classSize, classSize, name, mem, true, 0);
    return mem;
}

void PoolFree(int size, void *mem) {
    MemTrackFree(mem);
    if (!mem) return;
    if (!ORV_CHECK(gChunkAlloc)) return;
    gChunkAlloc->Free(mem, size);
}

void PoolReport(TextStream &ts) {
    if (!ORV_CHECK(gChunkAlloc)) return;
    gChunkAlloc->Print(ts);
}

void *MemOrPoolAlloc(int bytes, const char *name) {
    if (bytes == 0) return nullptr;
    if (bytes > 0 && bytes <= 128) return PoolAlloc(bytes, bytes, name);
    return MemAlloc(bytes, name, 0);
}

void MemOrPoolFree(int bytes, void *mem) {
    if (!mem) return;
    if (bytes < 129)
        PoolFree(bytes, mem);
    else
        MemFree(mem);
}
