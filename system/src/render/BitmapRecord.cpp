// The bitmap record: a header, the palette, the top level's pixels and each mip level's.
#include "render/Bitmap.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/BinStreamOps.h"
#include "utl/BufStream.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"

namespace {

// Mip level k of a top level: its sides and its row.
int LevelBytes(int width, int height, int bpp, int k, int64_t &bytes) {
    // The sides halve separately and can reach 0 at different levels: 8 x 2 at level 2 is 2 x 0,
    // which takes no bytes.
    int w = width >> k, h = height >> k;
    bytes = (int64_t)BitmapRowBytes(w, bpp) * h;
    // Zero is returned just when both sides are gone, so 2 x 0 still counts as a level.
    return w | h;
}

}

// Size of what follows the header. The top level goes by the row size stored in the record, the
// mip levels by a computed one, as the record has no row size for them.
int64_t RndBitmap::Header::BodyBytes() const {
    int64_t total = (int64_t)rowBytes * height;
    // A palette takes 64 bytes at 4 bits and 1024 at 8. DXT data can have such a depth too but has
    // no palette.
    if (bpp <= 8 && !(order & kDXT_MASK)) total += 4 << bpp;
    for (int k = 1; k <= mips; k++) {
        int64_t bytes;
        LevelBytes(width, height, bpp, k, bytes);
        total += bytes;
    }
    return total;
}

// The fields take 13 bytes and the zeros bring the header to 32, the same count ReadHeader takes
// for a nonzero revision.
void RndBitmap::SaveHeader(BinStream &s) const {
    s << (uint8_t)BITMAP_REV << mBpp << mOrder << (uint8_t)NumMips() << mWidth << mHeight << mRowBytes;
    uint8_t zeros[19] = {};
    s.Write(zeros, sizeof(zeros));
}

// Returns null for a usable header and otherwise the text of the fault. h is filled in either
// case, so callers must look at the result before they use it.
const char *RndBitmap::ReadHeader(BinStream &s, Header &h) {
    uint8_t rev = 0, bpp = 0, mips = 0;
    uint16_t width = 0, height = 0, rowBytes = 0;
    s >> rev >> bpp;
    uint32_t order = 0;
    if (rev) {
        s >> order >> mips >> width >> height >> rowBytes;
        uint8_t reserved[19];
        s.Read(reserved, sizeof(reserved));
    } else {
        // Revision 0 has a one-byte order and 6 reserved bytes, 16 in total.
        uint8_t o = 0;
        s >> o >> mips >> width >> height >> rowBytes;
        order = o;
        uint8_t reserved[6];
        s.Read(reserved, sizeof(reserved));
    }
    h.rev = rev, h.bpp = bpp, h.order = (int)order, h.mips = mips, h.width = width, h.height = height;
    h.rowBytes = rowBytes;
    if (s.Fail()) return "bitmap header cut short";
    if (const char *fault = BitmapHeaderFault(width, height, rowBytes, bpp, (int)order)) return fault;
    // A level past 1 x 1 has no pixels to stand for.
    for (int k = 1; k <= mips; k++) {
        int64_t bytes;
        // 4 x 4 may have two levels, 2 x 2 and 1 x 1; a third would be 0 x 0 and is refused.
        if (!LevelBytes(width, height, bpp, k, bytes)) return MakeString("%d mip levels for %dx%d", mips, width, height);
    }
    return nullptr;
}

// Takes over the fields without making pixels or mip levels; the level count goes back to the
// caller because no chain exists here to hold it.
bool RndBitmap::LoadHeader(BinStream &s, uint8_t &mips) {
    Header h;
    if (const char *fault = ReadHeader(s, h)) {
        TheDebug.Notify(MakeString("%s: %s", s.Name(), fault));
        return false;
    }
    mWidth = (uint16_t)h.width, mHeight = (uint16_t)h.height, mRowBytes = (uint16_t)h.rowBytes;
    mBpp = (uint8_t)h.bpp, mOrder = (uint32_t)h.order;
    mips = (uint8_t)h.mips;
    return true;
}

// The order of writing is the one Load and the in-place Create rely on: header, palette, then
// levels from largest to smallest. The palette is written once, for the whole chain.
void RndBitmap::Save(BinStream &s) const {
    SaveHeader(s);
    if (PaletteBytes() && mPalette) s.Write(mPalette, PaletteBytes());
    else if (PaletteBytes()) {
        // A palettized depth without a palette still holds its place in the record.
        for (int i = 0; i < PaletteBytes(); i++) s << (uint8_t)0;
    }
    for (const RndBitmap *m = this; m; m = m->mMip)
        if (m->PixelBytes()) s.Write(m->mPixels, (int)m->PixelBytes());
}

bool RndBitmap::Load(BinStream &s) {
    Header h;
    const char *fault = ReadHeader(s, h);
    // Taken after ReadHeader has consumed the header, so it can be compared with the body alone.
    int64_t limit = StreamReadLimit(s);
    if (!fault && h.BodyBytes() > limit)
        fault = MakeString("bitmap of %lld bytes with %lld left", (long long)h.BodyBytes(), (long long)limit);
    if (fault) {
        TheDebug.Notify(MakeString("%s: %s", s.Name(), fault));
        return false;
    }
    // Up to here nothing of this bitmap has changed, so a refused record leaves the old picture in
    // place. A read that fails later does not: the new levels stay and the result is false.
    Reset();
    Create(h.width, h.height, h.rowBytes, h.bpp, h.order, nullptr, nullptr, nullptr);
    if (PaletteBytes()) s.Read(mPalette, PaletteBytes());
    if (PixelBytes()) s.Read(mPixels, (int)PixelBytes());
    RndBitmap *level = this;
    for (int k = 1; k <= h.mips; k++) {
        level->mMip = new RndBitmap;
        level = level->mMip;
        // Mip levels are given the top level's palette, and 0 for the row size the record does not
        // store.
        level->Create(h.width >> k, h.height >> k, 0, h.bpp, h.order, mPalette, nullptr, nullptr);
        if (level->PixelBytes()) s.Read(level->mPixels, (int)level->PixelBytes());
    }
    return !s.Fail();
}

// Sets the bitmap up on a record already in memory: the palette and pixel pointers lead into image
// itself, at the offsets the header implies.
bool RndBitmap::Create(void *image, int bytes) {
    if (!image) {
        TheDebug.Notify("Load buffer is empty");
        return false;
    }
    Header h;
    // The stream covers no more than a header, so a block shorter than that is reported by
    // ReadHeader as cut short.
    BufStream s(image, bytes < kHeaderBytes ? bytes : kHeaderBytes, true);
    const char *fault = ReadHeader(s, h);
    if (!fault && h.Bytes() + h.BodyBytes() > bytes)
        fault = MakeString("bitmap of %lld bytes in a block of %d", (long long)(h.Bytes() + h.BodyBytes()), bytes);
    if (fault) {
        TheDebug.Notify(MakeString("Bitmap record: %s", fault));
        return false;
    }
    uint8_t *at = (uint8_t *)image + h.Bytes();
    uint8_t *palette = nullptr;
    if (h.bpp <= 8 && !(h.order & kDXT_MASK)) {
        palette = at;
        at += 4 << h.bpp;
    }
    // The loop below overwrites mMip, so the old chain must be released first.
    FreeMips();
    Create(h.width, h.height, h.rowBytes, h.bpp, h.order, palette, at, image);
    // Each level starts where the one before it ends, as the record lays them out.
    RndBitmap *level = this;
    for (int k = 1; k <= h.mips; k++) {
        at += level->PixelBytes();
        level->mMip = new RndBitmap;
        level = level->mMip;
        // Null as the last argument: the levels lie inside image, which was passed with the top
        // level already.
        level->Create(h.width >> k, h.height >> k, 0, h.bpp, h.order, mPalette, at, nullptr);
    }
    return true;
}
