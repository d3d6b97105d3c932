#pragma once
#include "platform/gs/GsClut.h"
#include "platform/gs/GsMem.h"
#include <cstdint>
#include <memory>
#include <vector>

// Texturing as the GS does it, from a context's TEX0, TEX1, CLAMP, MIPTBP1/2 and TEXA: every
// local-memory format as a texture (indexed ones through the CLUT buffer, 24- and 16-bit ones
// with TEXA's alphas), a texture of 2^TW x 2^TH texels (TW and TH above 10 read as 10) with up
// to six mip levels (MTBA works levels 1-3 out from TBP0), the four wrap modes, nearest and
// bilinear filters around (u - 0.5, v - 0.5), and the level of detail
// LOD = log2(1/|Q|) x 2^L + K (LCM 0) or K (LCM 1), which picks MMAG below 0 and MMIN from 0.
//
// Levels are sampled from a cache of decoded texels (red in the lowest byte, alpha in the GS
// range), filled in 8 x 8 tiles as primitives need them and dropped when local memory under
// the level, the palette or TEXA changes.

// Texel colours in one word: r | g << 8 | b << 16 | a << 24.
typedef uint32_t GsTexel;

// A level ready to sample: `texels` is w x h, row by row.
struct GsTexLevel {
    const GsTexel *texels = nullptr;
    int w = 1, h = 1;
    int wShift = 0;
    // Wrap parameters in this level's texels.
    int minU = 0, maxU = 0, minV = 0, maxV = 0;
};

struct GsTexSetup {
    int psm = 0;
    int tw = 0, th = 0;
    bool tcc = false;
    int tfx = 0;
    bool lcm = false;
    int mxl = 0;
    int mmag = 0, mmin = 0;
    int l = 0;
    // K in level units.
    float k = 0;
    int wms = 0, wmt = 0;
    int minU = 0, maxU = 0, minV = 0, maxV = 0;
    // Levels 0 to mxl.
    GsTexLevel level[7];
    // True when the level may change from pixel to pixel (LOD from Q with both filters not the
    // same, or mip-mapping).
    bool perPixelLod = false;
};

// The filters: MMIN's six values; MMAG uses the first two.
enum GsTexFilter {
    kGsNearest = 0,
    kGsLinear = 1,
    kGsNearestMipNearest = 2,
    kGsNearestMipLinear = 3,
    kGsLinearMipNearest = 4,
    kGsLinearMipLinear = 5,
};

enum GsWrap { kGsRepeat = 0, kGsClamp = 1, kGsRegionClamp = 2, kGsRegionRepeat = 3 };

class GsTexCache {
public:
    GsTexCache();
    ~GsTexCache();
    void Clear();
    // While on, no level a primitive set up since is dropped (the primitives of a batch drawn
    // later sample them).
    void Keep(bool on) { mKeepFrom = on ? mUse + 1 : UINT64_MAX; }

    // Fills `setup` from a context's registers. The levels' texel rectangles [u0, u1] x
    // [v0, v1] (level 0 texels; a margin is added) are decoded on return.
    // The same registers as the last setup's into `setup`, its levels whole, memory and the
    // palette as they were: that setup stands for any rectangle.
    bool Stands(const GsTexSetup &setup, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t miptbp1,
                uint64_t miptbp2, uint64_t texa, const GsClut &clut, const GsMemory &mem) const;
    void Setup(GsTexSetup &setup, uint64_t tex0, uint64_t tex1, uint64_t clamp, uint64_t miptbp1, uint64_t miptbp2,
               uint64_t texa, const GsClut &clut, const GsMemory &mem, int u0, int v0, int u1, int v1);

private:
    struct Entry;
    Entry *Find(int psm, uint32_t bp, int bw, int tw, int th, uint64_t texa, const GsClut &clut, int csa, int cpsm,
                const GsMemory &mem);
    void Prepare(Entry &e, const GsClut &clut, const GsMemory &mem, int u0, int v0, int u1, int v1, int wms, int wmt);

    std::vector<std::unique_ptr<Entry>> mEntries;
    uint64_t mUse = 0;
    uint64_t mSetupUse = 0;
    uint64_t mKeepFrom = UINT64_MAX;
    // What the last setup filled, from which registers, and whether its levels were whole.
    struct Last {
        const GsTexSetup *setup = nullptr;
        uint64_t regs[6] = {};
        uint64_t clutGen = 0, memGen = 0;
        bool whole = false;
    } mLast;
    size_t mTexels = 0;
    std::vector<int> mTileX, mTileY;
};

// One level's texel after wrapping (i and j in that level's texels).
inline int GsWrapCoord(int i, int mode, int size, int lo, int hi) {
    switch (mode) {
    case kGsRepeat: return i & (size - 1);
    case kGsClamp: return i < 0 ? 0 : i >= size ? size - 1 : i;
    case kGsRegionClamp: return (i < lo ? lo : i > hi ? hi : i) & (size - 1);
    default: return ((i & lo) | hi) & (size - 1);
    }
}

// The level of detail of a pixel with this Q.
float GsTexLod(const GsTexSetup &t, float q);

// The texel colour at level-0 coordinates (u, v) in 1/256 texel, with the filter the LOD
// chooses.
GsTexel GsTexSample(const GsTexSetup &t, int64_t u, int64_t v, float lod);
// Filters at one level: nearest at (u, v), bilinear around (u - 0.5, v - 0.5); u, v in that
// level's texels, 1/256 units.
GsTexel GsTexNearest(const GsTexSetup &t, const GsTexLevel &l, int64_t u, int64_t v);
GsTexel GsTexBilinear(const GsTexSetup &t, const GsTexLevel &l, int64_t u, int64_t v);

// a and b mixed by w / 256 (w 0-256), channel by channel.
inline GsTexel GsTexLerp(GsTexel a, GsTexel b, uint32_t w) {
    uint32_t rb = ((a & 0x00FF00FFu) * (256 - w) + (b & 0x00FF00FFu) * w) >> 8;
    uint32_t ga = (((a >> 8) & 0x00FF00FFu) * (256 - w) + ((b >> 8) & 0x00FF00FFu) * w) >> 8;
    return (rb & 0x00FF00FFu) | (ga & 0x00FF00FFu) << 8;
}
