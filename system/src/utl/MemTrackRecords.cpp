/*
 * Builds a Pool of AllocInfo nodes over one DebugHeapAlloc block, so taking or returning a record
 * is only a free-list step.
 */
#include "utl/MemTrackRecords.h"
#include "utl/MemTrack.h"
#include "utl/MemTrackAllocInfo.h"
#include "utl/Pool.h"
#include <new>

namespace {
void *gRecordMem = nullptr;
alignas(Pool) char gPoolSpace[sizeof(Pool)];
Pool *gRecords = nullptr;
}

bool MemTrackRecordsInit() {
    int bytes = kMemTrackRecords * Pool::Stride(sizeof(AllocInfo));
    gRecordMem = DebugHeapAlloc(bytes);
    if (!gRecordMem) return false;
    // Placed in static storage, so the Pool object needs no allocation.
    gRecords = new (gPoolSpace) Pool(sizeof(AllocInfo), gRecordMem, bytes);
    return true;
}

// With gRecords null, later allocs return null and later frees do nothing.
void MemTrackRecordsTerminate() {
    gRecords = nullptr;
    DebugHeapFree(gRecordMem);
    gRecordMem = nullptr;
}

void *MemTrackRecordAlloc() { return gRecords ? gRecords->Alloc() : nullptr; }

void MemTrackRecordFree(void *mem) {
    if (gRecords) gRecords->Free(mem);
}
