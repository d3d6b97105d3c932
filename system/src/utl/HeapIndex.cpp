#include "utl/HeapIndex.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The tables are bookkeeping of the host, not memory of the console: they come from the host
// allocator, which cannot call back into a heap.
void *TableAlloc(void *old, size_t bytes) {
    void *mem = realloc(old, bytes ? bytes : 1);
    if (!mem) TheDebug.Fail(MakeString("No host memory for a heap index of %d bytes\n", (int)bytes));
    return mem;
}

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

int HighBit(uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Carries a change of entry `i` of a tree's lowest level, from `old` to `now`, up through groups
// of `fan` as long as a group's winner moves: `at(l, j)` is entry j of level l, `beats(a, b)`
// whether a wins over b, and `recount(l, g)` the winner of group g of level l.
template <class T, class At, class Beats, class Recount>
void CarryUp(int levels, int fan, int i, T old, T now, At at, Beats beats, Recount recount) {
    for (int l = 0; l + 1 < levels; l++) {
        T &up = at(l + 1, i / fan);
        T was = up, next;
        if (!beats(was, now))
            next = now;
        else if (old != was)
            return; // another entry is the group's winner
        else
            next = recount(l, i / fan);
        if (next == was) return;
        up = next;
        old = was;
        now = next;
        i /= fan;
    }
}

// Bit k set where group[k] >= least, for one group of 16.
inline unsigned GroupMask(const uint8_t *group, int least) {
#ifdef __SSE2__
    __m128i g = _mm_loadu_si128((const __m128i *)group);
    __m128i atLeast = _mm_cmpeq_epi8(_mm_max_epu8(g, _mm_set1_epi8((char)least)), g);
    return (unsigned)_mm_movemask_epi8(atLeast);
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; k++) mask |= (unsigned)(group[k] >= least) << k;
    return mask;
#endif
}

// The largest of one group of 16.
inline int GroupMax(const uint8_t *group) {
#ifdef __SSE2__
    __m128i m = _mm_loadu_si128((const __m128i *)group);
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return _mm_cvtsi128_si32(m) & 0xFF;
#else
    int most = group[0];
    for (int k = 1; k < 16; k++) most = group[k] > most ? group[k] : most;
    return most;
#endif
}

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
    free(mBits);
    free(mSum);
}

void HeapAddressIndex::Reset(const int *start, int words) {
    mStart = start;
    mChunks = words > 0 ? (words + 63) >> 6 : 0;
    mBits = (ChunkBitPair *)TableAlloc(mBits, sizeof(ChunkBitPair) * (mChunks ? mChunks : 1));
    memset(mBits, 0, sizeof(ChunkBitPair) * (mChunks ? mChunks : 1));
    mTree.Reset(mChunks);
    // The summary's groups are words of 64 bits.
    mSumLevels = LayOut(mSum, mSumLevel, nullptr, mChunks ? mChunks : 1, 64, 1);
}

// A chunk gained its first free block (lost its last one). Higher levels only see whether a
// word is empty.
void HeapAddressIndex::Occupied(unsigned chunk) {
    for (int l = 0; l < mSumLevels; l++, chunk >>= 6) {
        uint64_t &word = mSumLevel[l][chunk >> 6];
        uint64_t was = word;
        word = was | (uint64_t)1 << (chunk & 63);
        if (was) return;
    }
}

void HeapAddressIndex::Vacated(unsigned chunk) {
    for (int l = 0; l < mSumLevels; l++, chunk >>= 6) {
        uint64_t &word = mSumLevel[l][chunk >> 6];
        word &= ~((uint64_t)1 << (chunk & 63));
        if (word) return;
    }
}

int HeapAddressIndex::SetBefore(int level, int i) const {
    if (i <= 0) return -1;
    i--;
    int w = i >> 6;
    uint64_t bits = mSumLevel[level][w] & (~(uint64_t)0 >> (63 - (i & 63)));
    if (bits) return w * 64 + HighBit(bits);
    if (level + 1 >= mSumLevels) {
        for (w--; w >= 0; w--)
            if (mSumLevel[level][w]) return w * 64 + HighBit(mSumLevel[level][w]);
        return -1;
    }
    w = SetBefore(level + 1, w);
    return w < 0 ? -1 : w * 64 + HighBit(mSumLevel[level][w]);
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

void HeapAddressIndex::Add(int off, int words) {
    if (!mBits[off >> 6].mStarts) Occupied(off >> 6);
    mBits[off >> 6].mStarts |= (uint64_t)1 << (off & 63);
    mTree.Raise(off >> 6, HeapBoundTree::Rounded(words));
}

void HeapAddressIndex::Remove(int off, int words) {
    uint64_t &bits = mBits[off >> 6].mStarts;
    bits &= ~((uint64_t)1 << (off & 63));
    if (bits) {
        // Below the chunk's bound: another block holds it, and still does.
        if (mExact && HeapBoundTree::Rounded(words) >= mTree.Bound(off >> 6)) Recalc(off >> 6);
    } else {
        Vacated(off >> 6);
        if (mExact) mTree.Set(off >> 6, 0);
    }
}

void HeapAddressIndex::Moved(int from, int oldWords, int to, int words) {
    int chunk = from >> 6, toChunk = to >> 6;
    uint64_t &bits = mBits[chunk].mStarts;
    uint64_t left = bits & ~((uint64_t)1 << (from & 63));
    if (chunk == toChunk) {
        // Within one chunk: the bits change, and the chunk's largest once.
        bits = left | (uint64_t)1 << (to & 63);
        Changed(to, oldWords, words);
        return;
    }
    bits = left;
    uint64_t &toBits = mBits[toChunk].mStarts;
    bool summed = false;
    if (!toBits) {
        // The block's start leaves its chunk for another under the same summary word: the word
        // keeps a bit set, so nothing above it changes.
        if (!left && (chunk >> 6) == (toChunk >> 6)) {
            mSumLevel[0][chunk >> 6] ^= (uint64_t)1 << (chunk & 63) | (uint64_t)1 << (toChunk & 63);
            summed = true;
        } else {
            Occupied(toChunk);
        }
    }
    toBits |= (uint64_t)1 << (to & 63);
    // The new place first: where both share a group, its largest need not fall and rise.
    mTree.Raise(toChunk, HeapBoundTree::Rounded(words));
    if (left) {
        // Below the chunk's bound: another block holds it, and still does.
        if (mExact && HeapBoundTree::Rounded(oldWords) >= mTree.Bound(chunk)) Recalc(chunk);
    } else {
        if (!summed) Vacated(chunk);
        if (mExact) mTree.Set(chunk, 0);
    }
}

void HeapAddressIndex::Changed(int off, int oldWords, int words) {
    int most = mTree.Bound(off >> 6), bound = HeapBoundTree::Rounded(words);
    // Only a block that falls below the chunk's bound from it can leave that to another block.
    if (bound > most)
        mTree.Raise(off >> 6, bound);
    else if (mExact && bound < most && HeapBoundTree::Rounded(oldWords) >= most)
        Recalc(off >> 6);
}

void HeapAddressIndex::SetExact(bool exact) { mExact = exact; }

// Bounds rise up the tree as long as they are below the new one.
void HeapBoundTree::Raise(int i, int bound) {
    if (mLevel[0][i] >= bound) return;
    mLevel[0][i] = (uint8_t)bound;
    for (int l = 1; l < mLevels; l++) {
        i /= kFan;
        uint8_t &up = mLevel[l][i];
        if (up >= bound) return;
        up = (uint8_t)bound;
    }
}

void HeapBoundTree::Set(int i, int bound) {
    int old = mLevel[0][i];
    if (old == bound) return;
    mLevel[0][i] = (uint8_t)bound;
    CarryUp(
        mLevels, kFan, i, (uint8_t)old, (uint8_t)bound,
        [&](int l, int j) -> uint8_t & { return mLevel[l][j]; },
        [](uint8_t a, uint8_t b) { return a > b; },
        [&](int l, int g) { return (uint8_t)GroupLargest(l, g); });
}

// A block's first word is its size; free blocks are poisoned.
ORV_NO_ASAN void HeapAddressIndex::Recalc(int chunk) {
    int most = 0;
    const int *base = mStart + chunk * 64;
    for (uint64_t bits = mBits[chunk].mStarts; bits; bits &= bits - 1) {
        int words = base[__builtin_ctzll(bits)];
        if (words > most) most = words;
    }
    mTree.Set(chunk, HeapBoundTree::Rounded(most));
}

int HeapBoundTree::GroupLargest(int level, int i) const {
    return GroupMax(mLevel[level] + i * kFan);
}

int HeapBoundTree::Down(int level, int i, int least, bool last) const {
    for (; level > 0; level--) {
        unsigned mask = GroupMask(mLevel[level - 1] + i * kFan, least);
        i = i * kFan + (last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask));
    }
    return i;
}

// Over every entry: straight down from the top group.
int HeapBoundTree::FromTop(int least, bool last) const {
    unsigned mask = GroupMask(mLevel[mLevels - 1], least);
    if (!mask) return -1;
    return Down(mLevels - 1, last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask), least, last);
}

int HeapBoundTree::First(int i, int least) const {
    static_assert(kFan == 16, "one group is one mask of 16 bits");
    if (i >= mCount[0]) return -1;
    if (i <= 0) return FromTop(least, false);
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        if (base >= ((mCount[l] + kFan - 1) & ~(kFan - 1))) return -1; // past the level's end
        unsigned mask = GroupMask(mLevel[l] + base, least) & (0xFFFFu << (i - base));
        if (mask) return Down(l, base + __builtin_ctz(mask), least, false);
        if (l == mLevels - 1) return -1;
        i = base / kFan + 1;
    }
    return -1;
}

int HeapBoundTree::Last(int i, int least) const {
    if (i < 0) return -1;
    if (i >= mCount[0] - 1) return FromTop(least, true);
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        unsigned mask = GroupMask(mLevel[l] + base, least) & (0xFFFFu >> (kFan - 1 - (i - base)));
        if (mask) return Down(l, base + 31 - __builtin_clz(mask), least, true);
        if (l == mLevels - 1) return -1;
        i = base / kFan - 1;
        if (i < 0) return -1;
    }
    return -1;
}

// Empty chunks and the padding past the last hold 0: a block has at least one word.
int HeapAddressIndex::LastChunk(int chunk, int minWords) const {
    if (chunk >= mChunks) chunk = mChunks - 1;
    if (chunk < 0) return -1;
    return mTree.Last(chunk, HeapBoundTree::Rounded(minWords < 1 ? 1 : minWords));
}

int HeapAddressIndex::Before(int off) const {
    int chunk = off >> 6;
    if (chunk >= mChunks) {
        chunk = mChunks - 1;
        off = mChunks * 64;
    }
    if (chunk < 0) return -1;
    int bit = off - chunk * 64;
    uint64_t starts = mBits[chunk].mStarts;
    uint64_t below = bit >= 64 ? starts : starts & (((uint64_t)1 << bit) - 1);
    if (below) return chunk * 64 + HighBit(below);
    chunk = SetBefore(0, chunk);
    return chunk < 0 ? -1 : chunk * 64 + HighBit(mBits[chunk].mStarts);
}

int HeapAddressIndex::After(int off) const {
    off++;
    if (off < 0) off = 0;
    int chunk = off >> 6;
    if (chunk >= mChunks) return -1;
    uint64_t above = mBits[chunk].mStarts & (~(uint64_t)0 << (off & 63));
    if (above) return chunk * 64 + __builtin_ctzll(above);
    chunk = SetAfter(0, chunk);
    return chunk < 0 ? -1 : chunk * 64 + __builtin_ctzll(mBits[chunk].mStarts);
}

HeapOrderIndex::~HeapOrderIndex() {
    if (mClasses)
        for (int c = 0; c < kClasses; c++) free(mClasses[c].mItems);
    free(mClasses);
}

void HeapOrderIndex::SetActive(bool active) {
    mActive = active;
    if (mClasses) {
        for (int c = 0; c < kClasses; c++) mClasses[c].mBegin = mClasses[c].mEnd = 0;
    } else if (active) {
        mClasses = (Class *)TableAlloc(nullptr, sizeof(Class) * kClasses);
        for (int c = 0; c < kClasses; c++) mClasses[c] = Class();
    }
    memset(mNonEmpty, 0, sizeof(mNonEmpty));
}

int HeapOrderIndex::NextClass(int c) const {
    if (c >= kClasses) return -1;
    int w = c >> 6;
    uint64_t bits = mNonEmpty[w] & (~(uint64_t)0 << (c & 63));
    while (!bits) {
        if (++w >= kClasses / 64) return -1;
        bits = mNonEmpty[w];
    }
    return w * 64 + __builtin_ctzll(bits);
}

int HeapOrderIndex::LowerBound(const Class &cls, uint64_t from) const {
    int lo = cls.mBegin, hi = cls.mEnd;
    if (lo < hi && cls.mItems[lo].mKey >= from) return lo;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (cls.mItems[mid].mKey < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

namespace {
// Most moves within a class are of a few entries: a library call costs more than the copy.
template <class T> void MoveEntries(T *to, const T *from, int n) {
    if (n > 4) {
        memmove(to, from, sizeof(T) * n);
    } else if (to > from) {
        for (int i = n - 1; i >= 0; i--) to[i] = from[i];
    } else {
        for (int i = 0; i < n; i++) to[i] = from[i];
    }
}
}

void HeapOrderIndex::Insert(uint64_t key, int size, int stamp) {
    int c = ClassOf(size);
    Class &cls = mClasses[c];
    int at = cls.mEnd > cls.mBegin && cls.mItems[cls.mEnd - 1].mKey < key ? cls.mEnd
                                                                          : LowerBound(cls, key);
    if (at == cls.mBegin && cls.mBegin > 0) {
        // Room before the head: no move.
        cls.mItems[--cls.mBegin] = {key, size, stamp};
        HeadChanged(c);
        return;
    }
    if (cls.mEnd == cls.mCapacity) {
        int used = cls.mEnd - cls.mBegin;
        if (cls.mBegin > used) {
            // Half the array or more is spent at the front: slide down.
            memmove(cls.mItems, cls.mItems + cls.mBegin, sizeof(Entry) * used);
        } else {
            cls.mCapacity = cls.mCapacity ? cls.mCapacity * 2 : 8;
            Entry *items = (Entry *)TableAlloc(nullptr, sizeof(Entry) * cls.mCapacity);
            if (used) memcpy(items, cls.mItems + cls.mBegin, sizeof(Entry) * used);
            free(cls.mItems);
            cls.mItems = items;
        }
        at -= cls.mBegin;
        cls.mBegin = 0;
        cls.mEnd = used;
    }
    MoveEntries(cls.mItems + at + 1, cls.mItems + at, cls.mEnd - at);
    cls.mItems[at] = {key, size, stamp};
    cls.mEnd++;
    if (at == cls.mBegin) HeadChanged(c);
}

void HeapOrderIndex::Erase(uint64_t key, int size) {
    int c = ClassOf(size);
    Class &cls = mClasses[c];
    int at = LowerBound(cls, key);
    if (!ORV_CHECK(at < cls.mEnd && cls.mItems[at].mKey == key)) return;
    if (at == cls.mBegin) {
        cls.mBegin++;
        if (cls.mBegin == cls.mEnd) cls.mBegin = cls.mEnd = 0;
        HeadChanged(c);
        return;
    }
    MoveEntries(cls.mItems + at, cls.mItems + at + 1, cls.mEnd - at - 1);
    cls.mEnd--;
}

HeapStampIndex::~HeapStampIndex() { free(mSlots); }

void HeapStampIndex::SetActive(bool active) {
    mActive = active;
    mErased = -1;
    mEnd = mLive = 0;
    if (!active) {
        free(mSlots);
        mSlots = nullptr;
        mCapacity = 0;
        mTree.Reset(0);
        return;
    }
    Repack(64);
}

// In place, so that the row and its tree stay in the lines they had.
void HeapStampIndex::Repack(int capacity) {
    bool grown = capacity != mCapacity;
    if (grown) mSlots = (Slot *)TableAlloc(mSlots, sizeof(Slot) * capacity);
    int n = 0;
    for (int i = 0; i < mEnd; i++)
        if (mSlots[i].mSize) mSlots[n++] = mSlots[i];
    if (grown) mTree.Reset(capacity);
    uint8_t *bounds = mTree.Entries();
    for (int i = 0; i < n; i++) bounds[i] = (uint8_t)HeapBoundTree::Rounded(mSlots[i].mSize);
    // Past the live entries every bound was 0 already, save for the gaps closed up.
    if (mEnd > n) memset(bounds + n, 0, mEnd - n);
    mTree.Rebuild();
    mCapacity = capacity;
    mEnd = mLive = n;
}

int HeapStampIndex::Find(uint64_t key, int hint) const {
    if ((unsigned)hint < (unsigned)mEnd && mSlots[hint].mKey == key) return hint;
    if (mFound < mEnd && mSlots[mFound].mKey == key) return mFound;
    // Halving without branches: which half a key falls in is seldom guessed right.
    const Slot *base = mSlots;
    int n = mEnd;
    while (n > 1) {
        int half = n >> 1;
        base = base[half - 1].mKey < key ? base + half : base;
        n -= half;
    }
    return int(base - mSlots) + (n == 1 && base->mKey < key);
}

void HeapStampIndex::Put(int i, uint64_t key, int size) {
    mSlots[i] = {key, size};
    mTree.Set(i, HeapBoundTree::Rounded(size));
}

int HeapStampIndex::Insert(uint64_t key, int size) {
    if (mEnd == 0 || mSlots[mEnd - 1].mKey < key) {
        if (mEnd == mCapacity) Repack(Room());
        mSlots[mEnd] = {key, size};
        mTree.Raise(mEnd, HeapBoundTree::Rounded(size));
        mLive++;
        return mEnd++;
    }
    // Older than the newest: into its own gap or the gap at its place, or the row moves up one.
    // A block that changes in place leaves and comes back under its key: the gap it just left
    // is tried first.
    int at = Find(key, mErased);
    if (at < mEnd && mSlots[at].mKey == key) {
        if (!ORV_CHECK(mSlots[at].mSize == 0)) return at;
    } else if (mSlots[at].mSize != 0) {
        // The entries up to the next gap (or the end) move up one.
        int gap = at;
        while (gap < mEnd && mSlots[gap].mSize != 0) gap++;
        if (gap == mEnd && mEnd == mCapacity) {
            Repack(Room());
            at = Find(key);
            gap = mEnd;
        }
        if (gap == mEnd) mEnd++;
        memmove(mSlots + at + 1, mSlots + at, sizeof(Slot) * (gap - at));
        mSlots[at] = {key, size};
        for (int i = at; i <= gap; i++) mTree.Set(i, HeapBoundTree::Rounded(mSlots[i].mSize));
        mLive++;
        return at;
    }
    Put(at, key, size);
    mLive++;
    return at;
}

void HeapStampIndex::Erase(uint64_t key, int hint) {
    int at = Find(key, hint);
    if (!ORV_CHECK(at < mEnd && mSlots[at].mKey == key && mSlots[at].mSize)) return;
    mSlots[at].mSize = 0;
    mTree.Set(at, 0);
    mLive--;
    mErased = at;
    while (mEnd > 0 && mSlots[mEnd - 1].mSize == 0) mEnd--;
}

int HeapStampIndex::Replace(uint64_t key, uint64_t to, int size) {
    int at = Find(key);
    if (!ORV_CHECK(at < mEnd && mSlots[at].mKey == key && mSlots[at].mSize)) return -1;
    // A gap's key may still lie between the two.
    if ((at + 1 < mEnd && mSlots[at + 1].mKey <= to) || (at > 0 && mSlots[at - 1].mKey >= to)) {
        Erase(key, at);
        return Insert(to, size);
    }
    Put(at, to, size);
    return at;
}

void HeapStampIndex::Collect(uint64_t key, int size) {
    if (mEnd == mCapacity) Repack(mCapacity * 2);
    mSlots[mEnd++] = {key, size};
    mLive++;
}

void HeapStampIndex::Sort() {
    std::sort(mSlots, mSlots + mEnd, [](const Slot &a, const Slot &b) { return a.mKey < b.mKey; });
    Repack(mCapacity);
}
