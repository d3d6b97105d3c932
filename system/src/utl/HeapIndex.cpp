#include "utl/HeapIndex.h"
#include "utl/Fail.h"
#include "utl/HeapIndexInline.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// The tables are bookkeeping of the host, not memory of the console: they come from the host
// allocator, which cannot call back into a heap.
void *Checked(void *mem, size_t bytes) {
    if (!mem) DebugFail(MakeString("No host memory for a heap index of %d bytes\n", (int)bytes));
    return mem;
}

void *TableAlloc(void *old, size_t bytes) { return Checked(realloc(old, bytes ? bytes : 1), bytes); }

// A table that starts on a cache line; `bytes` is whole lines.
void *LineTableAlloc(size_t bytes) { return Checked(aligned_alloc(64, bytes), bytes); }

// Levels over `leaves` entries, each shrinking by `fan` until one group holds the top, in one
// zeroed table; each level takes `groupElems` elements per group of `fan` entries.
template <class T>
int LayOut(T *&table, T **level, int *count, int leaves, int fan, int groupElems) {
    const int kMax = HeapAddressIndex::kMaxLevels;
    int counts[kMax], total = 0, levels = 0;
    for (int n = leaves;; n = (n + fan - 1) / fan) {
        counts[levels++] = n;
        total += (n + fan - 1) / fan * groupElems;
        if (n <= fan || levels == kMax) break;
    }
    table = (T *)TableAlloc(table, sizeof(T) * total);
    memset(table, 0, sizeof(T) * total);
    T *at = table;
    for (int l = 0; l < levels; l++) {
        level[l] = at;
        if (count) count[l] = counts[l];
        at += (counts[l] + fan - 1) / fan * groupElems;
    }
    return levels;
}

// A big heap's bit table is read at random, a line or two a call: on small pages most of those
// reads would miss the TLB as well. Where the host gives huge pages on request, such a table
// gets its own, mapped at their alignment; elsewhere the mapping is plain.
const size_t kHugePage = 2u << 20;
const size_t kHugeTableBytes = 256u << 10;

size_t MappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

void *HugeTableAlloc(size_t bytes) {
    size_t len = MappedBytes(bytes);
    // Mapped a page over, so that an aligned start lies inside; the rest is unmapped again.
    void *raw = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    if (raw == MAP_FAILED) return Checked(nullptr, bytes);
    uintptr_t start = (uintptr_t)raw, aligned = (start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    munmap((void *)(aligned + len), start + kHugePage - aligned);
#ifdef MADV_HUGEPAGE
    madvise((void *)aligned, len, MADV_HUGEPAGE);
#endif
    return (void *)aligned; // zeroed
}

}

void *HeapAddressIndex::BitsAlloc(size_t bytes) {
    if (bytes < kHugeTableBytes) {
        void *mem = TableAlloc(nullptr, bytes);
        memset(mem, 0, bytes);
        return mem;
    }
    void *mem = HugeTableAlloc(bytes);
    // A table that could not be mapped leaves nothing to unmap.
    if (mem) mBitsMapped = MappedBytes(bytes);
    return mem;
}

void HeapAddressIndex::BitsFree() {
    if (mBitsMapped)
        munmap(mBits, mBitsMapped);
    else
        free(mBits);
    mBits = nullptr;
    mBitsMapped = 0;
}

HeapBoundTree::~HeapBoundTree() { free(mTable); }

void HeapBoundTree::Reset(int entries) {
    mLevels = LayOut(mTable, mLevel, mCount, entries > 0 ? entries : 1, kFan, kFan);
}

void HeapBoundTree::Rebuild() {
    for (int l = 1; l < mLevels; l++)
        for (int g = 0; g < mCount[l]; g++) mLevel[l][g] = (uint8_t)GroupLargest(l - 1, g);
}

HeapAddressIndex::~HeapAddressIndex() {
    BitsFree();
    free(mSum);
}

void HeapAddressIndex::Reset(const int *start, int words) {
    mStart = start;
    mChunks = words > 0 ? (words + 63) >> 6 : 0;
    BitsFree();
    mBits = (ChunkBitPair *)BitsAlloc(sizeof(ChunkBitPair) * (mChunks ? mChunks : 1));
    mTree.Reset(mChunks);
    // The summary's groups are words of 64 bits.
    mSumLevels = LayOut(mSum, mSumLevel, nullptr, mChunks ? mChunks : 1, 64, 1);
    mSummed = false;
}

void HeapAddressIndex::SetSummed(bool summed) {
    if (summed == mSummed) return;
    mSummed = summed;
    // Nothing to build before the first reset.
    if (!summed || !mSumLevels) return;
    // Built again from the bits: nothing kept it while it was off.
    memset(mSum, 0, sizeof(uint64_t) * (mSumLevel[mSumLevels - 1] + 1 - mSum));
    for (int c = 0; c < mChunks; c++)
        if (mBits[c].mStarts) Occupied(c);
}

int HeapAddressIndex::SetAfter(int level, int i) const {
    i++;
    int w = i >> 6;
    // The top level is one word.
    int words = level + 1 < mSumLevels ? int(mSumLevel[level + 1] - mSumLevel[level]) : 1;
    if (w >= words) return -1;
    uint64_t bits = mSumLevel[level][w] & (~(uint64_t)0 << (i & 63));
    if (bits) return w * 64 + __builtin_ctzll(bits);
    if (level + 1 >= mSumLevels) {
        for (w++; w < words; w++)
            if (mSumLevel[level][w]) return w * 64 + __builtin_ctzll(mSumLevel[level][w]);
        return -1;
    }
    w = SetAfter(level + 1, w);
    return w < 0 ? -1 : w * 64 + __builtin_ctzll(mSumLevel[level][w]);
}

void HeapAddressIndex::SetExact(bool exact) { mExact = exact; }

int HeapAddressIndex::After(int off) const {
    off++;
    if (off < 0) off = 0;
    int chunk = off >> 6;
    if (chunk >= mChunks) return -1;
    uint64_t above = mBits[chunk].mStarts & (~(uint64_t)0 << (off & 63));
    if (above) return chunk * 64 + __builtin_ctzll(above);
    if (mSummed) {
        chunk = SetAfter(0, chunk);
        return chunk < 0 ? -1 : chunk * 64 + __builtin_ctzll(mBits[chunk].mStarts);
    }
    for (chunk = mTree.First(chunk + 1, 1); chunk >= 0; chunk = mTree.First(chunk + 1, 1)) {
        if (uint64_t bits = mBits[chunk].mStarts) return chunk * 64 + __builtin_ctzll(bits);
        Emptied(chunk);
    }
    return -1;
}

HeapOrderIndex::~HeapOrderIndex() {
    if (mRests)
        for (int c = 0; c < kClasses; c++)
            if (mRests[c].mItems != mRests[c].mInline) free(mRests[c].mItems);
    free(mRests);
    free(mHeads);
}

// The heads and rests of classes the bitmaps mark empty are not read.
void HeapOrderIndex::SetActive(bool active) {
    mActive = active;
    if (active && !mRests) {
        // A record a line: a class's rest costs one line until it outgrows the record.
        mRests = (Rest *)LineTableAlloc(sizeof(Rest) * kClasses);
        memset(mRests, 0, sizeof(Rest) * kClasses);
        for (int c = 0; c < kClasses; c++) {
            mRests[c].mItems = mRests[c].mInline;
            mRests[c].mCapacity = kInlineKeys;
        }
        mHeads = (uint64_t *)TableAlloc(nullptr, sizeof(uint64_t) * kClasses);
    }
    memset(mNonEmpty, 0, sizeof(mNonEmpty));
    memset(mHasRest, 0, sizeof(mHasRest));
}

// Room at the end of a full array, sliding it down or growing it; returns where `at` went.
int HeapOrderIndex::Grow(Rest &rest, int at) {
    int used = rest.mEnd - rest.mBegin;
    int &capacity = rest.mCapacity;
    if (rest.mBegin > used) {
        // Half the array or more is spent at the front: slide down.
        memmove(rest.mItems, rest.mItems + rest.mBegin, sizeof(uint64_t) * used);
    } else {
        capacity *= 2;
        uint64_t *items = (uint64_t *)TableAlloc(nullptr, sizeof(uint64_t) * capacity);
        if (used) memcpy(items, rest.mItems + rest.mBegin, sizeof(uint64_t) * used);
        if (rest.mItems != rest.mInline) free(rest.mItems);
        rest.mItems = items;
    }
    at -= rest.mBegin;
    rest.mBegin = 0;
    rest.mEnd = used;
    return at;
}

HeapStampIndex::~HeapStampIndex() {
    free(mKeys);
    free(mSizes);
    free(mMovedBase);
    free(mMovedLive);
}

void HeapStampIndex::SetActive(bool active) {
    mActive = active;
    mErased = -1;
    mEnd = mLive = mMovedEnd = 0;
    if (!active) {
        free(mKeys);
        free(mSizes);
        free(mMovedBase);
        free(mMovedLive);
        mKeys = nullptr;
        mSizes = nullptr;
        mMovedBase = nullptr;
        mMovedLive = nullptr;
        mCapacity = 0;
        mTree.Reset(0);
        return;
    }
    Repack(64);
}

// In place, so that the row and its tree stay in the lines they had. The live entries are found
// from their bounds, sixteen at a time: a gap's slot is not read.
void HeapStampIndex::Repack(int capacity) {
    bool grown = capacity != mCapacity;
    if (grown) {
        mKeys = (uint64_t *)TableAlloc(mKeys, sizeof(*mKeys) * capacity);
        mSizes = (int *)TableAlloc(mSizes, sizeof(*mSizes) * capacity);
    }
    uint8_t *bounds = mTree.Entries();
    int n = 0;
    int groups = (mEnd + HeapBoundTree::kFan - 1) / HeapBoundTree::kFan;
    if (groups) {
        mMovedBase = (int *)TableAlloc(mMovedBase, sizeof(*mMovedBase) * groups);
        mMovedLive = (uint16_t *)TableAlloc(mMovedLive, sizeof(*mMovedLive) * groups);
    }
    mMovedEnd = mEnd;
    // Level 0 is padded to whole groups, and every bound from mEnd on is 0.
    for (int g = 0; g < mEnd; g += HeapBoundTree::kFan) {
        unsigned mask = heap_index::GroupMask(bounds + g, 1);
        mMovedBase[g / HeapBoundTree::kFan] = n;
        mMovedLive[g / HeapBoundTree::kFan] = (uint16_t)mask;
        for (unsigned live = mask; live; live &= live - 1) {
            int i = g + __builtin_ctz(live);
            mKeys[n] = mKeys[i];
            mSizes[n] = mSizes[i];
            bounds[n++] = bounds[i];
        }
    }
    if (grown) {
        mTree.Reset(capacity);
        bounds = mTree.Entries();
        for (int i = 0; i < n; i++) bounds[i] = (uint8_t)HeapBoundTree::Rounded(mSizes[i]);
    } else if (mEnd > n) {
        memset(bounds + n, 0, mEnd - n);
    }
    mTree.Rebuild();
    mCapacity = capacity;
    mEnd = mLive = n;
}

void HeapStampIndex::Collect(uint64_t key, int size) {
    if (mEnd == mCapacity) Repack(mCapacity * 2);
    mTree.Entries()[mEnd] = (uint8_t)HeapBoundTree::Rounded(size);
    mKeys[mEnd] = key;
    mSizes[mEnd++] = size;
    mLive++;
}

void HeapStampIndex::Sort() {
    struct Entry {
        uint64_t mKey;
        int mSize;
    };
    Entry *entries = (Entry *)TableAlloc(nullptr, sizeof(Entry) * (mEnd ? mEnd : 1));
    for (int i = 0; i < mEnd; i++) entries[i] = {mKeys[i], mSizes[i]};
    std::sort(entries, entries + mEnd,
              [](const Entry &a, const Entry &b) { return a.mKey < b.mKey; });
    uint8_t *bounds = mTree.Entries();
    for (int i = 0; i < mEnd; i++) {
        mKeys[i] = entries[i].mKey;
        mSizes[i] = entries[i].mSize;
        bounds[i] = (uint8_t)HeapBoundTree::Rounded(mSizes[i]);
    }
    free(entries);
    Repack(mCapacity);
}
