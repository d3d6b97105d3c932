#pragma once
// What the drawing's parts share: the registers of a primitive decoded once, the attributes as
// planes over the screen, and the rasteriser's entry points.
#include "platform/gs/GsDraw.h"
#include "platform/gs/GsTexture.h"

// The fast path's registers, decoded once for as long as they stay.
struct GsFastSetup {
    int wms = 0, wmt = 0;
    double texW256 = 256, texH256 = 256;
    // Depth: tested (GEQUAL, or GREATER with zGreater) and written; a 24-bit buffer reads the
    // low 24 bits and keeps the top byte.
    bool zTest = false, zGreater = false, zWrite = false;
    uint32_t zmax = 0, zRead = 0, zKeep = 0;
    // Pixels drawn a pass at a time.
    int chunk = 2;
    // Lane masks over r, g, b, a (16 bits a lane) for the texture function, the blend and FBA,
    // each in both halves of a register (GsPixel.cpp's order).
    static const int kLanes = 16;
    alignas(16) uint64_t lanes[kLanes][2] = {};
};

struct GsDraw::State {
    int ctxt = 0;
    bool iip = false, tme = false, fge = false, abe = false, fst = false, fix = false;
    // XYOFFSET in 1/16 pixel.
    int ofx = 0, ofy = 0;
    // SCISSOR, inclusive.
    int scax0 = 0, scax1 = 0, scay0 = 0, scay1 = 0;
    int scanmsk = 0;

    // The frame buffer; fbits 0 when FRAME's format cannot be drawn into.
    const GsLayout *fl = nullptr;
    uint32_t fbp = 0;
    int fbw = 0, fpsm = 0, fbits = 0;
    // FBMSK in the frame's own format.
    uint32_t fbmsk = 0;
    // The depth buffer; zbits 0 when ZBUF's format is none.
    const GsLayout *zl = nullptr;
    uint32_t zbp = 0;
    int zbits = 0;
    uint32_t zmax = 0;
    bool zmsk = false;
    // The depth buffer's pages within the scissor may be some of the frame's.
    bool zAliasesFrame = true;
    bool zte = false;
    int ztst = 0;

    bool ate = false;
    int atst = 0, aref = 0, afail = 0;
    bool date = false;
    int datm = 0;
    // ALPHA's A, B, C, D and FIX.
    int ba = 0, bb = 0, bc = 0, bd = 0, bfix = 0;
    bool pabe = false;
    bool fba = false;
    bool dither = false;
    int dm[4][4] = {};
    bool colclamp = true;
    int fogr = 0, fogg = 0, fogb = 0;

    // Counts the decodes of these registers; `fast` was worked out at decode `fastGen`.
    uint64_t gen = 0;
    mutable uint64_t fastGen = 0;
    mutable GsFastSetup fast;

    uint64_t tex0 = 0, tex1 = 0, clamp = 0, miptbp1 = 0, miptbp2 = 0, texa = 0;
    GsTexSetup tex;
    // Level-0 size of the texture, for STQ.
    double texW = 1, texH = 1;

    // Whether its primitives can be drawn tile by tile (no two pixels within the scissor share
    // a word of the frame or depth buffer); the pages those buffers take there, one bit each,
    // and which buffers they are; the pages its texture reads (every page for mip levels).
    bool tiles = false;
    uint64_t pages[8] = {};
    int64_t target = 0;
    uint64_t texPages[8] = {};
};

// An attribute over a primitive: its value at pixel (x, y) is c + dx x + dy y.
struct GsPlane {
    double c = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return c + dx * x + dy * y; }
    void Constant(double v) {
        c = v;
        dx = dy = 0;
    }
};

enum { kGsR, kGsG, kGsB, kGsA, kGsF, kGsZ, kGsS, kGsT, kGsQ, kGsU, kGsV, kGsAttrs };

// How the rows of one primitive are drawn, worked out once (GsPlanSpans).
struct GsSpanPlan {
    // The fast path's row function, or null for the general one; its registers; the one texture
    // level it samples, and that level's number.
    void *fast = nullptr;
    const GsFastSetup *fs = nullptr;
    const GsTexLevel *level = nullptr;
    int shift = 0;
    // The attributes the pixels read.
    bool tex = false, fog = false, depth = false;
    // Their steps from one pixel to the next (fixed point), the same on every row.
    int64_t dc[4] = {}, df = 0, dz = 0, du = 0, dv = 0;
    // STQ divided at every pixel (Q changes along a row).
    bool persp = false;
    // Colours, fog and depth that are the same over the whole primitive, in fixed point: bit i
    // of `still` for attribute i (kGsR to kGsZ).
    unsigned still = 0;
    int64_t stillValue[6] = {};
    // Linear STQ with one Q for the whole primitive: 1 / Q and the steps are the same on every row.
    bool stillQ = false;
    double rq = 1;
    // No colour step reaches 2^8 a pixel, so a row's end value needs no wider arithmetic.
    bool smallSteps = false;
    // The colours, and the linear texture coordinates, are within the fast path's lanes and
    // limits at every pixel the primitive can reach.
    bool coloursSmall = false, texSmall = false;
};

struct GsAttrs {
    GsPlane p[kGsAttrs];
    GsSpanPlan plan;
};

// Vertices in window coordinates (1/16 pixel, XYOFFSET taken off).
struct GsWinVert {
    int64_t x, y;
};

// Fills a.plan for the primitive about to be drawn, with its n vertices.
void GsPlanSpans(const GsDraw::State &s, GsAttrs &a, float lod, const GsWinVert *w, int n);
// Tests: the fast path's baseline loops even where the processor has AVX2.
void GsFastPathBaseline(bool on);

// Where a primitive wrote, for the change stamps of local memory.
struct GsDirty {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool Empty() const { return x1 < x0; }
    void Add(int y, int a, int b) {
        if (a < x0) x0 = a;
        if (b > x1) x1 = b;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
    }
};

// Runs the per-pixel pipeline over pixels x0 to x1 (inclusive) of row y; returns the pixels
// that reached it. The row's values start at xs, where the primitive's span on the row starts
// (xs to xe the whole span within the scissor), and are stepped from there, so a part of a span
// gets the pixels the whole span would. GsDrawRows does the same for rows of one primitive, in
// their order.
struct GsRow {
    int y, x0, x1;
    int xs, xe;
};
uint64_t GsDrawRows(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsRow *rows, int n, float lod);
uint64_t GsDrawSpan(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, int y, int x0, int x1, float lod);

// The pixels a primitive may draw: the scissor, or one screen tile of it (inclusive).
struct GsClip {
    int x0, x1, y0, y1;
};
inline GsClip GsScissor(const GsDraw::State &s) { return GsClip{s.scax0, s.scax1, s.scay0, s.scay1}; }

// Coverage: each draws the rows it covers within the scissor and the clip (GsDrawRows, or
// GsDrawSpan a pixel at a time for lines and points).
uint64_t GsRasterTriangle(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[3], float lod,
                          const GsClip &clip, GsDirty &dirty);
uint64_t GsRasterSprite(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[2], float lod,
                        const GsClip &clip, GsDirty &dirty);
uint64_t GsRasterLine(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert v[2], float lod,
                      const GsClip &clip, GsDirty &dirty);
uint64_t GsRasterPoint(const GsDraw::State &s, uint32_t *words, const GsAttrs &a, const GsWinVert &v, float lod,
                       const GsClip &clip, GsDirty &dirty);

// Works out what the fast path keeps of the state, once for all the primitives drawn with it
// (GsPlanSpans does it too when it has not been).
void GsPlanState(const GsDraw::State &s);
