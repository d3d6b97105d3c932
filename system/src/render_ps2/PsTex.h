#pragma once
#include "render/Tex.h"
#include "utl/StlAlloc.h"
#include <cstdint>
#include <list>
#include <vector>

// The PS2 texture's GS memory: the blocks (256 bytes) above the frame and depth buffers run as
// a cache of textures. A texture's memory is a list of ranges, placed by best fit with the
// GS's block and page alignment when it is drawn and not resident, evicting the best-fitting
// resident range when nothing free is large enough and emptying the area as a last resort; at
// each frame start every range the last frame did not draw is dropped. Ranges of render
// targets are locked: never evicted or swept. A range that cannot be placed even in an emptied
// area stays out of memory (start 0) and its texture is reported and drawn untextured. Only
// block numbers change here; the uploads are the texture's.
class PsTex : public RndTex {
public:
    // A run of free blocks.
    struct FreeRange {
        uint16_t start;
        uint16_t mSize;
    };

    // The GS memory of one part of one texture; start 0 while not resident.
    struct UsedRange {
        UsedRange() : start(0), mSize(0), mLocked(0), mPageAligned(0), mLastUsed(0), mOwner(nullptr) {}
        uint16_t start;
        uint16_t mSize : 14;
        uint16_t mLocked : 1;
        uint16_t mPageAligned : 1;
        uint32_t mLastUsed;
        PsTex *mOwner;

        // The alignment as a power of two of blocks (5: a page).
        int CalcAlign() const;
        // Best fit in free memory; false when nothing fits.
        bool AllocateFreeRange();
        // Takes its own blocks back after the free list was rebuilt.
        void AllocateKnownRange();
        // Evicts a resident range, or empties the area and places again; false when even that
        // leaves no room (the range stays out of memory).
        bool AllocateUsedRange();
        void FreeVram();
        static void ReturnVram(int start, int size);
    };

    PsTex() : mLoadMask(0), mFirstIndex(1) {}
    virtual ~PsTex() { DestroySurface(); }

    // The stamps back to 0.
    static void Init();
    // The per-frame sweep.
    static void BeginDrawing();
    // Makes the whole area free; with keepInUse render targets and the ranges stamped with
    // the current sLastUsed keep their blocks.
    static void ClearVram(bool keepInUse);
    static int FirstBlock();
    static int NumTotalBlocks();
    static int NumUsedBlocks();

    typedef std::list<FreeRange, StlNodeAlloc<FreeRange>> FreeList;
    typedef std::list<UsedRange *, StlNodeAlloc<UsedRange *>> UsedList;
    static FreeList sFreeRanges;
    static UsedList sUsedRanges;
    static uint32_t sLastUsed;
    static uint32_t sDrawingUsed;
    static bool sWarnOnClear;

    // Places every range that is not resident and stamps them all; false when one could not be
    // placed (the texture is then drawn untextured). The load mask gets the placed ranges' bits.
    bool AllocateVram();
    // Every range out of GS memory, and the ranges gone.
    void DestroySurface();

    std::vector<UsedRange> mRanges;
    int mLoadMask;
    // The load mask bit of the first range: 0 with a palette or depth range, else 1.
    int mFirstIndex;
};
