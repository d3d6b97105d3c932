#pragma once
#include <cstdint>

// What the DMA controller can reach, by physical address: main memory, which here is the arena
// (at its own address) and the program's static image (its loaded segments, when the program
// is linked to a fixed address below 2 GB), and the scratchpad, named by bit 31 (offset in the
// low bits). Nothing else: an address outside these is refused, never cut down to 28 bits.

// Bit 31 of a DMA address: the scratchpad.
const uint32_t kDmaSprBit = 0x80000000u;

// The host address of `bytes` bytes at physical `addr`, or null when any of them lies outside
// what the controller reaches (or the range crosses from one area into another).
uint8_t *DmaMemoryPtr(uint32_t addr, uint32_t bytes);
inline bool DmaMemoryValid(uint32_t addr, uint32_t bytes) { return DmaMemoryPtr(addr, bytes) != nullptr; }

// The physical address of a host pointer the controller reaches (arena, static image or
// scratchpad), or 0xFFFFFFFF. Tests and stand-ins use it to build tags.
uint32_t DmaPhysical(const void *p);

// The static image's extent, for messages and tests (0, 0 when it is not reachable).
void DmaStaticImage(uint32_t &start, uint32_t &end);
