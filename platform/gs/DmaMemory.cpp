/*
 * Turns controller addresses into host pointers and back, refusing what lies outside the reachable
 * areas. DmaMemoryPtr tests the scratchpad bit first, then the arena, then the program's load
 * segments, which StaticSegments collects on first use and keeps. DmaPhysical goes the other way
 * and leans on DmaMemoryPtr for its final check.
 */
#include "platform/gs/DmaMemory.h"
#include "platform/ee/Arena.h"
#include <link.h>
#include <mutex>
#include <vector>

namespace {

struct Segment {
    uint64_t start;
    uint64_t end;
};

int CollectMain(struct dl_phdr_info *info, size_t, void *data) {
    std::vector<Segment> &segs = *(std::vector<Segment> *)data;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        uint64_t start = info->dlpi_addr + ph.p_vaddr;
        segs.push_back(Segment{start, start + ph.p_memsz});
    }
    return 1; // the main program is reported first
}

// The loaded segments of the program, when they sit where a 31-bit address can name them.
const std::vector<Segment> &StaticSegments() {
    static std::vector<Segment> *sSegs = nullptr;
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        std::vector<Segment> all;
        dl_iterate_phdr(CollectMain, &all);
        // Filled once under call_once and never freed, so later callers read the list without a
        // lock.
        sSegs = new std::vector<Segment>;
        for (const Segment &s : all)
            if (s.end <= kArenaBase) sSegs->push_back(s);
    });
    return *sSegs;
}

}

uint8_t *DmaMemoryPtr(uint32_t addr, uint32_t bytes) {
    // The sum is taken in 64 bits: 0x7FFFFFF0 plus 0xFFFFFFF0 bytes would wrap to 0x7FFFFFE0 in 32
    // bits and could pass the limit tests below.
    uint64_t end = (uint64_t)(addr & ~kDmaSprBit) + bytes;
    if (addr & kDmaSprBit) {
        if (!ArenaMapped() || end > (uint64_t)kScratchpadSize) return nullptr;
        return (uint8_t *)(uintptr_t)kScratchpadBase + (addr & ~kDmaSprBit);
    }
    if (ArenaMapped() && addr >= (uint32_t)kArenaBase && end <= (uint64_t)kArenaBase + ArenaSize())
        return (uint8_t *)(uintptr_t)addr;
    for (const Segment &s : StaticSegments())
        if (addr >= s.start && end <= s.end) return (uint8_t *)(uintptr_t)addr;
    return nullptr;
}

uint32_t DmaPhysical(const void *p) {
    uintptr_t a = (uintptr_t)p;
    if (ArenaMapped() && a >= (uintptr_t)kScratchpadBase && a < (uintptr_t)kScratchpadBase + kScratchpadSize)
        return (uint32_t)(a - kScratchpadBase) | kDmaSprBit;
    // Refused before the cast, which would otherwise drop the pointer's high half and could name
    // an unrelated low address.
    if (a > 0x7FFFFFFFu) return 0xFFFFFFFFu;
    return DmaMemoryValid((uint32_t)a, 1) ? (uint32_t)a : 0xFFFFFFFFu;
}

void DmaStaticImage(uint32_t &start, uint32_t &end) {
    const std::vector<Segment> &segs = StaticSegments();
    if (segs.empty()) {
        start = end = 0;
        return;
    }
    start = (uint32_t)segs.front().start;
    end = (uint32_t)segs.back().end;
}
