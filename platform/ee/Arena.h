#pragma once
#include <cstdint>

// The main processor's memory as the console lays it out: one arena at a fixed address below
// 256 MB (so 32-bit DMA addresses and masks work unchanged), an uncached view of the same
// memory at +0x20000000, and the 16 KB scratchpad at 0x70000000.
enum {
    kArenaBase = 0x08000000,
    kArenaDefaultSize = 32 << 20,
    kArenaMaxSize = 0x10000000 - kArenaBase,
    kUncachedOffset = 0x20000000,
    kScratchpadBase = 0x70000000,
    kScratchpadSize = 16 << 10,
};

// Maps the arena, its uncached view and the scratchpad once; later calls keep the first size.
// False (with ArenaError) when the size is out of range or an address is already taken.
bool ArenaInit(int bytes);
bool ArenaMapped();
const char *ArenaError();

// Carves a 16-byte aligned block from the arena; memory is never given back. Null when the
// arena is not mapped or has too little left.
void *ArenaTake(int bytes);
int ArenaFreeBytes();
int ArenaSize();
bool ArenaContains(const void *p);

inline void *UncachedAddress(void *p) { return (char *)p + kUncachedOffset; }
inline void *ScratchpadAddress() { return (void *)(uintptr_t)kScratchpadBase; }
