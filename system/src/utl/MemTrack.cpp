/*
 * Starts and ends the optional allocation tracker, forwards heap events to it and writes its
 * reports to log files. MemTrackInit obtains the tables and record store before it builds the
 * tracker, and releases them if a step fails. The hooks share gMemTracker and do nothing while it
 * is null. Reports divert the debug output between StartLog and StopLog, so whatever is printed in
 * between lands in the file.
 */
#include "utl/MemTrack.h"
#include "utl/DebugStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/File.h"
#include "utl/SystemArgs.h"
#include "utl/Mem.h"
#include "utl/MemTrackAllocInfo.h"
#include "utl/MemTrackRecords.h"
#include "utl/MemTracker.h"
#include "utl/PoolAlloc.h"
#include "utl/Str.h"
#include <cstdlib>
#include <cstring>

MemTracker *gMemTracker = nullptr;
void (*gMemTrackScriptInit)() = nullptr;

namespace {
AllocInfo **gHashMem = nullptr;
AllocInfo **gFreedMem = nullptr;


// Also serves a start that failed halfway: freeing a null table is harmless, and clearing both
// pointers lets tracking start again.
void ReleaseMemory() {
    DebugHeapFree(gHashMem);
    DebugHeapFree(gFreedMem);
    gHashMem = gFreedMem = nullptr;
    MemTrackRecordsTerminate();
}
}

void *DebugHeapAlloc(int bytes) { return gUsingTool && bytes >= 0 ? malloc(bytes) : nullptr; }

void DebugHeapFree(void *mem) { free(mem); }

void MemTrackInit() {
#ifdef ORV_DEBUG
    ORV_ASSERT(!gMemTracker);
    if (gMemTracker || !gUsingTool) return;
    gHashMem = (AllocInfo **)DebugHeapAlloc(MemTracker::kHashEntries * (int)sizeof(AllocInfo *));
    gFreedMem = (AllocInfo **)DebugHeapAlloc(MemTracker::kFreedEntries * (int)sizeof(AllocInfo *));
    if (!gHashMem || !gFreedMem || !MemTrackRecordsInit()) {
        ReleaseMemory();
        return;
    }
    // gMemTracker is still null while the tracker is being built, so hooks reached from its
    // construction do nothing.
    gMemTracker = new MemTracker(gHashMem, gFreedMem);
    if (!gMemTracker) {
        ReleaseMemory();
        return;
    }
    if (gMemTrackScriptInit) gMemTrackScriptInit();
#endif
}

void MemTrackTerminate() {
    // A second call finds null and returns, so ending twice is harmless.
    MemTracker *tracker = gMemTracker;
    if (!tracker) return;
    // Hooks called from here on find no tracker.
    gMemTracker = nullptr;
    // The tracker goes before the tables and records, because it was built over them.
    delete tracker;
    ReleaseMemory();
}

// The tracker is read again: it may have ended since the inline test.
void MemTrackOnAlloc(int reqBytes, int actBytes, const char *type, void *mem, bool pooled,
                     unsigned char strategy) {
    if (MemTracker *t = gMemTracker)
        t->Alloc(reqBytes, actBytes, type, mem, pooled, strategy, GetCurrentHeapNum());
}

void MemTrackOnFree(void *mem) {
    if (MemTracker *t = gMemTracker) t->Free(mem);
}

void MemTrackOnRealloc(void *oldMem, int reqBytes, int actBytes, void *newMem) {
    if (MemTracker *t = gMemTracker) t->Realloc(oldMem, reqBytes, actBytes, newMem);
}

AllocInfo *MemTrackGetInfo(void *mem) { return gMemTracker ? gMemTracker->GetInfo(mem) : nullptr; }

void MemTrackReport(int minBytes) {
    if (!gMemTracker) return;
    StartLog("mem_report");
    gMemTracker->Report(minBytes, DebugStream());
    PoolReport(DebugStream());
    // The first log ends before the second starts, which gives the report and the difference a
    // file each.
    StopLog();
    StartLog("mem_diff");
    gMemTracker->DiffDump(DebugStream());
    StopLog();
}

// Needs no tracker, because it prints the heaps themselves; freeOnly is handed on to MemPrint.
void MemTrackHeapDump(bool freeOnly) {
    StartLog("mem_dump");
    for (int i = 0; i < MemNumHeaps(); i++) MemPrint(i, DebugStream(), freeOnly);
    StopLog();
}

// The debug output stays diverted after the return, until MemTrackStopLog.
void MemTrackStartLog() {
    if (!gMemTracker) return;
    StartLog("mem_log");
    gMemTracker->StartLog(DebugStream());
}

void MemTrackStopLog() {
    if (!gMemTracker) return;
    // The tracker stops logging while the file is still open, and only then does the debug output
    // leave it.
    gMemTracker->StopLog();
    StopLog();
}

void StartLog(const char *base) {
    ORV_ASSERT(strlen( base ) < 55);
    String name;
    for (int i = 0; i < 100000; i++) {
        // Three digits are a minimum width: mem_log_007.txt, but mem_log_1000.txt. If all 100000
        // names are taken, the last one is used.
        name = MakeString("%s_%03i.txt", base, i);
        // Opening for reading serves as the test for existence: no file object, or a failed one,
        // means that the name is free.
        File *f = NewFile(name.c_str(), FILE_OPEN_READ | FILE_OPEN_NOARK);
        bool exists = f && !f->Fail();
        delete f;
        if (!exists) break;
    }
    DebugPrint(MakeString("writing file %s\n", name.c_str()));
    DebugStartLog(name.c_str(), false);
}

void StopLog() { DebugStopLog(); }
