#pragma once
// The indexes' hot paths, inline where the heap calls them; the rest lives in HeapIndex.cpp.
#include "utl/Fail.h"
#include "utl/HeapIndex.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace heap_index {

inline int HighBit(uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Bit k set where group[k] >= least, for one group of 16.
inline unsigned GroupMask(const uint8_t *group, int least) {
#ifdef __SSE2__
    __m128i g = _mm_loadu_si128((const __m128i *)group);
    // Against the least, which the minimum leaves in its register: no copy of the group.
    __m128i l = _mm_set1_epi8((char)least);
    return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(g, l), l));
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; k++) mask |= (unsigned)(group[k] >= least) << k;
    return mask;
#endif
}

// The largest of one group of 16.
inline int GroupMax(const uint8_t *group) {
#ifdef __SSE2__
    // Folded in halves by shuffles, which write a register of their own where a shift would
    // need a copy first.
    __m128i m = _mm_loadu_si128((const __m128i *)group);
    m = _mm_max_epu8(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epu8(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_max_epu8(m, _mm_shufflelo_epi16(m, 0xB1));
    m = _mm_max_epu8(m, _mm_srli_epi16(m, 8));
    return _mm_cvtsi128_si32(m) & 0xFF;
#else
    int most = group[0];
    for (int k = 1; k < 16; k++) most = group[k] > most ? group[k] : most;
    return most;
#endif
}

// The set bits of a 16-bit mask, inline: without a population count instruction in the target,
// the builtin is a library call.
inline int Count16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return int((x + (x >> 8)) & 0x1Fu);
}

// Most moves within a class are of a few entries: a library call costs more than the copy.
template <class T> inline void MoveEntries(T *to, const T *from, int n) {
    if (n > 4) {
        memmove(to, from, sizeof(T) * n);
    } else if (to > from) {
        for (int i = n - 1; i >= 0; i--) to[i] = from[i];
    } else {
        for (int i = 0; i < n; i++) to[i] = from[i];
    }
}

} // namespace heap_index

// A chunk gained its first free block (lost its last one). Higher levels only see whether a
// word is empty.
// Every index has at least one level: the first step is taken before the loop.
inline void HeapAddressIndex::Occupied(unsigned chunk) {
    uint64_t &first = mSumLevel[0][chunk >> 6];
    uint64_t was = first;
    first = was | (uint64_t)1 << (chunk & 63);
    if (was) return;
    for (int l = 1; l < mSumLevels; l++) {
        chunk >>= 6;
        uint64_t &word = mSumLevel[l][chunk >> 6];
        was = word;
        word = was | (uint64_t)1 << (chunk & 63);
        if (was) return;
    }
}

inline void HeapAddressIndex::Vacated(unsigned chunk) {
    uint64_t &first = mSumLevel[0][chunk >> 6];
    first &= ~((uint64_t)1 << (chunk & 63));
    if (first) return;
    for (int l = 1; l < mSumLevels; l++) {
        chunk >>= 6;
        uint64_t &word = mSumLevel[l][chunk >> 6];
        word &= ~((uint64_t)1 << (chunk & 63));
        if (word) return;
    }
}

inline int HeapAddressIndex::SetBefore(int level, int i) const {
    if (i <= 0) return -1;
    i--;
    int w = i >> 6;
    uint64_t bits = mSumLevel[level][w] & (~(uint64_t)0 >> (63 - (i & 63)));
    if (bits) return w * 64 + heap_index::HighBit(bits);
    if (level + 1 >= mSumLevels) {
        for (w--; w >= 0; w--)
            if (mSumLevel[level][w]) return w * 64 + heap_index::HighBit(mSumLevel[level][w]);
        return -1;
    }
    w = SetBefore(level + 1, w);
    return w < 0 ? -1 : w * 64 + heap_index::HighBit(mSumLevel[level][w]);
}

template <int S> inline void HeapAddressIndex::Add(int off, int words) {
    if (Summed<S>() && !mBits[off >> 6].mStarts) Occupied(off >> 6);
    mBits[off >> 6].mStarts |= (uint64_t)1 << (off & 63);
    mTree.Raise(off >> 6, HeapBoundTree::Rounded(words));
}

template <int S> inline void HeapAddressIndex::Remove(int off, int words) {
    uint64_t &bits = mBits[off >> 6].mStarts;
    bits &= ~((uint64_t)1 << (off & 63));
    if (bits) {
        // Below the chunk's bound: another block holds it, and still does.
        if (mExact && HeapBoundTree::Rounded(words) >= mTree.Bound(off >> 6)) Recalc(off >> 6);
    } else {
        if (Summed<S>()) Vacated(off >> 6);
        if (mExact) mTree.Set(off >> 6, 0);
    }
}

template <int S> inline void HeapAddressIndex::Moved(int from, int oldWords, int to, int words) {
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
    // Blocks do not overlap: where the old block covers the whole of the new place's chunk, no
    // other block starts there, and its bits, seldom in the cache, need not be read.
    bool fresh = from + oldWords >= (toChunk + 1) * 64, summed = false;
    if (Summed<S>() && (fresh || !toBits)) {
        fresh = true;
        // The block's start leaves its chunk for another under the same summary word: the word
        // keeps a bit set, so nothing above it changes.
        if (!left && (chunk >> 6) == (toChunk >> 6)) {
            mSumLevel[0][chunk >> 6] ^= (uint64_t)1 << (chunk & 63) | (uint64_t)1 << (toChunk & 63);
            summed = true;
        } else {
            Occupied(toChunk);
        }
    }
    if (fresh)
        toBits = (uint64_t)1 << (to & 63);
    else
        toBits |= (uint64_t)1 << (to & 63);
    // The new place first: where both share a group, its largest need not fall and rise.
    mTree.Raise(toChunk, HeapBoundTree::Rounded(words));
    if (left) {
        // Below the chunk's bound: another block holds it, and still does.
        if (mExact && HeapBoundTree::Rounded(oldWords) >= mTree.Bound(chunk)) Recalc(chunk);
    } else {
        if (Summed<S>() && !summed) Vacated(chunk);
        if (mExact) mTree.Set(chunk, 0);
    }
}

inline void HeapAddressIndex::Changed(int off, int oldWords, int words) {
    int most = mTree.Bound(off >> 6), bound = HeapBoundTree::Rounded(words);
    // Only a block that falls below the chunk's bound from it can leave that to another block.
    if (bound > most)
        mTree.Raise(off >> 6, bound);
    else if (mExact && bound < most && HeapBoundTree::Rounded(oldWords) >= most)
        Recalc(off >> 6, off, words);
}

// Bounds rise up the tree as long as they are below the new one.
inline void HeapBoundTree::Raise(int entry, int bound) {
    if (mLevel[0][entry] >= bound) return;
    mLevel[0][entry] = (uint8_t)bound;
    for (unsigned l = 1, i = entry; l < (unsigned)mLevels; l++) {
        i /= kFan;
        uint8_t &up = mLevel[l][i];
        if (up >= bound) return;
        up = (uint8_t)bound;
    }
}

inline void HeapBoundTree::Set(int i, int bound) {
    int old = mLevel[0][i];
    if (bound > old) {
        Raise(i, bound);
        return;
    }
    if (bound == old) return;
    mLevel[0][i] = (uint8_t)bound;
    // A fall: each group above held `old` as its largest or more. Where it held more, or another
    // entry holds `old` too, nothing above changes; else the group's new largest goes up.
    unsigned at = (unsigned)i;
    for (int l = 1, levels = mLevels; l < levels; l++) {
        unsigned g = at / kFan;
        uint8_t &up = mLevel[l][g];
        if (up != old) return;
        int most = GroupLargest(l - 1, (int)g);
        if (most == old) return;
        up = (uint8_t)most;
        at = g;
    }
}

inline void HeapBoundTree::RaiseFromZero(int i, int bound) {
    unsigned at = (unsigned)i;
    mLevel[0][at] = (uint8_t)bound;
    for (int l = 1, levels = mLevels; l < levels; l++) {
        at /= kFan;
        uint8_t *up = mLevel[l] + at;
        *up = *up > bound ? *up : (uint8_t)bound;
    }
}

// A block's first word is its size; free blocks are poisoned.
ORV_NO_ASAN inline void HeapAddressIndex::Recalc(int chunk, int off, int words) {
    int most = off < 0 ? 0 : words;
    const int *base = mStart + chunk * 64;
    uint64_t skip = off < 0 ? 0 : (uint64_t)1 << (off & 63);
    for (uint64_t bits = mBits[chunk].mStarts & ~skip; bits; bits &= bits - 1) {
        int size = base[__builtin_ctzll(bits)];
        if (size > most) most = size;
    }
    mTree.Set(chunk, HeapBoundTree::Rounded(most));
}

inline int HeapBoundTree::GroupLargest(int level, int i) const {
    return heap_index::GroupMax(mLevel[level] + i * kFan);
}

// One step a level, entered at the level the walk starts from: no count to test on the way.
inline int HeapBoundTree::Down(int level, int i, int least, bool last) const {
    static_assert(kMaxLevels == 8, "a case for each level");
    unsigned at = (unsigned)i;
    auto step = [&](int l) {
        unsigned mask = heap_index::GroupMask(mLevel[l] + at * kFan, least);
        at = at * kFan + (last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask));
    };
    switch (level) {
    case 7: step(6); [[fallthrough]];
    case 6: step(5); [[fallthrough]];
    case 5: step(4); [[fallthrough]];
    case 4: step(3); [[fallthrough]];
    case 3: step(2); [[fallthrough]];
    case 2: step(1); [[fallthrough]];
    case 1: step(0); [[fallthrough]];
    default: break;
    }
    return (int)at;
}

// Over every entry: straight down from the top group.
inline int HeapBoundTree::FromTop(int least, bool last) const {
    unsigned mask = heap_index::GroupMask(mLevel[mLevels - 1], least);
    if (!mask) return -1;
    return Down(mLevels - 1, last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask), least, last);
}

inline int HeapBoundTree::First(int i, int least) const {
    static_assert(kFan == 16, "one group is one mask of 16 bits");
    // A walk from the start, which most are, tests nothing else: every tree has an entry.
    if (i <= 0) return FromTop(least, false);
    if (i >= mCount[0]) return -1;
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        if (base >= ((mCount[l] + kFan - 1) & ~(kFan - 1))) return -1; // past the level's end
        unsigned mask = heap_index::GroupMask(mLevel[l] + base, least) & (0xFFFFu << (i - base));
        if (mask) return Down(l, base + __builtin_ctz(mask), least, false);
        if (l == mLevels - 1) return -1;
        i = int((unsigned)base / kFan) + 1;
    }
    return -1;
}

inline int HeapBoundTree::Last(int i, int least) const {
    if (i < 0) return -1;
    if (i >= mCount[0] - 1) return FromTop(least, true);
    for (int l = 0; l < mLevels; l++) {
        int base = i & ~(kFan - 1);
        unsigned mask = heap_index::GroupMask(mLevel[l] + base, least) &
                        (0xFFFFu >> (kFan - 1 - (i - base)));
        if (mask) return Down(l, base + 31 - __builtin_clz(mask), least, true);
        if (l == mLevels - 1) return -1;
        i = int((unsigned)base / kFan) - 1;
        if (i < 0) return -1;
    }
    return -1;
}

// Empty chunks and the padding past the last hold 0: a block has at least one word.
// The tree has an entry for each chunk (one for none): it takes a walk from past the last chunk
// as one from the top, and none before the first.
inline int HeapAddressIndex::LastChunk(int chunk, int minWords) const {
    return mTree.Last(chunk, HeapBoundTree::Rounded(minWords < 1 ? 1 : minWords));
}

template <int S> inline int HeapAddressIndex::Before(int off) const {
    int chunk = off >> 6;
    if (chunk >= mChunks) {
        chunk = mChunks - 1;
        off = mChunks * 64;
    }
    if (chunk < 0) return -1;
    int bit = off - chunk * 64;
    uint64_t starts = mBits[chunk].mStarts;
    uint64_t below = bit >= 64 ? starts : starts & (((uint64_t)1 << bit) - 1);
    if (below) return chunk * 64 + heap_index::HighBit(below);
    if (Summed<S>()) {
        chunk = SetBefore(0, chunk);
        return chunk < 0 ? -1 : chunk * 64 + heap_index::HighBit(mBits[chunk].mStarts);
    }
    for (chunk = mTree.Last(chunk - 1, 1); chunk >= 0; chunk = mTree.Last(chunk - 1, 1)) {
        if (uint64_t bits = mBits[chunk].mStarts) return chunk * 64 + heap_index::HighBit(bits);
        Emptied(chunk);
    }
    return -1;
}

inline int HeapOrderIndex::NextClass(int c) const {
    if (c >= kClasses) return -1;
    int w = c >> 6;
    uint64_t bits = mNonEmpty[w] & (~(uint64_t)0 << (c & 63));
    while (!bits) {
        if (++w >= kClasses / 64) return -1;
        bits = mNonEmpty[w];
    }
    return w * 64 + __builtin_ctzll(bits);
}

inline int HeapOrderIndex::LowerBound(const Rest &rest, uint64_t from) {
    int lo = rest.mBegin, hi = rest.mEnd;
    if (lo < hi && rest.mItems[lo] >= from) return lo;
    while (lo < hi) {
        int mid = (lo + hi) >> 1;
        if (rest.mItems[mid] < from)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

inline void HeapOrderIndex::InsertRest(int c, uint64_t key) {
    Rest &rest = mRests[c];
    uint64_t &more = mHasRest[c >> 6], bit = (uint64_t)1 << (c & 63);
    if (!(more & bit)) {
        more |= bit;
        rest.mBegin = rest.mEnd = 0;
    }
    int at = rest.mEnd > rest.mBegin && rest.mItems[rest.mEnd - 1] < key ? rest.mEnd
                                                                          : LowerBound(rest, key);
    if (at == rest.mBegin && rest.mBegin > 0) {
        // Room before the first: no move.
        rest.mItems[--rest.mBegin] = key;
        return;
    }
    if (rest.mEnd == rest.mCapacity) at = Grow(rest, at);
    heap_index::MoveEntries(rest.mItems + at + 1, rest.mItems + at, rest.mEnd - at);
    rest.mItems[at] = key;
    rest.mEnd++;
}

inline void HeapOrderIndex::Insert(int off, int size) {
    int c = ClassOf(size);
    uint64_t &head = mHeads[c];
    uint64_t key = EntryKey(size, off);
    uint64_t &word = mNonEmpty[c >> 6], bit = (uint64_t)1 << (c & 63);
    if (!(word & bit)) {
        word |= bit;
        head = key;
        return;
    }
    if (key < head) {
        // The new smallest: the old one goes first in the rest.
        uint64_t was = head;
        head = key;
        key = was;
    }
    InsertRest(c, key);
}

inline void HeapOrderIndex::Erase(int off, int size) {
    int c = ClassOf(size);
    uint64_t &head = mHeads[c];
    uint64_t key = EntryKey(size, off);
    uint64_t &word = mNonEmpty[c >> 6], bit = (uint64_t)1 << (c & 63);
    if (!ORV_CHECK(word & bit)) return;
    uint64_t &more = mHasRest[c >> 6];
    if (head == key) {
        if (!(more & bit)) {
            word &= ~bit;
            return;
        }
        // The smallest of the rest takes the head's place.
        Rest &rest = mRests[c];
        head = rest.mItems[rest.mBegin];
        if (++rest.mBegin == rest.mEnd) more &= ~bit;
        return;
    }
    if (!ORV_CHECK(more & bit)) return;
    Rest &rest = mRests[c];
    int at = LowerBound(rest, key);
    if (!ORV_CHECK(at < rest.mEnd && rest.mItems[at] == key)) return;
    if (at == rest.mBegin) {
        if (++rest.mBegin == rest.mEnd) more &= ~bit;
        return;
    }
    heap_index::MoveEntries(rest.mItems + at, rest.mItems + at + 1, rest.mEnd - at - 1);
    rest.mEnd--;
}

inline int HeapStampIndex::LowerBound(uint64_t key) const {
    // Halving without branches: which half a key falls in is seldom guessed right.
    const uint64_t *base = mKeys;
    int n = mEnd;
    while (n > 1) {
        int half = n >> 1;
        base = base[half - 1] < key ? base + half : base;
        n -= half;
    }
    return int(base - mKeys) + (n == 1 && *base < key);
}

inline int HeapStampIndex::Find(uint64_t key, int hint) const {
    if ((unsigned)hint < (unsigned)mEnd && mKeys[hint] == key) return hint;
    if ((unsigned)mFound < (unsigned)mEnd && mKeys[mFound] == key) return mFound;
    if ((unsigned)hint < (unsigned)mMovedEnd) {
        unsigned g = (unsigned)hint / HeapBoundTree::kFan;
        unsigned below = (unsigned)hint % HeapBoundTree::kFan;
        int moved = mMovedBase[g] + heap_index::Count16(mMovedLive[g] & ((1u << below) - 1));
        if (moved < mEnd && mKeys[moved] == key) return moved;
    }
    int at = LowerBound(key);
    return at < mEnd && mKeys[at] == key ? at : -1;
}

inline void HeapStampIndex::Put(int i, uint64_t key, int size) {
    mKeys[i] = key;
    mSizes[i] = size;
    mTree.Set(i, HeapBoundTree::Rounded(size));
}

inline int HeapStampIndex::Insert(uint64_t key, int size) {
    if (mEnd == 0 || mKeys[mEnd - 1] < key) {
        if (mEnd == mCapacity) Repack(Room());
        // Held apart from the members: the tree's byte stores would have them read again.
        int end = mEnd;
        mEnd = end + 1;
        mLive++;
        mKeys[end] = key;
        mSizes[end] = size;
        mTree.RaiseFromZero(end, HeapBoundTree::Rounded(size));
        return end;
    }
    // Older than the newest: into its own gap or the gap at its place, or the row moves up one.
    // A block that changes in place leaves and comes back under its key: the gap it just left
    // is tried first.
    int at = (unsigned)mErased < (unsigned)mEnd && mKeys[mErased] == key ? mErased
                                                                         : LowerBound(key);
    if (at < mEnd && mKeys[at] == key) {
        if (!ORV_CHECK(mTree.Bound(at) == 0)) return at;
    } else if (mTree.Bound(at) != 0) {
        // The entries up to the next gap (or the end) move up one.
        int gap = at;
        while (gap < mEnd && mTree.Bound(gap) != 0) gap++;
        if (gap == mEnd && mEnd == mCapacity) {
            Repack(Room());
            at = LowerBound(key);
            gap = mEnd;
        }
        if (gap == mEnd) mEnd++;
        memmove(mKeys + at + 1, mKeys + at, sizeof(*mKeys) * (gap - at));
        memmove(mSizes + at + 1, mSizes + at, sizeof(*mSizes) * (gap - at));
        mKeys[at] = key;
        mSizes[at] = size;
        for (int i = at; i <= gap; i++) mTree.Set(i, HeapBoundTree::Rounded(mSizes[i]));
        mLive++;
        return at;
    }
    Put(at, key, size);
    mLive++;
    return at;
}

inline void HeapStampIndex::Erase(uint64_t key, int hint) {
    // Most often where the block was put.
    int at = hint, end = mEnd;
    if ((unsigned)at >= (unsigned)end || mKeys[at] != key) {
        at = Find(key, hint);
        if (!ORV_CHECK(at >= 0)) return;
    }
    if (!ORV_CHECK(mTree.Bound(at))) return;
    mTree.Set(at, 0);
    mLive--;
    mErased = at;
    // Only the last entry's going leaves gaps at the end.
    if (at == end - 1) {
        do mEnd--;
        while (mEnd > 0 && mTree.Bound(mEnd - 1) == 0);
    }
}

inline int HeapStampIndex::Replace(uint64_t key, uint64_t to, int size) {
    // Most often the block the last search chose, split.
    int at = mFound, end = mEnd;
    if ((unsigned)at >= (unsigned)end || mKeys[at] != key) {
        at = Find(key);
        if (!ORV_CHECK(at >= 0)) return -1;
    }
    if (!ORV_CHECK(mTree.Bound(at))) return -1;
    // A gap's key may still lie between the two; only the neighbour on the side `to` moves to
    // can.
    bool passes = to > key ? at + 1 < end && mKeys[at + 1] <= to : at > 0 && mKeys[at - 1] >= to;
    if (passes) {
        Erase(key, at);
        return Insert(to, size);
    }
    Put(at, to, size);
    return at;
}
