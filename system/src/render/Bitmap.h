#pragma once
#include <cstdint>

class BinStream;

// The BMP file header after its two type bytes, and the 40-byte info header, as the stream
// reads and writes them field by field.
struct tagBITMAPFILEHEADER {
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};

struct tagBITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

BinStream &operator>>(BinStream &s, tagBITMAPFILEHEADER &h);
BinStream &operator<<(BinStream &s, const tagBITMAPFILEHEADER &h);
BinStream &operator>>(BinStream &s, tagBITMAPINFOHEADER &h);
BinStream &operator<<(BinStream &s, const tagBITMAPINFOHEADER &h);

// One texel of a DXT block: the colour block (8 bytes), the 8-byte alpha blocks of DXT3 and DXT5.
void DecodeDxtColor(const uint8_t *block, int px, int py, bool dxt1, uint8_t &r, uint8_t &g, uint8_t &b,
                    uint8_t &a);
uint8_t DecodeDxt3Alpha(const uint8_t *block, int px, int py);
uint8_t DecodeDxt5Alpha(const uint8_t *block, int px, int py);

// The renderer's in-memory image: a picture of 4, 8, 16, 24 or 32 bits a pixel with an optional
// palette and chain of mip levels, in one of the channel orders (red and blue exchanged or not,
// alpha in the GS range 0-128), the swizzled upload layout or DXT blocks. It reads and writes
// its own record (cached textures, inline texture records) and BMP files, converts between
// formats pixel by pixel and copies rectangles. A bitmap frees only its own block and its mip
// chain; its pixels and palette may point into another bitmap's block or the caller's memory.
class RndBitmap {
public:
    enum Order {
        kARGB = 0,
        kABGR = 1,
        kGsAlpha = 2,
        kABGR_GS = 3,
        kSwizzled = 4,
        kDXT1 = 0x08,
        kDXT3 = 0x10,
        kDXT5 = 0x18,
        kDXTNormal = 0x20,
        kDXT_MASK = 0x38,
    };
    enum AlphaFlag { kGrayscaleAlpha = 0, kGrayscaleWhite = 1, kTransparentBlack = 2 };
    static const int BITMAP_REV = 1;
    // The header of a revision above 0, and of revision 0.
    static const int kHeaderBytes = 32;
    static const int kOldHeaderBytes = 16;

    RndBitmap();
    ~RndBitmap();
    RndBitmap(const RndBitmap &) = delete;
    RndBitmap &operator=(const RndBitmap &) = delete;

    // Sets the fields (rowBytes 0: computed); frees the old mip chain and owned block; then owns
    // `buffer` (its pixels at `pixels`, else at its start), or allocates when `pixels` is null,
    // or else aliases `pixels`.
    void Create(int width, int height, int rowBytes, int bpp, int order, void *palette, void *pixels, void *buffer);
    // A converted copy of `src` (mips too) in another depth and order.
    void Create(const RndBitmap &src, int bpp, int order, void *palette);
    // Adopts a whole record image of `bytes` bytes as the owned block (freed with MemFree), its
    // levels pointing into it. A null image notifies "Load buffer is empty"; a header that does
    // not fit the block is refused with a notice. Either way the bitmap stays as it was and the
    // image stays the caller's: false.
    bool Create(void *image, int bytes);
    void AllocateBuffer();
    void Reset();

    // The record. Load refuses, with a notice and the bitmap unchanged, a header the stream
    // cannot hold.
    void Save(BinStream &s) const;
    bool Load(BinStream &s);
    void SaveHeader(BinStream &s) const;
    // A record header's fields, as read.
    struct Header {
        int rev, bpp, order, mips, width, height, rowBytes;
        int Bytes() const { return rev ? kHeaderBytes : kOldHeaderBytes; }
        // The palette's, and the pixels' of every level.
        int64_t BodyBytes() const;
    };
    // Reads a header; null when its fields can describe a bitmap, else why not.
    static const char *ReadHeader(BinStream &s, Header &h);
    // The fields from the header (size, row, depth, order; nothing is allocated); false, notified,
    // for one that cannot describe a bitmap.
    bool LoadHeader(BinStream &s, uint8_t &mips);

    // A BMP file; with alphaRules the "_a" companion file and the "_tb", "_gw", "_ga" names give
    // the alpha, "_selfmip", "_mip" and "_nomip" the mips. False, with the bitmap unchanged, when
    // the file is not one it reads.
    bool LoadBmp(const char *path, bool alphaRules, bool mipsByDefault);
    bool LoadBmp(BinStream *s);
    bool LoadDIB(BinStream *s, unsigned int pixelOffset);
    // A PNG file in the BMP reader's order: a paletted one as 4 bits (16 entries or fewer) or
    // 8, its palette in the file's order; the others as 24 bits, or 32 with alpha. The "_tb",
    // "_gw", "_ga", "_selfmip", "_mip" and "_nomip" names work as for BMP files. False, with a
    // notice and the bitmap unchanged, for what it does not read (`name` names it there).
    bool LoadPng(const char *path, bool mipsByDefault);
    bool LoadPng(const void *data, int bytes, const char *name);
    // The top level as a BMP file (a kARGB bitmap only), through a temporary file and a
    // rename, so a failed write keeps an old file. False when nothing was written.
    bool SaveBmp(const char *path) const;

    int64_t PixelBytes() const { return (int64_t)mRowBytes * mHeight; }
    int PaletteBytes() const { return mBpp <= 8 && !(mOrder & kDXT_MASK) ? 4 << mBpp : 0; }
    int NumMips() const;
    int HighestIndex() const;
    bool IsTranslucent() const;
    bool SamePixelFormat(const RndBitmap &bm) const;
    bool SamePaletteColors(const RndBitmap &bm) const;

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

    void GenerateMips();
    // The picture's right half holds its mips, one below the other.
    void SelfMip();
    bool SetAlpha(const RndBitmap &alpha);
    void SetAlpha(AlphaFlag flag);
    void ConvertTo8Bpp();
    void ConvertToAlpha();

    // Byte offset of a pixel in the top level's layout; `high` gets the 4-bpp nibble.
    int64_t PixelOffset(int x, int y, bool &high) const;
    int PaletteOffset(int i) const;

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int RowBytes() const { return mRowBytes; }
    int Bpp() const { return mBpp; }
    int Order() const { return (int)mOrder; }
    void *Pixels() const { return mPixels; }
    void *Palette() const { return mPalette; }
    void *Buffer() const { return mBuffer; }
    RndBitmap *Mip() const { return mMip; }

private:
    void DxtColor(int x, int y, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const;
    uint32_t ReadWord(const uint8_t *p) const;
    void ColorFromWord(uint32_t w, uint8_t &r, uint8_t &g, uint8_t &b, uint8_t &a) const;
    uint32_t WordFromColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) const;
    // Takes over `bm`'s block, pixels, palette, depth and row length; its old block goes.
    void Adopt(RndBitmap &bm);
    void FreeMips();
    // What a picture file's name asks of its alpha ("_tb", "_gw", "_ga") and its mips
    // ("_selfmip", "_mip", "_nomip").
    void AlphaFromName(const char *base);
    void MipsFromName(const char *path, bool mipsByDefault);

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

// The bytes a row of `width` pixels takes at `bpp` (4-bpp widths rounded up to even).
int BitmapRowBytes(int width, int bpp);
// Why a header's fields cannot describe a bitmap, or null when they can: a depth it does not
// know, a row shorter than its pixels, DXT sides that are not whole blocks.
const char *BitmapHeaderFault(int width, int height, int rowBytes, int bpp, int order);
