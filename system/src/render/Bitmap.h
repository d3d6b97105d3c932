#pragma once
#include <cstdint>

// The renderer's in-memory image: a picture of 4, 8, 16, 24 or 32 bits a pixel with an optional
// palette and chain of mip levels, in one of the channel orders (red and blue exchanged or not,
// alpha in the GS range 0-128). So far what screen dumps need: creating, converting copies
// through per-pixel colour, rectangle copies, and writing a BMP file. The swizzled and DXT
// layouts are not read here yet.
class RndBitmap {
public:
    enum Order { kARGB = 0, kABGR = 1, kGsAlpha = 2, kSwizzled = 4, kABGR_GS = 3, kDXT_MASK = 0x38 };

    RndBitmap();
    ~RndBitmap();
    RndBitmap(const RndBitmap &) = delete;
    RndBitmap &operator=(const RndBitmap &) = delete;

    // Sets the fields (rowBytes 0: computed); frees the old mip chain and owned block; then owns
    // `buffer`, or allocates when `pixels` is null, or else aliases `pixels`.
    void Create(int width, int height, int rowBytes, int bpp, int order, void *palette, void *pixels, void *buffer);
    // A converted copy of `src` (mips too) in another depth and order.
    void Create(const RndBitmap &src, int bpp, int order, void *palette);
    void AllocateBuffer();
    void Reset();

    int PixelBytes() const { return mRowBytes * mHeight; }
    int PaletteBytes() const { return mBpp <= 8 && !(mOrder & kDXT_MASK) ? 4 << mBpp : 0; }
    int NumMips() const;

    void PixelColor(int x, int y, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const;
    void SetPixelColor(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    int PixelIndex(int x, int y) const;
    void SetPixelIndex(int x, int y, uint8_t index);
    void PaletteColor(int index, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const;
    void SetPaletteColor(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // The palette entry nearest the colour (ties to the higher index).
    int NearestColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;
    // Copies a rectangle of `src` at (sX, sY) to (dX, dY); both must hold it.
    void Blt(const RndBitmap &src, int dX, int dY, int sX, int sY, int width, int height);

    // The top level as a BMP file (a kARGB bitmap only), through a temporary file and a
    // rename, so a failed write keeps an old file. False when nothing was written.
    bool SaveBmp(const char *path) const;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int RowBytes() const { return mRowBytes; }
    int Bpp() const { return mBpp; }
    int Order() const { return (int)mOrder; }
    void *Pixels() const { return mPixels; }
    void *Palette() const { return mPalette; }
    const RndBitmap *Mip() const { return mMip; }

private:
    int PixelOffset(int x, int y, bool &high) const;
    int PaletteOffset(int i) const;
    uint32_t ReadWord(const uint8_t *p) const;
    void ColorFromWord(uint32_t w, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const;
    uint32_t WordFromColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;

    uint16_t mWidth;
    uint16_t mHeight;
    uint16_t mRowBytes;
    uint8_t mBpp;
    uint32_t mOrder;
    uint8_t *mPixels;
    uint8_t *mPalette;
    uint8_t *mBuffer;
    RndBitmap *mMip;
};
