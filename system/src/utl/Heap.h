#pragma once
#include "utl/HeapFreeBlock.h"
#include "utl/HeapIndex.h"

class TextStream;

// One heap: an address-ordered chain of free blocks over a fixed region, sizes in 32-bit words.
// An allocated region is zero or more pad words (0), one header word (bits 0-23 the region's
// words, bits 24-31 the pad words) and the caller's words. The chain is the address index's:
// it marks where each free block starts and ends. Indexes find the block each strategy picks
// without walking the chain: the address index always (its bounds exact while the heap fits by
// first or last fit), the size index while the heap fits by best fit and the time stamp index
// while it fits by least recently freed.
class Heap {
public:
    enum Strategy { kFirstFit = 0, kBestFit = 1, kLRUFit = 2, kLastFit = 3 };
    enum {
        kMinBlockWords = 3,
        kSplitWords = 9,             // remainders below this stay inside the block
        kMaxBlockWords = 0xFFFFFF - 16, // the header holds 24 bits of size
    };

    // The chosen block with its size and stamp as the search saw them, so that the allocation
    // need not read them back from the block.
    struct FreeBlockInfo {
        FreeBlock *mBlock;
        int mPadWords;
        int mSizeWords;
        int mTimeStamp;
    };

    constexpr Heap()
        : mStart(nullptr), mName(""), mSizeWords(0), mNumber(0), mIsHandleHeap(false),
          mDebugLevel(0), mStrategy(kFirstFit), mAllocFn(&Heap::AllocAny),
          mFreeFn(&Heap::FreeAny), mNextHeap(nullptr), mRegistered(false) {}
    ~Heap();
    Heap(const Heap &) = delete;
    Heap &operator=(const Heap &) = delete;

    void Init(const char *name, int number, int *raw, int sizeWords, bool handle, Strategy strategy,
              int debug);
    // Returns the caller's pointer aligned to 4 << alignShift bytes; outWords is the region size.
    // Under the address sanitiser the caller may use `callerBytes` of it (all its words when
    // negative); the rest stays poisoned.
    int *Alloc(int words, int alignShift, int &outWords, int callerBytes = -1) {
        return mAllocFn(this, words, alignShift, outWords, callerBytes);
    }
    // False when the pointer lies outside this heap.
    bool Free(int *mem) {
        if (!Owns(mem)) return false;
        mFreeFn(this, mem);
        return true;
    }
    // For a caller that knows the heap owns the block.
    void FreeOwned(int *mem) { mFreeFn(this, mem); }
    // Shrinks a block to `words` caller words; null when the pointer lies outside this heap.
    int *Truncate(int *mem, int words, int &outWords);
    // Closes at most one gap of a handle heap, moving up to the budget.
    void Compact(int budgetBytes, bool strict);
    void Print(TextStream &ts, bool freeOnly);
    void FreeBlockStats(int &numBlocks, int &freeBytes, int &biggestBytes);

    bool Owns(const void *mem) const {
        return (const char *)mem >= (const char *)mStart &&
               (const char *)mem < (const char *)(mStart + mSizeWords);
    }
    bool IsHandle() const { return mIsHandleHeap; }
    const char *Name() const { return mName; }
    int Number() const { return mNumber; }
    int *Start() const { return mStart; }
    int SizeWords() const { return mSizeWords; }
    int DebugLevel() const { return mDebugLevel; }
    Strategy GetStrategy() const { return mStrategy; }
    // Last fit (what temporary allocations switch to) keeps the indexes of the strategy before.
    void SetStrategy(Strategy s);
    FreeBlock *FirstFreeBlock() const { return NextFree(-1); }
    // The free block after `block` in address order; null after the last.
    FreeBlock *NextFreeBlock(const FreeBlock *block) const { return NextFree(OffsetOf(block)); }
    // The heap whose region holds `p`, among every heap set up and not yet destroyed.
    static const Heap *Holding(const void *p);

    // The words a request of `bytes` takes (caller's words and the header, at least 3).
    static int WordsFor(int bytes) {
        long words = (((long)bytes + 3) >> 2) + 1;
        return words < kMinBlockWords ? kMinBlockWords : int(words);
    }
    // The alignment of a request in words as a power of two: 16 bytes by default.
    static int AlignShift(int align) {
        if (align == 0) return 2;
        // The least log with 2^log >= align, at most 31; past 2^30 the shift would overflow,
        // and such an alignment is refused by Alloc.
        int log = align <= 1 ? 0 : 32 - __builtin_clz((unsigned)align - 1);
        return log > 2 ? log - 2 : 0;
    }

    void FirstFit(int words, int alignShift, FreeBlockInfo &info);
    void BestFit(int words, int alignShift, FreeBlockInfo &info);
    void LRUFit(int words, int alignShift, FreeBlockInfo &info);
    void LastFit(int words, int alignShift, FreeBlockInfo &info);

private:
    // The order index kept beside the address index: none, the size index (best fit, and last
    // fit after it) or the stamp index (least recently freed, and last fit after it). At most
    // one is kept. Allocations and frees know it at compile time, so that each set of indexes
    // gets code of its own with every index step inline (a call per step would cost more than
    // most steps); kAnyIndex asks the indexes.
    enum IndexSet { kAnyIndex = -1, kAddressOnly = 0, kSizeIndex = 1, kStampIndex = 2 };
    template <int K> bool SizeIndexed() const {
        return K == kAnyIndex ? mBySize.Active() : K == kSizeIndex;
    }
    template <int K> bool StampIndexed() const {
        return K == kAnyIndex ? mByStamp.Active() : K == kStampIndex;
    }
    // The address index keeps its summary while an order index is kept: it is the order index
    // that lets the address bounds stay loose, and last fit (a short spell, as a rule) keeps
    // both as they are.
    template <int K> static constexpr int Summary() {
        return K == kAnyIndex ? -1 : K != kAddressOnly;
    }
    // Free space is poisoned under the address sanitiser: these read and write it unchecked (a
    // template takes its attributes from here).
    template <int K, int S>
    ORV_NO_ASAN int *AllocWith(int words, int alignShift, int &outWords, int callerBytes);
    template <int K> ORV_NO_ASAN void FreeWith(int *mem);
    // Where calls enter, each with every step inline. Plain functions: a call through a member
    // pointer would first ask whether it names a virtual function.
    template <int K, int S>
    ORV_NO_ASAN __attribute__((noinline, flatten)) static int *
    AllocVia(Heap *h, int words, int alignShift, int &outWords, int callerBytes) {
        return h->AllocWith<K, S>(words, alignShift, outWords, callerBytes);
    }
    template <int K> ORV_NO_ASAN __attribute__((noinline, flatten)) static void FreeVia(Heap *h, int *mem) {
        h->FreeWith<K>(mem);
    }
    // Frees the region of `words` words at `off` (under a new stamp), joined with free
    // neighbours; `fill` marks its words dead at a debug level.
    template <int K = kAnyIndex> ORV_NO_ASAN void AddFree(int off, int words, bool fill);
    // The entries before the heap chose: they choose, then call what they chose.
    static int *AllocAny(Heap *h, int words, int alignShift, int &outWords, int callerBytes);
    static void FreeAny(Heap *h, int *mem);
    // Calls go straight to the code for the heap's strategy and indexes: chosen again whenever
    // either changes.
    void Dispatch();
    __attribute__((noinline, cold)) void AllocFailure(int words);
    FreeBlock *BlockAt(int off) const { return (FreeBlock *)(mStart + off); }
    int OffsetOf(const void *p) const { return int((const int *)p - mStart); }
    FreeBlock *NextFree(int off) const {
        int next = mByAddress.After(off);
        return next < 0 ? nullptr : BlockAt(next);
    }
    // Keep the indexes in step with the chain: a block enters, leaves, or changes in place
    // from the size and stamp it had. A block entered by its offset is not touched: its stamp
    // index hint is returned (0 without that index) for the caller to write.
    template <int K = kAnyIndex> ORV_NO_ASAN void Indexed(FreeBlock *block) {
        int hint = Indexed<K>(OffsetOf(block), block->mSizeWords, block->mTimeStamp);
        if (StampIndexed<K>()) block->mIndexHint = hint;
    }
    template <int K = kAnyIndex> ORV_NO_ASAN int Indexed(int off, int words, int stamp);
    template <int K = kAnyIndex> ORV_NO_ASAN void Unindexed(FreeBlock *block, int words, int stamp);
    template <int K = kAnyIndex>
    ORV_NO_ASAN void Reindexed(FreeBlock *block, int oldWords, int oldStamp);
    // The block of `words` at `off` gave way to one of `tailWords` at `tailOff`, the rest of it
    // under the same stamp; the tail is not touched, and its hint is returned as Indexed's is.
    template <int K = kAnyIndex>
    ORV_NO_ASAN int Replaced(int off, int words, int tailOff, int tailWords, int stamp);
    __attribute__((noinline)) void RebuildOrderIndexes();

    int *mStart;
    const char *mName;
    int mSizeWords;
    int mNumber;
    bool mIsHandleHeap;
    int mDebugLevel;
    Strategy mStrategy;
    int *(*mAllocFn)(Heap *, int, int, int &, int);
    void (*mFreeFn)(Heap *, int *);
    HeapAddressIndex mByAddress;
    HeapOrderIndex mBySize;
    HeapStampIndex mByStamp;
    Heap *mNextHeap;  // every live heap, for a free block to find its own
    bool mRegistered;
};

// Shared by every heap: each new free block takes the next value.
extern int gTimeStamp;

enum { kDeadFill = (int)0xDEADDEAD, kAllocFill = (int)0xABCDABCD };
