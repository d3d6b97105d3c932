#pragma once
#include <cstdint>

// Indexes over a heap's free blocks, so that finding a block, its neighbours and the block a
// strategy picks costs the same however fragmented the heap is. They live in host memory of
// their own (never in a heap), and name blocks by their word offset from the heap's start.

// Address order: one bit per heap word marks where a free block starts and another where one
// ends (its last word), so that a block's free neighbours are found from the bits beside it
// without reading theirs. A max tree of fan-out 16 over 64-word chunks holds a bound on the
// largest free block starting in each chunk, then each group's largest bound, and so on up.
// Bounds are sizes rounded down to one byte (three bits below the leading one), so a group is
// one vector compare and a change moves up only when a chunk's rounded largest does; a search
// reads a chunk's blocks for their exact sizes. A chunk's bound rises at once when a block grows
// past it. Kept exact, it falls as soon as its largest block's rounded size falls; kept loose,
// it falls only when a search reads the chunk's blocks, so a heap that never searches by
// address pays nothing when blocks shrink or go. Sizes are read from the blocks.
class HeapAddressIndex {
public:
    enum { kFan = 16, kMaxLevels = 8 };

    HeapAddressIndex() = default;
    ~HeapAddressIndex();
    HeapAddressIndex(const HeapAddressIndex &) = delete;
    HeapAddressIndex &operator=(const HeapAddressIndex &) = delete;

    // Empty, over `words` words from `start`.
    void Reset(const int *start, int words);
    // Whether chunk bounds fall at once from here on; loose ones left from before fall as
    // searches read their chunks.
    void SetExact(bool exact);
    // After a block starting at `off` appeared, went or changed size (to `words`).
    void Add(int off, int words);
    void Remove(int off, int words);
    void Changed(int off, int oldWords, int words);
    // A block of `oldWords` at `from` became one of `words` at `to`.
    void Moved(int from, int oldWords, int to, int words);

    // Where free blocks start and end (the block's last word).
    bool IsStart(int off) const { return (mBits[off >> 6].mStarts >> (off & 63)) & 1; }
    bool IsEnd(int off) const { return (mBits[off >> 6].mEnds >> (off & 63)) & 1; }
    void SetEnd(int off) { mBits[off >> 6].mEnds |= (uint64_t)1 << (off & 63); }
    void ClearEnd(int off) { mBits[off >> 6].mEnds &= ~((uint64_t)1 << (off & 63)); }

    // The nearest free block that starts before `off` (after `off`); -1 when there is none.
    int Before(int off) const;
    int After(int off) const;
    // The first chunk from `chunk` on (the last up to `chunk`) whose bound is `minWords` or more;
    // -1 when no chunk holds a block that large.
    int FirstChunk(int chunk, int minWords) const;
    int LastChunk(int chunk, int minWords) const;
    // A search read every block of `chunk`: `most` is its largest.
    void Found(int chunk, int most) {
        int bound = Rounded(most);
        if (bound < mLevel[0][chunk]) SetLargest(chunk, bound);
    }
    uint64_t ChunkBits(int chunk) const { return mBits[chunk].mStarts; }
    int NumChunks() const { return mChunks; }

private:
    // Sizes to bounds, keeping order: exact below 16 words, then eight steps per power of two.
    static int Rounded(int words) {
        if (words < 8) return words < 0 ? 0 : words;
        int e = 31 - __builtin_clz((unsigned)words);
        return (e << 3) + ((words >> (e - 3)) & 7) - 16;
    }
    void Raise(int chunk, int bound);
    void SetLargest(int chunk, int bound);
    void Recalc(int chunk);
    int GroupLargest(int level, int i) const;
    int Down(int level, int i, int minWords, bool last) const;
    int FromTop(int minWords, bool last) const;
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

    const int *mStart = nullptr;
    ChunkBitPair *mBits = nullptr;
    // Bitmaps of which chunks hold a free block, then which words of that map are non-zero, and
    // so on up to one word: the block before an address in a few bit scans.
    uint64_t *mSum = nullptr;
    uint64_t *mSumLevel[kMaxLevels] = {};
    int mSumLevels = 0;
    uint8_t *mTable = nullptr;       // every level, each padded to whole groups
    uint8_t *mLevel[kMaxLevels] = {}; // level 0 holds the chunks
    int mCount[kMaxLevels] = {};
    int mLevels = 0;
    int mChunks = 0;
    bool mExact = true;
};

// Free blocks by (order, offset) in segregated size classes: one class per size below
// kExactWords, then kSubClasses per power of two. Each class keeps its blocks sorted by key in
// a small array, and a bitmap marks the non-empty classes. Order is the block's size for best fit
// (so the first fitting key from the request's class on is the smallest, lowest block) and its
// time stamp for least recently freed, where a tree of class heads gives the oldest head among
// the classes above the request's.
class HeapOrderIndex {
public:
    enum { kExactWords = 256, kSubBits = 4, kSubClasses = 1 << kSubBits, kClasses = 640,
           kHeadFan = 16, kHeadLevels = 3 };

    HeapOrderIndex() = default;
    ~HeapOrderIndex();
    HeapOrderIndex(const HeapOrderIndex &) = delete;
    HeapOrderIndex &operator=(const HeapOrderIndex &) = delete;

    static uint64_t Key(int order, int off) {
        return ((uint64_t)((uint32_t)order ^ 0x80000000u) << 32) | (uint32_t)off;
    }
    static int Offset(uint64_t key) { return (int)(uint32_t)key; }
    static const uint64_t kNone = ~(uint64_t)0;

    static int ClassOf(int words) {
        if (words < kExactWords) return words < 0 ? 0 : words;
        int e = 31 - __builtin_clz((unsigned)words);
        return kExactWords + (e - 8) * kSubClasses + ((words >> (e - kSubBits)) & (kSubClasses - 1));
    }

    // A block's size and stamp ride along with its key, so a search reads no block.
    struct Entry {
        uint64_t mKey;
        int mSize;
        int mStamp;
    };

    bool Active() const { return mActive; }
    // `heads` keeps the tree of class heads, which only the stamp order needs.
    void SetActive(bool active, bool heads = false);
    void Insert(uint64_t key, int size, int stamp);
    void Erase(uint64_t key, int size);

    // `fits(offset, size)` says whether a block can serve the request.
    // By size: the first entry from key (minWords, 0) on whose block fits; null when none does.
    template <class Fits> const Entry *FirstFitting(int minWords, Fits fits) const;
    // By stamp: the lowest key of a block of at least `minWords` that fits; null when none.
    template <class Fits> const Entry *OldestFitting(int minWords, Fits fits) const;

private:
    struct Class {
        Entry *mItems = nullptr;
        int mBegin = 0, mEnd = 0, mCapacity = 0;
    };
    // The first non-empty class from `c` on; -1 when none.
    int NextClass(int c) const;
    // The first entry of class `c` with a key >= `from`.
    int LowerBound(const Class &cls, uint64_t from) const;
    void HeadChanged(int c) {
        const Class &cls = mClasses[c];
        if (cls.mBegin < cls.mEnd)
            mNonEmpty[c >> 6] |= (uint64_t)1 << (c & 63);
        else
            mNonEmpty[c >> 6] &= ~((uint64_t)1 << (c & 63));
        if (mHeads) HeadsChanged(c);
    }
    void HeadsChanged(int c);
    uint64_t GroupOldest(int level, int group) const;
    // The class whose head is the oldest from class `from` on; -1 when all are empty.
    int MinHead(int from) const;
    // The first entry from `i` on of at least `minWords` that fits with a key below `limit`.
    template <class Fits>
    const Entry *ScanClass(const Class &cls, int i, int minWords, uint64_t limit, Fits &fits) const {
        for (; i < cls.mEnd && cls.mItems[i].mKey < limit; i++)
            if (cls.mItems[i].mSize >= minWords && fits(Offset(cls.mItems[i].mKey), cls.mItems[i].mSize))
                return &cls.mItems[i];
        return nullptr;
    }

    Class *mClasses = nullptr;
    uint64_t mNonEmpty[kClasses / 64] = {};
    // A min tree of fan-out 16 over the class heads: the classes, each group's oldest head, and
    // the groups of those (three entries); each level padded to whole groups.
    uint64_t *mHeads = nullptr;
    static constexpr int kHeadCount[kHeadLevels] = {
        kClasses, (kClasses + kHeadFan - 1) / kHeadFan,
        (kClasses + kHeadFan * kHeadFan - 1) / (kHeadFan * kHeadFan)};
    static constexpr int kHeadLevel[kHeadLevels] = { // where each level starts in mHeads
        0, kClasses, kClasses + (kHeadCount[1] + kHeadFan - 1) / kHeadFan * kHeadFan};
    bool mActive = false;
};

template <class Fits>
const HeapOrderIndex::Entry *HeapOrderIndex::FirstFitting(int minWords, Fits fits) const {
    uint64_t from = Key(minWords, 0);
    for (int c = NextClass(ClassOf(minWords)); c >= 0; c = NextClass(c + 1)) {
        const Class &cls = mClasses[c];
        if (const Entry *e = ScanClass(cls, LowerBound(cls, from), minWords, kNone, fits)) return e;
    }
    return nullptr;
}

template <class Fits>
const HeapOrderIndex::Entry *HeapOrderIndex::OldestFitting(int minWords, Fits fits) const {
    int own = ClassOf(minWords);
    const Entry *best = nullptr;
    bool headFits = true;
    // Every block of a higher class is large enough: its head is the oldest there, unless the
    // head's alignment pad makes it miss.
    if (own + 1 < kClasses) {
        int c = MinHead(own + 1);
        if (c >= 0) {
            const Entry *head = &mClasses[c].mItems[mClasses[c].mBegin];
            if (fits(Offset(head->mKey), head->mSize))
                best = head;
            else
                headFits = false;
        }
    }
    const Class &mine = mClasses[own];
    if (const Entry *e = ScanClass(mine, mine.mBegin, minWords, best ? best->mKey : kNone, fits))
        best = e;
    if (!headFits) {
        for (int c = NextClass(own + 1); c >= 0; c = NextClass(c + 1)) {
            const Class &cls = mClasses[c];
            if (const Entry *e = ScanClass(cls, cls.mBegin, minWords, best ? best->mKey : kNone, fits))
                best = e;
        }
    }
    return best;
}
