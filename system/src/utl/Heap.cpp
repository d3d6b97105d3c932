#include "utl/Heap.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/HeapIndexInline.h"
#include "utl/MemHandle.h"
#include "utl/MemTrack.h"
#include "utl/MemTrackAllocInfo.h"
#include "utl/TextStream.h"
#include "platform/ee/Kernel.h"
#include <cstdint>
#include <cstring>

int gTimeStamp = 0;

namespace {

// Word by word through a volatile pointer: a library fill would be checked against the poison.
ORV_NO_ASAN void Fill(int *from, int *to, int value) {
    for (volatile int *p = from; p < to; p++) *p = value;
}

int HeaderWords(int header) { return header & 0xFFFFFF; }
int HeaderPad(int header) { return (unsigned)header >> 24; }

// The header of the allocated region that starts at `region`: its first non-zero word.
ORV_NO_ASAN int *FindHeader(int *region, int *limit) {
    while (region < limit && *region == 0) region++;
    return region < limit ? region : nullptr;
}

// The caller's word address for a block at word address w: the next multiple of 2^a above it.
// That lies 2^a - (w mod 2^a) words on, so the pad before its header is the low bits of ~w.
int PadFor(FreeBlock *block, int alignShift) {
    uintptr_t w = (uintptr_t)block >> 2;
    return int(~w & (((uintptr_t)1 << alignShift) - 1));
}

// Moves `words` words down, 16 bytes at a time in ascending order (dst < src). Word by word,
// since headers and padding move with the data.
ORV_NO_ASAN void qwMemCpy(int *dst, const int *src, int words) {
    volatile int *d = dst;
    const volatile int *s = src;
    for (int i = 0; i < words; i += 4) {
        for (int k = 0; k < 4; k++) d[i + k] = s[i + k];
    }
}

// After a compaction step moved `moved` words down by `delta`: the space left behind is free and
// each moved block's words after its header are its caller's again.
ORV_NO_ASAN void UnpoisonMoved(int *base, int moved, int delta) {
    MemPoison(base, (size_t)(moved + delta) * 4);
    for (int *region = base; region < base + moved;) {
        int *header = FindHeader(region, base + moved);
        if (!header) break;
        int words = HeaderWords(*header);
        if (words <= 0) break;
        MemUnpoison(header + 1, (size_t)(region + words - (header + 1)) * 4);
        region += words;
    }
}

}

namespace {
// Every heap set up and not yet destroyed.
Heap *gLiveHeaps = nullptr;
}

Heap::~Heap() {
    for (Heap **link = &gLiveHeaps; *link; link = &(*link)->mNextHeap) {
        if (*link == this) {
            *link = mNextHeap;
            break;
        }
    }
}

const Heap *Heap::Holding(const void *p) {
    for (const Heap *h = gLiveHeaps; h; h = h->mNextHeap)
        if (h->Owns(p)) return h;
    return nullptr;
}

FreeBlock *FreeBlock::Next() const {
    const Heap *heap = Heap::Holding(this);
    return heap ? heap->NextFreeBlock(this) : nullptr;
}

ORV_NO_ASAN void Heap::Init(const char *name, int number, int *raw, int sizeWords, bool handle,
                Strategy strategy, int debug) {
    mName = name;
    mNumber = number;
    mIsHandleHeap = handle;
    mDebugLevel = debug;
    mStrategy = strategy;
    if (!mRegistered) {
        mNextHeap = gLiveHeaps;
        gLiveHeaps = this;
        mRegistered = true;
    }
    mStart = raw;
    mSizeWords = 0;
    mBySize.SetActive(false);
    mByStamp.SetActive(false);
    Dispatch();
    if (!raw) {
        mByAddress.Reset(nullptr, 0);
        DebugFail(MakeString("Could not allocate %d bytes for heap %s\n", sizeWords * 4, name));
        return;
    }
    mStart = (int *)(((uintptr_t)raw + 15) & ~(uintptr_t)15);
    mSizeWords = sizeWords - int(mStart - raw);
    // Handle-heap blocks move in 16-byte steps, so every gap must stay a multiple of 16 bytes.
    if (handle) mSizeWords &= ~3;
    if (mSizeWords < kMinBlockWords) {
        if (mSizeWords < 0) mSizeWords = 0;
        mByAddress.Reset(mStart, 0);
        return;
    }
    mByAddress.Reset(mStart, mSizeWords);
    MemPoison(mStart, (size_t)mSizeWords * 4);
    AddFree(0, mSizeWords, true);
    SetStrategy(strategy);
}

void Heap::SetStrategy(Strategy s) {
    mStrategy = s;
    // Only searches by address need the address tree's bounds to fall at once.
    mByAddress.SetExact(s == kFirstFit || s == kLastFit);
    if (s != kLastFit) {
        bool bySize = s == kBestFit, byStamp = s == kLRUFit;
        bool build = (bySize && !mBySize.Active()) || (byStamp && !mByStamp.Active());
        if (!bySize && mBySize.Active()) mBySize.SetActive(false);
        if (!byStamp && mByStamp.Active()) mByStamp.SetActive(false);
        if (build) RebuildOrderIndexes();
    }
    Dispatch();
}

ORV_NO_ASAN void Heap::RebuildOrderIndexes() {
    bool bySize = mStrategy == kBestFit, byStamp = mStrategy == kLRUFit;
    if (bySize) mBySize.SetActive(true);
    if (byStamp) mByStamp.SetActive(true);
    for (int off = mByAddress.After(-1); off >= 0; off = mByAddress.After(off)) {
        FreeBlock *b = BlockAt(off);
        if (bySize) mBySize.Insert(off, b->mSizeWords);
        if (byStamp) mByStamp.Collect(HeapStampIndex::Key(b->mTimeStamp, off), b->mSizeWords);
    }
    if (byStamp) mByStamp.Sort();
    Dispatch();
}

template <int K> ORV_NO_ASAN int Heap::Indexed(int off, int words, int stamp) {
    mByAddress.Add<Summary<K>()>(off, words);
    if (SizeIndexed<K>()) mBySize.Insert(off, words);
    if (!StampIndexed<K>()) return 0;
    return mByStamp.Insert(HeapStampIndex::Key(stamp, off), words);
}

template <int K> ORV_NO_ASAN void Heap::Unindexed(FreeBlock *block, int words, int stamp) {
    int off = OffsetOf(block);
    mByAddress.Remove<Summary<K>()>(off, words);
    if (SizeIndexed<K>()) mBySize.Erase(off, words);
    if (StampIndexed<K>()) mByStamp.Erase(HeapStampIndex::Key(stamp, off), block->mIndexHint);
}

template <int K>
ORV_NO_ASAN int Heap::Replaced(int off, int words, int tailOff, int tailWords, int stamp) {
    mByAddress.Moved<Summary<K>()>(off, words, tailOff, tailWords);
    if (SizeIndexed<K>()) {
        mBySize.Erase(off, words);
        mBySize.Insert(tailOff, tailWords);
    }
    if (!StampIndexed<K>()) return 0;
    return mByStamp.Replace(HeapStampIndex::Key(stamp, off), HeapStampIndex::Key(stamp, tailOff),
                            tailWords);
}

template <int K> ORV_NO_ASAN void Heap::Reindexed(FreeBlock *block, int oldWords, int oldStamp) {
    int off = OffsetOf(block);
    int words = block->mSizeWords, stamp = block->mTimeStamp;
    mByAddress.Changed(off, oldWords, words);
    if (SizeIndexed<K>() && oldWords != words) {
        mBySize.Erase(off, oldWords);
        mBySize.Insert(off, words);
    }
    if (StampIndexed<K>()) {
        mByStamp.Erase(HeapStampIndex::Key(oldStamp, off), block->mIndexHint);
        block->mIndexHint = mByStamp.Insert(HeapStampIndex::Key(stamp, off), words);
    }
}

// Each strategy picks the block a walk of the chain in address order would: first fit the
// lowest that fits, best fit the smallest (the lowest of equals), least recently freed the
// oldest stamp (the lowest of equals) and last fit the highest. A block fits when its size
// covers the request and the pad its address needs.
ORV_NO_ASAN void Heap::FirstFit(int words, int alignShift, FreeBlockInfo &info) {
    for (int c = mByAddress.FirstChunk(0, words); c >= 0; c = mByAddress.FirstChunk(c + 1, words)) {
        int most = 0;
        for (uint64_t bits = mByAddress.ChunkBits(c); bits; bits &= bits - 1) {
            FreeBlock *b = BlockAt(c * 64 + __builtin_ctzll(bits));
            int pad = PadFor(b, alignShift);
            if (b->mSizeWords >= words + pad) {
                // The split's tail is written last: its line is asked for now.
                __builtin_prefetch(b->Words() + pad + words, 1);
                info = {b, pad, b->mSizeWords, b->mTimeStamp};
                return;
            }
            if (b->mSizeWords > most) most = b->mSizeWords;
        }
        mByAddress.Found(c, most);
    }
}

// Keys ascend by order, then address: the first that fits is the one.
ORV_NO_ASAN void Heap::BestFit(int words, int alignShift, FreeBlockInfo &info) {
    if (!mBySize.Active()) RebuildOrderIndexes();
    // The chain walk never takes a block of the largest int size. The pad of the block that
    // fits is the last one worked out.
    int pad = 0;
    uint64_t key = mBySize.FirstFitting(words, [&](int off, int size) {
        pad = PadFor(BlockAt(off), alignShift);
        return size >= words + pad && size < 0x7FFFFFFF;
    });
    if (!key) return;
    // The block's header is written next: reading its stamp costs no line of its own.
    FreeBlock *b = BlockAt(HeapOrderIndex::OffsetOf(key));
    info = {b, pad, HeapOrderIndex::SizeOf(key), b->mTimeStamp};
}

ORV_NO_ASAN void Heap::LRUFit(int words, int alignShift, FreeBlockInfo &info) {
    if (!mByStamp.Active()) RebuildOrderIndexes();
    int i = mByStamp.OldestFitting(words, [&](int off, int size) {
        return size >= words + PadFor(BlockAt(off), alignShift);
    });
    if (i < 0) return;
    uint64_t key = mByStamp.KeyAt(i);
    FreeBlock *b = BlockAt(HeapStampIndex::Offset(key));
    int pad = PadFor(b, alignShift);
    // The oldest block is cold: its header and the tail after the allocation are asked for now,
    // while the indexes change.
    __builtin_prefetch(b->Words() + pad, 1);
    __builtin_prefetch(b->Words() + pad + words, 1);
    info = {b, pad, mByStamp.SizeAt(i), HeapStampIndex::Stamp(key)};
}

ORV_NO_ASAN void Heap::LastFit(int words, int alignShift, FreeBlockInfo &info) {
    uintptr_t alignMask = ((uintptr_t)4 << alignShift) - 1;
    for (int c = mByAddress.LastChunk(mByAddress.NumChunks() - 1, words); c >= 0;
         c = mByAddress.LastChunk(c - 1, words)) {
        int most = 0;
        for (uint64_t bits = mByAddress.ChunkBits(c); bits;) {
            int high = 63 - __builtin_clzll(bits);
            bits &= ~((uint64_t)1 << high);
            FreeBlock *b = BlockAt(c * 64 + high);
            if (b->mSizeWords > most) most = b->mSizeWords;
            uintptr_t start = (uintptr_t)b;
            uintptr_t end = (uintptr_t)b->End();
            if (end - start < (uintptr_t)words * 4) continue;
            uintptr_t u = (end - (uintptr_t)words * 4) & ~alignMask;
            if (u < start + 4) continue;
            // The allocation's header lies far from the block's: its line is asked for now,
            // while the block shrinks in the indexes.
            __builtin_prefetch((const int *)u - 1, 1);
            info = {b, int((u - 4 - start) / 4), b->mSizeWords, b->mTimeStamp};
            return;
        }
        mByAddress.Found(c, most);
    }
}

void Heap::AllocFailure(int words) {
    int numBlocks, freeBytes, biggest;
    FreeBlockStats(numBlocks, freeBytes, biggest);
    DebugPrint(MakeString("Allocation failure, heap \"%s\", want %d bytes\n", mName, words * 4));
    DebugFail(MakeString("Allocation failure, heap \"%s\", size %d bytes\n"
                             "   Free Blocks=  %8d\n   Biggest Block=%8d\n   Free Bytes=   %8d\n",
                             mName, words * 4, numBlocks, biggest, freeBytes));
}

// Each strategy keeps its own order index (built here if it is not yet); last fit keeps the
// one of the strategy before it. Calls come here before the heap chose its entry, or while its
// strategy's index is not built: the choice is made and the call goes on to it.
int *Heap::AllocAny(Heap *h, int words, int alignShift, int &outWords, int callerBytes) {
    bool unbuilt = (h->mStrategy == kBestFit && !h->mBySize.Active()) ||
                   (h->mStrategy == kLRUFit && !h->mByStamp.Active());
    if (unbuilt)
        h->RebuildOrderIndexes(); // and chooses
    else
        h->Dispatch();
    if (h->mAllocFn != &AllocAny) return h->mAllocFn(h, words, alignShift, outWords, callerBytes);
    // No strategy of that number: nothing fits.
    ORV_ASSERT(false);
    outWords = 0;
    h->AllocFailure(words);
    return nullptr;
}

template <int K, int S>
ORV_NO_ASAN int *Heap::AllocWith(int words, int alignShift, int &outWords, int callerBytes) {
    FreeBlockInfo info = {nullptr, 0x7FFFFFFF, 0, 0};
    // Larger regions would not fit the header's 24-bit size.
    if (words <= kMaxBlockWords && (unsigned)alignShift < 24) {
        switch (S) {
        case kFirstFit: FirstFit(words, alignShift, info); break;
        case kBestFit: BestFit(words, alignShift, info); break;
        case kLRUFit: LRUFit(words, alignShift, info); break;
        case kLastFit: LastFit(words, alignShift, info); break;
        }
    }
    if (!info.mBlock) {
        outWords = 0;
        AllocFailure(words);
        return nullptr;
    }
    FreeBlock *block = info.mBlock;
    int off = OffsetOf(block);
    int size = info.mSizeWords;
    int time = info.mTimeStamp;
    int pad = info.mPadWords;
    // The block leaves the indexes unless a long pad keeps its place.
    bool padKept = pad >= kSplitWords;
    if (padKept) {
        // A long pad stays free in the block's place; the allocation starts at its header.
        block->mSizeWords = pad;
        mByAddress.SetEnd(off + pad - 1);
        Reindexed<K>(block, size, time);
        off += pad;
        size -= pad;
        pad = 0;
    }
    int total = words + pad;
    int rest = size - total;
    if (rest < kSplitWords) {
        total = size;
        mByAddress.ClearEnd(off + size - 1);
        if (!padKept) Unindexed<K>(block, size, time);
    } else {
        // The tail's line is seldom in the cache, and an x86 store that misses holds back every
        // store after it. No index reads the tail back, so its words go last, once the indexes
        // have changed and the line the search asked for is in.
        int hint = padKept ? Indexed<K>(off + total, rest, time)
                           : Replaced<K>(off, size, off + total, rest, time);
        FreeBlock *after = BlockAt(off + total);
        after->mSizeWords = rest;
        after->mTimeStamp = time;
        if (StampIndexed<K>()) after->mIndexHint = hint;
    }
    int *region = mStart + off;
    // A pad is seldom over three words: those three are zeroed whatever it is (a region holds at
    // least three words, and the header and the caller's words come after), the rest one by one.
    region[0] = region[1] = region[2] = 0;
    for (int i = 3; i < pad; i++) region[i] = 0;
    region[pad] = total | (pad << 24);
    int *mem = region + pad + 1;
    MemUnpoison(mem, callerBytes >= 0 ? (size_t)callerBytes : (size_t)(region + total - mem) * 4);
    if (mDebugLevel > 0) Fill(mem, region + total, kAllocFill);
    outWords = total;
    return mem;
}

// Joins the free neighbours found from the index's bits beside the region, so that only their
// headers are read: the one after when it starts where the region ends, the one before when it
// ends just before it. The joined block keeps the newest stamp.
template <int K> ORV_NO_ASAN void Heap::AddFree(int off, int words, bool fill) {
    FreeBlock *block = BlockAt(off);
    int end = off + words;
    int size = words, stamp = gTimeStamp++;
    if (fill && mDebugLevel > 0) Fill(block->Words() + 3, block->Words() + words, kDeadFill);
    // The block after leaves the indexes once the joined block is in: where both start in one
    // chunk, the chunk's largest only grows.
    FreeBlock *next = nullptr;
    int nextWords = 0, nextStamp = 0;
    if (end < mSizeWords && mByAddress.IsStart(end)) {
        next = BlockAt(end);
        nextWords = next->mSizeWords;
        nextStamp = next->mTimeStamp;
        size += nextWords;
        if (nextStamp > stamp) stamp = nextStamp;
    } else {
        mByAddress.SetEnd(end - 1);
    }
    if (off > 0 && mByAddress.IsEnd(off - 1)) {
        FreeBlock *prev = BlockAt(mByAddress.Before<Summary<K>()>(off));
        int prevWords = prev->mSizeWords, prevStamp = prev->mTimeStamp;
        mByAddress.ClearEnd(off - 1);
        prev->mSizeWords = prevWords + size;
        if (stamp > prevStamp) prev->mTimeStamp = stamp;
        if (mDebugLevel > 0) Fill(block->Words(), block->Words() + 3, kDeadFill);
        Reindexed<K>(prev, prevWords, prevStamp);
    } else {
        block->mSizeWords = size;
        block->mTimeStamp = stamp;
        Indexed<K>(block);
    }
    if (next) {
        Unindexed<K>(next, nextWords, nextStamp);
        if (mDebugLevel > 0) Fill(next->Words(), next->Words() + 3, kDeadFill);
    }
}

void Heap::FreeAny(Heap *h, int *mem) {
    h->Dispatch();
    h->mFreeFn(h, mem);
}

void Heap::Dispatch() {
    bool bySize = mBySize.Active(), byStamp = mByStamp.Active();
    mByAddress.SetSummed(bySize || byStamp);
    mFreeFn = bySize ? &FreeVia<kSizeIndex> : byStamp ? &FreeVia<kStampIndex> : &FreeVia<kAddressOnly>;
    // A strategy whose index is not built yet (or no strategy at all) takes the asking way.
    mAllocFn = &Heap::AllocAny;
    switch (mStrategy) {
    case kFirstFit: mAllocFn = &AllocVia<kAddressOnly, kFirstFit>; break;
    case kBestFit:
        if (bySize) mAllocFn = &AllocVia<kSizeIndex, kBestFit>;
        break;
    case kLRUFit:
        if (byStamp) mAllocFn = &AllocVia<kStampIndex, kLRUFit>;
        break;
    case kLastFit:
        mAllocFn = bySize    ? &AllocVia<kSizeIndex, kLastFit>
                   : byStamp ? &AllocVia<kStampIndex, kLastFit>
                             : &AllocVia<kAddressOnly, kLastFit>;
        break;
    }
}

template <int K> ORV_NO_ASAN void Heap::FreeWith(int *mem) {
    int header = mem[-1];
    int *region = mem - 1 - HeaderPad(header);
    int words = HeaderWords(header);
    MemPoison(region, (size_t)words * 4);
    AddFree<K>(OffsetOf(region), words, true);
}

ORV_NO_ASAN int *Heap::Truncate(int *mem, int words, int &outWords) {
    if (!Owns(mem)) return nullptr;
    int header = mem[-1];
    int pad = HeaderPad(header);
    int total = HeaderWords(header);
    // The region keeps room for a free block's three words once it is freed.
    int keep = pad + 1 + words;
    if (keep < kMinBlockWords) keep = kMinBlockWords;
    int truncWords = total - keep;
    outWords = total;
    // A grown block would let the caller write past its region.
    if (!ORV_CHECK(truncWords >= 0)) return mem;
    // What lies past the kept words is no longer the caller's.
    MemPoison(mem + words, (size_t)(total - pad - 1 - words) * 4);
    if (truncWords >= kSplitWords) {
        int *region = mem - 1 - pad;
        AddFree(OffsetOf(region) + keep, truncWords, false);
        total -= truncWords;
        mem[-1] = total | (pad << 24);
        outWords = total;
    }
    return mem;
}

ORV_NO_ASAN void Heap::Compact(int budgetBytes, bool strict) {
    if (!ORV_CHECK(mIsHandleHeap)) return;
    int budget = budgetBytes >> 2;
    for (FreeBlock *gap = FirstFreeBlock(); gap;) {
        FreeBlock *next = NextFreeBlock(gap);
        if (!next) return;
        int delta = gap->mSizeWords;
        ORV_ASSERT((delta & 0x3) == 0);
        int moved = 0;
        int *region = gap->End();
        while (region < next->Words()) {
            int *header = FindHeader(region, next->Words());
            if (!header) break;
            int words = HeaderWords(*header);
            if (strict ? moved + words > budget : moved > budget) break;
            MemHandle::Block *hb = (MemHandle::Block *)(header + 1);
            if (hb->mLockCnt != 0) break;
            MemHandle::Block *to = (MemHandle::Block *)((int *)hb - delta);
            hb->mPtr->mMem = to;
            MemTrackRealloc(hb, -1, -1, to);
            moved += words;
            region += words;
        }
        if (moved == 0) {
            gap = next;
            continue;
        }
        bool reachedNext = region == next->Words();
        int nextWords = next->mSizeWords;
        int *base = gap->Words();
        // The copy lands on the gap's words. The space left behind ends where the gap's next
        // block did, or just before the first block not moved.
        Unindexed(gap, gap->mSizeWords, gap->mTimeStamp);
        mByAddress.ClearEnd(OffsetOf(base) + delta - 1);
        if (reachedNext)
            Unindexed(next, nextWords, next->mTimeStamp);
        else
            mByAddress.SetEnd(OffsetOf(base) + moved + delta - 1);
        qwMemCpy(base, base + delta, moved);
        UnpoisonMoved(base, moved, delta);
        FreeBlock *space = (FreeBlock *)(base + moved);
        space->mSizeWords = reachedNext ? delta + nextWords : delta;
        space->mTimeStamp = gTimeStamp++;
        Indexed(space);
        FlushCache(0);
        return;
    }
}

ORV_NO_ASAN void Heap::FreeBlockStats(int &numBlocks, int &freeBytes, int &biggestBytes) {
    numBlocks = 0;
    freeBytes = 0;
    biggestBytes = 0;
    for (FreeBlock *b = FirstFreeBlock(); b; b = NextFreeBlock(b)) {
        int bytes = b->mSizeWords * 4;
        numBlocks++;
        freeBytes += bytes;
        if (bytes > biggestBytes) biggestBytes = bytes;
    }
}

namespace {

// Consecutive allocated regions of one size print as one entry.
struct AllocRun {
    int *mData = nullptr;
    int mBytes = 0;
    int mCount = 0;

    void Flush(TextStream &ts) {
        if (!mCount) return;
        if (mCount == 1)
            ts << MakeString("(%p ALLOC (size %6i)", (void *)mData, mBytes);
        else
            ts << MakeString("(%p ALLOC (size %6i %i)", (void *)mData, mBytes, mCount);
        if (AllocInfo *info = MemTrackGetInfo(mData)) {
            ts << MakeString(" (type \"%s\")", info->mType);
            ts << " (stack";
            for (int i = 0; i < AllocInfo::kStackDepth && info->mStack[i]; i++)
                ts << MakeString(" %lu", (unsigned long)info->mStack[i]);
            ts << ")";
        }
        ts << ")\n";
        mCount = 0;
    }
};

}

ORV_NO_ASAN void Heap::Print(TextStream &ts, bool freeOnly) {
    ts << ";---------------------------------------\n";
    ts << MakeString("; HEAP: %i (%s), starts %p, %d bytes\n", mNumber, mName, (void *)mStart,
                     mSizeWords * 4);
    ts << "\n";
    AllocRun run;
    int *end = mStart + mSizeWords;
    FreeBlock *free = FirstFreeBlock();
    for (int *region = mStart; region < end;) {
        if (free && free->Words() == region) {
            run.Flush(ts);
            int bytes = free->mSizeWords * 4;
            // A copy: MakeString takes its arguments by reference, and the block is poisoned.
            int stamp = free->mTimeStamp;
            ts << MakeString("(%p FREE  (size %6d) (time %5d))%s\n", (void *)region, bytes, stamp,
                             bytes > 99999 ? " ; **** big free block!" : "");
            region = free->End();
            free = NextFreeBlock(free);
            continue;
        }
        int *header = FindHeader(region, free ? free->Words() : end);
        if (!header) break;
        int words = HeaderWords(*header);
        if (words <= 0) break;
        if (!freeOnly) {
            if (run.mCount && run.mBytes == words * 4) {
                run.mCount++;
            } else {
                run.Flush(ts);
                run.mData = header + 1;
                run.mBytes = words * 4;
                run.mCount = 1;
            }
        }
        region += words;
    }
    run.Flush(ts);
    int numBlocks, freeBytes, biggest;
    FreeBlockStats(numBlocks, freeBytes, biggest);
    ts << "\n";
    ts << MakeString(";   Num Free Blocks =  %8d\n;   Total Free Bytes=  %8d\n", numBlocks, freeBytes);
    ts << "\n\n";
}
