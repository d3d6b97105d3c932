/*
 * Defines how records are hashed by block address, and the state that tracking and reporting
 * share. Alloc, Free and Realloc change the hash and the counters; Report and DiffDump read them.
 * The caller supplies the storage for the hash and for the freed list.
 */
#pragma once
#include "utl/KeylessHash.h"
#include "utl/MemTrackAllocInfoVec.h"
#include "utl/MemTrackBlockStatTable.h"
#include "utl/MemTrackHeapStats.h"
#include <cstddef>
#include <cstdint>

class AllocInfo;
class TextStream;

// Records are keyed by their block address; blocks may be only word aligned.
struct MemTrackHashTraits {
    static void *Key(AllocInfo *const &info);
    // The shift drops the two bits that are zero in a word-aligned address: 0x1000 with size 1000
    // gives 1024 % 1000 = 24. A size of 0 gives slot 0 instead of a division by zero.
    static int Hash(void *key, int size) {
        return size > 0 ? int(((uintptr_t)key >> 2) % (uintptr_t)size) : 0;
    }
    static bool Equal(void *a, void *b) { return a == b; }
    static bool Same(AllocInfo *const &a, AllocInfo *const &b) { return a == b; }
};

typedef KeylessHash<void *, AllocInfo *, MemTrackHashTraits> AllocInfoHash;

// The record of every live block, with the reports built from them.
class MemTracker {
public:
    enum {
        kHashBytes = 4800000,
        kHashEntries = 1200000,
        kFreedEntries = 65536,
        kMaxHeaps = 16,
    };

    MemTracker(AllocInfo **hashMem, AllocInfo **freedMem);
    ~MemTracker();
    void *operator new(size_t bytes);
    void operator delete(void *mem);

    void Alloc(int reqBytes, int actBytes, const char *type, void *mem, bool pooled,
               unsigned char strategy, int heap);
    void Free(void *mem);
    void Realloc(void *oldMem, int reqBytes, int actBytes, void *newMem);
    AllocInfo *GetInfo(void *mem);

    void Report(int minBytes, TextStream &ts);
    void DiffDump(TextStream &ts);
    void StartLog(TextStream &ts);
    void StopLog();
    bool Logging() const { return mLog != nullptr; }
    unsigned short Generation() const { return mGeneration; }
    // The heap must be from 0 to 15, the bounds of mHeapStats.
    const HeapStats &Stats(int heap) const { return mHeapStats[heap]; }

private:
    void Forget(AllocInfo *info, AllocInfo **slot);
    static void WriteProgram(TextStream &ts);

    AllocInfo **mHashMem;
    int mHashCapacity;
    AllocInfoHash mHash;
    // Stamped on each new record and raised by DiffDump, to tell newer blocks from older ones.
    unsigned short mGeneration;
    HeapStats mHeapStats[kMaxHeaps];
    BlockStatTable mHeapTables[2];
    BlockStatTable mPoolTables[2];
    // Index, 0 or 1, of the tables the next Report fills.
    int mCurrentTable;
    // Holds records already out of the hash until DiffDump deletes them.
    AllocInfoVec mFreed;
    TextStream *mLog;
    bool mInLog; // a log line that allocates must not log again
};
