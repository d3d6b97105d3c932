#pragma once
// Whether work gives back all it takes of the heaps: it runs once to warm the pools (which keep
// what they take), then the free bytes of heap 0 are compared around more runs.
#include "utl/Mem.h"

inline int HeapFreeBytes() {
    int blocks = 0, bytes = 0, biggest = 0;
    if (MemNumHeaps() > 0) MemFreeBlockStats(0, blocks, bytes, biggest);
    return bytes;
}

template <class F> int LeakedBytes(F work, int runs = 10) {
    work();
    int before = HeapFreeBytes();
    for (int i = 0; i < runs; i++) work();
    return before - HeapFreeBytes();
}
