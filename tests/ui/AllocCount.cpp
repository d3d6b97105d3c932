#include "AllocCount.h"

std::atomic<long> gTrackedAllocs(0);
bool gCountingAllocs = false;

// The tracker's hook as every allocation site calls it, counted on its way through.
extern "C" void __real__Z15MemTrackOnAllociiPKcPvbh(int, int, const char *, void *, bool, unsigned char);
extern "C" void __wrap__Z15MemTrackOnAllociiPKcPvbh(int req, int act, const char *type, void *mem, bool pooled,
                                                     unsigned char strategy) {
    if (gCountingAllocs) gTrackedAllocs++;
    __real__Z15MemTrackOnAllociiPKcPvbh(req, act, type, mem, pooled, strategy);
}
