// The allocation names over the platform allocator (heap -1) until the heaps exist.
#include "utl/Mem.h"
#include <cstdlib>

namespace {
// Records heap numbers for MemGetHeap alone; MemAlloc does not consult it.
int gHeapStack[16];
int gHeapStackSize = 0;
}

void *MemAlloc(int bytes, const char *name, int align) {
    if (bytes < 0) return nullptr;
    // malloc already satisfies alignments up to a pointer's size. Above that, posix_memalign needs
    // a power of two.
    if (align > (int)sizeof(void *)) {
        void *p = nullptr;
        // Zero bytes become one, so that success gives a real block rather than perhaps null.
        if (posix_memalign(&p, align, bytes ? bytes : 1) != 0) return nullptr;
        return p;
    }
    return malloc(bytes ? bytes : 1);
}

void *MemAllocTemp(int bytes, const char *name, int align) { return MemAlloc(bytes, name, align); }

// free accepts blocks from both malloc and posix_memalign, so the alignment need not be
// remembered.
void MemFree(void *mem) { free(mem); }

void *MemTruncate(void *mem, int newBytes) {
    if (!mem) return nullptr;
    if (newBytes == 0) {
        free(mem);
        return nullptr;
    }
    void *p = realloc(mem, newBytes);
    // When realloc fails the old block is still valid, so the caller keeps it.
    return p ? p : mem;
}

void MemPushHeap(int heap) {
    if (gHeapStackSize < 16) gHeapStack[gHeapStackSize++] = heap;
}

void MemPopHeap() {
    if (gHeapStackSize > 0) gHeapStackSize--;
}

int MemGetHeap() { return gHeapStackSize ? gHeapStack[gHeapStackSize - 1] : -1; }

void *MemOrPoolAlloc(int bytes, const char *name) {
    // Unlike MemAlloc, a request for 0 bytes gives null here, which MemOrPoolFree accepts.
    if (bytes == 0) return nullptr;
    return MemAlloc(bytes, name, 0);
}

void MemOrPoolFree(int bytes, void *mem) { MemFree(mem); }

void *PoolAlloc(int classSize, int reqSize, const char *name) { return MemAlloc(classSize, name, 0); }

void PoolFree(int size, void *mem) { MemFree(mem); }
