/*
 * Copies bytes into the sound processor's heap at once and gives each copy an id with a finish
 * time, so callers see it take as long as the link would. The heap calls keep a map of live
 * blocks, and a copy must fit inside one of them, so a block has to be allocated here before
 * anything is sent to it. One lock guards both maps and is let go before the chip's lock is taken
 * or a fault is reported.
 */
#include "platform/sif/SifDmaControl.h"
#include "platform/ee/Clock.h"
#include "platform/ee/ClockControl.h"
#include "platform/iop/IopKernel.h"
#include "platform/sif/SifRpcControl.h"
#include "platform/spu2/Spu2Chip.h"
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace {

struct Link {
    ClockTurnMutex lock;
    // Heap blocks by address, and their sizes.
    std::map<uintptr_t, unsigned int> blocks;
    // Transfers by id: when each is done.
    std::map<unsigned int, uint64_t> transfers;
    unsigned int nextId = 1;
};

Link &L() {
    static Link *sLink = new Link;
    return *sLink;
}

// True when [addr, addr + size) lies in one heap block.
bool InBlock(Link &l, uintptr_t addr, unsigned int size) {
    auto it = l.blocks.upper_bound(addr);
    if (it == l.blocks.begin()) return false;
    --it;
    // The offset is checked first so that the subtraction cannot wrap: in a 256-byte block, offset
    // 192 leaves room for 64 bytes.
    return addr - it->first <= it->second && size <= it->second - (addr - it->first);
}

} // namespace

unsigned int sceSifSetDma(sceSifDmaData *transfers, int count) {
    if (!transfers || count <= 0) return 0;
    Link &l = L();
    unsigned int id = 0;
    for (int i = 0; i < count; i++) {
        const sceSifDmaData &t = transfers[i];
        bool ok;
        {
            std::lock_guard<ClockTurnMutex> lk(l.lock);
            ok = t.data && InBlock(l, t.addr, t.size);
        }
        if (!ok) {
            char text[160];
            snprintf(text, sizeof(text), "sceSifSetDma of %u bytes to 0x%llx, which no sound processor heap block holds",
                     t.size, (unsigned long long)t.addr);
            SifReportFault(text);
            return 0;
        }
        {
            // The chip may be playing this memory: what it played before now stays as it was.
            Spu2Chip &chip = Spu2Chip::Get();
            std::lock_guard<ClockTurnMutex> lk(chip.mLock);
            chip.CatchUp();
            memcpy((void *)t.addr, (const void *)t.data, t.size);
        }
        std::lock_guard<ClockTurnMutex> lk(l.lock);
        id = l.nextId++;
        // 0 tells the caller of a refusal, so the counter steps over it when it wraps.
        if (!l.nextId) l.nextId = 1;
        l.transfers[id] = ClockCycles() + SifRpcTransferCycles((int)t.size);
    }
    return id;
}

int sceSifDmaStat(unsigned int id) {
    Link &l = L();
    std::lock_guard<ClockTurnMutex> lk(l.lock);
    auto it = l.transfers.find(id);
    if (it == l.transfers.end()) return -1;
    if (ClockCycles() < it->second) return 1;
    // The first query after the end drops the entry; later ones find no id and give the same
    // answer.
    l.transfers.erase(it);
    return -1;
}

void *sceSifAllocIopHeap(int size) {
    if (size <= 0) return nullptr;
    void *block = Iop::AllocSysMemory(0, (unsigned int)size, nullptr);
    if (!block) return nullptr;
    Link &l = L();
    std::lock_guard<ClockTurnMutex> lk(l.lock);
    l.blocks[(uintptr_t)block] = (unsigned int)size;
    return block;
}

int sceSifFreeIopHeap(void *addr) {
    Link &l = L();
    {
        std::lock_guard<ClockTurnMutex> lk(l.lock);
        auto it = l.blocks.find((uintptr_t)addr);
        if (!addr || it == l.blocks.end()) return -1;
        // The entry goes before the memory does: once freed, the address may be given out again,
        // and erasing late could remove the new block's entry.
        l.blocks.erase(it);
    }
    Iop::FreeSysMemory(addr);
    return 0;
}

int SifDmaPending() {
    Link &l = L();
    std::lock_guard<ClockTurnMutex> lk(l.lock);
    int n = 0;
    // Finished transfers that nobody has asked about are still in the map, so its size would count
    // too many.
    for (auto &t : l.transfers) n += ClockCycles() < t.second;
    return n;
}

int SifIopHeapBlocks() {
    Link &l = L();
    std::lock_guard<ClockTurnMutex> lk(l.lock);
    return (int)l.blocks.size();
}

void SifDmaPowerOn() {
    Link &l = L();
    std::lock_guard<ClockTurnMutex> lk(l.lock);
    l.transfers.clear();
}
