// The bitmap's fields, pixel layouts and per-pixel colour access.
#include "render/Bitmap.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Turns pixel coordinates into bytes, palette indices and colours, and manages the memory behind
// them. Create checks the fields, then owns, allocates or aliases that memory; a null mBuffer
// means there is nothing to free. Pixel access takes an offset from PixelOffset and passes it
// through PixelAt, while DXT reads go through DxtColor. Blt picks the cheapest copy the two
// formats allow: whole bytes, indices, remapped indices, or colours pixel by pixel. Mip levels are
// bitmaps of their own, linked through mMip.
bool ValidBpp(int bpp) { return bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

// T8[s][x + 16r] and T4[s][x + 32r] of the swizzled layouts.
int T8(int s, int i) {
    // The low four bits of i are the column and the rest the row (0 to 3) of a 16x4 tile. The
    // result is a byte from 0 to 63: with s 0 and i 17, x and r are both 1, giving 32 + 4 = 36.
    int x = i & 15, r = i >> 4;
    return 32 * (r & 1) + 2 * (x >> 3) + (r >> 1) + 4 * (((x & 7) + 4 * ((r >> 1) ^ s)) & 7);
}

// Counts nibbles, 0 to 127, for a 32x4 tile. Only r >> 1 can make the result odd, so rows 2 and 3
// land in high nibbles.
int T4(int s, int i) {
    int x = i & 31, r = i >> 5;
    return 64 * (r & 1) + 2 * (x >> 3) + (r >> 1) + 8 * (((x & 7) + 4 * ((r >> 1) ^ s)) & 7);
}

// The largest block a bitmap allocates: MemAlloc takes an int.
const int64_t kMaxBlock = INT_MAX / 2;

}

// Saturates at INT_MAX and gives 0 for a negative width. An odd 4-bpp width is rounded up first: 5
// pixels become 6 and take 3 bytes.
int BitmapRowBytes(int width, int bpp) {
    if (width < 0) return 0;
    int64_t w = bpp == 4 ? ((int64_t)width + 1) & ~1LL : width;
    int64_t bytes = (w * bpp) >> 3;
    return bytes > INT_MAX ? INT_MAX : (int)bytes;
}

const char *BitmapHeaderFault(int width, int height, int rowBytes, int bpp, int order) {
    if (!ValidBpp(bpp)) return MakeString("bitmap depth %d", bpp);
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return MakeString("bitmap size %dx%d", width, height);
    int dxt = order & RndBitmap::kDXT_MASK;
    if (dxt > RndBitmap::kDXTNormal) return MakeString("bitmap order 0x%x", order);
    if (rowBytes < BitmapRowBytes(width, bpp) || rowBytes > 0xFFFF)
        return MakeString("bitmap row of %d bytes for %d pixels at %d bpp", rowBytes, width, bpp);
    return nullptr;
}

RndBitmap::RndBitmap()
    : mWidth(0), mHeight(0), mRowBytes(0), mBpp(32), mOrder(kABGR), mPixels(nullptr), mPalette(nullptr),
      mBuffer(nullptr), mMip(nullptr) {}

RndBitmap::~RndBitmap() { Reset(); }

// Deleting one level runs its Reset, which frees the next, so the chain goes by recursion.
void RndBitmap::FreeMips() {
    delete mMip;
    mMip = nullptr;
}

// Frees only mBuffer. mPixels and mPalette may point into it or into memory owned elsewhere, so
// they are just cleared.
void RndBitmap::Reset() {
    FreeMips();
    if (mBuffer) MemFree(mBuffer);
    mBuffer = nullptr;
    mWidth = mHeight = mRowBytes = 0;
    mBpp = 32;
    mOrder = kABGR;
    mPixels = mPalette = nullptr;
}

// The current block is freed here unless it is passed back as `buffer`, so `pixels` and `palette`
// must not point into a block about to go.
void RndBitmap::Create(int width, int height, int rowBytes, int bpp, int order, void *palette, void *pixels,
                       void *buffer) {
    ORV_ASSERT(width >= 0 && height >= 0);
    ORV_ASSERT(bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
    if (!rowBytes) rowBytes = BitmapRowBytes(width, bpp);
    // A size, row or depth the fields cannot hold makes an empty bitmap.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || !ValidBpp(bpp) || rowBytes < 0 ||
        rowBytes > 0xFFFF || (int64_t)rowBytes * height > kMaxBlock) {
        width = height = rowBytes = 0;
        bpp = 32;
    }
    FreeMips();
    mWidth = (uint16_t)width;
    mHeight = (uint16_t)height;
    mBpp = (uint8_t)bpp;
    mRowBytes = (uint16_t)rowBytes;
    // The swizzled layout exists only for 4 and 8 bits and a size it covers.
    bool swizzle = (bpp == 8 && width >= 16 && height >= 16) || (bpp == 4 && width >= 32 && height >= 16);
    // Without the flag PixelOffset treats the pixels as plain rows, as it must for an 8x8 mip of a
    // swizzled 8-bit picture.
    mOrder = (uint32_t)order & ~(swizzle ? 0u : (uint32_t)kSwizzled);
    mPalette = (uint8_t *)palette;
    if (mBuffer && mBuffer != buffer) MemFree(mBuffer);
    mBuffer = nullptr;
    if (buffer) {
        mBuffer = (uint8_t *)buffer;
        mPixels = (uint8_t *)(pixels ? pixels : buffer);
    } else if (!pixels) {
        AllocateBuffer();
    } else {
        mPixels = (uint8_t *)pixels;
    }
}

// Puts the palette, when none was supplied, in front of the pixels in one zeroed block: a 16x16
// 8-bit bitmap gets 1024 + 256 bytes, pixels at 1024. It overwrites mBuffer, so the old block has
// to be released first, as Create does.
void RndBitmap::AllocateBuffer() {
    int palette = mPalette ? 0 : PaletteBytes();
    int64_t bytes = palette + PixelBytes();
    mPixels = nullptr;
    if (!bytes) return;
    mBuffer = (uint8_t *)MemAlloc((int)bytes, "Bitmap_buf");
    memset(mBuffer, 0, bytes);
    if (palette) mPalette = mBuffer;
    mPixels = mBuffer + palette;
}

// The palette is filled before the pixels are copied, because pixels matched through NearestColor
// need its colours.
void RndBitmap::Create(const RndBitmap &src, int bpp, int order, void *palette) {
    Create(src.mWidth, src.mHeight, 0, bpp, order, palette, nullptr, nullptr);
    if (!palette && mPalette) {
        ORV_ASSERT_MSG(src.Palette(), "bm.Palette()");
        if (src.Palette()) {
            // A smaller palette takes only the entries it holds.
            int n = 1 << (src.mBpp < mBpp ? src.mBpp : mBpp);
            for (int i = n - 1; i >= 0; i--) {
                uint8_t r, g, b, a;
                src.PaletteColor(i, r, g, b, a);
                SetPaletteColor(i, r, g, b, a);
            }
        }
    }
    // DXT levels below a block are no rectangle Blt takes: the blocks are copied whole.
    if ((mOrder & kDXT_MASK) && mOrder == src.mOrder && mBpp == src.mBpp && mPixels && src.mPixels) {
        int64_t bytes = PixelBytes() < src.PixelBytes() ? PixelBytes() : src.PixelBytes();
        memcpy(mPixels, src.mPixels, bytes);
    } else {
        Blt(src, 0, 0, 0, 0, mWidth, mHeight);
    }
    if (src.mMip) {
        mMip = new RndBitmap;
        // The levels borrow the top level's palette instead of allocating their own, so it has to
        // outlive them.
        mMip->Create(*src.mMip, bpp, order, mPalette);
    }
}

// The size is not taken, so `bm` must have the same width and height. Clearing its mBuffer keeps
// its destructor from freeing the block now owned here.
void RndBitmap::Adopt(RndBitmap &bm) {
    if (mBuffer) MemFree(mBuffer);
    mBuffer = bm.mBuffer;
    mPixels = bm.mPixels;
    mPalette = bm.mPalette;
    mRowBytes = bm.mRowBytes;
    mBpp = bm.mBpp;
    mOrder = bm.mOrder;
    bm.mBuffer = nullptr;
    bm.mPixels = bm.mPalette = nullptr;
}

int RndBitmap::NumMips() const {
    int n = 0;
    for (const RndBitmap *m = mMip; m; m = m->mMip) n++;
    return n;
}

int64_t RndBitmap::PixelOffset(int x, int y, bool &high) const {
    if (!(mOrder & kSwizzled)) {
        high = mBpp == 4 && (x & 1);
        // At 4 bpp two pixels share a byte, the even one in the low nibble: x 5 is byte 2, high.
        return (int64_t)y * mRowBytes + (((int64_t)x * mBpp) >> 3);
    }
    if (mBpp == 8) {
        // A 16x4 tile is two 32-byte halves lying s bytes apart, hence the s - 32 added to a table
        // result of 32 or more. With 64-byte rows, pixel (1, 1) gives t 36 and s 128, so offset
        // 132.
        int64_t s = 2 * mRowBytes;
        int64_t base = (int64_t)(y >> 2) * 2 * s + (x >> 4) * 32;
        int t = T8((y >> 2) & 1, (x & 15) + 16 * (y & 3));
        high = false;
        return base + t + (t >= 32 ? s - 32 : 0);
    }
    int64_t q = (y >> 2) & 3, s, r, base;
    // Above 128 on both sides the picture is divided into 128x128 pages. Otherwise the offset runs
    // down columns 32 pixels wide, and s comes from the height, not the row length.
    if (mWidth > 128 && mHeight > 128) {
        s = (mWidth >> 7) * 256 + ((2 * mHeight) & 0xE0);
        r = (y >> 7) * 32 + ((x & 127) >> 5) * 8 + 2 * q;
        base = r * s + 4 * ((x >> 7) * 64 + ((y & 127) >> 4) * 8);
    } else {
        s = 2 * mHeight;
        r = (x >> 5) * 8 + 2 * q;
        base = r * s + 32 * (y >> 4);
    }
    // The table counts nibbles, so its lowest bit picks the half byte. At 64x64, pixel (33, 5) has
    // s 128 and base 1280; t is 104, h is 52, and the offset is 1280 + 52 + 96 = 1428.
    int t = T4((y >> 2) & 1, (x & 31) + 32 * (y & 3));
    high = t & 1;
    int h = t >> 1;
    return base + h + (h >= 32 ? s - 32 : 0);
}

// The exchange is its own inverse: 10 goes to 18 and 18 to 10. The result counts entries, not
// bytes.
int RndBitmap::PaletteOffset(int i) const {
    // GS palettes trade entries 8-15 and 16-23 of every 32.
    if (mBpp == 8 && (mOrder & kGsAlpha) && ((i >> 3) & 1) != ((i >> 4) & 1)) i ^= 0x18;
    return i;
}

uint32_t RndBitmap::ReadWord(const uint8_t *p) const {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// With kABGR red is the lowest byte, otherwise blue is. GS alpha is stretched to the full range:
// 128 becomes 255 and 64 becomes 127.
void RndBitmap::ColorFromWord(uint32_t w, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    uint8_t hi = (uint8_t)(w >> 16), lo = (uint8_t)w;
    r = (mOrder & kABGR) ? lo : hi;
    b = (mOrder & kABGR) ? hi : lo;
    g = (uint8_t)(w >> 8);
    uint32_t alpha = w >> 24;
    a = (uint8_t)((mOrder & kGsAlpha) ? (alpha * 255) >> 7 : alpha);
}

// With kABGR_GS, alpha 255 is stored as 128, 127 as 64 and 0 as 0, which ColorFromWord turns back
// into 255, 127 and 0.
uint32_t RndBitmap::WordFromColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
    uint32_t alpha = ((mOrder & kABGR) && (mOrder & kGsAlpha)) ? (uint32_t)(a + 1) >> 1 : a;
    uint32_t hi = (mOrder & kABGR) ? b : r, lo = (mOrder & kABGR) ? r : b;
    return lo | (uint32_t)g << 8 | hi << 16 | alpha << 24;
}

namespace {

// The pixel's bytes when they lie inside the level, else null: a crafted size or layout never
// reads or writes outside the pixels.
template <class P>
P *PixelAt(P *pixels, int64_t pixelBytes, int width, int height, int64_t offset, int bytes, int x, int y) {
    // The coordinates are tested as well as the offset, because an x past the width can still give
    // an offset inside the level, in the next row.
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height || offset < 0 || offset + (int64_t)bytes > pixelBytes)
        return nullptr;
    return pixels + offset;
}

}

int RndBitmap::PixelIndex(int x, int y) const {
    bool high;
    int64_t off = PixelOffset(x, y, high);
    const uint8_t *p = PixelAt(mPixels, PixelBytes(), mWidth, mHeight, off, 1, x, y);
    if (!p) return 0;
    if (mBpp == 4) return high ? *p >> 4 : *p & 0xF;
    return *p;
}

void RndBitmap::SetPixelIndex(int x, int y, uint8_t index) {
    bool high;
    int64_t off = PixelOffset(x, y, high);
    uint8_t *p = PixelAt(mPixels, PixelBytes(), mWidth, mHeight, off, 1, x, y);
    if (!p) return;
    // Only this pixel's nibble changes: writing 3 to the high half of 0x5A gives 0x3A. An index
    // above 15 loses its upper bits.
    if (mBpp == 4) *p = high ? (uint8_t)((*p & 0x0F) | (index & 0xF) << 4) : (uint8_t)((*p & 0xF0) | (index & 0xF));
    else *p = index;
}

void RndBitmap::PaletteColor(int index, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    // An index past the entries the depth holds reads the entry it wraps to.
    int entries = mBpp <= 8 ? 1 << mBpp : 256;
    if (!mPalette) {
        r = g = b = a = 0;
        return;
    }
    ColorFromWord(ReadWord(mPalette + 4 * PaletteOffset(index & (entries - 1))), r, g, b, a);
}

void RndBitmap::SetPaletteColor(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    int entries = mBpp <= 8 ? 1 << mBpp : 256;
    if (!mPalette) return;
    uint32_t w = WordFromColor(r, g, b, a);
    uint8_t *p = mPalette + 4 * PaletteOffset(index & (entries - 1));
    p[0] = (uint8_t)w;
    p[1] = (uint8_t)(w >> 8);
    p[2] = (uint8_t)(w >> 16);
    p[3] = (uint8_t)(w >> 24);
}

// Sums the four channel differences, alpha counting as much as a colour. The sum is at most 1020,
// so starting at 1024 lets the first entry tried be taken.
int RndBitmap::NearestColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
    int best = 0, bestDist = 1024;
    int last = mBpp <= 8 ? (1 << mBpp) - 1 : 255;
    for (int i = last; i >= 0; i--) {
        uint8_t pr, pg, pb, pa;
        PaletteColor(i, pr, pg, pb, pa);
        int d = abs(pr - r) + abs(pg - g) + abs(pb - b) + abs(pa - a);
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void RndBitmap::DxtColor(int x, int y, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    int dxt = mOrder & kDXT_MASK;
    ORV_ASSERT(dxt != 0);
    r = g = b = a = 0;
    int blockBytes = dxt == kDXT1 ? 8 : 16;
    // Blocks per row rounded up: a side below 4 or off the block grid still has its blocks.
    int64_t block = (int64_t)((mWidth + 3) >> 2) * (y >> 2) + (x >> 2);
    // With width 10 there are 3 blocks in a row, so pixel (5, 6) is in block 3 * 1 + 1 = 4, which
    // for DXT1 starts at byte 32.
    int64_t at = block * blockBytes;
    if (!mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight || at + blockBytes > PixelBytes()) return;
    const uint8_t *p = mPixels + at;
    int px = x & 3, py = y & 3;
    if (dxt == kDXT1) {
        DecodeDxtColor(p, px, py, true, r, g, b, a);
        return;
    }
    // The 16-byte kinds keep alpha in the first 8 bytes and colour in the last 8. Whatever is not
    // kDXT3 takes the DXT5 path here, kDXTNormal included.
    DecodeDxtColor(p + 8, px, py, false, r, g, b, a);
    a = dxt == kDXT3 ? DecodeDxt3Alpha(p, px, py) : DecodeDxt5Alpha(p, px, py);
}

void RndBitmap::PixelColor(int x, int y, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    if (mOrder & kDXT_MASK) {
        DxtColor(x, y, r, g, b, a);
        return;
    }
    if (mBpp <= 8) {
        if (mPalette) {
            PaletteColor(PixelIndex(x, y), r, g, b, a);
        } else {
            r = g = b = a = 0;
        }
        return;
    }
    r = g = b = a = 0;
    bool high;
    int64_t off = PixelOffset(x, y, high);
    const uint8_t *p = PixelAt(mPixels, PixelBytes(), mWidth, mHeight, off, mBpp >> 3, x, y);
    if (!p) return;
    if (mBpp == 32) {
        ColorFromWord(ReadWord(p), r, g, b, a);
    } else if (mBpp == 24) {
        r = (mOrder & kABGR) ? p[0] : p[2];
        g = p[1];
        b = (mOrder & kABGR) ? p[2] : p[0];
        a = 255;
    } else {
        uint16_t w = (uint16_t)(p[0] | p[1] << 8);
        // Five bits are moved up without filling the low three, so full intensity reads as 248,
        // not 255.
        uint8_t hi = (uint8_t)((w & 0x7C00) >> 7), lo = (uint8_t)((w << 3) & 0xFF);
        r = (mOrder & kABGR) ? lo : hi;
        b = (mOrder & kABGR) ? hi : lo;
        g = (uint8_t)((w & 0x3E0) >> 2);
        a = (w & 0x8000) ? 255 : 0;
    }
}

void RndBitmap::SetPixelColor(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // DXT blocks are read-only here.
    if (mOrder & kDXT_MASK) return;
    if (mBpp <= 8) {
        if (mPalette) SetPixelIndex(x, y, (uint8_t)NearestColor(r, g, b, a));
        return;
    }
    bool high;
    int64_t off = PixelOffset(x, y, high);
    uint8_t *p = PixelAt(mPixels, PixelBytes(), mWidth, mHeight, off, mBpp >> 3, x, y);
    if (!p) return;
    if (mBpp == 32) {
        uint32_t w = WordFromColor(r, g, b, a);
        p[0] = (uint8_t)w;
        p[1] = (uint8_t)(w >> 8);
        p[2] = (uint8_t)(w >> 16);
        p[3] = (uint8_t)(w >> 24);
    } else if (mBpp == 24) {
        p[0] = (mOrder & kABGR) ? r : b;
        p[1] = g;
        p[2] = (mOrder & kABGR) ? b : r;
    } else {
        uint16_t hi = (uint16_t)((mOrder & kABGR) ? b : r), lo = (uint16_t)((mOrder & kABGR) ? r : b);
        // In kARGB order, (200, 100, 50, 255) packs to 0xE586 and reads back as (200, 96, 48,
        // 255).
        uint16_t w = (uint16_t)((a >> 7) << 15 | (hi >> 3) << 10 | (g >> 3) << 5 | (lo >> 3));
        p[0] = (uint8_t)w;
        p[1] = (uint8_t)(w >> 8);
    }
}

// Compares colours rather than bytes, so palettes stored in different channel orders can match.
// The pointer test also covers two absent palettes.
bool RndBitmap::SamePaletteColors(const RndBitmap &bm) const {
    if (mPalette == bm.mPalette) return true;
    if (mBpp != bm.mBpp) return false;
    for (int i = (1 << mBpp) - 1; i >= 0; i--) {
        uint8_t r0, g0, b0, a0, r1, g1, b1, a1;
        PaletteColor(i, r0, g0, b0, a0);
        bm.PaletteColor(i, r1, g1, b1, a1);
        if (r0 != r1 || g0 != g1 || b0 != b1 || a0 != a1) return false;
    }
    return true;
}

// A palette on one side only does not count as a difference; Blt then copies the indices as they
// are.
bool RndBitmap::SamePixelFormat(const RndBitmap &bm) const {
    if (mBpp != bm.mBpp || mOrder != bm.mOrder) return false;
    if (mPalette && bm.mPalette) return SamePaletteColors(bm);
    return true;
}

void RndBitmap::Blt(const RndBitmap &src, int dX, int dY, int sX, int sY, int width, int height) {
    ORV_ASSERT(dX + width <= mWidth);
    ORV_ASSERT(dY + height <= mHeight);
    ORV_ASSERT_MSG(sX + width <= src.Width(), "sX + width <= bm.Width()");
    ORV_ASSERT_MSG(sY + height <= src.Height(), "sY + height <= bm.Height()");
    // Whatever the configuration, nothing outside either bitmap is touched.
    if (dX < 0 || dY < 0 || sX < 0 || sY < 0 || width <= 0 || height <= 0 || dX + width > mWidth ||
        dY + height > mHeight || sX + width > src.mWidth || sY + height > src.mHeight || !mPixels || !src.mPixels)
        return;
    if (SamePixelFormat(src)) {
        if (mOrder & kDXT_MASK) {
            ORV_ASSERT(!((dX | dY | sX | sY | width | height) & 0x3));
            if ((dX | dY | sX | sY | width | height) & 0x3) return;
        }
        // Swizzled rows are not rows of pixels, and 4-bpp rows at odd pixels do not start on a
        // byte: those copy pixel by pixel.
        bool bytesWhole = !(mOrder & kSwizzled) && (mBpp != 4 || (mOrder & kDXT_MASK) || !((width | dX | sX) & 1));
        if (bytesWhole) {
            int bytes = (width * mBpp) >> 3;
            for (int j = 0; j < height; j++)
                memmove(mPixels + (int64_t)(dY + j) * mRowBytes + ((dX * mBpp) >> 3),
                        src.mPixels + (int64_t)(sY + j) * src.mRowBytes + ((sX * mBpp) >> 3), bytes);
            return;
        }
        if (mBpp <= 8) {
            for (int j = 0; j < height; j++)
                for (int i = 0; i < width; i++) SetPixelIndex(dX + i, dY + j, (uint8_t)src.PixelIndex(sX + i, sY + j));
            return;
        }
    }
    ORV_ASSERT(!(mOrder & kDXT_MASK));
    if (mOrder & kDXT_MASK) return;
    if (mBpp <= 8 && src.mBpp <= 8 && mPalette && src.mPalette && !(src.mOrder & kDXT_MASK)) {
        // Each source index is matched once, instead of once per pixel. The loop fills as many
        // entries as the source depth can index, so none is read unset.
        uint8_t map[256];
        for (int i = (1 << src.mBpp) - 1; i >= 0; i--) {
            uint8_t r, g, b, a;
            src.PaletteColor(i, r, g, b, a);
            map[i] = (uint8_t)NearestColor(r, g, b, a);
        }
        for (int j = 0; j < height; j++)
            for (int i = 0; i < width; i++) SetPixelIndex(dX + i, dY + j, map[src.PixelIndex(sX + i, sY + j)]);
        return;
    }
    for (int j = 0; j < height; j++)
        for (int i = 0; i < width; i++) {
            uint8_t r, g, b, a;
            src.PixelColor(sX + i, sY + j, r, g, b, a);
            SetPixelColor(dX + i, dY + j, r, g, b, a);
        }
}

// Gives -1 for a bitmap with no indices or no pixels, so that the + 1 in SetAlpha comes out as 0.
int RndBitmap::HighestIndex() const {
    if (mBpp > 8 || !mWidth || !mHeight) return -1;
    int best = 0;
    for (int y = 0; y < mHeight; y++)
        for (int x = 0; x < mWidth; x++) {
            int i = PixelIndex(x, y);
            if (i > best) best = i;
        }
    return best;
}

bool RndBitmap::IsTranslucent() const {
    if (mBpp == 24) return false;
    for (int y = 0; y < mHeight; y++)
        for (int x = 0; x < mWidth; x++) {
            uint8_t r, g, b, a;
            PixelColor(x, y, r, g, b, a);
            if (a < 255) return true;
        }
    return false;
}
