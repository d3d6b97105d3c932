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

// Bit k set where group[k] >= least, for one group of 16.
inline unsigned GroupMask(const int *group, int least) {
#ifdef __SSE2__
    __m128i below = _mm_set1_epi32(least - 1);
    unsigned mask = 0;
    for (int q = 0; q < 4; q++) {
        __m128i v = _mm_loadu_si128((const __m128i *)(group + 4 * q));
        mask |= (unsigned)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, below))) << (4 * q);
    }
    return mask;
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; k++) mask |= (unsigned)(group[k] >= least) << k;
    return mask;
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
    mBits = (uint64_t *)TableAlloc(mBits, sizeof(uint64_t) * (mChunks ? mChunks : 1));
    memset(mBits, 0, sizeof(uint64_t) * (mChunks ? mChunks : 1));
    mLevels = LayOut(mTable, mLevel, mCount, mChunks ? mChunks : 1, kFan, kFan);
    // The summary's groups are words of 64 bits.
    mSumLevels = LayOut(mSum, mSumLevel, nullptr, mChunks ? mChunks : 1, 64, 1);
}

// A chunk gained its first free block or lost its last one.
void HeapAddressIndex::Occupied(int chunk, bool any) {
    int i = chunk;
    for (int l = 0; l < mSumLevels; l++) {
        uint64_t &word = mSumLevel[l][i >> 6];
        bool wasEmpty = word == 0;
        if (any)
            word |= (uint64_t)1 << (i & 63);
        else
            word &= ~((uint64_t)1 << (i & 63));
        // Higher levels only see whether the word is empty.
        if (any ? !wasEmpty : word != 0) return;
        i >>= 6;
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

void HeapAddressIndex::Add(int off, int words) {
    if (!mBits[off >> 6]) Occupied(off >> 6, true);
    mBits[off >> 6] |= (uint64_t)1 << (off & 63);
    int most = mLevel[0][off >> 6];
    Raise(off >> 6, words > most ? words : most);
}

void HeapAddressIndex::Remove(int off) {
    uint64_t &bits = mBits[off >> 6];
    bits &= ~((uint64_t)1 << (off & 63));
    if (bits) {
        Recalc(off >> 6);
    } else {
        Occupied(off >> 6, false);
        Raise(off >> 6, 0);
    }
}

void HeapAddressIndex::Changed(int off, int words) {
    // Only a block that shrinks can leave its chunk's largest to another block.
    if (words >= mLevel[0][off >> 6])
        Raise(off >> 6, words);
    else
        Recalc(off >> 6);
}

// Sets a chunk's largest block and carries the change up as long as a group's largest moves.
void HeapAddressIndex::Raise(int chunk, int words) {
    int i = chunk;
    int old = mLevel[0][i];
    if (old == words) return;
    mLevel[0][i] = words;
    for (int l = 0; l + 1 < mLevels; l++) {
        int &up = mLevel[l + 1][i / kFan];
        int was = up, now;
        if (words >= was) {
            now = words;
        } else if (old < was) {
            return; // another entry is the group's largest
        } else {
            const int *group = mLevel[l] + (i & ~(kFan - 1));
            now = 0;
            for (int k = 0; k < kFan; k++) now = group[k] > now ? group[k] : now;
        }
        if (now == was) return;
        up = now;
        old = was;
        words = now;
        i /= kFan;
    }
}

// A block's first word is its size; free blocks are poisoned.
ORV_NO_ASAN void HeapAddressIndex::Recalc(int chunk) {
    int most = 0;
    const int *base = mStart + chunk * 64;
    for (uint64_t bits = mBits[chunk]; bits; bits &= bits - 1) {
        int words = base[__builtin_ctzll(bits)];
        if (words > most) most = words;
    }
    Raise(chunk, most);
}

int HeapAddressIndex::Down(int level, int i, int minWords, bool last) const {
    for (; level > 0; level--) {
        unsigned mask = GroupMask(mLevel[level - 1] + i * kFan, minWords);
        i = i * kFan + (last ? 31 - __builtin_clz(mask) : __builtin_ctz(mask));
    }
    return i;
}

int HeapAddressIndex::FirstChunk(int chunk, int minWords) const {
    static_assert(kFan == 16, "one group is one mask of 16 bits");
    if (chunk < 0) chunk = 0;
    if (chunk >= mChunks) return -1;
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
    if (chunk >= mChunks) chunk = mChunks - 1;
    if (chunk < 0) return -1;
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
    uint64_t below = bit >= 64 ? mBits[chunk] : mBits[chunk] & (((uint64_t)1 << bit) - 1);
    if (below) return chunk * 64 + HighBit(below);
    chunk = SetBefore(0, chunk);
    return chunk < 0 ? -1 : chunk * 64 + HighBit(mBits[chunk]);
}

HeapOrderIndex::~HeapOrderIndex() { free(mNodes); }

void HeapOrderIndex::SetActive(bool active) {
    mActive = active;
    mRoot = 0;
    mCount = 0;
    mFreeList = 0;
    if (active && !mNodes) {
        mCapacity = 64;
        mNodes = (Node *)TableAlloc(nullptr, sizeof(Node) * mCapacity);
    }
    if (mNodes) mNodes[0] = {0, 0, 0, 0, 0, 0};
}

int HeapOrderIndex::NewNode(uint64_t key, int size) {
    int n = mFreeList;
    if (n) {
        mFreeList = mNodes[n].mLeft;
    } else {
        if (mCount + 1 >= mCapacity) {
            mCapacity *= 2;
            mNodes = (Node *)TableAlloc(mNodes, sizeof(Node) * mCapacity);
        }
        n = ++mCount;
    }
    mSeed ^= mSeed << 13;
    mSeed ^= mSeed >> 17;
    mSeed ^= mSeed << 5;
    mNodes[n] = {key, mSeed, size, size, 0, 0};
    return n;
}

inline void HeapOrderIndex::Pull(int n) {
    Node &node = mNodes[n];
    int m = node.mSize;
    int l = mNodes[node.mLeft].mMax, r = mNodes[node.mRight].mMax;
    if (l > m) m = l;
    if (r > m) m = r;
    node.mMax = m;
}

void HeapOrderIndex::Split(int t, uint64_t key, int &left, int &right) {
    if (!t) {
        left = right = 0;
        return;
    }
    if (mNodes[t].mKey < key) {
        int l, r;
        Split(mNodes[t].mRight, key, l, r);
        mNodes[t].mRight = l;
        left = t;
        right = r;
    } else {
        int l, r;
        Split(mNodes[t].mLeft, key, l, r);
        mNodes[t].mLeft = r;
        left = l;
        right = t;
    }
    Pull(t);
}

int HeapOrderIndex::Merge(int left, int right) {
    if (!left) return right;
    if (!right) return left;
    if (mNodes[left].mPriority > mNodes[right].mPriority) {
        int r = Merge(mNodes[left].mRight, right);
        mNodes[left].mRight = r;
        Pull(left);
        return left;
    }
    int l = Merge(left, mNodes[right].mLeft);
    mNodes[right].mLeft = l;
    Pull(right);
    return right;
}

int HeapOrderIndex::InsertAt(int t, int n) {
    if (!t) return n;
    if (mNodes[n].mPriority > mNodes[t].mPriority) {
        int l, r;
        Split(t, mNodes[n].mKey, l, r);
        mNodes[n].mLeft = l;
        mNodes[n].mRight = r;
        Pull(n);
        return n;
    }
    if (mNodes[n].mKey < mNodes[t].mKey) {
        int l = InsertAt(mNodes[t].mLeft, n);
        mNodes[t].mLeft = l;
    } else {
        int r = InsertAt(mNodes[t].mRight, n);
        mNodes[t].mRight = r;
    }
    Pull(t);
    return t;
}

int HeapOrderIndex::EraseAt(int t, uint64_t key) {
    if (!t) return 0;
    Node &node = mNodes[t];
    if (node.mKey == key) {
        int rest = Merge(node.mLeft, node.mRight);
        mNodes[t].mLeft = mFreeList;
        mFreeList = t;
        return rest;
    }
    if (key < node.mKey) {
        int l = EraseAt(node.mLeft, key);
        mNodes[t].mLeft = l;
    } else {
        int r = EraseAt(node.mRight, key);
        mNodes[t].mRight = r;
    }
    Pull(t);
    return t;
}

void HeapOrderIndex::Insert(uint64_t key, int size) {
    int n = NewNode(key, size);
    mRoot = InsertAt(mRoot, n);
}

void HeapOrderIndex::Erase(uint64_t key) { mRoot = EraseAt(mRoot, key); }

int HeapOrderIndex::FindAt(int t, uint64_t from, int minWords) const {
    while (t && mNodes[t].mMax >= minWords) {
        const Node &node = mNodes[t];
        if (node.mKey < from) {
            t = node.mRight;
            continue;
        }
        if (int found = FindAt(node.mLeft, from, minWords)) return found;
        if (node.mSize >= minWords) return t;
        t = node.mRight;
    }
    return 0;
}

uint64_t HeapOrderIndex::FirstFrom(uint64_t from, int minWords) const {
    int n = FindAt(mRoot, from, minWords);
    return n ? mNodes[n].mKey : kNone;
}
