// The PS2 texture: footprints, register images, uploads, render targets and read-backs.
#include "render_ps2/PsTex.h"
#include "os/Debug.h"
#include "platform/ee/Kernel.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsMat.h"
#include "render_ps2/PsMovieDecode.h"
#include "render_ps2/PsRnd.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

namespace {

// Every TEX1 field: LCM, MXL, MMAG, MMIN, MTBA, L and K.
const uint64_t kTex1Mask = 0x3FFull | 3ull << 19 | 0xFFFull << 32;
// Three levels to a register, each with a 14-bit base and a 6-bit width: 60 bits.
const uint64_t kMipTbpMask = 0x0FFFFFFFFFFFFFFFull;
// Base, width and format of FRAME; the write mask in the upper half stays as it is.
const uint64_t kFrameMask = 0x3F3F01FFull;
const uint64_t kXyOffsetMask = 0xFFFFull | 0xFFFFull << 32;
// Base and format of ZBUF; bit 32, which masks depth writes, is left alone.
const uint64_t kZbufMask = 0x0F0001FFull;
// The largest side TW and TH can name.
const int kMaxSide = 1024;
// NLOOP is 15 bits.
const int kMaxImageQWords = 32767;

uint64_t Get(uint64_t reg, int shift, int width) { return (reg >> shift) & ((1ull << width) - 1); }

// A value too wide for its field is cut to it and cannot spill into the neighbouring fields.
void Set(uint64_t &reg, int shift, int width, uint64_t value) {
    uint64_t mask = ((1ull << width) - 1) << shift;
    reg = (reg & ~mask) | ((value << shift) & mask);
}

// TEX0 fields.
enum { TBP0 = 0, TBW = 14, PSM = 20, TW = 26, TH = 30, TCC = 34, TFX = 35, CBP = 37, CPSM = 51, CSM = 55, CSA = 56, CLD = 61 };
// TEX1 fields.
enum { LCM = 0, MXL = 2, MMAG = 5, MMIN = 6, MTBA = 9, L = 19, K = 32 };

// For counts of zero or more: 9 to a multiple of 8 gives 16, and 16 stays 16.
int RoundUp(int n, int to) { return (n + to - 1) / to * to; }

int Pow2Up(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The main processor's drain of the memory FIFO into VIF1, off while the GS is read.
void DrainToVif(bool on) {
    // Read, change and write back, so the other DMA controls in D_CTRL survive.
    uint32_t ctrl = (uint32_t)RegRead(D_CTRL) & ~D_CTRL_MFD_MASK;
    RegWrite(D_CTRL, on ? ctrl | D_CTRL_MFD_VIF1 : ctrl);
}

}

// Range indices follow SetBase: 0 is the palette or depth slot and 1 is level 0, so a texture
// without either starts at 1.
PsTex::PsTex()
    : mLoadMask(0), mFirstIndex(1), mTex0(0), mTex1(0), mMipTbp1(0), mMipTbp2(0), mLockFlags(0), mLevels(0),
      mHasImage(false), mMoviePacket(nullptr) {}

PsTex::~PsTex() {
    // By the time its references hear of the deletion its pixels are gone: a frame being
    // decoded into them ends first, and its unlock reaches a texture that is still whole.
    if (IsMovie()) PsMovieDecode::WaitAllIdle();
    DestroySurface();
    if (mMoviePacket) MemFree(mMoviePacket);
    mMoviePacket = nullptr;
}

void PsTex::Init() {
    RegisterFactory(RndTex::StaticClassName(), NewObject);
    sLastUsed = sDrawingUsed = 0;
}

// Rounds up, as TW and TH must cover the whole side: 640 gives 10, 512 gives 9, and 1 or less
// gives 0.
int PsTex::Log2Up(int n) {
    int log = 0;
    while ((1 << log) < n && log < 31) log++;
    return log;
}

// An unlisted depth falls to 32 bits, so SyncBitmap checks the bitmap's depth itself.
int PsTex::PsmOf(int bpp) {
    switch (bpp) {
    case 4: return SCE_GS_PSMT4;
    case 8: return SCE_GS_PSMT8;
    case 16: return SCE_GS_PSMCT16;
    case 24: return SCE_GS_PSMCT24;
    default: return SCE_GS_PSMCT32;
    }
}

// Widths count in units of 64 pixels. Pages of 4 and 8 bits are 128 wide, so theirs must be even:
// 130 pixels give 4 units at 8 bits and 3 at 32.
int PsTex::LevelBufferWidth(int width, int bpp) {
    if (bpp == 4 || bpp == 8) return 2 * ((width + 127) / 128);
    return (width + 63) / 64;
}

// Counts the 256-byte blocks a level takes. The sides are first rounded up to whole blocks, whose
// shape in pixels depends on the depth.
int PsTex::LevelBlocks(int width, int height, int bpp, bool rendered) {
    int bw = 8, bh = 8;
    if (bpp == 16) bw = 16;
    else if (bpp == 8) bw = bh = 16;
    else if (bpp == 4) bw = 32, bh = 16;
    bw = (width + bw - 1) / bw;
    bh = (height + bh - 1) / bh;
    // A page is 8 blocks along a and 4 along b.
    bool tall = bpp == 16 || bpp == 4;
    // Pages of 16 and 4 bits are 4 blocks across and 8 down, the others 8 across and 4 down.
    // Swapping the counts lets one rule serve both.
    int a = tall ? bh : bw, b = tall ? bw : bh;
    // Anything past one page takes whole pages: 256 x 256 at 8 bits is 16 by 16 blocks, so 256
    // blocks.
    if (a > 8 || b > 4) return RoundUp(a, 8) * RoundUp(b, 4);
    // With a at 8 the last line gives 32, so a render target takes at least a full page.
    if (rendered && a < 8) a = 8;
    // Blocks are numbered across a page in alternating halves, so a level whose counts are
    // not powers of two reaches as far as the next power of two's shape.
    a = Pow2Up(a);
    b = Pow2Up(b);
    // An 8-bit level of 48 x 48 is 3 by 3 blocks, rounded to 4 by 4, so 16. One of 64 x 32 is 4 by
    // 2 and takes 4 * 2 = 8.
    return b < a ? a * (a / 2) : b * b;
}

// Index 0 is the palette's base, or the depth buffer's for a render target, and index n + 1 is
// level n. So index 3, level 2, lands at bit 20 of MIPTBP1. An index above 7 changes nothing.
void PsTex::SetBase(int index, int block) {
    if (index == 0) Set(mTex0, CBP, 14, (uint64_t)block);
    else if (index == 1) Set(mTex0, TBP0, 14, (uint64_t)block);
    else if (index <= 4) Set(mMipTbp1, (index - 2) * 20, 14, (uint64_t)block);
    else if (index <= 7) Set(mMipTbp2, (index - 5) * 20, 14, (uint64_t)block);
}

// Counts by level, one less than SetBase's index. The width sits above the 14-bit base in each
// 20-bit slot: level 5 goes to bit 34 of MIPTBP2.
void PsTex::SetTbw(int level, int tbw) {
    if (level == 0) Set(mTex0, TBW, 6, (uint64_t)tbw);
    else if (level <= 3) Set(mMipTbp1, (level - 1) * 20 + 14, 6, (uint64_t)tbw);
    else if (level <= 6) Set(mMipTbp2, (level - 4) * 20 + 14, 6, (uint64_t)tbw);
}

// Reads back the base that SetBase stored under index level + 1.
int PsTex::LevelTbp(int level) const {
    if (level == 0) return (int)Get(mTex0, TBP0, 14);
    if (level <= 3) return (int)Get(mMipTbp1, (level - 1) * 20, 14);
    return (int)Get(mMipTbp2, (level - 4) * 20, 14);
}

int PsTex::LevelTbw(int level) const {
    if (level == 0) return (int)Get(mTex0, TBW, 6);
    if (level <= 3) return (int)Get(mMipTbp1, (level - 1) * 20 + 14, 6);
    return (int)Get(mMipTbp2, (level - 4) * 20 + 14, 6);
}

// Appends one range for each level up to and including mLevels, which must already be final. The
// order of mRanges is the index order LoadVram and SetBase rely on, so a palette goes in before
// this call.
void PsTex::CreateUsedRanges(int level) {
    for (int n = level; n <= mLevels; n++) {
        int w = mWidth >> n, h = mHeight >> n;
        UsedRange r;
        r.mSize = (uint16_t)LevelBlocks(w, h, mBpp, IsRendered());
        // FRAME can name only page starts, so the ranges of a render target must begin on one.
        r.mLocked = r.mPageAligned = IsRendered();
        r.mOwner = this;
        mRanges.push_back(r);
        SetTbw(n, LevelBufferWidth(w, mBpp));
    }
}

// Leaves the texture in a consistent empty state: no levels, nothing to load, and a plain format
// in TEX0. Select then returns false before it asks for GS memory.
void PsTex::NoImage(const char *why) {
    TheDebug.Notify(MakeString("%s: %s; drawn untextured", PathName(this), why));
    DestroySurface();
    mTex0 = 0;
    Set(mTex0, PSM, 6, SCE_GS_PSMCT16);
    Set(mTex0, TCC, 1, 1);
    mMipTbp1 = mMipTbp2 = 0;
    mLevels = 0;
    mFirstIndex = 1;
    mLoadMask = 0;
    mHasImage = false;
}

// Returns the first reason the pixels can't be sent as they lie, or null when they can. LoadImage
// passes them to the DMA without conversion, so order, size and packing must already match.
const char *PsTex::BitmapFault() const {
    const RndBitmap &bm = mBitmap;
    if (bm.Order() != RndBitmap::kABGR_GS) return "its bitmap is not in the GS's pixel order";
    if (bm.Width() != mWidth || bm.Height() != mHeight || bm.Bpp() != mBpp) return "its bitmap is not its size";
    if (mBpp != 4 && mBpp != 8 && mBpp != 16 && mBpp != 24 && mBpp != 32) return "its depth is none the GS reads";
    if (mBpp <= 8 && !bm.Palette()) return "its bitmap has no palette";
    // The product is taken in 64 bits. A row must have no padding: 64 pixels at 4 bits need
    // exactly 32 bytes.
    if ((int64_t)bm.RowBytes() * 8 != (int64_t)mWidth * mBpp) return "its bitmap's rows are not packed";
    // DMA moves quadwords of 128 bits: 8 x 8 at 4 bits is 256 bits and passes, 4 x 4 is 64 and
    // does not.
    if ((int64_t)mWidth * mHeight * mBpp % 128) return "its pixels are not whole quadwords";
    return nullptr;
}

// Rebuilds the register images and the list of ranges from the type, size and bitmap. It places
// and uploads nothing: that waits for Select. mHasImage turns true only on the paths that passed
// their checks.
void PsTex::SyncBitmap() {
    ORV_ASSERT_MSG(mType != kShadowMap, "mType != kShadowMap");
    DestroySurface();
    // The frame-buffer view and the bitmap without pixels keep their L and K.
    uint64_t lk = mTex1 & (3ull << L | 0xFFFull << K);
    mTex0 = mTex1 = mMipTbp1 = mMipTbp2 = 0;
    mLoadMask = 0;
    mFirstIndex = 1;
    mLevels = 0;
    mHasImage = false;
    mLockFlags = 0;
    // Linear filtering both ways with no mip levels, for the kinds that have just one.
    uint64_t filtered = 0;
    Set(filtered, MMAG, 1, 1);
    Set(filtered, MMIN, 3, 1);

    // A view owns no GS memory, so it gets no ranges. Its base is left out because the buffers
    // swap; Select fills it in at each use.
    if (IsFrameBufferView()) {
        const PsDrawSet &env = ThePsRnd.BufferEnv(mType == kFrameBuffer);
        Set(mTex0, TBW, 6, Get(env.frame1, 16, 6));
        Set(mTex0, PSM, 6, Get(env.frame1, 24, 6));
        Set(mTex0, TW, 4, (uint64_t)Log2Up(mWidth));
        Set(mTex0, TH, 4, (uint64_t)Log2Up(mHeight));
        Set(mTex0, TCC, 1, 1);
        mTex1 = filtered | lk;
        mHasImage = mWidth > 0 && mHeight > 0;
        return;
    }

    bool movie = mType == kMovie, rendered = IsRendered(), pixels = mBitmap.Pixels() != nullptr;
    if (mType == kShadowMap) return NoImage("shadow maps are not drawn on this console");
    // A bitmap without pixels is no error here: it gets a valid format and no notice, and Select
    // reports it as not ready.
    if (!movie && !rendered && !pixels) {
        Set(mTex0, PSM, 6, SCE_GS_PSMCT16);
        Set(mTex0, TCC, 1, 1);
        mTex1 = filtered | lk;
        return;
    }
    if (mWidth <= 0 || mHeight <= 0) return NoImage("it has no size");
    if (mWidth > kMaxSide || mHeight > kMaxSide) return NoImage("a side above 1024 does not fit the GS");
    if (rendered && mBpp != 16 && mBpp != 24 && mBpp != 32) return NoImage("a render target must be 16, 24 or 32 bits");
    if (movie && mBpp != 16 && mBpp != 32) return NoImage("a movie must be 16 or 32 bits");
    if (movie && (mWidth % 16 || mHeight % 16)) return NoImage("a movie's sides must be multiples of 16");

    int psm = PsmOf(mBpp);
    Set(mTex0, PSM, 6, (uint64_t)psm);
    Set(mTex0, TW, 4, (uint64_t)Log2Up(mWidth));
    Set(mTex0, TH, 4, (uint64_t)Log2Up(mHeight));
    // With TCC at 0 the alpha comes from the vertex. That is chosen only for a 24-bit bitmap,
    // whose texels carry none.
    Set(mTex0, TCC, 1, movie || rendered || mBpp != 24 ? 1 : 0);
    // K is signed fixed point with four fraction bits in a 12-bit field: -1.5 becomes -24, stored
    // as 0xFE8.
    int k = (int)(mMipMapK * 16) & 0xFFF;

    if (movie) {
        mTex1 = filtered | lk;
        // The packet is built around this bitmap's pixel address, so the bitmap is created first
        // and the packet of an earlier one is replaced.
        mBitmap.Create(mWidth, mHeight, 0, mBpp, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
        if (mMoviePacket) MemFree(mMoviePacket);
        mMoviePacket = MakeMoviePacket(mWidth, mHeight, psm, (QWord *)mBitmap.Pixels(), false);
        CreateUsedRanges(0);
        mHasImage = true;
        return;
    }

    if (rendered) {
        // One level for each halving down to the smallest side the GS keeps apart.
        mLevels = mNumMips < 0 ? 0 : mNumMips > 6 ? 6 : mNumMips;
        while (mLevels > 0 && ((mWidth >> mLevels) < 1 || (mHeight >> mLevels) < 1)) mLevels--;
    } else {
        ORV_ASSERT_MSG(mBitmap.Order() == RndBitmap::kABGR_GS, "mBitmap.Order() == RndBitmap::kABGR_GS");
        if (const char *fault = BitmapFault()) return NoImage(fault);
        // Mip levels the GS can take: each half the size of the one before, packed in whole
        // quadwords; the first that is not ends the chain.
        const RndBitmap *m = mBitmap.Mip();
        // The two MIPTBP registers have room for six levels beyond level 0.
        int most = mNumMips > 6 ? 6 : mNumMips;
        for (int n = 1; m && n <= most; n++, m = m->Mip()) {
            int w = mWidth >> n, h = mHeight >> n;
            if (w < 1 || h < 1 || m->Width() != w || m->Height() != h || m->Bpp() != mBpp || !m->Pixels() ||
                (int64_t)m->RowBytes() * 8 != (int64_t)w * mBpp || ((int64_t)w * h * mBpp) % 128)
                break;
            mLevels = n;
        }
        // CLD at 1 makes a write of TEX0 load the palette into the GS's own palette buffer.
        Set(mTex0, CLD, 3, 1);
    }
    Set(mTex1, MXL, 3, (uint64_t)mLevels);
    Set(mTex1, MMAG, 1, 1);
    Set(mTex1, MMIN, 3, mLevels ? 4 : 1);
    Set(mTex1, K, 12, (uint64_t)k);

    if (!rendered && mBpp <= 8) {
        UsedRange palette;
        // 256 colours of 4 bytes fill four blocks of 256 bytes; 16 colours fit in one.
        palette.mSize = mBpp == 8 ? 4 : 1;
        palette.mOwner = this;
        mRanges.push_back(palette);
        mFirstIndex = 0;
    }
    CreateUsedRanges(0);
    // The depth buffer copies level 0's range and goes in front, at index 0. Its base thus lands
    // in CBP, which a target without a palette leaves free, and MakeDrawTarget reads it from
    // there.
    if (mType == kRendered) {
        UsedRange depth = mRanges.front();
        depth.mLocked = 0;
        depth.mPageAligned = 1;
        mRanges.insert(mRanges.begin(), depth);
        mFirstIndex = 0;
    }
    for (const UsedRange &r : mRanges) {
        // A range's size is 14 bits: more than the whole memory never fits.
        if (r.mSize == 0 || r.mSize >= (1 << 14) - 1) return NoImage("it is larger than GS memory");
    }
    mHasImage = true;
}

// Only the register image changes, in the same fixed point as SyncBitmap; the GS gets it at the
// next Select.
void PsTex::SetMipMapK(float k) {
    RndTex::SetMipMapK(k);
    Set(mTex1, K, 12, (uint64_t)((int)(k * 16) & 0xFFF));
}

// Places the texture, uploads what is marked, then sets the registers, since the bases are known
// only after AllocateVram. On false no texture register was written, so the GS still has the
// previous texture's.
bool PsTex::Select(Blend tfx) {
    Set(mTex0, TFX, 2, (uint64_t)tfx);
    if (!mHasImage) return false;
    bool ready = true;
    if (IsFrameBufferView()) {
        // Read at each use, as the buffer behind the view changes with the swap. The page number
        // times 32 gives blocks.
        Set(mTex0, TBP0, 14, Get(ThePsRnd.BufferEnv(mType == kFrameBuffer).frame1, 0, 9) * 32);
    } else {
        AllocateVram();
        ready = LoadVram();
    }
    if (ready) {
        // A zero mask sends TEX0 even when its value is unchanged, so the palette is loaded again
        // too. TEX1 is skipped when its fields already match.
        ThePsRnd.SetRegister(GS_TEX0_1, mTex0, 0);
        ThePsRnd.SetRegister(GS_TEX1_1, mTex1, kTex1Mask);
        if (mLevels) {
            ThePsRnd.SetRegister(GS_MIPTBP1_1, mMipTbp1, kMipTbpMask);
            ThePsRnd.SetRegister(GS_MIPTBP2_1, mMipTbp2, kMipTbpMask);
        }
    }
    sLastUsed++;
    return ready;
}

// A start of 0 means the range has no place. With no ranges at all the answer is true.
bool PsTex::Resident() const {
    for (const UsedRange &r : mRanges)
        if (!r.start) return false;
    return true;
}

bool PsTex::LoadVram() {
    // A range that found no place leaves the texture undrawable this time.
    if (!Resident()) return false;
    // Bit n of mLoadMask marks index n as out of date. A render target is filled by drawing, so
    // there is nothing to send.
    if (!mLoadMask || IsRendered()) return true;
#ifdef ORV_DEBUG
    ThePsStats.mTexLoads++;
#endif
    int psm = (int)Get(mTex0, PSM, 6);
    if (IsMovie()) {
        LoadMovie(mMoviePacket, (int)Get(mTex0, TBP0, 14), (int)Get(mTex0, TBW, 6), psm, mWidth, mHeight);
    } else {
        // Starting at mFirstIndex keeps bit 0 for the palette and bit 1 for level 0, whether or
        // not there is a palette.
        int index = mFirstIndex;
        for (const UsedRange &r : mRanges) {
            if (mLoadMask & (1 << index)) {
                if (index == 0) {
                    // The palette goes up as a small 32-bit picture: 16 x 16 for 256 colours, 8 x
                    // 2 for 16.
                    LoadImage((int)Get(mTex0, CBP, 14), (int)Get(mTex0, CPSM, 4), 32, mBpp == 8 ? 16 : 8,
                              mBpp == 8 ? 16 : 2, mBitmap.Palette());
                } else {
                    const RndBitmap *level = &mBitmap;
                    // Index 1 is the bitmap itself, so index 3 takes two steps down the chain and
                    // a quarter of each side.
                    for (int n = 1; n < index && level; n++) level = level->Mip();
                    if (level) LoadImage(r.start, psm, mBpp, mWidth >> (index - 1), mHeight >> (index - 1), level->Pixels());
                }
            }
            index++;
        }
    }
    mLoadMask = 0;
    // The GS may still hold old texels from this memory in its texture cache; the flush makes the
    // next draw read the new ones.
    ThePsRnd.SetRegister(GS_TEXFLUSH, 0, 0);
    return true;
}

// The pixels are not copied into the packet but read by DMA later, so they must stay in place and
// unchanged until the GS has finished the frame.
void PsTex::LoadImage(int dbp, int psm, int bpp, int width, int height, void *data) {
    if (!data) return;
    uint64_t dbw = (uint64_t)LevelBufferWidth(width, bpp);
    ThePsRnd.SetRegister(GS_BITBLTBUF, (uint64_t)(dbp & 0x3FFF) << 32 | (dbw & 0x3F) << 48 | (uint64_t)(psm & 0x3F) << 56, 0);
    ThePsRnd.SetRegister(GS_TRXREG, (uint64_t)(width & 0xFFF) | (uint64_t)(height & 0xFFF) << 32, 0);
    ThePsRnd.SetRegister(GS_TRXPOS, 0, 0);
    // Writing TRXDIR starts the transfer, so it comes after the other three registers.
    ThePsRnd.SetRegister(GS_TRXDIR, 0, 0);
    DmaPacket &p = ThePsRnd.Packet();
    // 512 x 512 at 32 bits is 65536 quadwords, sent as 32767, 32767 and 2.
    int64_t left = (int64_t)width * height * bpp / 128;
    const QWord *at = (const QWord *)data;
    // One transfer, its pixels in as many IMAGE tags as NLOOP needs.
    while (left > 0) {
        int n = left > kMaxImageQWords ? kMaxImageQWords : (int)left;
        // Flushing before a piece keeps its GIF tag and the reference to its pixels together in
        // one half.
        if (ThePsRnd.PacketQWords() < 6) ThePsRnd.FlushPacket();
        p.OpenGifTag(DmaPacket::IMAGE, 0, 0, 0);
        p.CloseGifTag(true, n);
        p.OpenDmaTag();
        // The packet carries only the IMAGE tag; the REF tag that follows it fetches the n
        // quadwords from where they lie. A fresh tag is then opened for whatever is written next.
        p.CloseDmaTag(DmaPacket::REF, at, n);
        p.OpenDmaTag();
        at += n;
        left -= n;
    }
}

// Returns false without touching a register when there is no image or no place in GS memory, so
// the previous target stays set. PsRnd::MakeDrawTarget goes back to the frame buffer.
bool PsTex::MakeDrawTarget() {
    ORV_ASSERT_MSG(IsRendered(), "mType & kRendered");
    if (!IsRendered() || !mHasImage) return false;
    AllocateVram();
    if (!Resident()) return false;
    int psm = (int)Get(mTex0, PSM, 6);
    ThePsRnd.SetRegister(GS_FRAME_1, Get(mTex0, TBP0, 14) / 32 | Get(mTex0, TBW, 6) << 16 | (uint64_t)psm << 24, kFrameMask);
    // Puts the target's middle at 2048, as for the screen: a width of 256 gives (2048 - 128) * 16
    // = 30720.
    uint64_t ofx = (uint64_t)(2048 - mWidth / 2) * 16, ofy = (uint64_t)(2048 - mHeight / 2) * 16;
    ThePsRnd.SetRegister(GS_XYOFFSET_1, ofx | ofy << 32, kXyOffsetMask);
    // Only this type has a depth range, with its base in CBP; for the others ZBUF_1 stays as it
    // was.
    if (mType == kRendered)
        ThePsRnd.SetRegister(GS_ZBUF_1, Get(mTex0, CBP, 14) / 32 | (uint64_t)(psm & 0xF) << 24, kZbufMask);
    ThePsRnd.SetRegister(GS_DTHE, psm == SCE_GS_PSMCT16 ? 1 : 0, 1);
    return true;
}

// Fills the mip levels by drawing this texture as one sprite into each. It leaves FRAME_1 on the
// smallest level and XYOFFSET_1 at zero, so a target must be set again before further drawing.
void PsTex::FinishDrawTarget() {
    // Comes before the early returns: even without levels, what was just drawn must be visible to
    // texture reads.
    ThePsRnd.SetRegister(GS_TEXFLUSH, 0, 0);
    if (!IsRendered() || !mLevels || !mHasImage) return;
    if (!Resident()) return;
    // The registers below are set behind the material's back, so the next material must not be
    // taken as already set.
    PsMat::sCache = nullptr;
    ThePsRnd.SetRegister(GS_TEST_1, 0, 1);
    ThePsRnd.SetRegister(GS_FBA_1, 0, 1);
    ThePsRnd.SetRegister(GS_TEST_1, (uint64_t)SCE_GS_ZALWAYS << 17, 0x60000);
    ThePsRnd.SetRegister(GS_CLAMP_1, 5, 0xF);
    // DECAL passes the texels through without the vertex colour.
    Select(DECAL);
    ThePsRnd.SetRegister(GS_XYOFFSET_1, 0, kXyOffsetMask);
    int psm = (int)Get(mTex0, PSM, 6);
    const uint32_t one = 0x3F800000;
    DmaPacket &p = ThePsRnd.Packet();
    for (int n = 1; n <= mLevels; n++) {
        ThePsRnd.SetRegister(GS_FRAME_1, (uint64_t)LevelTbp(n) / 32 | (uint64_t)LevelTbw(n) << 16 | (uint64_t)psm << 24,
                             kFrameMask);
        if (ThePsRnd.PacketQWords() < 6) ThePsRnd.FlushPacket();
        p.OpenGifTag(DmaPacket::REGLIST, 6,
                     GS_PRIM | GS_RGBAQ << 4 | GS_ST << 8 | GS_XYZ2 << 12 | GS_ST << 16 | GS_XYZ2 << 20, 0);
        p.Put(0x16, (uint64_t)one << 32);
        p.Put(0, 0);
        // The sprite runs from 0, 0 to the level's size in sixteenths of a pixel, with texture
        // coordinates 0 to 1: level 1 of a 256-wide target ends at 128 * 16 = 2048.
        uint64_t x = (uint64_t)(mWidth >> n) * 16, y = (uint64_t)(mHeight >> n) * 16;
        p.Put((uint64_t)one | (uint64_t)one << 32, x | y << 16);
    }
}

bool PsTex::CopyFromScreen(int x, int y) {
    if (!mHasImage || IsFrameBufferView() || IsMovie()) {
        TheDebug.Notify(MakeString("%s: CopyFromScreen needs a texture with pixels of its own", PathName(this)));
        return false;
    }
    const PsDrawSet &env = ThePsRnd.BufferEnv(true);
    int fpsm = (int)Get(env.frame1, 24, 6);
    // A 16-bit frame (progressive scan) under a 32-bit texture: the pixels would not be the
    // frame's, so nothing is copied.
    if ((int)Get(mTex0, PSM, 6) != fpsm) {
        // A repeat of the last message is not printed, so a copy tried every frame reports once.
        static String sLast;
        const char *text = MakeString("%s: CopyFromScreen of a %d bpp texture from a frame of another format",
                                      PathName(this), Bpp());
        if (sLast != text) TheDebug.Notify(text);
        sLast = text;
        return false;
    }
    // The whole rectangle must lie inside the frame: on a 640-wide screen a 256-wide copy can
    // start at x = 384 at most.
    if (x < 0 || y < 0 || x + mWidth > ThePsRnd.ScreenWidth() || y + mHeight > ThePsRnd.ScreenHeight()) {
        TheDebug.Notify(MakeString("%s: CopyFromScreen(%d, %d) of %d x %d reaches outside the %d x %d frame buffer",
                                   PathName(this), x, y, mWidth, mHeight, ThePsRnd.ScreenWidth(),
                                   ThePsRnd.ScreenHeight()));
        return false;
    }
    AllocateVram();
    if (!Resident()) return false;
    // Level 0 now holds the screen: the bitmap's pixels must not be sent over it.
    mLoadMask &= ~(1 << 1);
    // The source is in the low half and the destination in the high half. The frame's base is
    // turned from pages into blocks; the texture's already is in blocks.
    uint64_t blt = Get(env.frame1, 0, 9) * 32 | Get(env.frame1, 16, 6) << 16 | (uint64_t)fpsm << 24 |
                   Get(mTex0, TBP0, 14) << 32 | Get(mTex0, TBW, 6) << 48 | Get(mTex0, PSM, 6) << 56;
    ThePsRnd.SetRegister(GS_BITBLTBUF, blt, 0);
    ThePsRnd.SetRegister(GS_TRXREG, (uint64_t)mWidth | (uint64_t)mHeight << 32, 0);
    ThePsRnd.SetRegister(GS_TRXPOS, (uint64_t)x | (uint64_t)y << 16, 0);
    // 2 selects a copy within GS memory and starts it, so it follows the size and position.
    ThePsRnd.SetRegister(GS_TRXDIR, 2, 0);
    ThePsRnd.SetRegister(GS_TEXFLUSH, 0, 0);
    return true;
}

// For a render target the pixels are read back into bm, for reading only. On each early return,
// and after a failed read, bm is left empty, so a caller must check it for pixels.
void PsTex::LockBitmap(RndBitmap &bm, int flags) {
    mLockFlags = flags;
    if (!IsRendered()) {
        RndTex::LockBitmap(bm, flags);
        return;
    }
    ORV_ASSERT_MSG(!(flags & (kWritePixels | kWritePalette)), "!(flags & (kWritePixels | kWritePalette))");
    bm.Reset();
    // Read back mid-frame, the GS would not yet hold what the frame drew, and the ring's drain
    // would stop under the packet being built.
    if (ThePsRnd.Drawing()) {
        TheDebug.Notify(MakeString("%s: a render target is read back only between frames", PathName(this)));
        return;
    }
    if (!mHasImage) return;
    AllocateVram();
    if (!Resident()) return;
    bm.Create(mWidth, mHeight, 0, mBpp, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
    sceGsSyncPath(0, 0);
    // The drain is off only for the read, after the paths are idle; it must be turned on again on
    // success and failure alike, or the ring stops.
    DrainToVif(false);
    sceGsStoreImage store;
    sceGsSetDefStoreImage(&store, (short)Get(mTex0, TBP0, 14), (short)Get(mTex0, TBW, 6), (short)Get(mTex0, PSM, 6), 0,
                          0, (short)mWidth, (short)mHeight);
    // Cached writes to the bitmap go to memory first, so none lands later on top of the pixels the
    // transfer stores.
    FlushCache(0);
    // A read larger than the bitmap counts as failed and is never started.
    int failed = (int64_t)store.bytes > bm.PixelBytes() ? -1 : sceGsExecStoreImage(&store, (u_long128 *)bm.Pixels());
    ORV_ASSERT_MSG(!failed, "!sceGsExecStoreImage(&store, (uint128*) bm.Pixels())");
    DrainToVif(true);
    if (failed) bm.Reset();
}

// Marks the palette for upload at each unlock, and level 0 only when the lock asked to write
// pixels. Smaller levels are not marked, and the next Select does the sending.
void PsTex::UnlockBitmap() {
    mLoadMask |= 1;
    if (mLockFlags & kWritePixels) mLoadMask |= 2;
    // A render target keeps no pixels on this side.
    if (IsRendered()) mBitmap.Reset();
    mLockFlags = 0;
}
