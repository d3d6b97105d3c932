/*
 * Replays a saved transfer through the debugger. The saved ranges are copied into 4 KB pages that
 * remember which bytes are present, and the channel's reads are answered from them. The saved
 * registers are then loaded into the DMA and VIF modules before the run, and the listing and
 * errors are copied out after it, even when the options were rejected.
 */
#include "render_ps2/DmaDebugDump.h"
#include "platform/ee/Arena.h"
#include <cstring>

DmaDebugDumpMemory::DmaDebugDumpMemory(const DmaDump &dump) {
    for (const DmaDumpRange &r : dump.ranges) {
        // Each pass copies up to the next page boundary, so a range may start and end anywhere.
        for (size_t i = 0; i < r.bytes.size();) {
            uint32_t a = r.address + (uint32_t)i;
            Page &p = mPages[a >> 12];
            if (p.present.empty()) p.present.assign(4096, false);
            size_t n = std::min<size_t>(4096 - (a & 4095), r.bytes.size() - i);
            memcpy(p.bytes + (a & 4095), r.bytes.data() + i, n);
            std::fill(p.present.begin() + (a & 4095), p.present.begin() + (a & 4095) + n, true);
            i += n;
        }
    }
}

const uint8_t *DmaDebugDumpMemory::Bytes(uint32_t addr, uint32_t n) {
    // A read across two pages is refused; an aligned quadword never crosses one.
    if (!n || (addr & 4095) + n > 4096) return nullptr;
    auto it = mPages.find(addr >> 12);
    if (it == mPages.end()) return nullptr;
    for (uint32_t i = 0; i < n; i++)
        if (!it->second.present[(addr & 4095) + i]) return nullptr;
    return it->second.bytes + (addr & 4095);
}

bool DmaDebugDumpMemory::MainMemory(uint32_t addr) {
    if (addr >= (uint32_t)kArenaBase && addr < (uint32_t)kArenaBase + (uint32_t)kArenaMaxSize) return true;
    // The program's static image: what the transfer read of it is in the dump.
    return Bytes(addr & ~15u, 16) != nullptr;
}

uint32_t DmaDebugListDump(const DmaDump &dump, const char *options, std::string &listing, std::string &errors) {
    uint32_t flags = DEBUG_parseConfig(options);
    if (!(flags & (kDebugError | kDebugStop))) {
        DmaDebugDumpMemory memory(dump);
        DmaDebugChannel ch;
        ch.channel = (int)dump.channel;
        ch.chcr = dump.chcr;
        ch.madr = dump.madr;
        // The register holds 16 bits.
        ch.qwc = dump.qwc & 0xFFFF;
        ch.tadr = dump.tadr;
        ch.sadr = dump.sadr;
        ch.ring = dump.Ring();
        ch.rbor = dump.rbor;
        ch.rbsr = dump.rbsr;
        DMA_setup(ch, &memory);
        VIF_setup(dump.hasVif ? &dump.vif : nullptr);
        flags |= VIF_disassemble();
        VIF_setup(nullptr);
        // The module holds a pointer to the local `memory`, so it must be cleared before that goes
        // out of scope.
        DMA_setup(DmaDebugChannel(), nullptr);
    }
    listing = DEBUG_getOutput();
    errors = DEBUG_getErrors();
    return flags;
}
