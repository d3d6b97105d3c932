#pragma once
#include <cstddef>
#include <cstdint>

class TextStream;

// The tracker's record of one live block, keyed by its address.
class AllocInfo {
public:
    enum { kStackDepth = 16 };

    AllocInfo(int reqSize, int actSize, const char *type, void *mem, signed char heap, bool pooled,
              unsigned char strategy, unsigned short generation);

    // Records come from the tracker's own node pool.
    void *operator new(size_t size) noexcept;
    void operator delete(void *mem);

    // Tags by strcmp, then requested size.
    int Compare(const AllocInfo &info) const;
    // Compare, then the stacks entry by entry.
    int StackCompare(const AllocInfo &info) const;
    void Validate() const;
    void Print(TextStream &ts) const;
    void FillStackTrace();

    int mReqSize;
    int mActSize;
    const char *mType;
    void *mMem;
    signed char mHeap;
    bool mPooled;
    unsigned short mGeneration;
    unsigned char mStrategy;
    intptr_t mStack[kStackDepth]; // return addresses, innermost first; the last is always 0
};

inline bool StackLess(const AllocInfo *a, const AllocInfo *b) { return a->StackCompare(*b) < 0; }
