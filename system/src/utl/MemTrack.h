#pragma once

class TextStream;
class MemTracker;
class AllocInfo;

// The optional tracker of live allocations (debug configuration, development tool, `mem`
// `enable_tracking`). Every hook returns at once while there is no tracker.
extern MemTracker *gMemTracker;
// Registers the tracker's script functions (heap_report, heap_dump, mem_log) as tracking
// starts in the debug configuration: the script library, above this one, installs it.
extern void (*gMemTrackScriptInit)();

void MemTrackInit();
// Ends tracking and releases the tracker's memory (tests and tools).
void MemTrackTerminate();

void MemTrackOnAlloc(int reqBytes, int actBytes, const char *type, void *mem, bool pooled,
                     unsigned char strategy);
void MemTrackOnFree(void *mem);
void MemTrackOnRealloc(void *oldMem, int reqBytes, int actBytes, void *newMem);

// Inline, so that every heap call without a tracker pays one test.
inline void MemTrackAlloc(int reqBytes, int actBytes, const char *type, void *mem, bool pooled,
                          unsigned char strategy) {
    if (gMemTracker) MemTrackOnAlloc(reqBytes, actBytes, type, mem, pooled, strategy);
}
inline void MemTrackFree(void *mem) {
    if (gMemTracker) MemTrackOnFree(mem);
}
// -1 keeps the recorded size.
inline void MemTrackRealloc(void *oldMem, int reqBytes, int actBytes, void *newMem) {
    if (gMemTracker) MemTrackOnRealloc(oldMem, reqBytes, actBytes, newMem);
}
AllocInfo *MemTrackGetInfo(void *mem);

// Reports into numbered files "<base>_NNN.txt".
void MemTrackReport(int minBytes);
void MemTrackHeapDump(bool freeOnly);
void MemTrackStartLog();
void MemTrackStopLog();
// Sends the debug output into the first "<base>_%03i.txt" that does not exist yet.
void StartLog(const char *base);
void StopLog();

// The tracker's own memory, from the platform allocator outside the heaps; null unless a
// development tool started the program.
void *DebugHeapAlloc(int bytes);
void DebugHeapFree(void *mem);
