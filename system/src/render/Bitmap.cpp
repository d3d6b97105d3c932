#include "render/Bitmap.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include <cstring>

RndBitmap::RndBitmap()
    : mWidth(0), mHeight(0), mRowBytes(0), mBpp(32), mOrder(kABGR), mPixels(nullptr), mPalette(nullptr),
      mBuffer(nullptr), mMip(nullptr) {}

RndBitmap::~RndBitmap() { Reset(); }

void RndBitmap::Reset() {
    delete mMip;
    mMip = nullptr;
    if (mBuffer) MemFree(mBuffer);
    mBuffer = nullptr;
    mWidth = mHeight = mRowBytes = 0;
    mBpp = 32;
    mOrder = kABGR;
    mPixels = mPalette = nullptr;
}

void RndBitmap::Create(int width, int height, int rowBytes, int bpp, int order, void *palette, void *pixels,
                       void *buffer) {
    ORV_ASSERT(width >= 0 && height >= 0);
    ORV_ASSERT(bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32);
    // A size or depth the fields cannot hold makes an empty bitmap.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF ||
        !(bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) {
        width = height = 0;
        bpp = 32;
    }
    delete mMip;
    mMip = nullptr;
    mWidth = (uint16_t)width;
    mHeight = (uint16_t)height;
    mBpp = (uint8_t)bpp;
    if (!rowBytes) rowBytes = ((bpp == 4 ? (width + 1) & ~1 : width) * bpp) >> 3;
    mRowBytes = (uint16_t)(rowBytes > 0xFFFF ? 0xFFFF : rowBytes);
    // The swizzled layout exists only for 4 and 8 bits and a size it covers.
    bool swizzle = (bpp == 8 && width >= 16 && height >= 16) || (bpp == 4 && width >= 32 && height >= 16);
    mOrder = (uint32_t)order & ~(swizzle ? 0u : (uint32_t)kSwizzled);
    mPalette = (uint8_t *)palette;
    if (mBuffer && mBuffer != buffer) MemFree(mBuffer);
    mBuffer = nullptr;
    if (buffer) {
        mBuffer = (uint8_t *)buffer;
        mPixels = (uint8_t *)buffer;
    } else if (!pixels) {
        AllocateBuffer();
    } else {
        mPixels = (uint8_t *)pixels;
    }
}

void RndBitmap::AllocateBuffer() {
    int palette = mPalette ? 0 : PaletteBytes();
    int bytes = palette + PixelBytes();
    mPixels = nullptr;
    if (!bytes) return;
    mBuffer = (uint8_t *)MemAlloc(bytes, "Bitmap_buf");
    memset(mBuffer, 0, bytes);
    if (palette) mPalette = mBuffer;
    mPixels = mBuffer + palette;
}

void RndBitmap::Create(const RndBitmap &src, int bpp, int order, void *palette) {
    Create(src.mWidth, src.mHeight, 0, bpp, order, palette, nullptr, nullptr);
    if (!palette && mPalette) {
        ORV_ASSERT(src.Palette());
        if (src.Palette()) {
            for (int i = (1 << src.mBpp) - 1; i >= 0; i--) {
                uint8_t r, g, b, a;
                src.PaletteColor(i, r, g, b, a);
                SetPaletteColor(i, r, g, b, a);
            }
        }
    }
    Blt(src, 0, 0, 0, 0, mWidth, mHeight);
    if (src.mMip) {
        mMip = new RndBitmap;
        mMip->Create(*src.mMip, bpp, order, mPalette);
    }
}

int RndBitmap::NumMips() const {
    int n = 0;
    for (const RndBitmap *m = mMip; m; m = m->mMip) n++;
    return n;
}

int RndBitmap::PixelOffset(int x, int y, bool &high) const {
    high = mBpp == 4 && (x & 1);
    return y * mRowBytes + ((x * mBpp) >> 3);
}

int RndBitmap::PaletteOffset(int i) const {
    // GS palettes trade entries 8-15 and 16-23 of every 32.
    if (mBpp == 8 && (mOrder & kGsAlpha) && ((i >> 3) & 1) != ((i >> 4) & 1)) i ^= 0x18;
    return i;
}

uint32_t RndBitmap::ReadWord(const uint8_t *p) const {
    uint32_t w;
    memcpy(&w, p, 4);
    return w;
}

void RndBitmap::ColorFromWord(uint32_t w, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    uint8_t hi = (uint8_t)(w >> 16), lo = (uint8_t)w;
    r = (mOrder & kABGR) ? lo : hi;
    b = (mOrder & kABGR) ? hi : lo;
    g = (uint8_t)(w >> 8);
    uint32_t alpha = w >> 24;
    a = (uint8_t)((mOrder & kGsAlpha) ? (alpha * 255) >> 7 : alpha);
}

uint32_t RndBitmap::WordFromColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
    uint32_t alpha = ((mOrder & kABGR) && (mOrder & kGsAlpha)) ? (uint32_t)(a + 1) >> 1 : a;
    uint32_t hi = (mOrder & kABGR) ? b : r, lo = (mOrder & kABGR) ? r : b;
    return lo | (uint32_t)g << 8 | hi << 16 | alpha << 24;
}

int RndBitmap::PixelIndex(int x, int y) const {
    bool high;
    uint8_t v = mPixels[PixelOffset(x, y, high)];
    if (mBpp == 4) return high ? v >> 4 : v & 0xF;
    return v;
}

void RndBitmap::SetPixelIndex(int x, int y, uint8_t index) {
    bool high;
    uint8_t &v = mPixels[PixelOffset(x, y, high)];
    if (mBpp == 4) v = high ? (uint8_t)((v & 0x0F) | (index & 0xF) << 4) : (uint8_t)((v & 0xF0) | (index & 0xF));
    else v = index;
}

void RndBitmap::PaletteColor(int index, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    ColorFromWord(ReadWord(mPalette + 4 * PaletteOffset(index)), r, g, b, a);
}

void RndBitmap::SetPaletteColor(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint32_t w = WordFromColor(r, g, b, a);
    memcpy(mPalette + 4 * PaletteOffset(index), &w, 4);
}

int RndBitmap::NearestColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const {
    int best = 0, bestDist = 1024;
    for (int i = (1 << mBpp) - 1; i >= 0; i--) {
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

void RndBitmap::PixelColor(int x, int y, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const {
    if (mBpp <= 8 && mPalette) {
        PaletteColor(PixelIndex(x, y), r, g, b, a);
        return;
    }
    bool high;
    const uint8_t *p = mPixels + PixelOffset(x, y, high);
    if (mBpp == 32) {
        ColorFromWord(ReadWord(p), r, g, b, a);
    } else if (mBpp == 24) {
        r = (mOrder & kABGR) ? p[0] : p[2];
        g = p[1];
        b = (mOrder & kABGR) ? p[2] : p[0];
        a = 255;
    } else if (mBpp == 16) {
        uint16_t w = (uint16_t)(p[0] | p[1] << 8);
        uint8_t hi = (uint8_t)((w & 0x7C00) >> 7), lo = (uint8_t)((w << 3) & 0xFF);
        r = (mOrder & kABGR) ? lo : hi;
        b = (mOrder & kABGR) ? hi : lo;
        g = (uint8_t)((w & 0x3E0) >> 2);
        a = (w & 0x8000) ? 255 : 0;
    } else {
        r = g = b = a = 0;
    }
}

void RndBitmap::SetPixelColor(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (mBpp <= 8) {
        if (mPalette) SetPixelIndex(x, y, (uint8_t)NearestColor(r, g, b, a));
        return;
    }
    bool high;
    uint8_t *p = mPixels + PixelOffset(x, y, high);
    if (mBpp == 32) {
        uint32_t w = WordFromColor(r, g, b, a);
        memcpy(p, &w, 4);
    } else if (mBpp == 24) {
        p[0] = (mOrder & kABGR) ? r : b;
        p[1] = g;
        p[2] = (mOrder & kABGR) ? b : r;
    } else {
        uint16_t hi = (uint16_t)((mOrder & kABGR) ? b : r), lo = (uint16_t)((mOrder & kABGR) ? r : b);
        uint16_t w = (uint16_t)((a >> 7) << 15 | (hi >> 3) << 10 | (g >> 3) << 5 | (lo >> 3));
        p[0] = (uint8_t)w;
        p[1] = (uint8_t)(w >> 8);
    }
}

void RndBitmap::Blt(const RndBitmap &src, int dX, int dY, int sX, int sY, int width, int height) {
    ORV_ASSERT(dX + width <= mWidth);
    ORV_ASSERT(dY + height <= mHeight);
    ORV_ASSERT(sX + width <= src.Width());
    ORV_ASSERT(sY + height <= src.Height());
    // Whatever the configuration, nothing outside either bitmap is touched.
    if (dX < 0 || dY < 0 || sX < 0 || sY < 0 || width <= 0 || height <= 0 || dX + width > mWidth ||
        dY + height > mHeight || sX + width > src.mWidth || sY + height > src.mHeight || !mPixels || !src.mPixels)
        return;
    bool samePalette = !mPalette || !src.mPalette || mPalette == src.mPalette;
    if (mBpp == src.mBpp && mOrder == src.mOrder && samePalette) {
        int bytes = (width * mBpp) >> 3;
        for (int j = 0; j < height; j++)
            memmove(mPixels + (dY + j) * mRowBytes + ((dX * mBpp) >> 3),
                    src.mPixels + (sY + j) * src.mRowBytes + ((sX * mBpp) >> 3), bytes);
        return;
    }
    if (mBpp <= 8 && src.mBpp <= 8 && mPalette && src.mPalette) {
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

namespace {

template <class T> void Put(BinStream &s, T v) { s.WriteEndian(&v, sizeof(v)); }

}

bool RndBitmap::SaveBmp(const char *path) const {
    if (mOrder & kABGR) {
        TheDebug.Notify("Order isn't kARGB");
        return false;
    }
    int palette = mBpp <= 8 && mPalette ? 4 << mBpp : 0;
    bool ok;
    {
        SafeFile *file = NewSafeFile(path);
        FileStream f(file, path, true);
        ORV_ASSERT_MSG(!f.Fail(), "file");
        if (f.Fail()) return false;
        f.Write("BM", 2);
        Put<uint32_t>(f, (uint32_t)(54 + palette + PixelBytes()));
        Put<uint16_t>(f, 0);
        Put<uint16_t>(f, 0);
        Put<uint32_t>(f, (uint32_t)(54 + palette));
        Put<uint32_t>(f, 40);
        Put<int32_t>(f, mWidth);
        Put<int32_t>(f, mHeight);
        Put<uint16_t>(f, 1);
        Put<uint16_t>(f, mBpp);
        Put<uint32_t>(f, 0);
        Put<uint32_t>(f, 0);
        Put<int32_t>(f, 2833);
        Put<int32_t>(f, 2833);
        Put<uint32_t>(f, 0);
        Put<uint32_t>(f, 0);
        if (palette) f.Write(mPalette, palette);
        uint8_t *row = (uint8_t *)MemAlloc(mRowBytes ? mRowBytes : 1, "Bitmap_row");
        for (int y = mHeight - 1; y >= 0; y--) {
            memcpy(row, mPixels + y * mRowBytes, mRowBytes);
            // BMP keeps the left pixel of a byte in its high nibble.
            if (mBpp == 4)
                for (int i = 0; i < mRowBytes; i++) row[i] = (uint8_t)(row[i] << 4 | row[i] >> 4);
            f.Write(row, mRowBytes);
        }
        MemFree(row);
        f.Flush();
        ok = !f.Fail() && file->Commit();
    }
    if (ok) return true;
    TheDebug.Notify(MakeString("Could not save %s", path));
    return false;
}
