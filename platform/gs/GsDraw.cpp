#include "platform/gs/GsDraw.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/GsDrawState.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsWorkers.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

float FloatOf(uint32_t bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// FBMSK in the frame's format: a 16-bit frame keeps the top five bits of each colour and the
// top bit of alpha.
uint32_t PackMask(uint32_t m, int bits) {
    if (bits != 16) return m;
    return ((m >> 3) & 0x1F) | ((m >> 11) & 0x1F) << 5 | ((m >> 19) & 0x1F) << 10 | ((m >> 31) & 1) << 15;
}

// Texel rectangle, in level-0 texels, that a primitive's vertices may sample.
void TexRect(const GsDraw::State &s, const GsDraw::Vert *v, int n, int &u0, int &v0, int &u1, int &v1) {
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int i = 0; i < n; i++) {
        double u, t;
        if (s.fst) {
            u = v[i].u / 16.0;
            t = v[i].v / 16.0;
        } else {
            u = (double)v[i].s / v[i].q * s.texW;
            t = (double)v[i].t / v[i].q * s.texH;
        }
        if (!(std::fabs(u) < 1e7) || !(std::fabs(t) < 1e7)) {
            u0 = v0 = 1;
            u1 = v1 = 0;
            return;
        }
        lo[0] = std::min(lo[0], u);
        hi[0] = std::max(hi[0], u);
        lo[1] = std::min(lo[1], t);
        hi[1] = std::max(hi[1], t);
    }
    // A texel of margin either side covers the bilinear neighbours and rounding.
    u0 = (int)std::floor(lo[0]) - 2;
    v0 = (int)std::floor(lo[1]) - 2;
    u1 = (int)std::floor(hi[0]) + 2;
    v1 = (int)std::floor(hi[1]) + 2;
}

// The pages, [first, first + count) round local memory, that a buffer's pixels within the
// scissor may lie in.
void PageSpan(const GsDraw::State &s, const GsLayout &l, uint32_t bp, int bw, int64_t &first, int64_t &count) {
    int64_t perRow = l.widePages ? bw >> 1 : bw;
    int64_t r0 = s.scay0 >> l.pageHShift, r1 = s.scay1 >> l.pageHShift;
    int64_t c0 = s.scax0 >> l.pageWShift, c1 = s.scax1 >> l.pageWShift;
    first = (bp >> 5) + r0 * perRow + c0;
    count = (bp >> 5) + r1 * perRow + c1 + ((bp & 31) ? 1 : 0) - first + 1;
}

// Whether the depth buffer may share a page with the frame where the scissor lets them draw.
bool DepthMayAliasFrame(const GsDraw::State &s) {
    const int64_t pages = kGsMemBytes / 8192;
    int64_t f0, fn, z0, zn;
    PageSpan(s, *s.fl, s.fbp, s.fbw, f0, fn);
    PageSpan(s, *s.zl, s.zbp, s.fbw, z0, zn);
    if (fn <= 0 || zn <= 0 || fn >= pages || zn >= pages) return true;
    int64_t p = f0 % pages, q = z0 % pages;
    return (q - p + pages) % pages < fn || (p - q + pages) % pages < zn;
}


// Marks the pages [first, first + count) round local memory; all of them past a whole turn.
void MarkPages(int64_t first, int64_t count, uint64_t bits[8]) {
    const int64_t pages = kGsMemBytes / 8192;
    if (count <= 0) return;
    if (count >= pages) {
        for (int i = 0; i < 8; i++) bits[i] = ~0ull;
        return;
    }
    for (int64_t k = 0; k < count; k++) {
        int64_t p = (first + k) % pages;
        bits[p >> 6] |= 1ull << (p & 63);
    }
}

bool Overlap(const uint64_t a[8], const uint64_t b[8]) {
    uint64_t any = 0;
    for (int i = 0; i < 8; i++) any |= a[i] & b[i];
    return any != 0;
}

// A buffer's pixels within the scissor lie in distinct words: its rows of pages are as wide as
// the scissor needs and it does not wrap round memory.
bool DistinctPixels(const GsDraw::State &s, const GsLayout &l, uint32_t bp, int bw) {
    int64_t perRow = l.widePages ? bw >> 1 : bw;
    int64_t columns = (s.scax1 >> l.pageWShift) - (s.scax0 >> l.pageWShift) + 1;
    int64_t first, count;
    PageSpan(s, l, bp, bw, first, count);
    return columns <= perRow && count < kGsMemBytes / 8192;
}

// The tiles a batch is cut into: 64 x 32 pixels, whole pages of 32-bit buffers and so whole
// cache lines of every drawable format.
const int kTileWShift = 6, kTileHShift = 5;
const int kTilesX = 2048 >> kTileWShift, kTilesY = 2048 >> kTileHShift;
// Primitives a batch holds at most before it is drawn.
const size_t kMaxBatch = 16384;
// Fewer primitives, or fewer pixels under their bounds, are quicker drawn by the caller alone.
const size_t kMinPrims = 32;
const int64_t kMinPixels = 32768;
// A batch this long goes to the other threads while the caller sets up what follows.
const size_t kPart = 256;

// Asked once: the host's count is read from its files each time.
int HostThreads() {
    static const int sThreads = [] {
        unsigned n = std::thread::hardware_concurrency();
        return n == 0 ? 1 : (int)std::min(n, 16u);
    }();
    return sThreads;
}

}

struct GsDraw::Prim {
    const State *s;
    int type, n;
    float lod;
    Vert v[3];
    GsWinVert w[3];
    // The pixels it may reach within the scissor (x0 > x1 when none).
    int x0, y0, x1, y1;
};

struct GsDraw::TileEntry {
    uint32_t prim;
    uint64_t pixels;
    GsDirty dirty;
};

struct GsDraw::Done {
    const State *s;
    uint64_t pixels;
    GsDirty dirty;
};

namespace {

// The attributes of a primitive as planes, its plan, and its pixels within the clip.
uint64_t RasterPrim(const GsDraw::State &s, uint32_t *words, int type, int n, const GsDraw::Vert *v,
                    const GsWinVert *w, float lod, const GsClip &clip, GsDirty &dirty) {
    // The last vertex gives a flat primitive's colour, and everything a fixed one's.
    const GsDraw::Vert &last = v[n - 1];
    GsAttrs a;
    auto values = [&](const GsDraw::Vert &p, double out[kGsAttrs]) {
        out[kGsR] = p.r;
        out[kGsG] = p.g;
        out[kGsB] = p.b;
        out[kGsA] = p.a;
        out[kGsF] = p.f;
        out[kGsZ] = p.z;
        out[kGsS] = p.s;
        out[kGsT] = p.t;
        out[kGsQ] = p.q;
        out[kGsU] = p.u / 16.0;
        out[kGsV] = p.v / 16.0;
    };
    double lv[kGsAttrs];
    values(last, lv);
    for (int i = 0; i < kGsAttrs; i++) a.p[i].Constant(lv[i]);
    // Which attributes move across the primitive.
    bool colours = s.iip && !s.fix && type != 6;
    bool others = !s.fix;
    // Planes the pixels never read (fog without FGE, depth without a buffer or test, texture
    // coordinates of the other kind or without a texture; Q gives UV's level of detail too) stay
    // as they are.
    const bool stq = s.tme && !s.fst, uv = s.tme && s.fst;
    auto moves = [&](int i) {
        switch (i) {
        case kGsZ: return type != 6 && (s.zbits != 0 || s.zte);
        case kGsF: return others && s.fge;
        case kGsQ: return others && s.tme;
        case kGsS:
        case kGsT: return others && stq;
        case kGsU:
        case kGsV: return others && uv;
        default: return colours;
        }
    };
    if (n == 3) {
        double x[3], y[3], val[3][kGsAttrs];
        for (int i = 0; i < 3; i++) {
            x[i] = w[i].x / 16.0;
            y[i] = w[i].y / 16.0;
            values(v[i], val[i]);
        }
        double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (det != 0) {
            for (int i = 0; i < kGsAttrs; i++) {
                if (!moves(i)) continue;
                double d1 = val[1][i] - val[0][i], d2 = val[2][i] - val[0][i];
                GsPlane &p = a.p[i];
                p.dx = (d1 * (y[2] - y[0]) - d2 * (y[1] - y[0])) / det;
                p.dy = (d2 * (x[1] - x[0]) - d1 * (x[2] - x[0])) / det;
                p.c = val[0][i] - p.dx * x[0] - p.dy * y[0];
            }
        }
    } else if (n == 2) {
        double val[2][kGsAttrs];
        values(v[0], val[0]);
        values(v[1], val[1]);
        double x0 = w[0].x / 16.0, y0 = w[0].y / 16.0, x1 = w[1].x / 16.0, y1 = w[1].y / 16.0;
        if (type == 6) {
            // A sprite's texture runs from its first corner to its second along each axis.
            for (int i : {kGsS, kGsU}) {
                if (!moves(i) || x1 == x0) continue;
                a.p[i].dx = (val[1][i] - val[0][i]) / (x1 - x0);
                a.p[i].c = val[0][i] - a.p[i].dx * x0;
            }
            for (int i : {kGsT, kGsV}) {
                if (!moves(i) || y1 == y0) continue;
                a.p[i].dy = (val[1][i] - val[0][i]) / (y1 - y0);
                a.p[i].c = val[0][i] - a.p[i].dy * y0;
            }
        } else {
            bool xMajor = std::fabs(x1 - x0) >= std::fabs(y1 - y0);
            double span = xMajor ? x1 - x0 : y1 - y0;
            if (span != 0) {
                for (int i = 0; i < kGsAttrs; i++) {
                    if (!moves(i)) continue;
                    double slope = (val[1][i] - val[0][i]) / span;
                    GsPlane &p = a.p[i];
                    p.dx = xMajor ? slope : 0;
                    p.dy = xMajor ? 0 : slope;
                    p.c = val[0][i] - slope * (xMajor ? x0 : y0);
                }
            }
        }
    }
    GsPlanSpans(s, a, lod, w, n);
    switch (type) {
    case 0: return GsRasterPoint(s, words, a, w[0], lod, clip, dirty);
    case 1:
    case 2: return GsRasterLine(s, words, a, w, lod, clip, dirty);
    case 6: return GsRasterSprite(s, words, a, w, lod, clip, dirty);
    default: return GsRasterTriangle(s, words, a, w, lod, clip, dirty);
    }
}

}

GsDraw::GsDraw() { mStates.emplace_back(new State); }
GsDraw::~GsDraw() { Land(); }

void GsDraw::Reset() {
    // A reset inside a batch drops what it holds; what the other threads draw now is finished.
    Land();
    mDone.clear();
    mPrims.clear();
    mCount = 0;
    mPixels = mPrimitives = 0;
    mStateValid = false;
    mStateInBatch = false;
    mTexCache.Keep(false);
    mTexCache.Clear();
    std::fill(mBatchPages, mBatchPages + 8, 0);
    mBatchTarget = -1;
}

void GsDraw::SetThreads(int threads) { mThreads = std::max(0, threads); }

void GsDraw::Vertex(const uint64_t *regs, int reg, uint64_t value, GsMemory &mem, const GsClut &clut) {
    Vert v;
    v.x = (int)(value & 0xFFFF);
    v.y = (int)((value >> 16) & 0xFFFF);
    if (reg == GS_XYZF2 || reg == GS_XYZF3) {
        v.z = (uint32_t)((value >> 32) & 0xFFFFFF);
        v.f = (int)(value >> 56);
    } else {
        v.z = (uint32_t)(value >> 32);
        v.f = (int)(regs[GS_FOG] >> 56);
    }
    uint64_t rgbaq = regs[GS_RGBAQ];
    v.r = (int)(rgbaq & 0xFF);
    v.g = (int)((rgbaq >> 8) & 0xFF);
    v.b = (int)((rgbaq >> 16) & 0xFF);
    v.a = (int)((rgbaq >> 24) & 0xFF);
    v.q = FloatOf((uint32_t)(rgbaq >> 32));
    v.s = FloatOf((uint32_t)regs[GS_ST]);
    v.t = FloatOf((uint32_t)(regs[GS_ST] >> 32));
    v.u = (int)(regs[GS_UV] & 0x3FFF);
    v.v = (int)((regs[GS_UV] >> 16) & 0x3FFF);
    bool kick = reg == GS_XYZ2 || reg == GS_XYZF2;
    int type = (int)(regs[GS_PRIM] & 7);
    mQueue[mCount++] = v;
    switch (type) {
    case 0:
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mCount = 0;
        break;
    case 1:
    case 6:
        if (mCount < 2) break;
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mCount = 0;
        break;
    case 2:
        if (mCount < 2) break;
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mQueue[0] = mQueue[1];
        mCount = 1;
        break;
    case 3:
        if (mCount < 3) break;
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mCount = 0;
        break;
    case 4:
        if (mCount < 3) break;
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mQueue[0] = mQueue[1];
        mQueue[1] = mQueue[2];
        mCount = 2;
        break;
    case 5:
        if (mCount < 3) break;
        if (kick) Draw(regs, mem, clut, type, mQueue);
        mQueue[1] = mQueue[2];
        mCount = 2;
        break;
    default:
        mCount = 0;
        if (kick) DeviceFault("GS: PRIM 0x%03llx names primitive type 7, which does not exist: nothing is drawn",
                              (unsigned long long)(regs[GS_PRIM] & 0x7FF));
        break;
    }
}

GsDraw::State &GsDraw::Decode(const uint64_t *regs, uint64_t attr) {
    if (mStateInBatch) {
        // The batch keeps drawing with the old registers: these go into a state of their own.
        const State &old = *mStates[mState];
        if (++mState == mStates.size()) mStates.emplace_back(new State);
        *mStates[mState] = old;
        mStateInBatch = false;
    }
    State &s = *mStates[mState];
    s.gen++;
    s.iip = (attr >> 3) & 1;
    s.tme = (attr >> 4) & 1;
    s.fge = (attr >> 5) & 1;
    s.abe = (attr >> 6) & 1;
    s.fst = (attr >> 8) & 1;
    s.ctxt = (attr >> 9) & 1;
    s.fix = (attr >> 10) & 1;
    const int c = s.ctxt;
    uint64_t xyoff = regs[GS_XYOFFSET_1 + c];
    s.ofx = (int)GsField(xyoff, 0, 16);
    s.ofy = (int)GsField(xyoff, 32, 16);
    uint64_t sc = regs[GS_SCISSOR_1 + c];
    s.scax0 = (int)GsField(sc, 0, 11);
    s.scax1 = (int)GsField(sc, 16, 11);
    s.scay0 = (int)GsField(sc, 32, 11);
    s.scay1 = (int)GsField(sc, 48, 11);
    s.scanmsk = (int)GsField(regs[GS_SCANMSK], 0, 2);
    uint64_t frame = regs[GS_FRAME_1 + c];
    s.fbp = (uint32_t)GsField(frame, 0, 9) * 32;
    s.fbw = (int)GsField(frame, 16, 6);
    s.fpsm = (int)GsField(frame, 24, 6);
    s.fl = GsFindLayout(s.fpsm);
    // Only colour and depth formats of 32, 24 and 16 bits take drawing.
    s.fbits = s.fl && !GsIndexBits(s.fpsm) ? s.fl->bits : 0;
    s.fbmsk = PackMask((uint32_t)(frame >> 32), s.fbits);
    uint64_t zbuf = regs[GS_ZBUF_1 + c];
    s.zbp = (uint32_t)GsField(zbuf, 0, 9) * 32;
    int zpsm = 0x30 | (int)GsField(zbuf, 24, 4);
    s.zl = GsFindLayout(zpsm);
    s.zbits = s.zl ? s.zl->bits : 0;
    s.zmax = s.zbits == 32 ? 0xFFFFFFFFu : s.zbits == 24 ? 0xFFFFFFu : 0xFFFFu;
    s.zmsk = GsField(zbuf, 32, 1);
    s.zAliasesFrame = !s.fbits || !s.zl || DepthMayAliasFrame(s);
    uint64_t test = regs[GS_TEST_1 + c];
    s.ate = GsField(test, 0, 1);
    s.atst = (int)GsField(test, 1, 3);
    s.aref = (int)GsField(test, 4, 8);
    s.afail = (int)GsField(test, 12, 2);
    s.date = GsField(test, 14, 1);
    s.datm = (int)GsField(test, 15, 1);
    s.zte = GsField(test, 16, 1);
    s.ztst = (int)GsField(test, 17, 2);
    uint64_t alpha = regs[GS_ALPHA_1 + c];
    s.ba = (int)GsField(alpha, 0, 2);
    s.bb = (int)GsField(alpha, 2, 2);
    s.bc = (int)GsField(alpha, 4, 2);
    s.bd = (int)GsField(alpha, 6, 2);
    s.bfix = (int)GsField(alpha, 32, 8);
    s.pabe = regs[GS_PABE] & 1;
    s.fba = regs[GS_FBA_1 + c] & 1;
    s.dither = (regs[GS_DTHE] & 1) && s.fbits == 16;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            int dm = (int)GsField(regs[GS_DIMX], 16 * i + 4 * j, 3);
            s.dm[i][j] = dm >= 4 ? dm - 8 : dm;
        }
    s.colclamp = regs[GS_COLCLAMP] & 1;
    uint64_t fog = regs[GS_FOGCOL];
    s.fogr = (int)(fog & 0xFF);
    s.fogg = (int)((fog >> 8) & 0xFF);
    s.fogb = (int)((fog >> 16) & 0xFF);
    s.tex0 = regs[GS_TEX0_1 + c];
    s.tex1 = regs[GS_TEX1_1 + c];
    s.clamp = regs[GS_CLAMP_1 + c];
    s.miptbp1 = regs[GS_MIPTBP1_1 + c];
    s.miptbp2 = regs[GS_MIPTBP2_1 + c];
    s.texa = regs[GS_TEXA];
    s.texW = (double)(1 << std::min<uint64_t>(GsField(s.tex0, 26, 4), 10));
    s.texH = (double)(1 << std::min<uint64_t>(GsField(s.tex0, 30, 4), 10));
    s.tiles = false;
    std::fill(s.pages, s.pages + 8, 0);
    std::fill(s.texPages, s.texPages + 8, 0);
    if (s.fbits) {
        int64_t first, count;
        PageSpan(s, *s.fl, s.fbp, s.fbw, first, count);
        MarkPages(first, count, s.pages);
        s.tiles = DistinctPixels(s, *s.fl, s.fbp, s.fbw);
        s.target = (int64_t)s.fbp | (int64_t)s.fbw << 14 | (int64_t)s.fpsm << 20;
        if (s.zbits) {
            PageSpan(s, *s.zl, s.zbp, s.fbw, first, count);
            MarkPages(first, count, s.pages);
            s.tiles = s.tiles && !s.zAliasesFrame && DistinctPixels(s, *s.zl, s.zbp, s.fbw);
            s.target |= ((int64_t)s.zbp | (int64_t)s.zl->psm << 14 | 1ll << 20) << 26;
        }
    }
    if (s.tme) {
        const GsLayout *l = GsFindLayout((int)GsField(s.tex0, 20, 6));
        bool mip = GsField(s.tex1, 6, 3) >= 2 && GsField(s.tex1, 2, 3) > 0;
        int64_t first = 0, count = kGsMemBytes / 8192;
        if (l && !mip) {
            uint32_t tbp = (uint32_t)GsField(s.tex0, 0, 14);
            int64_t tbw = (int64_t)GsField(s.tex0, 14, 6), perRow = l->widePages ? tbw >> 1 : tbw;
            int64_t w = (int64_t)s.texW, h = (int64_t)s.texH;
            first = tbp >> 5;
            count = ((h - 1) >> l->pageHShift) * perRow + ((w - 1) >> l->pageWShift) + ((tbp & 31) ? 1 : 0) + 1;
        }
        MarkPages(first, count, s.texPages);
    }
    return s;
}

void GsDraw::Draw(const uint64_t *regs, GsMemory &mem, const GsClut &clut, int type, const Vert *v) {
    uint64_t attr = (regs[GS_PRMODECONT] & 1) ? regs[GS_PRIM] : regs[GS_PRMODE];
    if (!mStateValid) {
        mStateValid = true;
        Decode(regs, attr);
    }
    State &s = *mStates[mState];
    if (!s.fbits) {
        DeviceFault("GS: FRAME_%d format 0x%02x (%s) cannot be drawn into", s.ctxt + 1, s.fpsm, GsPsmName(s.fpsm));
        return;
    }
    int n = type == 0 ? 1 : type <= 2 || type == 6 ? 2 : 3;
    const Vert &last = v[n - 1];
    GsWinVert w[3];
    for (int i = 0; i < n; i++) {
        w[i].x = (int64_t)v[i].x - s.ofx;
        w[i].y = (int64_t)v[i].y - s.ofy;
    }
    // Drawn in the batch, or at once after what the batch holds.
    bool batch = mBatchDepth > 0 && s.tiles && mThreads != 1;
    if (!batch || (mBatchTarget != s.target && Overlap(mBatchPages, s.pages))) Flush(mem);
    float lod = 0;
    if (s.tme) {
        // The texture must hold what the batch draws before it.
        if (Overlap(mBatchPages, s.texPages)) Flush(mem);
        if (batch && BatchEmpty()) mTexCache.Keep(true);
        if (!mTexCache.Stands(s.tex, s.tex0, s.tex1, s.clamp, s.miptbp1, s.miptbp2, s.texa, clut, mem)) {
            int u0, v0, u1, v1;
            TexRect(s, v, n, u0, v0, u1, v1);
            mTexCache.Setup(s.tex, s.tex0, s.tex1, s.clamp, s.miptbp1, s.miptbp2, s.texa, clut, mem, u0, v0, u1, v1);
        }
        // One level and one filter whatever the level of detail: it is not worked out.
        const GsTexSetup &t = s.tex;
        if (t.mmin >= kGsNearestMipNearest || t.mmag != t.mmin || t.perPixelLod) lod = GsTexLod(t, last.q);
    }
    GsPlanState(s);
    if (!batch) {
        GsDirty dirty;
        uint64_t px = RasterPrim(s, mem.Words(), type, n, v, w, lod, GsScissor(s), dirty);
        Drawn(s, mem, px, dirty);
        return;
    }
    // Made where it is kept.
    mPrims.emplace_back();
    Prim &p = mPrims.back();
    p.s = &s;
    p.type = type;
    p.n = n;
    p.lod = lod;
    int64_t bx0 = INT64_MAX, by0 = INT64_MAX, bx1 = INT64_MIN, by1 = INT64_MIN;
    for (int i = 0; i < n; i++) {
        p.v[i] = v[i];
        p.w[i] = w[i];
        bx0 = std::min(bx0, w[i].x), bx1 = std::max(bx1, w[i].x);
        by0 = std::min(by0, w[i].y), by1 = std::max(by1, w[i].y);
    }
    // A pixel of margin: lines and points round to the nearest pixel.
    p.x0 = (int)std::max<int64_t>(s.scax0, (bx0 >> 4) - 1);
    p.x1 = (int)std::min<int64_t>(s.scax1, (bx1 >> 4) + 1);
    p.y0 = (int)std::max<int64_t>(s.scay0, (by0 >> 4) - 1);
    p.y1 = (int)std::min<int64_t>(s.scay1, (by1 >> 4) + 1);
    if (p.x0 > p.x1 || p.y0 > p.y1) p.x0 = 1, p.x1 = 0;
    if (mPrims.size() == 1 && !mInFlight && mDone.empty()) mBatchTarget = s.target;
    else if (mBatchTarget != s.target) mBatchTarget = -1;
    for (int i = 0; i < 8; i++) mBatchPages[i] |= s.pages[i];
    mStateInBatch = true;
    if (mPrims.size() >= kMaxBatch) {
        Flush(mem);
    } else if (mPrims.size() >= kPart && (!mInFlight || PartDrawn())) {
        int threads = mThreads ? mThreads : HostThreads();
        if (threads > 1) {
            Land();
            MakeWorkers(threads);
            Launch(mem);
        }
    }
}

// What a primitive drew is counted, and local memory's change stamps say where.
void GsDraw::Drawn(const State &s, GsMemory &mem, uint64_t pixels, const GsDirty &dirty) {
    mPixels += pixels;
    mPrimitives++;
    if (!dirty.Empty()) {
        int dw = dirty.x1 - dirty.x0 + 1, dh = dirty.y1 - dirty.y0 + 1;
        mem.Touch(s.fpsm, s.fbp, s.fbw, dirty.x0, dirty.y0, dw, dh);
        if (s.zbits && !s.zmsk) mem.Touch(0x30 | (s.zl->psm & 0xF), s.zbp, s.fbw, dirty.x0, dirty.y0, dw, dh);
    }
}

void GsDraw::TileJob(void *arg, int) {
    GsDraw &d = *(GsDraw *)arg;
    for (;;) {
        uint32_t k = d.mNextTile.fetch_add(1, std::memory_order_acq_rel);
        if (k >= d.mTiles.size()) return;
        uint32_t tile = d.mTiles[k];
        int tx = (int)(tile % kTilesX), ty = (int)(tile / kTilesX);
        GsClip clip = {tx << kTileWShift, ((tx + 1) << kTileWShift) - 1, ty << kTileHShift, ((ty + 1) << kTileHShift) - 1};
        const std::vector<Prim> &prims = *d.mTilePrims;
        for (uint32_t e = d.mTileStart[tile]; e < d.mTileStart[tile + 1]; e++) {
            TileEntry &te = d.mEntries[e];
            const Prim &p = prims[te.prim];
            te.pixels = RasterPrim(*p.s, d.mWords, p.type, p.n, p.v, p.w, p.lod, clip, te.dirty);
        }
    }
}

bool GsDraw::PartDrawn() const {
    return mNextTile.load(std::memory_order_acquire) >= mTiles.size() && mWorkers->Idle();
}

void GsDraw::MakeWorkers(int threads) {
    if (!mWorkers || mWorkers->Count() != threads) mWorkers.reset(new GsWorkers(threads));
}

// Each tile's primitives, in their order. Only the rows of tiles the primitives reach are
// counted: the starts of the others are not read.
void GsDraw::Bin(const std::vector<Prim> &prims) {
    int ty0 = kTilesY, ty1 = -1;
    for (const Prim &p : prims) {
        if (p.x0 > p.x1) continue;
        ty0 = std::min(ty0, p.y0 >> kTileHShift);
        ty1 = std::max(ty1, p.y1 >> kTileHShift);
    }
    mTiles.clear();
    mTilePrims = &prims;
    mNextTile.store(0);
    if (ty1 < ty0) {
        mEntries.clear();
        return;
    }
    const size_t t0 = (size_t)ty0 * kTilesX, t1 = (size_t)(ty1 + 1) * kTilesX;
    mTileStart.resize((size_t)kTilesX * kTilesY + 1);
    std::fill(mTileStart.begin() + t0, mTileStart.begin() + t1 + 1, 0);
    for (const Prim &p : prims) {
        if (p.x0 > p.x1) continue;
        for (int ty = p.y0 >> kTileHShift; ty <= p.y1 >> kTileHShift; ty++)
            for (int tx = p.x0 >> kTileWShift; tx <= p.x1 >> kTileWShift; tx++) mTileStart[ty * kTilesX + tx + 1]++;
    }
    for (size_t t = t0; t < t1; t++) {
        if (mTileStart[t + 1]) mTiles.push_back((uint32_t)t);
        mTileStart[t + 1] += mTileStart[t];
    }
    mEntries.resize(mTileStart[t1]);
    std::vector<uint32_t> &fill = mTileFill;
    fill.resize((size_t)kTilesX * kTilesY);
    std::copy(mTileStart.begin() + t0, mTileStart.begin() + t1, fill.begin() + t0);
    for (size_t i = 0; i < prims.size(); i++) {
        const Prim &p = prims[i];
        if (p.x0 > p.x1) continue;
        for (int ty = p.y0 >> kTileHShift; ty <= p.y1 >> kTileHShift; ty++)
            for (int tx = p.x0 >> kTileWShift; tx <= p.x1 >> kTileWShift; tx++) {
                TileEntry &e = mEntries[fill[ty * kTilesX + tx]++];
                e.prim = (uint32_t)i;
                e.pixels = 0;
                e.dirty = GsDirty();
            }
    }
}

// What each primitive of the part drawn drew, over its tiles.
void GsDraw::Collect(const std::vector<Prim> &prims) {
    size_t base = mDone.size();
    mDone.resize(base + prims.size());
    for (size_t i = 0; i < prims.size(); i++) mDone[base + i] = Done{prims[i].s, 0, GsDirty()};
    for (const TileEntry &e : mEntries) {
        Done &d = mDone[base + e.prim];
        d.pixels += e.pixels;
        if (e.dirty.Empty()) continue;
        d.dirty.x0 = std::min(d.dirty.x0, e.dirty.x0);
        d.dirty.y0 = std::min(d.dirty.y0, e.dirty.y0);
        d.dirty.x1 = std::max(d.dirty.x1, e.dirty.x1);
        d.dirty.y1 = std::max(d.dirty.y1, e.dirty.y1);
    }
}

// The batch so far goes to the other threads. The primitives that follow draw with states of
// their own, so nothing those threads read changes under them.
void GsDraw::Launch(GsMemory &mem) {
    mFlight.swap(mPrims);
    mPrims.clear();
    Bin(mFlight);
    mWords = mem.Words();
    mInFlight = true;
    mStateValid = false;
    mWorkers->Start(TileJob, this);
}

void GsDraw::Land() {
    if (!mInFlight) return;
    // The caller draws what tiles are left beside the others.
    TileJob(this, 0);
    mWorkers->Wait();
    mInFlight = false;
    Collect(mFlight);
    mFlight.clear();
}

void GsDraw::DrawBatch(GsMemory &mem) {
    Land();
    const size_t np = mPrims.size();
    int64_t area = 0;
    for (const Prim &p : mPrims)
        if (p.x0 <= p.x1) area += (int64_t)(p.x1 - p.x0 + 1) * (p.y1 - p.y0 + 1);
    int threads = mThreads ? mThreads : HostThreads();
    bool alone = threads <= 1 || np < 2 || (mThreads == 0 && (np < kMinPrims || area < kMinPixels));
    if (alone) {
        // Counted and stamped as one thread would, primitive by primitive.
        for (const Done &d : mDone) Drawn(*d.s, mem, d.pixels, d.dirty);
        for (const Prim &p : mPrims) {
            GsDirty dirty;
            uint64_t px = RasterPrim(*p.s, mem.Words(), p.type, p.n, p.v, p.w, p.lod, GsScissor(*p.s), dirty);
            Drawn(*p.s, mem, px, dirty);
        }
    } else {
        MakeWorkers(threads);
        Bin(mPrims);
        mWords = mem.Words();
        mWorkers->Run(TileJob, this);
        Collect(mPrims);
        for (const Done &d : mDone) Drawn(*d.s, mem, d.pixels, d.dirty);
    }
    mDone.clear();
    mPrims.clear();
    mTexCache.Keep(false);
    std::fill(mBatchPages, mBatchPages + 8, 0);
    mBatchTarget = -1;
    // The state drawn with now is the first again.
    std::swap(mStates[0], mStates[mState]);
    mState = 0;
    mStateInBatch = false;
}
