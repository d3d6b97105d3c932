#pragma once
#include <cstddef>

// Every allocation of the engine goes through these names and carries a tag for tracking.
// Heap -1 is the platform allocator; it serves everything until heaps exist.
void *MemAlloc(int bytes, const char *name, int align = 0);
void *MemAllocTemp(int bytes, const char *name, int align = 0);
void MemFree(void *mem);
void *MemTruncate(void *mem, int newBytes);
void MemPushHeap(int heap);
void MemPopHeap();
int MemGetHeap();

// Small blocks from size-class pools carry no header: the caller passes the size again.
void *MemOrPoolAlloc(int bytes, const char *name);
void MemOrPoolFree(int bytes, void *mem);
void *PoolAlloc(int classSize, int reqSize, const char *name);
void PoolFree(int size, void *mem);
