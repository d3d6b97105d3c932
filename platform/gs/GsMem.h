#pragma once
#include <cstddef>
#include "platform/gs/GsPsm.h"
#include <cstdint>

// The GS's 4 MB local memory in the console's layout. Memory is pages of 8 KB (2048 words),
// a page is 32 blocks of 256 bytes, a block 4 columns of 64 bytes. Each pixel storage format
// fills a page as a rectangle of its own size (32-bit 64 x 32, 16-bit 64 x 64, 8-bit 128 x 64,
// 4-bit 128 x 128), numbers the blocks of a page and the pixels of a block in its own order,
// and lines pages up left to right, BW / (page width / 64) to a row. Depth formats use the
// colour orders with the block number's bits 3 and 4 flipped. PSMT8H, PSMT4HL and PSMT4HH keep
// their pixels in the top byte and the top nibbles of PSMCT32 words; PSMCT24 and PSMZ24 leave
// the top byte of each word alone. Base pointers are in blocks; addresses wrap at 4 MB and
// coordinates at 2048.

const int kGsMemBytes = 4 << 20;
const int kGsMemWords = kGsMemBytes / 4;
const int kGsBlocks = kGsMemBytes / 256;

// A format's page geometry and the in-page offset tables: the offset of pixel (x, y) of a page,
// in the format's units, is xt[x] ^ yt[y]. Drawing and texturing walk pixels with them.
struct GsLayout {
    int psm;
    const char *name;
    int bits;
    // Where a value sits in its unit (GsMem.cpp's Place).
    int place;
    int pageWShift, pageHShift;
    // Units per word, as a shift: 0 words, 1 halfwords, 2 bytes, 3 nibbles.
    int unitShift;
    // 128-pixel pages take two units of buffer width each.
    bool widePages;
    uint32_t xt[128];
    uint32_t yt[128];
};

// Null for a format that is none of the thirteen.
const GsLayout *GsFindLayout(int psm);

// The address of a pixel in the format's units, wrapping at 4 MB and at 2048 pixels.
inline uint32_t GsLayoutAddress(const GsLayout &l, uint32_t bp, int bw, int x, int y) {
    x &= 2047;
    y &= 2047;
    uint32_t perRow = l.widePages ? (uint32_t)bw >> 1 : (uint32_t)bw;
    uint32_t page = (uint32_t)(y >> l.pageHShift) * perRow + (uint32_t)(x >> l.pageWShift);
    uint32_t a = ((bp + page * 32) << (6 + l.unitShift)) +
                 (l.xt[x & ((1 << l.pageWShift) - 1)] ^ l.yt[y & ((1 << l.pageHShift) - 1)]);
    return a & (((uint32_t)kGsMemWords << l.unitShift) - 1);
}

// True for the thirteen formats above.
bool GsPsmValid(int psm);
// Bits per pixel in a transfer (32, 24, 16, 8 or 4); 0 for an unknown format.
int GsPsmBits(int psm);
const char *GsPsmName(int psm);
// The page size in pixels.
int GsPageWidth(int psm);
int GsPageHeight(int psm);

// A rectangle transfer between host data and local memory, in the format of the destination
// (or source): base pointer in blocks, buffer width in units of 64 pixels, the rectangle's
// corner and size. The position moves on as pixels pass.
struct GsTransfer {
    int psm = PSMCT32;
    uint32_t bp = 0;
    int bw = 0;
    int x0 = 0, y0 = 0;
    int w = 0, h = 0;
    // Pixels done so far, as the row and column inside the rectangle.
    int row = 0, col = 0;
    // Bytes of a pixel split across two pieces of data (24-bit pixels).
    uint8_t carry[4] = {};
    int carried = 0;
    bool Done() const { return row >= h || w <= 0; }
};

class GsMemory {
public:
    GsMemory();
    ~GsMemory();
    GsMemory(const GsMemory &) = delete;
    GsMemory &operator=(const GsMemory &) = delete;

    // Writing through Words() bypasses the change counts: call TouchAll after.
    uint32_t *Words() { return mWords; }
    const uint32_t *Words() const { return mWords; }
    void Clear();

    // Every write moves a counter on and stamps the 8 KB pages it reached, so a copy of
    // memory (the texture cache) knows when it went stale.
    uint64_t Generation() const { return mGen; }
    uint64_t PageGeneration(int page) const { return mPageGen[page & (kPages - 1)]; }
    // Stamps the pages a rectangle of a format touches (all of them when it wraps).
    void Touch(int psm, uint32_t bp, int bw, int x, int y, int w, int h);
    void TouchAll();
    // True when any page under the rectangle was written after `gen`.
    bool ChangedSince(int psm, uint32_t bp, int bw, int x, int y, int w, int h, uint64_t gen) const;
    static const int kPages = 512;

    // The address of a pixel in the format's own units (words for 32- and 24-bit formats and
    // the H formats, halfwords for 16-bit, bytes for 8-bit, nibbles for 4-bit).
    static uint32_t PixelAddress(int psm, uint32_t bp, int bw, int x, int y);
    // The word a pixel lives in (tests of the layout).
    static uint32_t PixelWord(int psm, uint32_t bp, int bw, int x, int y);

    uint32_t ReadPixel(int psm, uint32_t bp, int bw, int x, int y) const;
    void WritePixel(int psm, uint32_t bp, int bw, int x, int y, uint32_t value);

    // Host to local: takes `bytes` of packed pixel data (4-bit pixels low nibble first) and
    // returns how many it used (all, unless the rectangle filled up first).
    size_t WriteHost(GsTransfer &t, const uint8_t *data, size_t bytes);
    // Local to host: the reverse; returns the bytes written to `out`.
    size_t ReadHost(GsTransfer &t, uint8_t *out, size_t bytes);
    // Local to local, pixel by pixel in the order TRXPOS's DIR gives (as the GS does, so
    // overlaps behave the same): bit 0 from the bottom row up, bit 1 from the right column
    // left. Values keep their low bits when the formats differ in size.
    void CopyLocal(const GsTransfer &src, const GsTransfer &dst, int dir = 0);

private:
    // Calls `fn(page)` for every page under the rectangle; false when it covers them all.
    template <class F> static bool ForPages(int psm, uint32_t bp, int bw, int x, int y, int w, int h, F fn);

    uint32_t *mWords;
    uint64_t mGen = 0;
    uint64_t mPageGen[kPages];
};
