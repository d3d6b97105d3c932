// Mip chains and alpha: generated and self-carried mips, alpha from a companion image or from
// the colour, and the depth changes those need.
#include "render/Bitmap.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include <cstring>

// Builds mip chains and folds alpha into a picture. GenerateMips averages each level from the one
// above, while SelfMip points its levels into the picture's own right half. Both SetAlpha forms
// first call ConvertToAlpha, because 24-bit pixels cannot store alpha; indexed pictures carry
// theirs in the palette. The depth conversions fill a temporary bitmap and take its block over
// with Adopt.
void RndBitmap::GenerateMips() {
    // DXT blocks are read-only here.
    if ((mWidth < mHeight ? mWidth : mHeight) < 17 || (mOrder & kDXT_MASK)) return;
    // The old chain goes only once a new one is certain; a small or DXT picture keeps what it had.
    FreeMips();
    mMip = new RndBitmap;
    mMip->Create(mWidth >> 1, mHeight >> 1, 0, mBpp, mOrder, mPalette, nullptr, nullptr);
    for (int y = 0; y < mMip->mHeight; y++)
        for (int x = 0; x < mMip->mWidth; x++) {
            int sr = 0, sg = 0, sb = 0, sa = 0;
            for (int i = 0; i < 4; i++) {
                uint8_t r, g, b, a;
                // i runs over the 2x2 pixels behind (x, y); an odd last row or column is left out.
                PixelColor(2 * x + (i & 1), 2 * y + (i >> 1), r, g, b, a);
                sr += r, sg += g, sb += b, sa += a;
            }
            mMip->SetPixelColor(x, y, (uint8_t)(sr >> 2), (uint8_t)(sg >> 2), (uint8_t)(sb >> 2), (uint8_t)(sa >> 2));
        }
    // Each level builds the next until the shorter side is below 17: 64 gives 32 and 16.
    mMip->GenerateMips();
}

void RndBitmap::SelfMip() {
    FreeMips();
    // mRowBytes keeps its old value, so rows still step over the right half.
    mWidth >>= 1;
    int m = mWidth < mHeight ? mWidth : mHeight;
    int log2 = 0;
    while ((1 << log2) < m) log2++;
    // A 256x128 picture becomes 128x128, so n is 4 and the levels have sides 64, 32, 16 and 8.
    int n = m > 0 ? log2 - 3 : 0;
    RndBitmap *level = this;
    int w = mWidth, h = mHeight, row = 0;
    for (int k = 1; k <= n; k++) {
        w >>= 1;
        h >>= 1;
        // Level 1 at the top of the right half, each further one right below the last.
        uint8_t *pixels = mPixels + mRowBytes / 2 + (int64_t)row * mRowBytes;
        row += h;
        level->mMip = new RndBitmap;
        level = level->mMip;
        level->Create(w, h, mRowBytes, mBpp, mOrder, mPalette, pixels, nullptr);
    }
}

void RndBitmap::ConvertToAlpha() {
    if (mBpp != 24) return;
    RndBitmap bm;
    bm.Create(*this, 32, mOrder, nullptr);
    Adopt(bm);
}

void RndBitmap::ConvertTo8Bpp() {
    ORV_ASSERT(mBpp == 4);
    if (mBpp != 4) return;
    RndBitmap bm;
    bm.Create(mWidth, mHeight, 0, 8, mOrder, nullptr, nullptr, nullptr);
    if (mPalette && bm.mPalette) memcpy(bm.mPalette, mPalette, 64);
    // Indices keep their values; the gain is room for 256 palette entries.
    for (int y = 0; y < mHeight; y++)
        for (int x = 0; x < mWidth; x++) bm.SetPixelIndex(x, y, (uint8_t)PixelIndex(x, y));
    Adopt(bm);
}

bool RndBitmap::SetAlpha(const RndBitmap &alpha) {
    bool palettized = mBpp <= 8, alphaPalettized = alpha.mBpp <= 8;
    if (mWidth != alpha.mWidth || mHeight != alpha.mHeight || palettized != alphaPalettized) {
        TheDebug.Notify("alpha pair doesn't match size or palettization");
        return false;
    }
    ConvertToAlpha();
    if (palettized) {
        int colors = HighestIndex() + 1, levels = alpha.HighestIndex() + 1;
        // Each pairing of colour and alpha level needs an entry. 10 colours and 3 levels need 30,
        // too many for 4 bits, so the picture goes to 8, where 256 is the limit.
        if (colors * levels > 1 << mBpp) {
            if (colors * levels >= 257) {
                TheDebug.Notify("alpha combination has too many colors");
                return false;
            }
            ConvertTo8Bpp();
        }
        // Level 0 rewrites the first entries with their own colours, so later levels still read
        // the right ones there. The alpha value is the companion's red.
        for (int j = 0; j < levels; j++) {
            uint8_t ar, ag, ab, aa;
            alpha.PaletteColor(j, ar, ag, ab, aa);
            for (int i = 0; i < colors; i++) {
                uint8_t r, g, b, a;
                PaletteColor(i, r, g, b, a);
                SetPaletteColor(colors * j + i, r, g, b, ar);
            }
        }
        // With 10 colours, colour 4 at level 2 becomes index 24.
        for (int y = 0; y < mHeight; y++)
            for (int x = 0; x < mWidth; x++)
                SetPixelIndex(x, y, (uint8_t)(colors * alpha.PixelIndex(x, y) + PixelIndex(x, y)));
        return true;
    }
    for (int y = 0; y < mHeight; y++)
        for (int x = 0; x < mWidth; x++) {
            uint8_t r, g, b, a, ar, ag, ab, aa;
            PixelColor(x, y, r, g, b, a);
            alpha.PixelColor(x, y, ar, ag, ab, aa);
            SetPixelColor(x, y, r, g, b, ar);
        }
    return true;
}

namespace {

void ApplyAlphaFlag(RndBitmap::AlphaFlag flag, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) {
    switch (flag) {
    case RndBitmap::kGrayscaleAlpha: a = r; break;
    case RndBitmap::kGrayscaleWhite:
        a = r;
        r = g = b = 255;
        break;
    // Any channel's zero bits shared by all three: not a test for black alone.
    case RndBitmap::kTransparentBlack:
        // 1, 2 and 4 share no bit, so that colour turns transparent too.
        if (!(r & g & b)) a = 0;
        break;
    default: break;
    }
}

}

void RndBitmap::SetAlpha(AlphaFlag flag) {
    ConvertToAlpha();
    if (mBpp > 8) {
        for (int y = 0; y < mHeight; y++)
            for (int x = 0; x < mWidth; x++) {
                uint8_t r, g, b, a;
                PixelColor(x, y, r, g, b, a);
                ApplyAlphaFlag(flag, r, g, b, a);
                SetPixelColor(x, y, r, g, b, a);
            }
        return;
    }
    // Only the palette changes; the pixel indices stay.
    for (int i = (1 << mBpp) - 1; i >= 0; i--) {
        uint8_t r, g, b, a;
        PaletteColor(i, r, g, b, a);
        ApplyAlphaFlag(flag, r, g, b, a);
        SetPaletteColor(i, r, g, b, a);
    }
}
