#pragma once

// The node pool of the tracker's records, over one block from the platform allocator.
enum { kMemTrackRecords = 41504 };

bool MemTrackRecordsInit();
void MemTrackRecordsTerminate();
void *MemTrackRecordAlloc();
void MemTrackRecordFree(void *mem);
