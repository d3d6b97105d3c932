/*
 * Decodes texture levels from GS local memory into cached colours and filters samples from them.
 * Setup unpacks the register values into a GsTexSetup, finds or makes a cache entry for each mip
 * level, and has Prepare decode the tiles the primitive's texel range reaches. The sampling
 * functions then work from the setup alone, so Setup must come first. The level pointers in a
 * setup belong to the cache and go stale when their entry is evicted or Clear runs. Generation
 * numbers of memory and CLUT tell when decoded texels may be out of date.
 */
#include "platform/gs/GsTexture.h"
#include "platform/gs/GsRegs.h"
#include <algorithm>
#include <cmath>

namespace {

const int kTile = 8;
// Decoded texels kept at most (128 MB); the least recently used levels go first.
const size_t kMaxTexels = 32u << 20;
const size_t kMaxEntries = 64;

// True where the stored colour lacks a full alpha and TEXA supplies it. For an indexed texture the
// palette's format decides, not the texture's own.
bool UsesTexa(int psm, int cpsm) {
    switch (psm) {
    case PSMCT24:
    case PSMZ24:
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return true;
    default: return GsIndexBits(psm) && (cpsm == PSMCT16 || cpsm == PSMCT16S);
    }
}

// Each five-bit channel moves to the top of its byte, so 31 becomes 248. Bit 15 picks TA1 or TA0
// as alpha; with AEM set, black with bit 15 clear gets alpha 0.
inline GsTexel Expand16(uint32_t c, uint64_t texa) {
    uint32_t r = (c & 0x1F) << 3, g = ((c >> 5) & 0x1F) << 3, b = ((c >> 10) & 0x1F) << 3;
    uint32_t a;
    if (c & 0x8000) a = (uint32_t)GsField(texa, 32, 8);
    else a = GsField(texa, 15, 1) && !(c & 0x7FFF) ? 0 : (uint32_t)GsField(texa, 0, 8);
    return r | g << 8 | b << 16 | a << 24;
}

// The same rule without an alpha bit: TA0, or 0 for black when AEM is set.
inline GsTexel Expand24(uint32_t c, uint64_t texa) {
    c &= 0xFFFFFF;
    uint32_t a = GsField(texa, 15, 1) && !c ? 0 : (uint32_t)GsField(texa, 0, 8);
    return c | a << 24;
}

// Caps a level's side at 1024 texels, though the four-bit field could ask for 32768.
int Log2Size(uint64_t v) { return (int)std::min<uint64_t>(v, 10); }

}

// The fields up to clutGen are the key that Find compares; the rest is the decoded level and its
// bookkeeping.
struct GsTexCache::Entry {
    int psm;
    uint32_t bp;
    int bw, tw, th;
    uint64_t texa;
    int csa, cpsm;
    uint64_t clutGen;
    int w, h;
    std::vector<GsTexel> texels;
    std::vector<uint8_t> tiles;
    int tilesX, tilesY;
    // Tiles decoded: when all are, a primitive needs no look at which it reaches.
    size_t validTiles;
    // Local memory as it was when the tiles were last checked.
    uint64_t checked;
    uint64_t use;
};

GsTexCache::GsTexCache() {}
GsTexCache::~GsTexCache() {}

// The remembered setup goes first, as its level pointers die with the entries and Stands must not
// accept it again.
void GsTexCache::Clear() {
    mLast.setup = nullptr;
    mEntries.clear();
    mTexels = 0;
}

// Returns the entry with this key, or adds one with no tile decoded. Entries are held by pointer,
// so growing the list doesn't move those already handed out.
GsTexCache::Entry *GsTexCache::Find(int psm, uint32_t bp, int bw, int tw, int th, uint64_t texa, const GsClut &clut,
                                    int csa, int cpsm, const GsMemory &mem) {
    int bits = GsIndexBits(psm);
    // Values that can't affect the decoded colours are zeroed in the key, so that changing them
    // doesn't decode the same level twice.
    if (!UsesTexa(psm, cpsm)) texa = 0;
    if (!bits) csa = cpsm = 0;
    // A 256-entry palette does not move with CSA.
    if (bits == 8) csa = 0;
    uint64_t clutGen = bits ? clut.Generation() : 0;
    for (auto &p : mEntries) {
        Entry &e = *p;
        if (e.psm == psm && e.bp == bp && e.bw == bw && e.tw == tw && e.th == th && e.texa == texa && e.csa == csa &&
            e.cpsm == cpsm && e.clutGen == clutGen) {
            e.use = ++mUse;
            return &e;
        }
    }
    auto e = std::unique_ptr<Entry>(new Entry);
    e->psm = psm;
    e->bp = bp;
    e->bw = bw;
    e->tw = tw;
    e->th = th;
    e->texa = texa;
    e->csa = csa;
    e->cpsm = cpsm;
    e->clutGen = clutGen;
    e->w = 1 << tw;
    e->h = 1 << th;
    e->texels.assign((size_t)e->w * e->h, 0);
    // Rounded up, so a level smaller than a tile still has one: a width of 4 gives (4 + 7) / 8 =
    // 1.
    e->tilesX = (e->w + kTile - 1) / kTile;
    e->tilesY = (e->h + kTile - 1) / kTile;
    e->tiles.assign((size_t)e->tilesX * e->tilesY, 0);
    e->validTiles = 0;
    e->checked = mem.Generation();
    e->use = ++mUse;
    // Counted before the eviction loop, so that room is made for the new level too.
    mTexels += e->texels.size();
    // The levels of the primitive being set up stay.
    while (mEntries.size() > 7 && (mTexels > kMaxTexels || mEntries.size() >= kMaxEntries)) {
        auto oldest = std::min_element(mEntries.begin(), mEntries.end(),
                                       [](const std::unique_ptr<Entry> &a, const std::unique_ptr<Entry> &b) { return a->use < b->use; });
        // Stamps from mSetupUse on belong to this Setup, and those from mKeepFrom on are kept as
        // well. With 41 and 30, an entry stamped 29 goes, but one stamped 30 ends the loop, even
        // over the limits.
        if ((*oldest)->use >= std::min(mSetupUse, mKeepFrom)) break;
        mTexels -= (*oldest)->texels.size();
        mEntries.erase(oldest);
    }
    mEntries.push_back(std::move(e));
    return mEntries.back().get();
}

namespace {

// The tiles of one axis a texel range [a, b] reaches through its wrap mode.
void TileRange(int a, int b, int mode, int size, int tiles, std::vector<int> &out) {
    out.clear();
    if (mode == kGsClamp) {
        a = std::max(0, std::min(a, size - 1));
        b = std::max(0, std::min(b, size - 1));
    } else if (a < 0 || b >= size) {
        // Repeating (or a region mode) over more than the level: wherever it lands.
        if (mode != kGsRepeat || (int64_t)b - a + 1 >= size) a = 0, b = size - 1;
    }
    if (a > b) a = 0, b = size - 1;
    // Rounds down for negatives too, where plain division would put texel -1 in tile 0. Repeating
    // -3 to 5 over 32 texels gives tiles -1 to 0, which wrap to 3 and 0 below.
    int t0 = a >= 0 ? a / kTile : -((-a + kTile - 1) / kTile), t1 = b >= 0 ? b / kTile : -((-b + kTile - 1) / kTile);
    // A range that covers every tile is cut to one pass, so none is listed twice.
    if (t1 - t0 + 1 >= tiles) t0 = 0, t1 = tiles - 1;
    for (int t = t0; t <= t1; t++) out.push_back(((t % tiles) + tiles) % tiles);
}

}

// Decodes the tiles in the inclusive range that aren't valid yet. validTiles must equal the number
// of set flags in tiles, since the early return trusts it.
void GsTexCache::Prepare(Entry &e, const GsClut &clut, const GsMemory &mem, int u0, int v0, int u1, int v1, int wms,
                         int wmt) {
    if (e.checked != mem.Generation()) {
        // Writes elsewhere in memory leave the tiles alone; only a change within this level drops
        // them.
        if (mem.ChangedSince(e.psm, e.bp, e.bw, 0, 0, e.w, e.h, e.checked)) {
            std::fill(e.tiles.begin(), e.tiles.end(), 0);
            e.validTiles = 0;
        }
        e.checked = mem.Generation();
    }
    if (e.validTiles == e.tiles.size()) return;
    TileRange(u0, u1, wms, e.w, e.tilesX, mTileX);
    TileRange(v0, v1, wmt, e.h, e.tilesY, mTileY);
    int bits = GsIndexBits(e.psm);
    // A four-bit index picks from 16 colours starting at CSA * 16: CSA 3 and index 5 read entry
    // 53. With 32-bit palettes CSA wraps at 16, which keeps the entry below 256.
    int base = bits == 4 ? (e.cpsm == PSMCT16 || e.cpsm == PSMCT16S ? e.csa : (e.csa & 15)) * 16 : 0;
    bool wide = bits && !(e.cpsm == PSMCT16 || e.cpsm == PSMCT16S);
    const GsLayout *l = GsFindLayout(e.psm);
    for (int ty : mTileY) {
        for (int tx : mTileX) {
            uint8_t &valid = e.tiles[(size_t)ty * e.tilesX + tx];
            if (valid) continue;
            valid = 1;
            e.validTiles++;
            int xe = std::min(e.w, (tx + 1) * kTile), ye = std::min(e.h, (ty + 1) * kTile);
            for (int y = ty * kTile; y < ye; y++) {
                GsTexel *row = &e.texels[(size_t)y * e.w];
                for (int x = tx * kTile; x < xe; x++) {
                    uint32_t raw = l ? mem.ReadPixel(e.psm, e.bp, e.bw, x, y) : 0;
                    GsTexel t;
                    if (bits) {
                        t = wide ? clut.Entry32(base + (int)raw) : Expand16(clut.Entry16(base + (int)raw), e.texa);
                    } else if (l && l->bits == 24) {
                        t = Expand24(raw, e.texa);
                    } else if (l && l->bits == 16) {
                        t = Expand16(raw, e.texa);
                    } else {
                        t = raw;
                    }
                    row[x] = t;
                }
            }
        }
    }
}

// True if the last Setup filled this same object from the same registers, memory and palette. The
// texel range isn't compared, so every tile must have been decoded then. The caller must not have
// altered the setup since.
bool GsTexCache::Stands(const GsTexSetup &s, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t miptbp1,
                        uint64_t miptbp2, uint64_t texa, const GsClut &clut, const GsMemory &mem) const {
    const uint64_t regs[6] = {tex0, tex1, clamp, miptbp1, miptbp2, texa};
    return mLast.setup == &s && mLast.whole && mLast.clutGen == clut.Generation() && mLast.memGen == mem.Generation() &&
           std::equal(regs, regs + 6, mLast.regs);
}

void GsTexCache::Setup(GsTexSetup &s, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t miptbp1, uint64_t miptbp2,
                       uint64_t texa, const GsClut &clut, const GsMemory &mem, int u0, int v0, int u1, int v1) {
    if (Stands(s, tex0, tex1, clamp, miptbp1, miptbp2, texa, clut, mem)) return;
    const uint64_t regs[6] = {tex0, tex1, clamp, miptbp1, miptbp2, texa};
    mLast.setup = nullptr;
    bool whole = true;
    // The next stamp Find will give out, so every level touched from here on is protected from
    // eviction.
    mSetupUse = mUse + 1;
    s.psm = (int)GsField(tex0, 20, 6);
    s.tw = Log2Size(GsField(tex0, 26, 4));
    s.th = Log2Size(GsField(tex0, 30, 4));
    s.tcc = GsField(tex0, 34, 1);
    s.tfx = (int)GsField(tex0, 35, 2);
    int cpsm = (int)GsField(tex0, 51, 4);
    int csa = (int)GsField(tex0, 56, 5);
    s.lcm = GsField(tex1, 0, 1);
    s.mxl = std::min(6, (int)GsField(tex1, 2, 3));
    s.mmag = (int)GsField(tex1, 5, 1);
    s.mmin = (int)GsField(tex1, 6, 3);
    // The two undefined filters read as their nearest relatives.
    if (s.mmin > kGsLinearMipLinear) s.mmin = kGsLinear;
    bool mtba = GsField(tex1, 9, 1);
    s.l = (int)GsField(tex1, 19, 2);
    // The shift brings K's sign to bit 15, and dividing by 256 leaves four fraction bits: 0xFF8
    // becomes 0xFF80, or -128, and gives -0.5.
    s.k = (float)(int16_t)(uint16_t)(GsField(tex1, 32, 12) << 4) / 256.0f;
    s.wms = (int)GsField(clamp, 0, 2);
    s.wmt = (int)GsField(clamp, 2, 2);
    s.minU = (int)GsField(clamp, 4, 10);
    s.maxU = (int)GsField(clamp, 14, 10);
    s.minV = (int)GsField(clamp, 24, 10);
    s.maxV = (int)GsField(clamp, 34, 10);
    bool mip = s.mmin >= kGsNearestMipNearest && s.mxl > 0;
    // Per-pixel LOD is needed only if it can change the result: with no mipmaps and the same
    // filter for magnifying and minifying, it can't.
    s.perPixelLod = !s.lcm && (mip || s.mmag != (s.mmin & 1) || s.mmin >= kGsNearestMipNearest);
    int levels = mip ? s.mxl : 0;
    if (!mip) s.mxl = 0;
    uint32_t bp = (uint32_t)GsField(tex0, 0, 14);
    int bw = (int)GsField(tex0, 14, 6);
    int bitsPer = std::max(1, GsPsmBits(s.psm));
    for (int n = 0; n <= levels; n++) {
        if (n > 0) {
            if (n <= 3 && mtba) {
                // Each level right after the one above it, half as wide.
                int pw = s.tw - (n - 1) > 0 ? s.tw - (n - 1) : 0, ph = s.th - (n - 1) > 0 ? s.th - (n - 1) : 0;
                // The size of the level above: 64 by 64 texels of 32 bits are 4096 words, so the
                // base moves on by 64 blocks of 64 words.
                uint64_t words = ((uint64_t)1 << (pw + ph)) * bitsPer / 32;
                bp = (uint32_t)((bp + std::max<uint64_t>(1, words / 64)) & 0x3FFF);
                bw = std::max(1, bw / 2);
            } else {
                uint64_t reg = n <= 3 ? miptbp1 : miptbp2;
                // Each register packs three levels 20 bits apart: level 5 has i = 1 in MIPTBP2,
                // with its base at bit 20 and its width at bit 34.
                int i = (n - 1) % 3;
                bp = (uint32_t)GsField(reg, i * 20, 14);
                bw = (int)GsField(reg, i * 20 + 14, 6);
            }
        }
        int tw = std::max(0, s.tw - n), th = std::max(0, s.th - n);
        Entry *e = Find(s.psm, bp, bw, tw, th, texa, clut, csa, cpsm, mem);
        Prepare(*e, clut, mem, u0 >> n, v0 >> n, u1 >> n, v1 >> n, s.wms, s.wmt);
        GsTexLevel &lv = s.level[n];
        lv.texels = e->texels.data();
        lv.w = e->w;
        lv.h = e->h;
        lv.wShift = tw;
        lv.minU = s.minU >> n;
        lv.maxU = s.maxU >> n;
        lv.minV = s.minV >> n;
        lv.maxV = s.maxV >> n;
        whole = whole && e->validTiles == e->tiles.size();
    }
    mLast.setup = &s;
    mLast.whole = whole;
    mLast.clutGen = clut.Generation();
    mLast.memGen = mem.Generation();
    std::copy(regs, regs + 6, mLast.regs);
}

// Q = 0.25 with L and K zero gives 2. The negated comparisons also catch NaN, which ends up as 64.
float GsTexLod(const GsTexSetup &t, float q) {
    if (t.lcm) return t.k;
    float aq = std::fabs(q);
    if (!(aq > 0)) return 64.0f;
    float lod = -std::log2(aq) * (float)(1 << t.l) + t.k;
    if (!(lod < 64.0f)) return 64.0f;
    if (!(lod > -64.0f)) return -64.0f;
    return lod;
}

GsTexel GsTexNearest(const GsTexSetup &t, const GsTexLevel &l, int64_t u, int64_t v) {
    int i = GsWrapCoord((int)(u >> 8), t.wms, l.w, l.minU, l.maxU);
    int j = GsWrapCoord((int)(v >> 8), t.wmt, l.h, l.minV, l.maxV);
    return l.texels[((size_t)j << l.wShift) + i];
}

// Coordinates have eight fraction bits, and texel centres lie at one half, hence the 128 taken
// off: 384, or 1.5, falls exactly on texel 1 with weight 0. Each neighbour is wrapped separately,
// so blending across an edge takes the right texel.
GsTexel GsTexBilinear(const GsTexSetup &t, const GsTexLevel &l, int64_t u, int64_t v) {
    u -= 128;
    v -= 128;
    int i0 = (int)(u >> 8), j0 = (int)(v >> 8);
    uint32_t fu = (uint32_t)(u & 255), fv = (uint32_t)(v & 255);
    int ia = GsWrapCoord(i0, t.wms, l.w, l.minU, l.maxU), ib = GsWrapCoord(i0 + 1, t.wms, l.w, l.minU, l.maxU);
    int ja = GsWrapCoord(j0, t.wmt, l.h, l.minV, l.maxV), jb = GsWrapCoord(j0 + 1, t.wmt, l.h, l.minV, l.maxV);
    const GsTexel *ra = l.texels + ((size_t)ja << l.wShift), *rb = l.texels + ((size_t)jb << l.wShift);
    GsTexel top = GsTexLerp(ra[ia], ra[ib], fu), bottom = GsTexLerp(rb[ia], rb[ib], fu);
    return GsTexLerp(top, bottom, fv);
}

namespace {

// Coordinates arrive in level 0 texels and halve with each level.
GsTexel Filter(const GsTexSetup &t, int level, bool linear, int64_t u, int64_t v) {
    const GsTexLevel &l = t.level[level];
    u >>= level;
    v >>= level;
    return linear ? GsTexBilinear(t, l, u, v) : GsTexNearest(t, l, u, v);
}

}

GsTexel GsTexSample(const GsTexSetup &t, int64_t u, int64_t v, float lod) {
    if (lod < 0) return Filter(t, 0, t.mmag == kGsLinear, u, v);
    switch (t.mmin) {
    case kGsNearest: return Filter(t, 0, false, u, v);
    case kGsLinear: return Filter(t, 0, true, u, v);
    case kGsNearestMipNearest:
    case kGsLinearMipNearest: {
        // Rounds to the nearest level, so 1.5 takes level 2, but never past the last one set up.
        int n = std::min(t.mxl, (int)std::floor(lod + 0.5f));
        return Filter(t, n, t.mmin == kGsLinearMipNearest, u, v);
    }
    default: {
        bool linear = t.mmin == kGsLinearMipLinear;
        int n = (int)std::floor(lod);
        // From the last level on there is no n + 1 to blend with.
        if (n >= t.mxl) return Filter(t, t.mxl, linear, u, v);
        // The blend weight in 256ths: an LOD of 1.25 gives level 1 with 64 parts of level 2.
        uint32_t w = (uint32_t)((lod - (float)n) * 256.0f);
        return GsTexLerp(Filter(t, n, linear, u, v), Filter(t, n + 1, linear, u, v), std::min<uint32_t>(w, 256));
    }
    }
}
