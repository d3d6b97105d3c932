#include "utl/HeapIndex.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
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
    return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, _mm_set1_epi8((char)least)), g));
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

HeapAddressIndex::~HeapAddressIndex() {
    free(mBits);
    free(mTable);
    free(mSum);
}

void HeapAddressIndex::Reset(const int *start, int words) {
    mStart = start;
    mChunks = words > 0 ? (words + 63) >> 6 : 0;
    mBits = (ChunkBitPair *)TableAlloc(mBits, sizeof(ChunkBitPair) * (mChunks ? mChunks : 1));
    memset(mBits, 0, sizeof(ChunkBitPair) * (mChunks ? mChunks : 1));
    mLevels = LayOut(mTable, mLevel, mCount, mChunks ? mChunks : 1, kFan, kFan);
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
    Raise(off >> 6, Rounded(words));
}

void HeapAddressIndex::Remove(int off, int words) {
    uint64_t &bits = mBits[off >> 6].mStarts;
    bits &= ~((uint64_t)1 << (off & 63));
    if (bits) {
        // Below the chunk's bound: another block holds it, and still does.
        if (mExact && Rounded(words) >= mLevel[0][off >> 6]) Recalc(off >> 6);
    } else {
        Vacated(off >> 6);
        if (mExact) SetLargest(off >> 6, 0);
    }
}

void HeapAddressIndex::Moved(int from, int oldWords, int to, int words) {
    int chunk = from >> 6;
    if (chunk != to >> 6) {
        // The new place first: where both share a group, its largest need not fall and rise.
        Add(to, words);
        Remove(from, oldWords);
        return;
    }
    // Within one chunk: the bits change, and the chunk's largest once.
    uint64_t &bits = mBits[chunk].mStarts;
    bits = (bits & ~((uint64_t)1 << (from & 63))) | (uint64_t)1 << (to & 63);
    Changed(to, oldWords, words);
}

void HeapAddressIndex::Changed(int off, int oldWords, int words) {
    int most = mLevel[0][off >> 6], bound = Rounded(words);
    // Only a block that falls below the chunk's bound from it can leave that to another block.
    if (bound > most)
        Raise(off >> 6, bound);
    else if (mExact && bound < most && Rounded(oldWords) >= most)
        Recalc(off >> 6);
}

void HeapAddressIndex::SetExact(bool exact) { mExact = exact; }

// Bounds rise up the tree as long as they are below the new one.
void HeapAddressIndex::Raise(int chunk, int bound) {
    int i = chunk;
    if (mLevel[0][i] >= bound) return;
    mLevel[0][i] = (uint8_t)bound;
    for (int l = 1; l < mLevels; l++) {
        i /= kFan;
        uint8_t &up = mLevel[l][i];
        if (up >= bound) return;
        up = (uint8_t)bound;
    }
}

// Sets a chunk's bound and carries the change up as long as a group's largest moves.
void HeapAddressIndex::SetLargest(int chunk, int bound) {
    int i = chunk;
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
    SetLargest(chunk, Rounded(most));
}

int HeapAddressIndex::GroupLargest(int level, int i) const { return GroupMax(mLevel[level] + i * kFan); }

int HeapAddressIndex::Down(int level, int i, int minWords, bool last) const {
    for (; level > 0; level--) {
        unsigned mask = GroupMask(mLevel[level - 1] + i * kFan, minWords);
        i = i * kFan + (last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask));
    }
    return i;
}

// Over every chunk: straight down from the top group.
int HeapAddressIndex::FromTop(int minWords, bool last) const {
    unsigned mask = GroupMask(mLevel[mLevels - 1], minWords);
    if (!mask) return -1;
    return Down(mLevels - 1, last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask), minWords, last);
}

int HeapAddressIndex::FirstChunk(int chunk, int minWords) const {
    static_assert(kFan == 16, "one group is one mask of 16 bits");
    // Empty chunks and the padding past the last hold 0: a block has at least one word.
    if (minWords < 1) minWords = 1;
    minWords = Rounded(minWords);
    if (chunk < 0) chunk = 0;
    if (chunk >= mChunks) return -1;
    if (chunk == 0) return FromTop(minWords, false);
    int i = chunk;
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        if (base >= ((mCount[l] + kFan - 1) & ~(kFan - 1))) return -1; // past the level's end
        unsigned mask = GroupMask(mLevel[l] + base, minWords) & (0xFFFFu << (i - base));
        if (mask) return Down(l, base + __builtin_ctz(mask), minWords, false);
        if (l == mLevels - 1) return -1;
        i = base / kFan + 1;
    }
    return -1;
}

int HeapAddressIndex::LastChunk(int chunk, int minWords) const {
    if (minWords < 1) minWords = 1;
    minWords = Rounded(minWords);
    if (chunk >= mChunks) chunk = mChunks - 1;
    if (chunk < 0) return -1;
    if (chunk == mChunks - 1) return FromTop(minWords, true);
    int i = chunk;
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        unsigned mask = GroupMask(mLevel[l] + base, minWords) & (0xFFFFu >> (kFan - 1 - (i - base)));
        if (mask) return Down(l, base + 31 - __builtin_clz(mask), minWords, true);
        if (l == mLevels - 1) return -1;
        i = base / kFan - 1;
        if (i < 0) return -1;
    }
    return -1;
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
    free(mHeads);
}

void HeapOrderIndex::SetActive(bool active, bool heads) {
    mActive = active;
    if (mClasses) {
        for (int c = 0; c < kClasses; c++) mClasses[c].mBegin = mClasses[c].mEnd = 0;
    } else if (active) {
        mClasses = (Class *)TableAlloc(nullptr, sizeof(Class) * kClasses);
        for (int c = 0; c < kClasses; c++) mClasses[c] = Class();
    }
    memset(mNonEmpty, 0, sizeof(mNonEmpty));
    if (active && heads) {
        const int entries = kHeadLevel[kHeadLevels - 1] + kHeadFan; // the top group
        if (!mHeads) mHeads = (uint64_t *)TableAlloc(nullptr, sizeof(uint64_t) * entries);
        memset(mHeads, 0xFF, sizeof(uint64_t) * entries);
    } else {
        free(mHeads);
        mHeads = nullptr;
    }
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

void HeapOrderIndex::HeadsChanged(int c) {
    const Class &cls = mClasses[c];
    uint64_t key = cls.mBegin < cls.mEnd ? cls.mItems[cls.mBegin].mKey : kNone;
    uint64_t old = mHeads[c];
    if (old == key) return;
    mHeads[c] = key;
    CarryUp(
        (int)kHeadLevels, (int)kHeadFan, c, old, key,
        [&](int l, int j) -> uint64_t & { return mHeads[kHeadLevel[l] + j]; },
        [](uint64_t a, uint64_t b) { return a < b; }, [&](int l, int g) { return GroupOldest(l, g); });
}

uint64_t HeapOrderIndex::GroupOldest(int level, int group) const {
    const uint64_t *g = mHeads + kHeadLevel[level] + group * kHeadFan;
    uint64_t least = g[0];
    for (int k = 1; k < kHeadFan; k++) least = g[k] < least ? g[k] : least;
    return least;
}

// The entries of each level from `i` to the end of i's group, then the groups after it one
// level up; a group that starts at `i` counts whole from the level above. The oldest found is
// then followed down to its class.
int HeapOrderIndex::MinHead(int from) const {
    uint64_t best = kNone;
    int bestLevel = 0, bestAt = -1;
    int i = from;
    auto take = [&](int l, int j) {
        uint64_t key = mHeads[kHeadLevel[l] + j];
        if (key < best) {
            best = key;
            bestLevel = l;
            bestAt = j;
        }
    };
    for (int l = 0; l < kHeadLevels; l++) {
        if (l == kHeadLevels - 1) {
            for (; i < kHeadCount[l]; i++) take(l, i);
            break;
        }
        if (i % kHeadFan) {
            int end = (i / kHeadFan + 1) * kHeadFan;
            for (; i < end; i++) take(l, i);
        }
        i /= kHeadFan;
    }
    if (bestAt < 0) return -1;
    for (int l = bestLevel; l > 0; l--) {
        const uint64_t *group = mHeads + kHeadLevel[l - 1] + bestAt * kHeadFan;
        int k = 0;
        while (group[k] != best) k++;
        bestAt = bestAt * kHeadFan + k;
    }
    return bestAt;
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
    memmove(cls.mItems + at + 1, cls.mItems + at, sizeof(Entry) * (cls.mEnd - at));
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
    memmove(cls.mItems + at, cls.mItems + at + 1, sizeof(Entry) * (cls.mEnd - at - 1));
    cls.mEnd--;
}
