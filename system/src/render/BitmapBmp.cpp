// BMP files: reading one (with the alpha and mip rules of its name) and writing the top level.
#include "render/Bitmap.h"
#include "os/Debug.h"
#include "utl/File.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include "utl/Str.h"
#include <cstring>

namespace {

// Reads an uncompressed BMP into a kARGB bitmap and writes one back. Reading goes from LoadBmp,
// through the type and file header, to LoadDIB, which checks sizes against the stream's length,
// fills one block and gives it to Create. The path form of LoadBmp then applies alpha, from a
// companion picture or the name, and last the mips. SaveBmp marks its output with kOwnResolution
// so that LoadDIB keeps the stored alpha.
const uint16_t kBmpType = 19778;
// Pixels per metre as SaveBmp writes them: such a file's alpha is its own.
const int kOwnResolution = 2833;

// The type of `v` sets how many bytes are read, so a header field's type is part of the file
// format.
template <class T> void Get(BinStream &s, T &v) { s.ReadEndian(&v, sizeof(v)); }
template <class T> void Put(BinStream &s, T v) { s.WriteEndian(&v, sizeof(v)); }

}

BinStream &operator>>(BinStream &s, tagBITMAPFILEHEADER &h) {
    Get(s, h.bfSize);
    Get(s, h.bfReserved1);
    Get(s, h.bfReserved2);
    Get(s, h.bfOffBits);
    return s;
}

BinStream &operator<<(BinStream &s, const tagBITMAPFILEHEADER &h) {
    Put(s, h.bfSize);
    Put(s, h.bfReserved1);
    Put(s, h.bfReserved2);
    Put(s, h.bfOffBits);
    return s;
}

BinStream &operator>>(BinStream &s, tagBITMAPINFOHEADER &h) {
    Get(s, h.biSize);
    Get(s, h.biWidth);
    Get(s, h.biHeight);
    Get(s, h.biPlanes);
    Get(s, h.biBitCount);
    Get(s, h.biCompression);
    Get(s, h.biSizeImage);
    Get(s, h.biXPelsPerMeter);
    Get(s, h.biYPelsPerMeter);
    Get(s, h.biClrUsed);
    Get(s, h.biClrImportant);
    return s;
}

BinStream &operator<<(BinStream &s, const tagBITMAPINFOHEADER &h) {
    Put(s, h.biSize);
    Put(s, h.biWidth);
    Put(s, h.biHeight);
    Put(s, h.biPlanes);
    Put(s, h.biBitCount);
    Put(s, h.biCompression);
    Put(s, h.biSizeImage);
    Put(s, h.biXPelsPerMeter);
    Put(s, h.biYPelsPerMeter);
    Put(s, h.biClrUsed);
    Put(s, h.biClrImportant);
    return s;
}

bool RndBitmap::LoadBmp(BinStream *s) {
    uint16_t type = 0;
    Get(*s, type);
    tagBITMAPFILEHEADER fh = {};
    if (!s->Fail()) *s >> fh;
    if (s->Fail() || type != kBmpType) {
        TheDebug.Notify(MakeString("%s not BMP format", s->Name()));
        return false;
    }
    return LoadDIB(s, fh.bfOffBits);
}

bool RndBitmap::LoadDIB(BinStream *s, unsigned int pixelOffset) {
    const char *name = s->Name();
    int length = s->Length();
    int infoAt = s->Tell();
    tagBITMAPINFOHEADER ih = {};
    *s >> ih;
    // The info header's own size says where the palette starts; none is shorter than 40 bytes.
    if (s->Fail() || ih.biSize < 40 || ih.biSize > (uint32_t)length) {
        TheDebug.Notify(MakeString("%s not BMP format", name));
        return false;
    }
    int bits = ih.biBitCount;
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        TheDebug.Notify(MakeString("%s: Unsupported bit depth %d", name, bits));
        return false;
    }
    if (ih.biCompression != 0) {
        TheDebug.Notify(MakeString("%s: Unsupported compression %d", name, (int)ih.biCompression));
        return false;
    }
    // A negative height means the rows run top to bottom. It is widened before the sign changes,
    // since the lowest 32-bit value has no positive counterpart.
    int64_t width = ih.biWidth, height = ih.biHeight < 0 ? -(int64_t)ih.biHeight : ih.biHeight;
    // Rows are padded to 4 bytes: 5 pixels at 24 bits take 15, stored as 16.
    int64_t stride = ((int64_t)BitmapRowBytes(width > 0xFFFF ? 0 : (int)width, bits) + 3) & ~3LL;
    int palette = bits <= 8 ? 4 << bits : 0;
    int colors = palette / 4;
    // A colour count of zero, or beyond what the depth allows, means the full table.
    if (ih.biClrUsed && ih.biClrUsed <= (uint32_t)(1 << (bits <= 8 ? bits : 0))) colors = (int)ih.biClrUsed;
    int64_t paletteEnd = (int64_t)infoAt + ih.biSize + 4 * colors * (palette ? 1 : 0);
    int64_t pixelsEnd = (int64_t)pixelOffset + stride * height;
    if (width < 0 || width > 0xFFFF || height > 0xFFFF || stride > 0xFFFF) {
        TheDebug.Notify(MakeString("%s: Unsupported size %lldx%lld", name, (long long)width, (long long)ih.biHeight));
        return false;
    }
    // Tested before the allocation, so a header cannot ask for more pixels than the stream holds.
    if (paletteEnd > length || pixelsEnd > length) {
        TheDebug.Notify(MakeString("%s: BMP of %lld bytes is cut short at %d", name,
                                   (long long)(paletteEnd > pixelsEnd ? paletteEnd : pixelsEnd), length));
        return false;
    }
    int64_t pixelBytes = stride * height;
    uint8_t *block = (uint8_t *)MemAlloc((int)(palette + pixelBytes > 0 ? palette + pixelBytes : 1), "Bitmap_buf");
    uint8_t *pixels = block + palette;
    if (palette) {
        memset(block, 0, palette);
        s->Seek(infoAt + (int)ih.biSize, BinStream::kSeekBegin);
        s->Read(block, 4 * colors);
    }
    if (!s->Fail()) s->Seek((int)pixelOffset, BinStream::kSeekBegin);
    for (int64_t i = 0; i < height && !s->Fail(); i++) {
        // A positive height stores the bottom row first, so file row 0 goes to the last row in
        // memory.
        int64_t row = ih.biHeight > 0 ? height - 1 - i : i;
        s->Read(pixels + row * stride, (int)stride);
    }
    if (s->Fail()) {
        MemFree(block);
        TheDebug.Notify(MakeString("%s: BMP of %lld bytes is cut short at %d", name, (long long)pixelsEnd, length));
        return false;
    }
    // BMP keeps the left pixel of a byte in its high nibble.
    if (bits == 4)
        for (int64_t i = 0; i < pixelBytes; i++) pixels[i] = (uint8_t)(pixels[i] << 4 | pixels[i] >> 4);
    // In a file without SaveBmp's mark, palette and 16-bit alpha are made opaque; 32-bit alpha is
    // kept as read.
    if (ih.biXPelsPerMeter != kOwnResolution) {
        for (int i = 0; i < palette; i += 4) block[i + 3] = 255;
        if (bits == 16)
            for (int64_t i = 1; i < pixelBytes; i += 2) pixels[i] |= 0x80;
    }
    // Passing `block` as the buffer hands over ownership. Until here the bitmap is untouched, so
    // the failures above leave it as it was.
    Create((int)width, (int)height, (int)stride, bits, kARGB, palette ? block : nullptr, pixels, block);
    return true;
}

bool RndBitmap::LoadBmp(const char *path, bool alphaRules, bool mipsByDefault) {
    {
        FileStream f(path, FileStream::kRead, true);
        if (f.Fail()) return false;
        if (!LoadBmp(&f)) return false;
    }
    if (alphaRules) {
        String dir(FileGetPath(path));
        String base(FileGetBase(path));
        RndBitmap alpha;
        // alphaRules is false here, so the companion does not look for a companion of its own.
        if (alpha.LoadBmp(MakeString("%s/%s_a.bmp", dir.c_str(), base.c_str()), false, false)) {
            if (!SetAlpha(alpha)) return false;
        } else {
            AlphaFromName(base.c_str());
        }
    }
    // Comes after the alpha, so that generated levels average the final values and self mips point
    // into the final block.
    MipsFromName(path, mipsByDefault);
    return true;
}

void RndBitmap::AlphaFromName(const char *base) {
    // The first match wins, and it may be anywhere in the base name.
    if (strstr(base, "_tb")) {
        SetAlpha(kTransparentBlack);
    } else if (strstr(base, "_gw")) {
        SetAlpha(kGrayscaleWhite);
    } else if (strstr(base, "_ga")) {
        SetAlpha(kGrayscaleAlpha);
    }
}

void RndBitmap::MipsFromName(const char *path, bool mipsByDefault) {
    // Searches the whole path, directories included, and overrides mipsByDefault.
    if (strstr(path, "_selfmip")) {
        SelfMip();
    } else if (mipsByDefault ? !strstr(path, "_nomip") : strstr(path, "_mip") != nullptr) {
        GenerateMips();
    }
}

bool RndBitmap::SaveBmp(const char *path) const {
    // Swizzled and DXT layouts are not rows of pixels either.
    if (mOrder & (kABGR | kSwizzled | kDXT_MASK)) {
        TheDebug.Notify("Order isn't kARGB");
        return false;
    }
    int palette = mBpp <= 8 ? 4 << mBpp : 0;
    // Rows padded to whole words, as BMP readers take them.
    int stride = (mRowBytes + 3) & ~3;
    bool ok;
    {
        SafeFile *file = NewSafeFile(path);
        FileStream f(file, path, true);
        ORV_ASSERT_MSG(!f.Fail(), "file");
        if (f.Fail()) {
            TheDebug.Notify(MakeString("Could not save %s", path));
            return false;
        }
        Put(f, kBmpType);
        // 54 is 14 bytes of file header and 40 of info header. A 16x16 8-bit picture has its
        // pixels at 1078 and is 1334 bytes long.
        tagBITMAPFILEHEADER fh = {(uint32_t)(54 + palette + (int64_t)stride * mHeight), 0, 0, (uint32_t)(54 + palette)};
        f << fh;
        tagBITMAPINFOHEADER ih = {40, mWidth, mHeight, 1, mBpp, 0, 0, kOwnResolution, kOwnResolution, 0, 0};
        f << ih;
        for (int i = 0; i < palette; i++) f << (uint8_t)(mPalette ? mPalette[i] : 0);
        uint8_t *row = (uint8_t *)MemAlloc(stride ? stride : 1, "Bitmap_row");
        // Zeroed once, so the padding after mRowBytes is written as zeros.
        memset(row, 0, stride ? stride : 1);
        // Bottom row first, to match the positive height in the header.
        for (int y = mHeight - 1; y >= 0; y--) {
            if (mPixels) memcpy(row, mPixels + (int64_t)y * mRowBytes, mRowBytes);
            if (mBpp == 4)
                for (int i = 0; i < mRowBytes; i++) row[i] = (uint8_t)(row[i] << 4 | row[i] >> 4);
            f.Write(row, stride);
        }
        MemFree(row);
        // Flushed before the test so that a late write error can show; Commit runs only when
        // nothing has failed.
        f.Flush();
        ok = !f.Fail() && file->Commit();
    }
    if (ok) return true;
    TheDebug.Notify(MakeString("Could not save %s", path));
    return false;
}
