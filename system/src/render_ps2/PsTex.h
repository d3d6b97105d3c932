#pragma once
#include "render/Tex.h"
#include "render_ps2/DmaPacket.h"
#include "utl/StlAlloc.h"
#include <cstdint>
#include <list>
#include <vector>

// The PS2 texture, made under the generic name "Tex". Its pixels live in main memory and are
// uploaded into GS local memory when it is drawn and not resident (render targets exist only on
// the GS); the TEX0, TEX1 and MIPTBP images are built when the bitmap changes and written at
// each selection through the register shadow.
//
// The texture's GS memory: the blocks (256 bytes) above the frame and depth buffers run as a
// cache of textures. A texture's memory is a list of ranges, placed by best fit with the GS's
// block and page alignment when it is drawn and not resident, evicting the best-fitting
// resident range when nothing free is large enough and emptying the area as a last resort; at
// each frame start every range the last frame did not draw is dropped. Ranges of render
// targets are locked: never evicted or swept. A range that cannot be placed even in an emptied
// area stays out of memory (start 0) and its texture is reported and drawn untextured. Only
// block numbers change here; the uploads are the texture's.
//
// What the GS cannot take is drawn untextured, never from block 0: a bitmap without pixels,
// one that is not in the GS's order or does not match the texture's size, a side above 1024
// (TW 10 is the largest) and the shadow-map kind.
class PsTex : public RndTex {
    ORV_NEWOBJECT(PsTex)
public:
    // TEX0.TFX.
    enum Blend { MODULATE = 0, DECAL = 1, HIGHLIGHT = 2, HIGHLIGHT2 = 3 };
    // LockBitmap's flags beyond reading (bits 0 and 1).
    enum { kWritePixels = 4, kWritePalette = 8 };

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

    PsTex();
    virtual ~PsTex();

    // Registers the factory under "Tex"; the stamps back to 0.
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
    // Ranges thrown out to make room, and areas emptied, since start.
    static uint32_t sEvictions;

    // Movies' pictures, 16 x 16 blocks one after the other at `pixels`, placed by a packet made
    // once: per block a CNT tag with TRXPOS and TRXDIR and the IMAGE tag, then a REF tag to the
    // block's pixels (7 quadwords a block), by columns (x outer) or by rows. The packet is
    // MemAlloc'd ("Movie packet"); the caller frees it.
    static QWord *MakeMoviePacket(int width, int height, int psm, QWord *pixels, bool byColumn);
    // Sends such a packet into local memory at `tbp` (width `tbw`, format `psm`) through the
    // frame packet, as many blocks at a time as its half has room for.
    static void LoadMovie(QWord *packet, int tbp, int tbw, int psm, int width, int height);

    // One host-to-local image into the frame packet: the transfer's registers, then the pixels
    // by reference (in pieces of at most 32767 quadwords). Nothing for null data.
    static void LoadImage(int dbp, int psm, int bpp, int width, int height, void *data);

    void SetMipMapK(float k) override;
    // A render target is read back from the GS (outside a frame only, and for reading only);
    // every other kind lends its own bitmap.
    void LockBitmap(RndBitmap &bm, int flags) override;
    // The palette is sent again at the next selection, and level 0 after kWritePixels.
    void UnlockBitmap() override;
    void SyncBitmap() override;

    // Makes this the GS's texture, placing and uploading it first when needed; false when it
    // has nothing the GS can draw (the caller then draws untextured).
    bool Select(Blend tfx);
    // Points the GS's drawing at this render target (and its depth buffer for kRendered).
    bool MakeDrawTarget();
    // After a camera drew into it: the texture cache flushed and the mip levels drawn.
    void FinishDrawTarget();
    // The rectangle of the frame buffer being drawn at (x, y), of the texture's size, into
    // level 0; refused with a notice when it reaches outside the frame buffer.
    bool CopyFromScreen(int x, int y);

    // Places every range that is not resident and stamps them all; false when one could not be
    // placed (the texture is then drawn untextured). The load mask gets the placed ranges' bits.
    bool AllocateVram();
    // Uploads the ranges whose load bits are set; false when a range is not resident.
    bool LoadVram();
    // The footprint of a level (and of the levels after it) appended to the ranges.
    void CreateUsedRanges(int level);
    // Every range out of GS memory, and the ranges gone.
    void DestroySurface();

    uint64_t Tex0() const { return mTex0; }
    uint64_t Tex1() const { return mTex1; }
    uint64_t MipTbp1() const { return mMipTbp1; }
    uint64_t MipTbp2() const { return mMipTbp2; }
    int LoadMask() const { return mLoadMask; }
    int LockFlags() const { return mLockFlags; }
    // Mip levels the GS has, beside level 0.
    int Levels() const { return mLevels; }
    // Something the GS can sample: a frame buffer, a render target or uploadable pixels.
    bool HasImage() const { return mHasImage; }
    QWord *MoviePacket() const { return mMoviePacket; }
    bool IsRendered() const { return (mType & kRendered) != 0; }
    bool IsFrameBufferView() const { return (mType & kFrameBuffer) != 0; }
    bool IsMovie() const { return mType == kMovie; }

    // The base-2 logarithm rounded up (1 gives 0, 640 gives 10).
    static int Log2Up(int n);
    // GS format of a depth.
    static int PsmOf(int bpp);
    // The blocks one level of that size takes (the GS's page layout), and its buffer width in
    // units of 64 pixels.
    static int LevelBlocks(int width, int height, int bpp, bool rendered);
    static int LevelBufferWidth(int width, int bpp);

    std::vector<UsedRange> mRanges;
    int mLoadMask;
    // The load mask bit of the first range: 0 with a palette or depth range, else 1.
    int mFirstIndex;

private:
    // Why a bitmap texture cannot go to the GS as it is, or null.
    const char *BitmapFault() const;
    // Every range has its blocks in GS memory.
    bool Resident() const;
    // The register field a range's start feeds: 0 CBP, 1 TBP0, 2 to 7 TBP1 to TBP6.
    void SetBase(int index, int block);
    void SetTbw(int level, int tbw);
    int LevelTbp(int level) const;
    int LevelTbw(int level) const;
    // Drawn untextured from now on, with a notice saying why.
    void NoImage(const char *why);

    uint64_t mTex0;
    uint64_t mTex1;
    uint64_t mMipTbp1;
    uint64_t mMipTbp2;
    int mLockFlags;
    int mLevels;
    bool mHasImage;
    QWord *mMoviePacket;
};
