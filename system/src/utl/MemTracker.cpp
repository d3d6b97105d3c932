/*
 * Keeps an AllocInfo for each tracked block in a hash keyed by address, and feeds the heap
 * counters, the log and the reports from it. Alloc inserts a record; Free and Realloc look it up
 * and pass it to Forget, which deletes it or parks it in mFreed. Report sums the live records and
 * compares them with the previous report. DiffDump compares the blocks made and freed since the
 * last dump, then starts a new generation.
 */
#include "utl/MemTracker.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/SystemArgs.h"
#include "utl/Mem.h"
#include "utl/MemTrack.h"
#include "utl/MemTrackAllocInfo.h"
#include "utl/TextStream.h"
#include <algorithm>
#include <cstring>

void *MemTrackHashTraits::Key(AllocInfo *const &info) { return info->mMem; }

namespace {
AllocInfo *const kRemoved = (AllocInfo *)(intptr_t)-1;

// Keeps a log line from logging the allocations its own printing makes.
class LogGuard {
public:
    explicit LogGuard(bool &flag) : mFlag(flag) { mFlag = true; }
    // Clears the flag instead of restoring it, so guards must not nest; the !mInLog tests before
    // each guard see to that.
    ~LogGuard() { mFlag = false; }

private:
    bool &mFlag;
};
}

MemTracker::MemTracker(AllocInfo **hashMem, AllocInfo **freedMem)
    : mHashMem(hashMem), mHashCapacity(kHashEntries),
      mHash(kHashEntries, nullptr, kRemoved, hashMem), mGeneration(0), mCurrentTable(0),
      mFreed(freedMem, kFreedEntries), mLog(nullptr), mInLog(false) {
    ORV_ASSERT(mHashMem);
    memset(mHeapStats, 0, sizeof(mHeapStats));
}

MemTracker::~MemTracker() {}

void *MemTracker::operator new(size_t bytes) { return DebugHeapAlloc((int)bytes); }

void MemTracker::operator delete(void *mem) { DebugHeapFree(mem); }

void MemTracker::Alloc(int reqBytes, int actBytes, const char *type, void *mem, bool pooled,
                       unsigned char strategy, int heap) {
    ORV_ASSERT(type);
    if (!type) type = "";
    AllocInfo *info =
        new AllocInfo(reqBytes, actBytes, type, mem, (signed char)heap, pooled, strategy, mGeneration);
    // Without a record the block goes uncounted too, and a later Free that finds no slot does
    // nothing.
    if (!info) return;
    mHash.Insert(info);
    // mInLog holds back only the log line: a block allocated by the printing is still inserted and
    // counted.
    if (mLog && !mInLog && !pooled && heap == 0 && strategy == 0) {
        LogGuard guard(mInLog);
        *mLog << " ((com new) " << "(mem " << mem << ") ";
        info->Print(*mLog);
        *mLog << ")\n";
    }
    // Pooled blocks and heap numbers outside 0 to 15 stay out of the counters. Forget applies the
    // same test, so the totals balance.
    if (!pooled && heap >= 0 && heap < kMaxHeaps) mHeapStats[heap].Alloc(actBytes, reqBytes);
}

void MemTracker::Forget(AllocInfo *info, AllocInfo **slot) {
    info->Validate();
    if (mLog && !mInLog && info->mHeap == 0 && !info->mPooled && info->mStrategy == 0) {
        LogGuard guard(mInLog);
        *mLog << " ((com free) " << "(" << info->mMem << ") ";
        info->Print(*mLog);
        *mLog << ")\n";
    }
    if (!info->mPooled && info->mHeap >= 0 && info->mHeap < kMaxHeaps)
        mHeapStats[(int)info->mHeap].Free(info->mActSize, info->mReqSize);
    mHash.Remove(slot);
    // A block made and freed in the same generation never reaches a dump. With mGeneration at 3, a
    // record stamped 3 is deleted here, while one stamped 1 waits in mFreed for DiffDump, or is
    // deleted if push_back refuses it.
    if (info->mGeneration == mGeneration)
        delete info;
    else if (!mFreed.push_back(info))
        delete info;
}

void MemTracker::Free(void *mem) {
    AllocInfo **slot = mHash.Find(mem);
    if (slot) Forget(*slot, slot);
}

void MemTracker::Realloc(void *oldMem, int reqBytes, int actBytes, void *newMem) {
    AllocInfo **slot = mHash.Find(oldMem);
    AllocInfo *pinfo = slot ? *slot : nullptr;
    ORV_ASSERT(pinfo);
    if (!pinfo) return;
    AllocInfo *info = pinfo;
    ORV_ASSERT(info->mPooled == 0);
    // A size of -1 keeps the recorded one, for a block that moves without changing size.
    if (reqBytes == -1) reqBytes = info->mReqSize;
    if (actBytes == -1) actBytes = info->mActSize;
    // Forget may delete the record, so the fields Alloc needs are read before it runs.
    const char *type = info->mType;
    int heap = info->mHeap;
    unsigned char strategy = info->mStrategy;
    Forget(info, slot);
    // The new record gets the current generation, so resizing an older block shows in the next
    // dump as a free and an alloc.
    Alloc(reqBytes, actBytes, type, newMem, false, strategy, heap);
}

AllocInfo *MemTracker::GetInfo(void *mem) {
    AllocInfo **slot = mHash.Find(mem);
    return slot ? *slot : nullptr;
}

void MemTracker::Report(int minBytes, TextStream &ts) {
    for (int i = 0; i < MemNumHeaps() && i < kMaxHeaps; i++) {
        int numBlocks, freeBytes, biggest;
        MemFreeBlockStats(i, numBlocks, freeBytes, biggest);
        const HeapStats &s = mHeapStats[i];
        ts << MakeString("\n*** FREE LIST for heap #%d ***\n", i);
        ts << MakeString("  Heap size          = %8d\n", MemHeapSize(i));
        ts << MakeString("  Num Free Bytes     = %8d\n", freeBytes);
        ts << MakeString("  Biggest Free Block = %8d\n", biggest);
        ts << MakeString("  Num Free Blocks    = %8d\n", numBlocks);
        ts << MakeString("  Num Allocs         = %8d\n", s.mNumAllocs);
        ts << MakeString("  Bytes Requested    = %8d\n", s.mBytesReq);
        ts << MakeString("  Bytes Allocated    = %8d\n", s.mBytesAlloc);
        ts << MakeString("  Peak Num Allocs    = %8d\n", s.mMaxNumAllocs);
        ts << MakeString("  Peak Bytes Alloc'd = %8d\n", s.mMaxBytesAlloc);
    }

    // Only this table of each pair is rebuilt; the other keeps the sums of the previous report for
    // the delta below.
    BlockStatTable &heapTable = mHeapTables[mCurrentTable];
    BlockStatTable &poolTable = mPoolTables[mCurrentTable];
    heapTable.Clear();
    poolTable.Clear();
    // FirstFrom begins its search at the slot it is given, so slot + 1 steps past the record just
    // summed.
    for (AllocInfo **slot = mHash.FirstFrom(mHash.Entries()); slot; slot = mHash.FirstFrom(slot + 1)) {
        AllocInfo *info = *slot;
        BlockStatTable &table = info->mPooled ? poolTable : heapTable;
        table.Update(info->mType, (unsigned char)info->mHeap, info->mReqSize, info->mActSize);
    }

    heapTable.SortBySize();
    ts << MakeString("\n  %-30s %2s %5s %10s %10s\n", "TYPE", "Hp", "Num", "SzRequest", "SzActual");
    for (int i = 0; i < heapTable.NumStats(); i++) {
        BlockStat &s = heapTable.GetBlockStat(i);
        // Rows under minBytes are left out of the print only; they stay in the table and still
        // count in the delta.
        if (s.mActSize < minBytes) continue;
        // Update received the heap as an unsigned char, so -1 went in as 255; the cast prints it
        // as -1 again.
        ts << MakeString("  %-30s %2d %5d %10d %10d\n", s.mName, (int)(signed char)s.mHeap,
                         s.mCount, s.mReqSize, s.mActSize);
    }

    poolTable.SortBySize();
    ts << MakeString("\n  %-30s %5s %10s %10s\n", "POOL TYPE", "Num", "SzRequest", "SzActual");
    for (int i = 0; i < poolTable.NumStats(); i++) {
        BlockStat &s = poolTable.GetBlockStat(i);
        if (s.mActSize < minBytes) continue;
        ts << MakeString("  %-30s %5d %10d %10d\n", s.mName, s.mCount, s.mReqSize, s.mActSize);
    }

    int previous = 1 - mCurrentTable;
    ts << MakeString("\n  %-30s %8s %8s\n", "MALLOC DELTA TYPES", "Num", "Bytes");
    DiffTblReport(heapTable, mHeapTables[previous], ts);
    ts << MakeString("\n  %-30s %8s %8s\n", "POOL DELTA TYPES", "Num", "Bytes");
    DiffTblReport(poolTable, mPoolTables[previous], ts);
    // The next report overwrites the older table and compares against the one just built.
    mCurrentTable = previous;
}

// Leaves the "(data" list open: DiffDump and StopLog write its closing parenthesis.
void MemTracker::WriteProgram(TextStream &ts) {
    ts << "(elf " << (gSystemArgs.empty() || !gSystemArgs[0] ? "" : gSystemArgs[0]) << ")\n";
    ts << "(data\n";
}

void MemTracker::DiffDump(TextStream &ts) {
    // The first call prints nothing and only sets a baseline: the blocks live by then carry 0
    // while the generation moves to 1.
    if (mGeneration != 0) {
        WriteProgram(ts);
        int live = 0;
        for (AllocInfo **s = mHash.FirstFrom(mHash.Entries()); s; s = mHash.FirstFrom(s + 1))
            if ((*s)->mGeneration == mGeneration) live++;
        // If this fails, n stays 0 and the dump lists only frees.
        AllocInfo **fresh = (AllocInfo **)DebugHeapAlloc((live ? live : 1) * (int)sizeof(AllocInfo *));
        int n = 0;
        if (fresh) {
            for (AllocInfo **s = mHash.FirstFrom(mHash.Entries()); s; s = mHash.FirstFrom(s + 1))
                if ((*s)->mGeneration == mGeneration) fresh[n++] = *s;
        }
        // The merge below looks only at the two heads, so both lists must be in the same StackLess
        // order.
        std::sort(fresh, fresh + n, StackLess);
        std::sort(mFreed.begin(), mFreed.end(), StackLess);
        AllocInfo **a = fresh, **aEnd = fresh + n;
        AllocInfo **f = mFreed.begin(), **fEnd = mFreed.end();
        // With A and B fresh and B and C freed, A prints as an alloc, the two B records cancel,
        // and C prints as a free.
        while (a < aEnd || f < fEnd) {
            const char *what;
            AllocInfo *info;
            if (f == fEnd || (a < aEnd && StackLess(*a, *f))) {
                what = "alloc";
                info = *a++;
            } else if (a == aEnd || StackLess(*f, *a)) {
                what = "free";
                info = *f++;
            } else {
                // The same tag, size and stack allocated once and freed once: no change.
                a++;
                f++;
                continue;
            }
            ts << "  ((com " << what << ") (rep " << 1 << " ) ";
            info->Print(ts);
            ts << ")\n";
        }
        ts << ")\n";
        DebugHeapFree(fresh);
    }
    // Forget has already taken these records out of the hash, so they must be deleted before the
    // vector is cleared.
    for (AllocInfo *info : mFreed) delete info;
    mFreed.clear();
    mGeneration++;
}

void MemTracker::StartLog(TextStream &ts) {
    ORV_ASSERT(!mLog);
    // Runs before mLog is set, so allocations made by this printing are not logged. The stream
    // must then live until StopLog, as only its address is kept.
    WriteProgram(ts);
    mLog = &ts;
}

void MemTracker::StopLog() {
    ORV_ASSERT(mLog);
    if (mLog) *mLog << ")";
    mLog = nullptr;
}
