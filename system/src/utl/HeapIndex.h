#pragma once
#include <cstdint>

// Indexes over a heap's free blocks, so that finding a block, its neighbours and the block a
// strategy picks costs the same however fragmented the heap is. They live in host memory of
// their own (never in a heap), and name blocks by their word offset from the heap's start.

// Address order: one bit per heap word marks where a free block starts, and a max tree of
// fan-out 16 over 64-word chunks holds the largest free block starting in each chunk, each
// group of chunks, and so on up. Sizes are read from the blocks.
class HeapAddressIndex {
public:
    enum { kFan = 16, kMaxLevels = 8 };

    HeapAddressIndex() = default;
    ~HeapAddressIndex();
    HeapAddressIndex(const HeapAddressIndex &) = delete;
    HeapAddressIndex &operator=(const HeapAddressIndex &) = delete;

    // Empty, over `words` words from `start`.
    void Reset(const int *start, int words);
    // After a block starting at `off` appeared, went or changed size (to `words`).
    void Add(int off, int words);
    void Remove(int off);
    void Changed(int off, int words);

    // The nearest free block that starts before `off`; -1 when there is none.
    int Before(int off) const;
    // The first chunk from `chunk` on (the last up to `chunk`) holding a block of `minWords` or
    // more; -1 when there is none.
    int FirstChunk(int chunk, int minWords) const;
    int LastChunk(int chunk, int minWords) const;
    uint64_t ChunkBits(int chunk) const { return mBits[chunk]; }
    int NumChunks() const { return mChunks; }

private:
    void Recalc(int chunk);
    void Raise(int chunk, int words);
    int Down(int level, int i, int minWords, bool last) const;
    void Occupied(int chunk, bool any);
    // The highest index below `i` whose bit is set at summary level `level`; -1 when none.
    int SetBefore(int level, int i) const;

    const int *mStart = nullptr;
    uint64_t *mBits = nullptr;
    // Bitmaps of which chunks hold a free block, then which words of that map are non-zero, and
    // so on up to one word: the block before an address in a few bit scans.
    uint64_t *mSum = nullptr;
    uint64_t *mSumLevel[kMaxLevels] = {};
    int mSumLevels = 0;
    int *mTable = nullptr;       // every level, each padded to whole groups
    int *mLevel[kMaxLevels] = {}; // level 0 holds the chunks
    int mCount[kMaxLevels] = {};
    int mLevels = 0;
    int mChunks = 0;
};

// An ordered set of free blocks by (order, offset), each with its size, that finds the first
// entry after a key with a size of at least some words. Order is the block's size for best fit
// and its time stamp for least recently freed.
class HeapOrderIndex {
public:
    HeapOrderIndex() = default;
    ~HeapOrderIndex();
    HeapOrderIndex(const HeapOrderIndex &) = delete;
    HeapOrderIndex &operator=(const HeapOrderIndex &) = delete;

    static uint64_t Key(int order, int off) {
        return ((uint64_t)((uint32_t)order ^ 0x80000000u) << 32) | (uint32_t)off;
    }
    static int Offset(uint64_t key) { return (int)(uint32_t)key; }
    static const uint64_t kNone = ~(uint64_t)0;

    bool Active() const { return mActive; }
    void SetActive(bool active);
    void Insert(uint64_t key, int size);
    void Erase(uint64_t key);
    // The first key from `from` on whose size is at least `minWords`; kNone when there is none.
    uint64_t FirstFrom(uint64_t from, int minWords) const;

private:
    struct Node {
        uint64_t mKey;
        uint32_t mPriority;
        int mSize;
        int mMax; // of the node's subtree
        int mLeft, mRight;
    };
    int NewNode(uint64_t key, int size);
    void Pull(int n);
    void Split(int t, uint64_t key, int &left, int &right);
    int Merge(int left, int right);
    int InsertAt(int t, int n);
    int EraseAt(int t, uint64_t key);
    int FindAt(int t, uint64_t from, int minWords) const;

    Node *mNodes = nullptr; // node 0 is the empty tree
    int mCapacity = 0;
    int mCount = 0;
    int mFreeList = 0;
    int mRoot = 0;
    uint32_t mSeed = 0x9E3779B9u;
    bool mActive = false;
};
