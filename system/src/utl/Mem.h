#pragma once
#include "utl/Heap.h"
#include <cstddef>
#include <vector>

class TextStream;

// Every allocation of the engine goes through these names and carries a tag for tracking.
// Heap -1 (or an empty heap stack) is the platform allocator; it serves everything until the
// heaps exist, and frees every block that no heap owns.
enum { MAX_HEAPS = 16 };

// The `mem` section of the configuration, as the platform layer's MemInit reads it.
struct MemConfig {
    struct HeapConfig {
        const char *mName;
        int mSize;
        bool mHandle;
        Heap::Strategy mStrategy;
        int mDebug;
        // False for an entry that is not a heap's array: it is reported and skipped.
        bool mValid;
    };
    int mCheckConsistency = 0;
    bool mTracking = false;
    bool mDisable = false;
    bool mClamp32 = false;
    bool mTrackStl = false;
    int mBigHunk = 0;
    int mArenaSize = 0;
    std::vector<HeapConfig> mHeaps;
};

// Builds the heaps and makes heap 0 current. (os/MemConfig.h reads them from the configuration.)
void MemInit(const MemConfig &config);
void MemTerminate();
void AddHeap(const char *name, int bytes, bool handle, Heap::Strategy strategy, int debug);
// The most a new heap can take (the main memory arena's free bytes).
int GetLargestFreeSysMem();

int MemNumHeaps();
int MemFindHeap(const char *name);
const char *MemHeapName(int heap);
int MemHeapSize(int heap);
Heap *MemHeapPtr(int heap);
void MemPrint(int heap, TextStream &ts, bool freeOnly);
void MemFreeBlockStats(int heap, int &numBlocks, int &freeBytes, int &biggestBytes);
int CurrentThreadId();
int MemMainThreadId();

void *MemAlloc(int bytes, const char *name, int align = 0);
// Blocks handed out by MemAlloc and the pools so far: what a benchmark counts to show that a
// path allocates nothing.
extern int gMemAllocCount;
inline int MemAllocCount() { return gMemAllocCount; }
inline void MemCountAlloc() { gMemAllocCount++; }
// For short-lived blocks: the current heap serves this one call by last fit.
void *MemAllocTemp(int bytes, const char *name, int align = 0);
void MemFree(void *mem);
// Shrinks a block in place (heap blocks only shrink); 0 bytes frees it.
void *MemTruncate(void *mem, int newBytes);

void MemPushHeap(int heap);
void MemPopHeap();
int GetCurrentHeapNum();
int MemGetHeap();
int MemHeapStackSize();

// Small blocks from size-class pools carry no header: the caller passes the size again.
void *MemOrPoolAlloc(int bytes, const char *name);
void MemOrPoolFree(int bytes, void *mem);
void *PoolAlloc(int classSize, int reqSize, const char *name);
void PoolFree(int size, void *mem);
