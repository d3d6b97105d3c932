/*
 * Copies the memory settings from the configuration tree into one MemConfig, then passes it to the
 * MemInit overload that takes it. The tree must therefore be loaded before this runs. Apart from
 * that, a pool section's hunk size can be handed straight to the pool allocator.
 */
#include "os/MemConfig.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "platform/ee/Arena.h"
#include "utl/Mem.h"
#include "utl/PoolAlloc.h"

namespace {

// Only a value above zero counts as set: 1 gives true, 0 and -1 give false.
bool Flag(DataArray *cfg, const char *key) {
    int value = 0;
    cfg->FindData(Symbol(key), value);
    return value > 0;
}

} // namespace

void PoolAllocInit(DataArray *pool) {
    int bigHunk = 0;
    pool->FindData(Symbol("big_hunk"), bigHunk);
    PoolAllocInit(bigHunk);
}

void MemInit() {
    // Every key read in the order the heaps are built, so a missing one is reported in order.
    DataArray *cfg = SystemConfig(Symbol("mem"));
    MemConfig mem;
    cfg->FindData(Symbol("check_consistency"), mem.mCheckConsistency);
    mem.mTracking = Flag(cfg, "enable_tracking");
    mem.mDisable = Flag(cfg, "disable_mgr");
    mem.mClamp32 = Flag(cfg, "ps2_clamp_32");
    cfg->FindArray(Symbol("pool"))->FindData(Symbol("big_hunk"), mem.mBigHunk);
    // With the manager disabled, the arena size and the heap list are not read, and mHeaps stays
    // empty.
    if (!mem.mDisable) {
        mem.mArenaSize = kArenaDefaultSize;
        cfg->FindData(Symbol("arena_size"), mem.mArenaSize, false);
        DataArray *heaps = cfg->FindArray(Symbol("heaps"));
        // Element 0 is the section's own tag, so the heaps start at 1.
        for (int i = 1; i < heaps->Size(); i++) {
            DataArray *heap = heaps->Type(i) == kDataArray ? heaps->Array(i) : nullptr;
            // An element that is not an array still gets an entry, with no name and size 0, so
            // positions hold: element i becomes entry i - 1.
            MemConfig::HeapConfig h = {"", 0, false, Heap::Strategy(0), 0, heap != nullptr};
            if (heap) {
                int handle = 0, strategy = 0;
                heap->FindData(Symbol("size"), h.mSize);
                heap->FindData(Symbol("handle"), handle, false);
                heap->FindData(Symbol("debug"), h.mDebug, false);
                heap->FindData(Symbol("strategy"), strategy, false);
                h.mName = heap->Str(0);
                h.mHandle = handle > 0;
                h.mStrategy = (Heap::Strategy)strategy;
            }
            mem.mHeaps.push_back(h);
        }
    }
    if (mem.mTracking) mem.mTrackStl = Flag(cfg, "track_stl");
    MemInit(mem);
}
