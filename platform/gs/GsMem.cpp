/*
 * Models the GS's local memory: where a pixel of each format lies, how its value is packed there,
 * and which pages have changed. PageOffset computes the swizzled place of a pixel in a page;
 * Layouts turns it into two tables per format at first use, and addresses are formed from those.
 * Host transfers go from Dispatch through Transfer to Run, a row piece at a time, with the
 * position kept in GsTransfer between calls. Writes through GsMemory stamp the pages they touch
 * from one rising counter, mGen, and ChangedSince compares those stamps with an earlier value of
 * it.
 */
#include "platform/gs/GsMem.h"
#include <cstring>

namespace {

// Where a pixel's value sits in its unit.
enum Place { kWord, kWord24, kHalf, kByte, kNibble, kTop8, kTop4Lo, kTop4Hi };

// The block numbers of a page, by block row and column.
const uint8_t kBlock32[4][8] = {{0, 1, 4, 5, 16, 17, 20, 21},
                                {2, 3, 6, 7, 18, 19, 22, 23},
                                {8, 9, 12, 13, 24, 25, 28, 29},
                                {10, 11, 14, 15, 26, 27, 30, 31}};
// Blocks here are 16 x 8 pixels, so a 64 x 64 page has eight rows of four. PSMT4 uses the same
// table with blocks of 32 x 16.
const uint8_t kBlock16[8][4] = {{0, 2, 8, 10},   {1, 3, 9, 11},   {4, 6, 12, 14},  {5, 7, 13, 15},
                                {16, 18, 24, 26}, {17, 19, 25, 27}, {20, 22, 28, 30}, {21, 23, 29, 31}};
const uint8_t kBlock16S[8][4] = {{0, 2, 16, 18},  {1, 3, 17, 19},  {8, 10, 24, 26},  {9, 11, 25, 27},
                                 {4, 6, 20, 22},  {5, 7, 21, 23},  {12, 14, 28, 30}, {13, 15, 29, 31}};
// The words of a column's two rows of eight 32-bit pixels.
const uint8_t kColumn32[2][8] = {{0, 1, 4, 5, 8, 9, 12, 13}, {2, 3, 6, 7, 10, 11, 14, 15}};

// Formats that place pixels alike share a family, whatever part of the unit they use: PSMT8H and
// PSMT4HL are laid out as 32-bit pixels.
enum Family { k32, k16, k16S, k8, k4 };

// The offset in units of pixel (x, y) inside a page.
uint32_t PageOffset(int family, bool depth, int x, int y) {
    // The result is the block number times the units in a block, plus the unit inside the block. A
    // block is 64 words: 64 words, 128 halfwords, 256 bytes or 512 nibbles.
    uint32_t block, unit;
    switch (family) {
    case k32:
        // Pixel (9, 3) is in block 1; its row pair gives 16 and the column table 3, so the offset
        // is 64 + 19 = 83.
        block = kBlock32[y >> 3][x >> 3];
        unit = ((y >> 1) & 3) * 16 + kColumn32[y & 1][x & 7];
        // Depth formats flip bits 3 and 4 of the block number, so a depth page's pixel (0, 0) is
        // in block 24, at word 1536 and not 0.
        return ((depth ? block ^ 24 : block) << 6) + unit;
    case k16:
    case k16S:
        block = family == k16 ? kBlock16[y >> 3][x >> 4] : kBlock16S[y >> 3][x >> 4];
        // Two pixels share a word, the one 8 to the right in the upper half: (0, 0) is halfword 0
        // and (8, 0) is halfword 1.
        unit = (((y >> 1) & 3) * 16 + kColumn32[y & 1][x & 7]) * 2 + ((x >> 3) & 1);
        return ((depth ? block ^ 24 : block) << 7) + unit;
    case k8: {
        // Every other pair of rows reads its column turned by half.
        int turn = ((y >> 1) ^ (y >> 2)) & 1;
        // The turn applies to rows 2 to 5 of every eight. Pixel (0, 2) takes column entry 4, which
        // is word 8, and byte 1 of it, so its offset is 33.
        uint32_t word = ((y >> 2) & 3) * 16 + kColumn32[y & 1][(x & 7) ^ (turn << 2)];
        block = kBlock32[y >> 4][x >> 4];
        return (block << 8) + word * 4 + (((y >> 1) & 1) | (((x >> 3) & 1) << 1));
    }
    default: {
        int turn = ((y >> 1) ^ (y >> 2)) & 1;
        // As for bytes, but with eight pixels to the word: bit 1 of y and bits 3 and 4 of x pick
        // the nibble, so (8, 0) is nibble 2 of word 0.
        uint32_t word = ((y >> 2) & 3) * 16 + kColumn32[y & 1][(x & 7) ^ (turn << 2)];
        block = kBlock16[y >> 4][x >> 5];
        return (block << 9) + word * 8 + (((y >> 1) & 1) | (((x >> 3) & 3) << 1));
    }
    }
}

// `family` says where a format's unit lies in the page and `place` which bits of that unit hold
// the pixel; a new format needs both.
struct LayoutInfo {
    int psm;
    const char *name;
    int bits;
    int place;
    int family;
    bool depth;
};

const LayoutInfo kSpecs[] = {
    {PSMCT32, "PSMCT32", 32, kWord, k32, false},   {PSMCT24, "PSMCT24", 24, kWord24, k32, false},
    {PSMCT16, "PSMCT16", 16, kHalf, k16, false},   {PSMCT16S, "PSMCT16S", 16, kHalf, k16S, false},
    {PSMT8, "PSMT8", 8, kByte, k8, false},         {PSMT4, "PSMT4", 4, kNibble, k4, false},
    {PSMT8H, "PSMT8H", 8, kTop8, k32, false},      {PSMT4HL, "PSMT4HL", 4, kTop4Lo, k32, false},
    {PSMT4HH, "PSMT4HH", 4, kTop4Hi, k32, false},  {PSMZ32, "PSMZ32", 32, kWord, k32, true},
    {PSMZ24, "PSMZ24", 24, kWord24, k32, true},    {PSMZ16, "PSMZ16", 16, kHalf, k16, true},
    {PSMZ16S, "PSMZ16S", 16, kHalf, k16S, true},
};

// Indexed directly by PSM. Slots without a format keep `valid` false, and their layout must not be
// read; Find sees to that.
struct Layouts {
    GsLayout byPsm[64];
    bool valid[64];
    Layouts() {
        memset(valid, 0, sizeof(valid));
        for (const LayoutInfo &s : kSpecs) {
            GsLayout &l = byPsm[s.psm];
            l.psm = s.psm;
            l.name = s.name;
            l.bits = s.bits;
            l.place = s.place;
            // Page sizes come out as 64 x 32 for 32-bit pixels, 64 x 64 for 16, 128 x 64 for 8 and
            // 128 x 128 for 4. unitShift turns words into units, as 1, 2, 4 or 8 of them make a
            // word.
            l.pageWShift = s.family == k8 || s.family == k4 ? 7 : 6;
            l.pageHShift = s.family == k32 ? 5 : s.family == k4 ? 7 : 6;
            l.unitShift = s.family == k32 ? 0 : s.family == k8 ? 2 : s.family == k4 ? 3 : 1;
            // Buffer widths count 64 pixels, so a page 128 wide takes two of them and the width is
            // halved to get pages per row.
            l.widePages = l.pageWShift == 7;
            // The layout is affine over the bits of x and y, so it splits into two tables.
            uint32_t origin = PageOffset(s.family, s.depth, 0, 0);
            for (int x = 0; x < (1 << l.pageWShift); x++) l.xt[x] = PageOffset(s.family, s.depth, x, 0);
            // The origin stays in xt alone. For PSMZ32 it is 1536; were it in yt as well, the XOR
            // of the two entries would cancel it and depth pages would start at word 0.
            for (int y = 0; y < (1 << l.pageHShift); y++) l.yt[y] = PageOffset(s.family, s.depth, 0, y) ^ origin;
            valid[s.psm] = true;
        }
    }
};

const Layouts &All() {
    // Built on the first call, which C++ makes safe between threads, and never deleted, so
    // pointers handed out by Find hold until the program ends.
    static const Layouts *sLayouts = new Layouts;
    return *sLayouts;
}

const GsLayout *Find(int psm) {
    // The range is checked before the table is indexed, so a number outside 0 to 63 is just an
    // unknown format.
    if (psm < 0 || psm >= 64 || !All().valid[psm]) return nullptr;
    return &All().byPsm[psm];
}

inline uint32_t Address(const GsLayout &l, uint32_t bp, int bw, int x, int y) { return GsLayoutAddress(l, bp, bw, x, y); }

// `a` counts units of the format, not bytes. An even nibble address is the low half of its byte: 5
// is the high half of byte 2. The kTop places index whole words.
template <int P> inline uint32_t Get(const uint32_t *mem, uint32_t a) {
    switch (P) {
    case kWord: return mem[a];
    case kWord24: return mem[a] & 0xFFFFFF;
    case kHalf: return ((const uint16_t *)mem)[a];
    case kByte: return ((const uint8_t *)mem)[a];
    case kNibble: return (((const uint8_t *)mem)[a >> 1] >> ((a & 1) * 4)) & 0xF;
    case kTop8: return mem[a] >> 24;
    case kTop4Lo: return (mem[a] >> 24) & 0xF;
    default: return mem[a] >> 28;
    }
}

// Bits outside the pixel are kept, so a 24-bit image and a PSMT8H or PSMT4HL one can share the
// same words. Values too wide for the place lose their upper bits.
template <int P> inline void Put(uint32_t *mem, uint32_t a, uint32_t v) {
    switch (P) {
    case kWord: mem[a] = v; break;
    case kWord24: mem[a] = (mem[a] & 0xFF000000u) | (v & 0xFFFFFF); break;
    case kHalf: ((uint16_t *)mem)[a] = (uint16_t)v; break;
    case kByte: ((uint8_t *)mem)[a] = (uint8_t)v; break;
    case kNibble: {
        uint8_t &b = ((uint8_t *)mem)[a >> 1];
        int s = (a & 1) * 4;
        b = (uint8_t)((b & ~(0xF << s)) | ((v & 0xF) << s));
        break;
    }
    case kTop8: mem[a] = (mem[a] & 0x00FFFFFFu) | (v << 24); break;
    case kTop4Lo: mem[a] = (mem[a] & 0xF0FFFFFFu) | ((v & 0xF) << 24); break;
    default: mem[a] = (mem[a] & 0x0FFFFFFFu) | ((v & 0xF) << 28); break;
    }
}

// Must agree with the bits given in kSpecs, since Run and Transfer step through the host's data by
// this number.
constexpr int PlaceBits(int p) {
    return p == kWord ? 32 : p == kWord24 ? 24 : p == kHalf ? 16 : p == kByte || p == kTop8 ? 8 : 4;
}

// Takes pixel k of tightly packed host data, low byte and low nibble first; `d` needs no
// alignment.
inline uint32_t Load(const uint8_t *d, int bits, size_t k) {
    switch (bits) {
    case 32: {
        uint32_t v;
        memcpy(&v, d + k * 4, 4);
        return v;
    }
    case 24: return d[k * 3] | d[k * 3 + 1] << 8 | d[k * 3 + 2] << 16;
    case 16: return d[k * 2] | d[k * 2 + 1] << 8;
    case 8: return d[k];
    default: return (d[k >> 1] >> ((k & 1) * 4)) & 0xF;
    }
}

// The 4-bit case keeps the other half of the byte, so two neighbouring pixels can be stored one
// after the other.
inline void Store(uint8_t *d, int bits, size_t k, uint32_t v) {
    switch (bits) {
    case 32: memcpy(d + k * 4, &v, 4); break;
    case 24:
        d[k * 3] = (uint8_t)v;
        d[k * 3 + 1] = (uint8_t)(v >> 8);
        d[k * 3 + 2] = (uint8_t)(v >> 16);
        break;
    case 16:
        d[k * 2] = (uint8_t)v;
        d[k * 2 + 1] = (uint8_t)(v >> 8);
        break;
    case 8: d[k] = (uint8_t)v; break;
    default: d[k >> 1] = (uint8_t)((d[k >> 1] & ~(0xF << ((k & 1) * 4))) | ((v & 0xF) << ((k & 1) * 4))); break;
    }
}

// Counts whole pixels: 10 bytes hold three 24-bit pixels, and the byte left over is for the caller
// to deal with.
inline size_t PixelsIn(int bits, size_t bytes) { return bits == 4 ? bytes * 2 : bytes / (bits / 8); }
// An odd number of 4-bit pixels uses up its last byte: 5 pixels take 3 bytes.
inline size_t BytesOf(int bits, size_t pixels) { return bits == 4 ? (pixels + 1) / 2 : pixels * (bits / 8); }

// Moves the rectangle's position on by n pixels of the current row.
inline void Advance(GsTransfer &t, int n) {
    // n must not pass the end of the row, as the column restarts at 0 and any excess would be
    // lost; Transfer cuts its pieces to fit.
    t.col += n;
    if (t.col >= t.w) {
        t.col = 0;
        t.row++;
    }
}

// One row piece of n pixels, from pixel k of the data on.
template <int P, bool kWrite>
void Run(uint32_t *mem, const GsLayout &l, GsTransfer &t, uint8_t *data, size_t k, int n) {
    const int bits = PlaceBits(P);
    // Coordinates wrap at 2048 in both directions, x again at every step of the loop.
    int y = (t.y0 + t.row) & 2047;
    uint32_t perRow = l.widePages ? (uint32_t)t.bw >> 1 : (uint32_t)t.bw;
    uint32_t rowPages = (uint32_t)(y >> l.pageHShift) * perRow;
    uint32_t yv = l.yt[y & ((1 << l.pageHShift) - 1)];
    // Wraps addresses round the end of local memory, counted in the format's units; it relies on
    // the memory's size being a power of two.
    uint32_t mask = ((uint32_t)kGsMemWords << l.unitShift) - 1;
    const int shift = 6 + l.unitShift;
    const int xm = (1 << l.pageWShift) - 1;
    int x = (t.x0 + t.col) & 2047;
    for (int i = 0; i < n; i++, x = (x + 1) & 2047) {
        uint32_t page = rowPages + (uint32_t)(x >> l.pageWShift);
        // The base counts blocks, 32 to a page. PSMCT32 with bp 0 and bw 10 puts (70, 33) in page
        // 11, at word 22528; the tables give 12 ^ 2 = 14, so the address is 22542. The offset is
        // added, not ORed, because bp may start inside a page.
        uint32_t a = (((t.bp + page * 32) << shift) + (l.xt[x & xm] ^ yv)) & mask;
        if (kWrite) Put<P>(mem, a, Load(data, bits, k + i));
        else Store(data, bits, k + i, Get<P>(mem, a));
    }
}

// Returns the bytes consumed, which can be fewer than given once the rectangle is full. The
// position in `t` moves on, so the next piece of data continues where this one stopped.
template <int P, bool kWrite> size_t Transfer(uint32_t *mem, const GsLayout &l, GsTransfer &t, uint8_t *data, size_t bytes) {
    const int bits = PlaceBits(P);
    size_t used = 0;
    if (bits == 24 && t.carried && kWrite) {
        // The rest of a pixel split across two pieces.
        while (t.carried < 3 && used < bytes) t.carry[t.carried++] = data[used++];
        // Still short of a pixel: the bytes stay in `carry` for the next piece.
        if (t.carried < 3) return used;
        if (!t.Done()) Run<P, kWrite>(mem, l, t, t.carry, 0, 1), Advance(t, 1);
        t.carried = 0;
    }
    size_t k = 0;
    uint8_t *base = data + used;
    size_t avail = PixelsIn(bits, bytes - used);
    // Rows follow one another in the data without padding, so k runs on across them and each turn
    // stops at the end of a row or of the data.
    while (!t.Done() && k < avail) {
        size_t n = (size_t)(t.w - t.col);
        if (n > avail - k) n = avail - k;
        Run<P, kWrite>(mem, l, t, base, k, (int)n);
        Advance(t, (int)n);
        k += n;
    }
    used += BytesOf(bits, k);
    // Keeps the one or two bytes of an unfinished 24-bit pixel and counts them as used. Of a
    // 10-byte piece, 9 make pixels and 1 waits here. Once the rectangle is full the rest is left
    // unconsumed.
    if (bits == 24 && kWrite && !t.Done()) {
        while (used < bytes && t.carried < 3) t.carry[t.carried++] = data[used++];
    }
    return used;
}

template <bool kWrite> size_t Dispatch(uint32_t *mem, GsTransfer &t, uint8_t *data, size_t bytes) {
    const GsLayout *l = Find(t.psm);
    // An unknown format claims all the bytes, so the data is passed over; nothing is moved and the
    // position stays.
    if (!l) return bytes;
    // The place is chosen once here, so the pixel loops below are compiled for a single packing.
    switch (l->place) {
    case kWord: return Transfer<kWord, kWrite>(mem, *l, t, data, bytes);
    case kWord24: return Transfer<kWord24, kWrite>(mem, *l, t, data, bytes);
    case kHalf: return Transfer<kHalf, kWrite>(mem, *l, t, data, bytes);
    case kByte: return Transfer<kByte, kWrite>(mem, *l, t, data, bytes);
    case kNibble: return Transfer<kNibble, kWrite>(mem, *l, t, data, bytes);
    case kTop8: return Transfer<kTop8, kWrite>(mem, *l, t, data, bytes);
    case kTop4Lo: return Transfer<kTop4Lo, kWrite>(mem, *l, t, data, bytes);
    default: return Transfer<kTop4Hi, kWrite>(mem, *l, t, data, bytes);
    }
}

}

const GsLayout *GsFindLayout(int psm) { return Find(psm); }

bool GsPsmValid(int psm) { return Find(psm) != nullptr; }

// 0 marks an unknown format; CopyLocal relies on it to refuse one.
int GsPsmBits(int psm) {
    const GsLayout *l = Find(psm);
    return l ? l->bits : 0;
}

const char *GsPsmName(int psm) {
    const GsLayout *l = Find(psm);
    return l ? l->name : "unknown format";
}

int GsPageWidth(int psm) {
    const GsLayout *l = Find(psm);
    return l ? 1 << l->pageWShift : 0;
}

int GsPageHeight(int psm) {
    const GsLayout *l = Find(psm);
    return l ? 1 << l->pageHShift : 0;
}

GsMemory::GsMemory() : mWords(new uint32_t[kGsMemWords]) { Clear(); }

GsMemory::~GsMemory() { delete[] mWords; }

// Clearing counts as a change to every page, so ChangedSince reports it for any generation taken
// earlier.
void GsMemory::Clear() {
    memset(mWords, 0, kGsMemBytes);
    TouchAll();
}

void GsMemory::TouchAll() {
    mGen++;
    for (uint64_t &g : mPageGen) g = mGen;
}

// Calls fn for the pages a rectangle overlaps, possibly the same page twice. False means fn was
// not called and the caller must take all pages; an empty rectangle or unknown format gives true
// with no calls.
template <class F> bool GsMemory::ForPages(int psm, uint32_t bp, int bw, int x, int y, int w, int h, F fn) {
    const GsLayout *l = Find(psm);
    if (!l || w <= 0 || h <= 0) return true;
    x &= 2047;
    y &= 2047;
    int x1 = x + w - 1, y1 = y + h - 1;
    // A rectangle that wraps round the 2048 window, or a huge one, is taken as everything.
    if (x1 > 2047 || y1 > 2047) return false;
    uint32_t perRow = l->widePages ? (uint32_t)bw >> 1 : (uint32_t)bw;
    int c0 = x >> l->pageWShift, c1 = x1 >> l->pageWShift;
    int r0 = y >> l->pageHShift, r1 = y1 >> l->pageHShift;
    if ((int64_t)(c1 - c0 + 1) * (r1 - r0 + 1) >= kPages) return false;
    // A base inside a page spreads every page over two.
    uint32_t first = bp >> 5, extra = (bp & 31) ? 1 : 0;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            // PSMCT32 at bp 0, bw 10: the 8 x 4 rectangle at (60, 30) crosses both page edges and
            // gives pages 0, 1, 10 and 11.
            uint32_t page = first + (uint32_t)r * perRow + (uint32_t)c;
            fn((int)(page & (kPages - 1)));
            if (extra) fn((int)((page + 1) & (kPages - 1)));
        }
    return true;
}

void GsMemory::Touch(int psm, uint32_t bp, int bw, int x, int y, int w, int h) {
    // One new generation covers the whole rectangle, and it is above every stamp given before.
    uint64_t gen = ++mGen;
    uint64_t *pages = mPageGen;
    if (!ForPages(psm, bp, bw, x, y, w, h, [pages, gen](int p) { pages[p] = gen; }))
        for (uint64_t &g : mPageGen) g = gen;
}

// `gen` is a generation the caller noted earlier. Stamps cover whole pages, so a write beside the
// rectangle can also give true; a false means no page under it was stamped since.
bool GsMemory::ChangedSince(int psm, uint32_t bp, int bw, int x, int y, int w, int h, uint64_t gen) const {
    // No stamp has been given since, so the pages need not be looked at.
    if (mGen == gen) return false;
    bool changed = false;
    const uint64_t *pages = mPageGen;
    if (!ForPages(psm, bp, bw, x, y, w, h, [pages, gen, &changed](int p) { changed |= pages[p] > gen; })) {
        for (uint64_t g : mPageGen) changed |= g > gen;
    }
    return changed;
}

uint32_t GsMemory::PixelAddress(int psm, uint32_t bp, int bw, int x, int y) {
    const GsLayout *l = Find(psm);
    return l ? Address(*l, bp, bw, x, y) : 0;
}

// Dividing out the units gives a word index, which can be compared between formats where
// PixelAddress cannot.
uint32_t GsMemory::PixelWord(int psm, uint32_t bp, int bw, int x, int y) {
    const GsLayout *l = Find(psm);
    return l ? Address(*l, bp, bw, x, y) >> l->unitShift : 0;
}

uint32_t GsMemory::ReadPixel(int psm, uint32_t bp, int bw, int x, int y) const {
    const GsLayout *l = Find(psm);
    if (!l) return 0;
    uint32_t a = Address(*l, bp, bw, x, y);
    switch (l->place) {
    case kWord: return Get<kWord>(mWords, a);
    case kWord24: return Get<kWord24>(mWords, a);
    case kHalf: return Get<kHalf>(mWords, a);
    case kByte: return Get<kByte>(mWords, a);
    case kNibble: return Get<kNibble>(mWords, a);
    case kTop8: return Get<kTop8>(mWords, a);
    case kTop4Lo: return Get<kTop4Lo>(mWords, a);
    default: return Get<kTop4Hi>(mWords, a);
    }
}

void GsMemory::WritePixel(int psm, uint32_t bp, int bw, int x, int y, uint32_t v) {
    const GsLayout *l = Find(psm);
    if (!l) return;
    uint32_t a = Address(*l, bp, bw, x, y);
    // From units to words, then to pages of 2048 words: halfword 5000 is word 2500, in page 1.
    mPageGen[(a >> l->unitShift) >> 11] = ++mGen;
    switch (l->place) {
    case kWord: Put<kWord>(mWords, a, v); break;
    case kWord24: Put<kWord24>(mWords, a, v); break;
    case kHalf: Put<kHalf>(mWords, a, v); break;
    case kByte: Put<kByte>(mWords, a, v); break;
    case kNibble: Put<kNibble>(mWords, a, v); break;
    case kTop8: Put<kTop8>(mWords, a, v); break;
    case kTop4Lo: Put<kTop4Lo>(mWords, a, v); break;
    default: Put<kTop4Hi>(mWords, a, v); break;
    }
}

size_t GsMemory::WriteHost(GsTransfer &t, const uint8_t *data, size_t bytes) {
    // Stamps from the current row to the last, before Dispatch moves the position. A short piece
    // may stamp rows it does not reach, which can cause a needless reload but not a missed change.
    if (!t.Done()) Touch(t.psm, t.bp, t.bw, t.x0, t.y0 + t.row, t.w, t.h - t.row);
    // The cast is only to share the template: with kWrite true the data is read, not written.
    return Dispatch<true>(mWords, t, const_cast<uint8_t *>(data), bytes);
}

size_t GsMemory::ReadHost(GsTransfer &t, uint8_t *out, size_t bytes) {
    // Nothing is stamped, as reading leaves local memory as it was.
    return Dispatch<false>(mWords, t, out, bytes);
}

// The size comes from `dst`; `src` supplies just its format, base, width and corner.
void GsMemory::CopyLocal(const GsTransfer &src, const GsTransfer &dst, int dir) {
    int bits = GsPsmBits(dst.psm);
    if (!bits || !GsPsmValid(src.psm)) return;
    // 32 bits are handled apart because shifting a 32-bit 1 by 32 is undefined in C++.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    Touch(dst.psm, dst.bp, dst.bw, dst.x0, dst.y0, dst.w, dst.h);
    // The order matters when the two rectangles overlap, since each read sees the writes before
    // it. Copying a rectangle one row down onto itself has to go bottom up, or its first row would
    // be repeated in all the others.
    bool up = dir & 1, left = dir & 2;
    for (int n = 0; n < dst.h; n++) {
        int j = up ? dst.h - 1 - n : n;
        for (int m = 0; m < dst.w; m++) {
            int i = left ? dst.w - 1 - m : m;
            WritePixel(dst.psm, dst.bp, dst.bw, dst.x0 + i, dst.y0 + j,
                       ReadPixel(src.psm, src.bp, src.bw, src.x0 + i, src.y0 + j) & mask);
        }
    }
}
