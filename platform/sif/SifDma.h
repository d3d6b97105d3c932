#pragma once
#include <cstdint>

// The main processor's transfers into the sound processor's memory over the link, and the
// sound processor's heap as the main processor asks for it, by the console library's names.
// Addresses of sound processor memory are what sceSifAllocIopHeap answers (on this host,
// pointer-sized). A transfer's bytes are copied when it is set (the sound chip first brought
// up to the clock, as it may be playing that memory); it stays in progress for its time on the
// machine's one clock. A transfer into memory that no heap block holds is refused as a fault
// of the link.

// One transfer: `size` bytes from main memory at `data` to sound processor memory at `addr`.
struct sceSifDmaData {
    uintptr_t data;
    uintptr_t addr;
    unsigned int size;
    unsigned int mode;
};

// Sets `count` transfers; the id of the last (never 0), or 0 when one was refused.
unsigned int sceSifSetDma(sceSifDmaData *transfers, int count);
// 1 while the transfer is in progress, -1 once it is done (or for an id never given).
int sceSifDmaStat(unsigned int id);

// A block of the sound processor's heap, or null when it has no room.
void *sceSifAllocIopHeap(int size);
// 0, or -1 for a block the heap did not give.
int sceSifFreeIopHeap(void *addr);
