#include "utl/Mem.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "platform/ee/Arena.h"
#include "platform/ee/HostThread.h"
#include "platform/ee/Kernel.h"
#include "utl/MemDoTempAllocations.h"
#include "utl/MemPoison.h"
#include "utl/MemTrack.h"
#include "utl/PoolAlloc.h"
#include "utl/StlAlloc.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <pthread.h>
#include <sys/single_threaded.h>

namespace {
// Never destroyed: other statics may free into the heaps while the program exits.
union HeapTable {
    Heap mHeaps[MAX_HEAPS];
    constexpr HeapTable() : mHeaps() {}
    ~HeapTable() {}
};
HeapTable gHeapTable;
Heap (&gHeaps)[MAX_HEAPS] = gHeapTable.mHeaps;
int gNumHeaps = 0;
const int kHeapStackSize = 16;
int gHeapStack[kHeapStackSize];
int gHeapStackSize = 0;
// The heap on top of the stack, null for none: kept beside the stack for the calls that use it.
Heap *gCurrentHeap = nullptr;
int gCheckConsistency = 0;
// The console keeps its top 576 KB free; the arena sits elsewhere on this host, so it is read
// and kept but bounds nothing.
bool gClamp32 = false;
int gMainThreadId = 0;

Heap *CurrentHeap() { return gCurrentHeap; }

void StackChanged() {
    int num = GetCurrentHeapNum();
    gCurrentHeap = num >= 0 ? &gHeaps[num] : nullptr;
}

void MapArena(int bytes) {
    if (!ArenaInit(bytes)) {
        DebugFail(ArenaError());
        return;
    }
    // Blocks of the platform allocator may be known only from inside the heaps.
    MemLeakRoot((const void *)(uintptr_t)kArenaBase, (size_t)ArenaSize());
}

void *PlatformAlloc(int bytes, int align) {
    if (align == 0) return malloc(bytes);
    size_t p2 = sizeof(void *);
    while (p2 < (size_t)align) p2 <<= 1;
    return memalign(p2, bytes);
}

// The sound processor has memory of its own: its threads never touch the main processor's heaps,
// which in real time run side by side with them.
// A host thread belongs to one processor for as long as it makes heap calls, so it asks once.
thread_local signed char tOnIop = -1;

inline bool OnIop() {
    if (tOnIop < 0) tOnIop = OnSoundProcessor();
    return tOnIop != 0;
}

// The span from the lowest heap's start to the highest heap's end: most pointers outside every
// heap are told apart by two compares.
const char *gHeapsLow = nullptr;
const char *gHeapsHigh = nullptr;

inline Heap *HeapOwning(const void *mem) {
    if ((const char *)mem < gHeapsLow || (const char *)mem >= gHeapsHigh) return nullptr;
    for (int i = 0; i < gNumHeaps; i++)
        if (gHeaps[i].Owns(mem)) return &gHeaps[i];
    return nullptr;
}

// Heap blocks that sound-processor threads let go of. Those threads run beside the main
// processor's, so they never touch a heap: the block waits here, linked through its first
// word, until the main processor's next heap call frees it.
std::atomic<void *> gIopFrees{nullptr};

void DrainIopFrees();

// Host threads outside the kernel's (device and helper threads) allocate too, beside the
// processors' threads: one heap call at a time. A call made from inside one (a failure report
// that allocates) passes.
std::atomic<bool> gHeapBusy{false};
thread_local int tHeapDepth = 0;

class HeapLock {
public:
    HeapLock() {
        if (tHeapDepth++ > 0) return;
        while (gHeapBusy.exchange(true, std::memory_order_acquire)) {
        }
    }
    // For a caller outside every heap call that has just taken the lock itself.
    enum Taken { kTaken };
    explicit HeapLock(Taken) { tHeapDepth = 1; }
    ~HeapLock() {
        if (--tHeapDepth == 0) gHeapBusy.store(false, std::memory_order_release);
    }
    HeapLock(const HeapLock &) = delete;
    HeapLock &operator=(const HeapLock &) = delete;
};

// A fork copies the heaps as they are: were another thread inside a heap call, the child would
// get a half-changed heap and a lock that no thread of its own ever releases. The forking thread
// holds the lock across the fork; registered after the arena's handlers, so that it is taken
// before the arena is copied.
bool gForkTookLock = false;

void LockBeforeFork() {
    gForkTookLock = tHeapDepth == 0;
    if (!gForkTookLock) return;
    while (gHeapBusy.exchange(true, std::memory_order_acquire)) {
    }
}

void UnlockAfterFork() {
    if (gForkTookLock) gHeapBusy.store(false, std::memory_order_release);
    gForkTookLock = false;
}

}

void MemNewLink();

void MemInit(const MemConfig &cfg) {
    MemNewLink();
    gMainThreadId = CurrentThreadId();
    gCheckConsistency = cfg.mCheckConsistency;
    gClamp32 = cfg.mClamp32;
    PoolAllocInit(cfg.mBigHunk);
    if (!cfg.mDisable) {
        MapArena(cfg.mArenaSize);
        for (const MemConfig::HeapConfig &heap : cfg.mHeaps) {
            if (!ORV_CHECK_MSG(heap.mValid, "heap")) continue;
            AddHeap(heap.mName, heap.mSize, heap.mHandle, heap.mStrategy, heap.mDebug);
        }
        if (gNumHeaps > 0) MemPushHeap(0);
    }
    if (cfg.mTracking) {
        MemTrackInit();
        gStlAllocNameLookup = cfg.mTrackStl;
    }
}

void MemTerminate() {}

void AddHeap(const char *name, int bytes, bool handle, Heap::Strategy strategy, int debug) {
    if (!ORV_CHECK(gNumHeaps < MAX_HEAPS)) return;
    if (bytes < 0) bytes = 0;
    int got = GetLargestFreeSysMem();
    if (got < bytes) {
        DebugPrint(MakeString("not enough memory for heap:%s. Wanted:%d. Got:%d\n", name, bytes,
                               got));
        bytes = got;
    }
    int *raw = (int *)ArenaTake(bytes);
    ORV_ASSERT_MSG(raw, "raw_mem!=NULL");
    Heap &heap = gHeaps[gNumHeaps];
    heap.Init(name, gNumHeaps, raw, bytes >> 2, handle, strategy, debug);
    gNumHeaps++;
    if (heap.SizeWords() > 0) {
        const char *low = (const char *)heap.Start();
        const char *high = (const char *)(heap.Start() + heap.SizeWords());
        if (!gHeapsLow || low < gHeapsLow) gHeapsLow = low;
        if (!gHeapsHigh || high > gHeapsHigh) gHeapsHigh = high;
    }
    static bool sForkHandlers = false;
    if (!sForkHandlers) pthread_atfork(LockBeforeFork, UnlockAfterFork, UnlockAfterFork);
    sForkHandlers = true;
}

int GetLargestFreeSysMem() {
    // Overcommit makes probing the host allocator meaningless: the arena is what there is.
    if (!ArenaMapped()) MapArena(kArenaDefaultSize);
    return ArenaFreeBytes();
}

int MemNumHeaps() { return gNumHeaps; }

int MemFindHeap(const char *name) {
    for (int i = 0; i < gNumHeaps; i++)
        if (strcmp(gHeaps[i].Name(), name) == 0) return i;
    return -1;
}

Heap *MemHeapPtr(int heap) { return heap >= 0 && heap < gNumHeaps ? &gHeaps[heap] : nullptr; }

const char *MemHeapName(int heap) {
    if (!ORV_CHECK(heap >= 0 && heap < gNumHeaps)) return "";
    return gHeaps[heap].Name();
}

int MemHeapSize(int heap) {
    if (!ORV_CHECK(heap >= 0 && heap < gNumHeaps)) return 0;
    return gHeaps[heap].SizeWords() * 4;
}

void MemPrint(int heap, TextStream &ts, bool freeOnly) {
    if (!ORV_CHECK(heap >= 0 && heap < gNumHeaps)) return;
    HeapLock lock;
    gHeaps[heap].Print(ts, freeOnly);
}

void MemFreeBlockStats(int heapNum, int &numBlocks, int &freeBytes, int &biggestBytes) {
    numBlocks = freeBytes = biggestBytes = 0;
    if (!ORV_CHECK(heapNum < MAX_HEAPS)) return;
    if (heapNum < 0 || heapNum >= gNumHeaps) return;
    HeapLock lock;
    if (!OnIop()) DrainIopFrees();
    gHeaps[heapNum].FreeBlockStats(numBlocks, freeBytes, biggestBytes);
}

int CurrentThreadId() { return GetThreadId(); }

int MemMainThreadId() { return gMainThreadId; }

void MemPushHeap(int iHeap) {
    if (!ORV_CHECK(iHeap >= -1 && iHeap < gNumHeaps)) return;
    if (!ORV_CHECK(gHeapStackSize < kHeapStackSize)) return;
    gHeapStack[gHeapStackSize++] = iHeap;
    StackChanged();
}

void MemPopHeap() {
    if (!ORV_CHECK(gHeapStackSize > 0)) return;
    gHeapStackSize--;
    StackChanged();
}

int GetCurrentHeapNum() { return gHeapStackSize ? gHeapStack[gHeapStackSize - 1] : -1; }

int MemGetHeap() { return GetCurrentHeapNum(); }

int MemHeapStackSize() { return gHeapStackSize; }

namespace {

// The common call is a thread of the main processor outside every heap call, taking a free lock
// with nothing handed back waiting: a few tests inline. Anything else goes the full way.
// While the process has one thread the lock is free and nobody else can take it: a plain store
// marks it taken, sparing the locked exchange, which would also wait for every store before it
// (the last call's missed header writes). A thread started inside the call sees the mark, since
// starting one orders memory.
inline bool TryFastLock() {
    if (__builtin_expect(tOnIop != 0 || tHeapDepth != 0, 0)) return false;
    if (__builtin_expect(__libc_single_threaded != 0, 1)) {
        gHeapBusy.store(true, std::memory_order_relaxed);
        return true;
    }
    return !gHeapBusy.exchange(true, std::memory_order_acquire);
}

__attribute__((noinline, cold)) void DrainIopFreesCold() { DrainIopFrees(); }

__attribute__((noinline, cold)) void *PlatformAllocTracked(int bytes, const char *name, int align) {
    void *mem = PlatformAlloc(bytes, align);
    if (mem) MemTrackAlloc(bytes, bytes, name, mem, false, 0);
    return mem;
}

// A request checked, under the lock, with the handed-back blocks freed.
__attribute__((noinline)) void *AllocTracked(Heap *heap, int bytes, const char *name, int align) {
    if (!heap) return PlatformAllocTracked(bytes, name, align);
    int total;
    // Only the bytes asked for are the caller's: under the sanitiser the rest stays poisoned.
    int *mem = heap->Alloc(Heap::WordsFor(bytes), Heap::AlignShift(align), total, bytes);
    if (mem) MemTrackAlloc(bytes, total * 4, name, mem, false, heap->GetStrategy());
    return mem;
}

// Without a tracker nothing is needed after the heap's call: the caller keeps nothing across it.
inline void *AllocLocked(int bytes, const char *name, int align) {
    MemCountAlloc();
    Heap *heap = CurrentHeap();
    if (__builtin_expect(!heap || gMemTracker, 0)) return AllocTracked(heap, bytes, name, align);
    int total;
    return heap->Alloc(Heap::WordsFor(bytes), Heap::AlignShift(align), total, bytes);
}

__attribute__((noinline)) void *MemAllocSlow(int bytes, const char *name, int align);
__attribute__((noinline)) void MemFreeSlow(void *mem);

}

int gMemAllocCount;

void *MemAlloc(int bytes, const char *name, int align) {
    if ((bytes | align) >= 0 && TryFastLock()) {
        HeapLock lock(HeapLock::kTaken);
        if (__builtin_expect(gIopFrees.load(std::memory_order_relaxed) != nullptr, 0))
            DrainIopFreesCold();
        return AllocLocked(bytes, name, align);
    }
    return MemAllocSlow(bytes, name, align);
}

namespace {
void *MemAllocSlow(int bytes, const char *name, int align) {
    if (bytes < 0 || align < 0) {
        DebugFail(MakeString("MemAlloc: bad request of %d bytes aligned %d (%s)\n", bytes,
                                 align, name));
        return nullptr;
    }
    if (OnIop()) return PlatformAlloc(bytes, align);
    HeapLock lock;
    DrainIopFrees();
    return AllocLocked(bytes, name, align);
}
}

void *MemAllocTemp(int bytes, const char *name, int align) {
    if (!CurrentHeap()) return MemAlloc(bytes, name, align);
    MemDoTempAllocations temp;
    return MemAlloc(bytes, name, align);
}

namespace {

bool InSomeHeap(const void *mem) { return HeapOwning(mem) != nullptr; }

ORV_NO_ASAN void PushIopFree(void *mem) {
    void *head = gIopFrees.load(std::memory_order_relaxed);
    do {
        *(void *volatile *)mem = head;
    } while (!gIopFrees.compare_exchange_weak(head, mem, std::memory_order_release,
                                              std::memory_order_relaxed));
}

ORV_NO_ASAN void *NextIopFree(void *mem) { return *(void *volatile *)mem; }

// The heap the last block freed under the lock came from: the next is likely from it too.
Heap *gLastFreeHeap = nullptr;

// Inline in the free's common path: a call would cost about as much as the body.
__attribute__((always_inline)) inline void FreeInHeaps(void *mem) {
    MemTrackFree(mem);
    Heap *heap = gLastFreeHeap;
    if (!heap || !heap->Owns(mem)) {
        heap = HeapOwning(mem);
        if (heap) gLastFreeHeap = heap;
    }
    if (heap)
        heap->FreeOwned((int *)mem);
    else
        free(mem);
}

void DrainIopFrees() {
    if (!gIopFrees.load(std::memory_order_relaxed)) return;
    for (void *p = gIopFrees.exchange(nullptr, std::memory_order_acquire); p;) {
        void *next = NextIopFree(p);
        FreeInHeaps(p);
        p = next;
    }
}

}

void MemFree(void *mem) {
    if (mem && TryFastLock()) {
        HeapLock lock(HeapLock::kTaken);
        if (__builtin_expect(gIopFrees.load(std::memory_order_relaxed) != nullptr, 0))
            DrainIopFreesCold();
        FreeInHeaps(mem);
        return;
    }
    MemFreeSlow(mem);
}

namespace {
void MemFreeSlow(void *mem) {
    if (!mem) return;
    if (OnIop()) {
        if (InSomeHeap(mem))
            PushIopFree(mem);
        else
            free(mem);
        return;
    }
    HeapLock lock;
    DrainIopFrees();
    FreeInHeaps(mem);
}
}

void *MemTruncate(void *mem, int newBytes) {
    if (!mem) return nullptr;
    if (newBytes <= 0) {
        MemFree(mem);
        return nullptr;
    }
    // A heap block keeps its size for a sound-processor thread: shrinking it would touch the heap.
    if (OnIop() && InSomeHeap(mem)) return mem;
    HeapLock lock;
    if (!OnIop()) DrainIopFrees();
    int words = int(((long)newBytes + 3) >> 2);
    if (Heap *heap = HeapOwning(mem)) {
        int total;
        if (int *p = heap->Truncate((int *)mem, words, total)) {
            MemPoison((char *)p + newBytes, (size_t)words * 4 - newBytes);
            MemTrackRealloc(mem, newBytes, total * 4, p);
            return p;
        }
    }
    if (OnIop()) return realloc(mem, newBytes);
    // Once realloc has run the old address is only the tracker's key, never dereferenced.
    void *volatile oldKey = mem;
    void *p = realloc(mem, newBytes);
    if (p) MemTrackRealloc(oldKey, newBytes, newBytes, p);
    return p;
}

MemDoTempAllocations::MemDoTempAllocations() : mStrategy(-1) {
    HeapLock lock;
    if (Heap *heap = CurrentHeap()) {
        mStrategy = heap->GetStrategy();
        heap->SetStrategy(Heap::kLastFit);
    }
}

MemDoTempAllocations::~MemDoTempAllocations() {
    HeapLock lock;
    Heap *heap = CurrentHeap();
    ORV_ASSERT(heap);
    if (heap && mStrategy >= 0) heap->SetStrategy((Heap::Strategy)mStrategy);
}
