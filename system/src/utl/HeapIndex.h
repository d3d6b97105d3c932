#pragma once
#include <cstddef>
#include <cstdint>

// Indexes over a heap's free blocks, so that finding a block, its neighbours and the block a
// strategy picks costs the same however fragmented the heap is. They live in host memory of
// their own (never in a heap), and name blocks by their word offset from the heap's start.
// The paths a heap call takes are inline, in HeapIndexInline.h, which the heap includes.

// A max tree of fan-out 16 over a row of entries: each entry's bound, then each group's largest,
// and so on up. Bounds are sizes rounded down to one byte (three bits below the leading one),
// so a group is one vector compare and a change moves up only when an entry's rounded size
// does; a search reads the entries it lands on for their exact sizes.
class HeapBoundTree {
public:
    enum { kFan = 16, kMaxLevels = 8 };

    HeapBoundTree() = default;
    ~HeapBoundTree();
    HeapBoundTree(const HeapBoundTree &) = delete;
    HeapBoundTree &operator=(const HeapBoundTree &) = delete;

    // Sizes to bounds, keeping order: exact below 16 words, then eight steps per power of two.
    static int Rounded(int words) {
        if (words < 8) return words < 0 ? 0 : words;
        // The leading one and three bits below it, the exponent above them in steps of eight.
        int shift = 28 - __builtin_clz((unsigned)words);
        return (shift << 3) + (words >> shift);
    }

    // `entries` entries, every bound 0.
    void Reset(int entries);
    int Bound(int i) const { return mLevel[0][i]; }
    // A bound that only rises; one set either way, carried up as long as a group's largest moves.
    void Raise(int i, int bound);
    void Set(int i, int bound);
    // Raise for an entry that was 0, every level above written: no branch on the bounds, which
    // an entry at the end of a row passes up as often as not.
    void RaiseFromZero(int i, int bound);
    // The groups above worked out again from the entries' bounds, written straight to `Entries`.
    uint8_t *Entries() { return mLevel[0]; }
    void Rebuild();
    // The first entry from `i` on (the last up to `i`) whose bound is `least` (1 or more) or
    // above; -1 when none.
    int First(int i, int least) const;
    int Last(int i, int least) const;

private:
    int GroupLargest(int level, int i) const;
    int Down(int level, int i, int least, bool last) const;
    int FromTop(int least, bool last) const;

    // Before its first reset a tree is one empty entry, as a reset to none makes it: a search
    // need not ask whether there is a level.
    static constexpr uint8_t kNoEntries[kFan] = {};

    uint8_t *mTable = nullptr; // every level, each padded to whole groups
    uint8_t *mLevel[kMaxLevels] = {const_cast<uint8_t *>(kNoEntries)}; // level 0 holds the entries
    int mCount[kMaxLevels] = {1};
    int mLevels = 1;
};

// Address order: one bit per heap word marks where a free block starts and another where one
// ends (its last word), so that a block's free neighbours are found from the bits beside it
// without reading theirs. A bound tree over 64-word chunks holds a bound on the largest free
// block starting in each chunk. A chunk's bound rises at once when a block grows past it. Kept
// exact, it falls as soon as its largest block's rounded size falls; kept loose, it falls only
// when a search reads the chunk's blocks, so a heap that never searches by address pays nothing
// when blocks shrink or go. Sizes are read from the blocks.
class HeapAddressIndex {
public:
    enum { kMaxLevels = HeapBoundTree::kMaxLevels };

    HeapAddressIndex() = default;
    ~HeapAddressIndex();
    HeapAddressIndex(const HeapAddressIndex &) = delete;
    HeapAddressIndex &operator=(const HeapAddressIndex &) = delete;

    // Empty, over `words` words from `start`.
    void Reset(const int *start, int words);
    // Whether chunk bounds fall at once from here on; loose ones left from before fall as
    // searches read their chunks.
    void SetExact(bool exact);
    // Whether the summary of chunks that hold a block is kept (built from the bits when it is
    // turned on). Without it the nearest block before or after an address is found from the
    // bound tree, where a chunk without a block has bound 0 while bounds are exact. Loose bounds
    // outlive their chunks' blocks, so a walk would meet those chunks: the summary is for heaps
    // with loose bounds, and one with exact bounds spares its upkeep on every chunk that fills
    // or empties.
    void SetSummed(bool summed);
    // The calls that a summary changes take whether one is kept (0 or 1) where the caller knows
    // it, -1 where it asks.
    // After a block starting at `off` appeared, went or changed size (to `words`).
    template <int S = -1> void Add(int off, int words);
    template <int S = -1> void Remove(int off, int words);
    void Changed(int off, int oldWords, int words);
    // A block of `oldWords` at `from` became one of `words` at `to`.
    template <int S = -1> void Moved(int from, int oldWords, int to, int words);

    // Where free blocks start and end (the block's last word).
    bool IsStart(int off) const { return (mBits[off >> 6].mStarts >> (off & 63)) & 1; }
    bool IsEnd(int off) const { return (mBits[off >> 6].mEnds >> (off & 63)) & 1; }
    void SetEnd(int off) { mBits[off >> 6].mEnds |= (uint64_t)1 << (off & 63); }
    void ClearEnd(int off) { mBits[off >> 6].mEnds &= ~((uint64_t)1 << (off & 63)); }

    // The nearest free block that starts before `off` (after `off`); -1 when there is none.
    template <int S = -1> int Before(int off) const;
    int After(int off) const;
    // The first chunk from `chunk` on (the last up to `chunk`) whose bound is `minWords` or more;
    // -1 when no chunk holds a block that large.
    int FirstChunk(int chunk, int minWords) const {
        // Empty chunks and the padding past the last hold 0: a block has at least one word. The
        // tree has an entry for each chunk (one for none), so it knows where they end.
        return mTree.First(chunk, HeapBoundTree::Rounded(minWords < 1 ? 1 : minWords));
    }
    int LastChunk(int chunk, int minWords) const;
    // A search read every block of `chunk`: `most` is its largest.
    void Found(int chunk, int most) {
        int bound = HeapBoundTree::Rounded(most);
        if (bound < mTree.Bound(chunk)) mTree.Set(chunk, bound);
    }
    uint64_t ChunkBits(int chunk) const { return mBits[chunk].mStarts; }
    int NumChunks() const { return mChunks; }

private:
    // The chunk's bound from its blocks' sizes; where the block at `off` is named, its size is
    // `words`, and its own words (perhaps not yet written) are not read.
    void Recalc(int chunk, int off = -1, int words = 0);
    template <int S> bool Summed() const { return S < 0 ? mSummed : S != 0; }
    // A loose bound outlived its chunk's last block: the walk that meets it sets it right.
    void Emptied(int chunk) const { mTree.Set(chunk, 0); }
    void Occupied(unsigned chunk);
    void Vacated(unsigned chunk);
    // The highest index below `i` (the lowest above) whose bit is set at summary level `level`;
    // -1 when none.
    int SetBefore(int level, int i) const;
    int SetAfter(int level, int i) const;

    // A chunk's start and end bits side by side: the bits beside a block share a cache line.
    struct ChunkBitPair {
        uint64_t mStarts, mEnds;
    };

    // Zeroed; a big table is mapped on its own (mBitsMapped its bytes, else 0).
    void *BitsAlloc(size_t bytes);
    void BitsFree();

    const int *mStart = nullptr;
    ChunkBitPair *mBits = nullptr;
    size_t mBitsMapped = 0;
    // Bitmaps of which chunks hold a free block, then which words of that map are non-zero, and
    // so on up to one word: the block before an address in a few bit scans.
    uint64_t *mSum = nullptr;
    uint64_t *mSumLevel[kMaxLevels] = {};
    int mSumLevels = 0;
    bool mSummed = false;
    // A chunk's bound is 0 when no block starts in it, or while bounds are loose, when none has
    // since a walk last met it.
    mutable HeapBoundTree mTree;
    int mChunks = 0;
    bool mExact = true;
};

// Free blocks by (size, offset) in segregated size classes, for best fit: one class per size
// below kExactWords, then kSubClasses per power of two. A bitmap marks the non-empty classes:
// the first fitting key from the request's class on is the smallest, lowest block. A class
// keeps the key of its smallest block in a row of heads, apart from the array of the rest in key
// order, and a second bitmap marks the classes that have a rest; most classes hold one block or
// none, so most changes and searches touch a head of eight bytes alone, and the heads stay in
// the cache. A key is a block's size and offset: the block's stamp is read from the block.
class HeapOrderIndex {
public:
    // Fine classes past kExactWords: a class that holds one block or none changes at its head
    // alone. The powers of two from kExactWords's to 2^31 are 24.
    enum {
        kExactWords = 256,
        kSubBits = 6,
        kSubClasses = 1 << kSubBits,
        kClasses = kExactWords + 24 * kSubClasses,
        // kExactWords's class less its shift's classes and the leading one
        kFineBase = kExactWords - (__builtin_ctz(kExactWords) - kSubBits + 1) * kSubClasses
    };

    HeapOrderIndex() = default;
    ~HeapOrderIndex();
    HeapOrderIndex(const HeapOrderIndex &) = delete;
    HeapOrderIndex &operator=(const HeapOrderIndex &) = delete;

    static uint64_t Key(int order, int off) {
        return ((uint64_t)((uint32_t)order ^ 0x80000000u) << 32) | (uint32_t)off;
    }

    static int ClassOf(int words) {
        if (words < kExactWords) return words < 0 ? 0 : words;
        // The leading one and kSubBits bits below it, the power of two above them: each class
        // of a power of two past kExactWords's follows the one before.
        int shift = 31 - kSubBits - __builtin_clz((unsigned)words);
        return (shift << kSubBits) + (words >> shift) + kFineBase;
    }

    // A block's size above its offset: keys order by size, then address. No block is of size
    // 0, so key 0 names none.
    static int SizeOf(uint64_t key) { return (int)(key >> 32); }
    static int OffsetOf(uint64_t key) { return (int)(uint32_t)key; }

    bool Active() const { return mActive; }
    void SetActive(bool active);
    void Insert(int off, int size);
    void Erase(int off, int size);

    // The first key from (minWords, 0) on whose block fits (`fits(offset, size)`); 0 when none
    // does.
    template <class Fits> uint64_t FirstFitting(int minWords, Fits fits) const;

private:
    enum { kWords = kClasses / 64 };
    // Sizes are never negative, so the key needs no sign flip.
    static uint64_t EntryKey(int size, int off) {
        return (uint64_t)(uint32_t)size << 32 | (uint32_t)off;
    }
    // A class's keys after its head, in mItems[mBegin, mEnd). A short rest lives in the
    // record's own line; a longer one in an array of its own.
    enum { kInlineKeys = 5 };
    struct alignas(64) Rest {
        uint64_t *mItems;
        int mBegin, mEnd;
        int mCapacity;
        uint64_t mInline[kInlineKeys];
    };
    static bool Has(const uint64_t *map, int c) { return (map[c >> 6] >> (c & 63)) & 1; }
    // The first non-empty class from `c` on; -1 when none.
    int NextClass(int c) const;
    // The first key of `rest` that is `from` or above.
    static int LowerBound(const Rest &rest, uint64_t from);
    // Room at the end of a full array; returns where key `at` went.
    static int Grow(Rest &rest, int at);
    void InsertRest(int c, uint64_t key);
    // The first key of `rest` from `i` on of at least `minWords` that fits; 0 when none.
    template <class Fits>
    static uint64_t ScanRest(const Rest &rest, int i, int minWords, Fits &fits) {
        for (; i < rest.mEnd; i++) {
            uint64_t key = rest.mItems[i];
            if (SizeOf(key) >= minWords && fits(OffsetOf(key), SizeOf(key))) return key;
        }
        return 0;
    }

    uint64_t *mHeads = nullptr;
    Rest *mRests = nullptr;
    uint64_t mNonEmpty[kWords] = {};
    uint64_t mHasRest[kWords] = {};
    bool mActive = false;
};

template <class Fits> uint64_t HeapOrderIndex::FirstFitting(int minWords, Fits fits) const {
    // Keys hold sizes unsigned: a request below one word starts at each class's first entry.
    uint64_t from = EntryKey(minWords < 0 ? 0 : minWords, 0);
    for (int c = NextClass(ClassOf(minWords)); c >= 0; c = NextClass(c + 1)) {
        uint64_t head = mHeads[c];
        if (SizeOf(head) >= minWords && fits(OffsetOf(head), SizeOf(head))) return head;
        if (!Has(mHasRest, c)) continue;
        const Rest &rest = mRests[c];
        if (uint64_t key = ScanRest(rest, LowerBound(rest, from), minWords, fits)) return key;
    }
    return 0;
}

// Free blocks by (stamp, offset), for least recently freed: one row in key order, with a bound
// tree over it, so the oldest block that fits is the first entry in the row that does. A new
// block's stamp is the newest, so it goes on the end; a block split keeps its place; a block
// that goes leaves a gap (bound 0 in the tree; the slot is not touched) that keeps its key for
// the order. The row is closed up when it runs out of room.
class HeapStampIndex {
public:
    HeapStampIndex() = default;
    ~HeapStampIndex();
    HeapStampIndex(const HeapStampIndex &) = delete;
    HeapStampIndex &operator=(const HeapStampIndex &) = delete;

    static uint64_t Key(int stamp, int off) { return HeapOrderIndex::Key(stamp, off); }
    static int Offset(uint64_t key) { return (int)(uint32_t)key; }
    static int Stamp(uint64_t key) { return (int)((uint32_t)(key >> 32) ^ 0x80000000u); }

    bool Active() const { return mActive; }
    void SetActive(bool active);
    // Each returns where the entry went, which a later call may pass back as `hint`: it is
    // checked, and the row searched when it is out of date.
    int Insert(uint64_t key, int size);
    void Erase(uint64_t key, int hint = -1);
    // The block of `key` gave way to one of `size` at key `to`, which no other key lies between.
    int Replace(uint64_t key, uint64_t to, int size);
    // Entries in any order, then put in order: for building from the address order.
    void Collect(uint64_t key, int size);
    void Sort();

    // The entry of the oldest block of at least `minWords` that fits (`fits(offset, size)`);
    // -1 when none does.
    template <class Fits> int OldestFitting(int minWords, Fits fits) const {
        int least = HeapBoundTree::Rounded(minWords < 1 ? 1 : minWords);
        int i = mTree.First(0, least);
        if (i < 0) return -1;
        // The first entry the tree names seldom falls short: the rest of the search is out of line.
        int size = mSizes[i];
        if (!(size >= minWords && fits(Offset(mKeys[i]), size)))
            i = NextFitting(i + 1, minWords, least, fits);
        if (i >= 0) mFound = i;
        return i;
    }
    uint64_t KeyAt(int i) const { return mKeys[i]; }
    int SizeAt(int i) const { return mSizes[i]; }

private:
    // The search of OldestFitting on from entry `i`, for bounds of `least`.
    template <class Fits>
    __attribute__((noinline)) int NextFitting(int i, int minWords, int least, Fits fits) const {
        for (i = mTree.First(i, least); i >= 0; i = mTree.First(i + 1, least)) {
            int size = mSizes[i];
            if (size >= minWords && fits(Offset(mKeys[i]), size)) return i;
        }
        return -1;
    }
    // The entry of `key`, -1 when there is none; `hint`, then the last one a search returned
    // (the block it names is the next to change), then where the last repack moved the entry
    // at `hint`, are tried first.
    int Find(uint64_t key, int hint = -1) const;
    // The first entry whose key is `key` or above.
    int LowerBound(uint64_t key) const;
    void Put(int i, uint64_t key, int size);
    // The live entries closed up at the front of a row of `capacity`, and the tree built anew.
    void Repack(int capacity);
    // The capacity for a full row. A repack moves entries from under the places blocks keep as
    // hints, so a small row keeps room for many times its live entries and repacks come seldom;
    // past 65536 entries it keeps room for twice as many, so a heap split into very many free
    // blocks does not hold 32 times their entries.
    enum { kRoomySlots = 1 << 16 };
    int Room() const {
        int spare = mCapacity < kRoomySlots ? 16 : 2;
        return (long)mLive * spare > mCapacity ? mCapacity * 2 : mCapacity;
    }

    // Keys and sizes in rows of their own: a lookup by key, which most calls make, reads a row
    // of eight bytes an entry. A gap keeps its key; its size is stale.
    uint64_t *mKeys = nullptr;
    int *mSizes = nullptr;
    int mEnd = 0, mCapacity = 0, mLive = 0;
    mutable int mFound = 0;
    int mErased = -1; // the entry the last erase left a gap in
    // Where the last repack moved the entries of its row, a group of 16 at a time: the entry
    // count before each group, and which of the group's entries were live. A block's hint from
    // before the repack finds its entry from these without a search.
    int *mMovedBase = nullptr;
    uint16_t *mMovedLive = nullptr;
    int mMovedEnd = 0;
    HeapBoundTree mTree;
    bool mActive = false;
};
