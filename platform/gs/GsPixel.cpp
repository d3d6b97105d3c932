// The per-pixel pipeline over one row of a primitive: a general path for every setting, and a
// fast one (SSE2) for the usual 32-bit frame without the rarer tests. Both step the same
// fixed-point values, so they give the same pixels.
#include "platform/gs/GsDrawState.h"
#include "platform/gs/GsRegs.h"
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The pixel loop's helpers must sit in it, whatever the compiler weighs.
#define GS_INLINE inline __attribute__((always_inline))

namespace {

// Interpolated values landing a hair under a whole number still count as it.
const double kBias = 1.0 / 4096;
// Fraction bits of the stepped values: colours and fog, depth, linear texture coordinates.
const int kCBits = 32, kZBits = 20, kUBits = 24;

// Within the limit (2^62 by default) whatever the value was.
inline int64_t ToFixed(double v, int bits, double kLimit = 4611686018427387904.0) {
    double f = v * (double)((uint64_t)1 << bits);
    if (!(f > -kLimit)) return f != f ? 0 : -(int64_t)(kLimit);
    if (f > kLimit) return (int64_t)kLimit;
    int64_t i = (int64_t)f;
    return (double)i > f ? i - 1 : i;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
inline int Byte(int64_t v) {
    int64_t i = v >> kCBits;
    return i < 0 ? 0 : i > 255 ? 255 : (int)i;
}
inline uint32_t Depth(int64_t v, uint32_t zmax) {
    int64_t i = v >> kZBits;
    return i < 0 ? 0 : (uint64_t)i > zmax ? zmax : (uint32_t)i;
}

// Texel coordinates (1/256 texel) are kept within 2^30 texels, whatever Q did, so the
// filters' neighbours never overflow.
const int64_t kTexelLimit = (int64_t)1 << 38;
inline int64_t Texel256(double v) {
    if (!(v > -(double)kTexelLimit)) return v != v ? 0 : -kTexelLimit;
    if (v > (double)kTexelLimit) return kTexelLimit;
    return (int64_t)std::floor(v);
}
inline int64_t TexelClamp(int64_t v) { return v < -kTexelLimit ? -kTexelLimit : v > kTexelLimit ? kTexelLimit : v; }

inline bool AlphaPass(int atst, int a, int ref) {
    switch (atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < ref;
    case 3: return a <= ref;
    case 4: return a == ref;
    case 5: return a >= ref;
    case 6: return a > ref;
    default: return a != ref;
    }
}

// A row's addresses in one buffer.
struct RowAddr {
    const GsLayout *l;
    uint32_t base, rowPages, yv, mask;
    int shift, xm;
    void Set(const GsLayout *layout, uint32_t bp, int bw, int y) {
        l = layout;
        y &= 2047;
        uint32_t perRow = l->widePages ? (uint32_t)bw >> 1 : (uint32_t)bw;
        rowPages = (uint32_t)(y >> l->pageHShift) * perRow;
        yv = l->yt[y & ((1 << l->pageHShift) - 1)];
        base = bp;
        shift = 6 + l->unitShift;
        xm = (1 << l->pageWShift) - 1;
        mask = ((uint32_t)kGsMemWords << l->unitShift) - 1;
    }
    uint32_t At(int x) const {
        x &= 2047;
        uint32_t page = rowPages + (uint32_t)(x >> l->pageWShift);
        return (((base + page * 32) << shift) + (l->xt[x & xm] ^ yv)) & mask;
    }
};

inline uint32_t Read(const uint32_t *w, int bits, uint32_t a) {
    if (bits == 16) return ((const uint16_t *)w)[a];
    if (bits == 24) return w[a] & 0xFFFFFF;
    return w[a];
}

inline void Write(uint32_t *w, int bits, uint32_t a, uint32_t v, uint32_t keep) {
    if (bits == 16) {
        uint16_t &h = ((uint16_t *)w)[a];
        h = (uint16_t)((h & keep) | (v & ~keep));
    } else {
        if (bits == 24) keep |= 0xFF000000u;
        w[a] = (w[a] & keep) | (v & ~keep);
    }
}

// The values at the first pixel of a row and their steps to the next.
struct Span {
    int64_t c[4], dc[4];
    int64_t f, df;
    int64_t z, dz;
    bool persp;
    int64_t u, v, du, dv;
    double s, t, q, ds, dt, dq;
    void Step() {
        for (int i = 0; i < 4; i++) c[i] += dc[i];
        f += df;
        z += dz;
        StepTex();
    }
    void StepTex() {
        if (persp) {
            s += ds;
            t += dt;
            q += dq;
        } else {
            u += du;
            v += dv;
        }
    }
    // The texel coordinates (1/256 texel, level 0) and the Q of this pixel.
    void Tex(const GsDraw::State &st, int64_t &tu, int64_t &tv) const {
        if (persp) {
            double rq = 1.0 / q;
            tu = Texel256(s * rq * st.texW * 256.0);
            tv = Texel256(t * rq * st.texH * 256.0);
        } else {
            tu = TexelClamp(u >> (kUBits - 8));
            tv = TexelClamp(v >> (kUBits - 8));
        }
    }
};

// Linear coordinates with a tiny Q can be anything: within 2^50 a row of 2048 steps never
// overflows, and still reaches far past any texture.
const double kULimit = 1125899906842624.0; // 2^50

void MakeStq(const GsAttrs &at, double fx, double fy, Span &sp) {
    sp.s = at.p[kGsS].At(fx, fy);
    sp.t = at.p[kGsT].At(fx, fy);
    sp.q = at.p[kGsQ].At(fx, fy);
    sp.ds = at.p[kGsS].dx;
    sp.dt = at.p[kGsT].dx;
    sp.dq = at.p[kGsQ].dx;
}

// The values a row starts with; `stq` also those of perspective STQ (the general path's level of
// detail reads Q whatever the row steps).
void MakeSpan(const GsDraw::State &s, const GsAttrs &at, int y, int x0, Span &sp, bool stq) {
    const double fy = y, fx = x0;
    const GsSpanPlan &plan = at.plan;
    for (int i = 0; i < 4; i++) {
        sp.c[i] = plan.still & (1u << i) ? plan.stillValue[i] : ToFixed(at.p[kGsR + i].At(fx, fy) + kBias, kCBits);
        sp.dc[i] = plan.dc[i];
    }
    sp.f = sp.z = 0;
    sp.df = plan.df;
    sp.dz = plan.dz;
    if (plan.fog)
        sp.f = plan.still & (1u << kGsF) ? plan.stillValue[kGsF] : ToFixed(at.p[kGsF].At(fx, fy) + kBias, kCBits);
    if (plan.depth)
        sp.z = plan.still & (1u << kGsZ) ? plan.stillValue[kGsZ] : ToFixed(at.p[kGsZ].At(fx, fy) + kBias, kZBits);
    sp.persp = false;
    sp.u = sp.v = sp.du = sp.dv = 0;
    sp.s = sp.t = sp.ds = sp.dt = sp.dq = 0;
    sp.q = 1;
    if (!plan.tex) return;
    // Linear texture coordinates when Q cannot change across the row.
    sp.persp = plan.persp;
    if (s.fst) {
        sp.u = ToFixed(at.p[kGsU].At(fx, fy), kUBits, kULimit);
        sp.v = ToFixed(at.p[kGsV].At(fx, fy), kUBits, kULimit);
        sp.du = plan.du;
        sp.dv = plan.dv;
    } else if (!sp.persp) {
        if (plan.stillQ) {
            sp.u = ToFixed(at.p[kGsS].At(fx, fy) * plan.rq * s.texW, kUBits, kULimit);
            sp.v = ToFixed(at.p[kGsT].At(fx, fy) * plan.rq * s.texH, kUBits, kULimit);
            sp.du = plan.du;
            sp.dv = plan.dv;
        } else {
            double q = at.p[kGsQ].At(fx, fy), rq = 1.0 / q;
            sp.u = ToFixed(at.p[kGsS].At(fx, fy) * rq * s.texW, kUBits, kULimit);
            sp.v = ToFixed(at.p[kGsT].At(fx, fy) * rq * s.texH, kUBits, kULimit);
            sp.du = ToFixed(at.p[kGsS].dx * rq * s.texW, kUBits, kULimit);
            sp.dv = ToFixed(at.p[kGsT].dx * rq * s.texH, kUBits, kULimit);
        }
    }
    if (stq) MakeStq(at, fx, fy, sp);
}

// Texture function over 8-bit values.
inline void Tfx(const GsTexSetup &t, GsTexel c, int &r, int &g, int &b, int &a) {
    int tr = c & 0xFF, tg = (c >> 8) & 0xFF, tb = (c >> 16) & 0xFF, ta = c >> 24;
    switch (t.tfx) {
    case 0:
        r = Clamp255(r * tr >> 7);
        g = Clamp255(g * tg >> 7);
        b = Clamp255(b * tb >> 7);
        if (t.tcc) a = Clamp255(a * ta >> 7);
        break;
    case 1:
        r = tr;
        g = tg;
        b = tb;
        if (t.tcc) a = ta;
        break;
    default:
        r = Clamp255((r * tr >> 7) + a);
        g = Clamp255((g * tg >> 7) + a);
        b = Clamp255((b * tb >> 7) + a);
        if (t.tcc) a = t.tfx == 2 ? Clamp255(ta + a) : ta;
        break;
    }
}

uint64_t General(const GsDraw::State &s, uint32_t *words, Span &sp, int y, int x0, int x1, float lod) {
    RowAddr fb, zb;
    fb.Set(s.fl, s.fbp, s.fbw, y);
    bool useZ = s.zbits != 0;
    if (useZ) zb.Set(s.zl, s.zbp, s.fbw, y);
    else zb = fb;
    const int *dmRow = s.dm[y & 3];
    uint64_t n = 0;
    for (int x = x0; x <= x1; x++, n++, sp.Step()) {
        int r = Byte(sp.c[0]), g = Byte(sp.c[1]), b = Byte(sp.c[2]), a = Byte(sp.c[3]);
        if (s.tme) {
            int64_t u, v;
            sp.Tex(s, u, v);
            float l = s.tex.perPixelLod ? GsTexLod(s.tex, (float)sp.q) : lod;
            Tfx(s.tex, GsTexSample(s.tex, u, v, l), r, g, b, a);
        }
        if (s.fge) {
            int f = Byte(sp.f);
            r = (f * r + (255 - f) * s.fogr) >> 8;
            g = (f * g + (255 - f) * s.fogg) >> 8;
            b = (f * b + (255 - f) * s.fogb) >> 8;
        }
        bool writeFb = true, writeZ = useZ && !s.zmsk, writeA = true;
        if (s.ate && !AlphaPass(s.atst, a, s.aref)) {
            switch (s.afail) {
            case 0: continue;
            case 1: writeZ = false; break;
            case 2: writeFb = false; break;
            default:
                writeZ = false;
                writeA = false;
                break;
            }
        }
        uint32_t fa = fb.At(x);
        uint32_t dst = 0;
        bool haveDst = false;
        if (s.date && s.fbits != 24) {
            dst = Read(words, s.fbits, fa);
            haveDst = true;
            int bit = s.fbits == 16 ? (int)(dst >> 15) & 1 : (int)(dst >> 31);
            if (bit != s.datm) continue;
        }
        uint32_t za = useZ ? zb.At(x) : 0;
        uint32_t z = Depth(sp.z, s.zmax);
        if (s.zte) {
            bool pass;
            switch (s.ztst) {
            case 0: pass = false; break;
            case 1: pass = true; break;
            case 2: pass = !useZ || z >= Read(words, s.zbits, za); break;
            default: pass = !useZ || z > Read(words, s.zbits, za); break;
            }
            if (!pass) continue;
        }
        if (writeFb) {
            bool blend = s.abe && !(s.pabe && a < 0x80);
            uint32_t keep = s.fbmsk;
            if (!writeA) keep |= s.fbits == 16 ? 0x8000u : 0xFF000000u;
            if (blend) {
                if (!haveDst) dst = Read(words, s.fbits, fa);
                int cd[3], ad;
                if (s.fbits == 16) {
                    cd[0] = (dst & 0x1F) << 3;
                    cd[1] = ((dst >> 5) & 0x1F) << 3;
                    cd[2] = ((dst >> 10) & 0x1F) << 3;
                    ad = dst & 0x8000 ? 0x80 : 0;
                } else {
                    cd[0] = dst & 0xFF;
                    cd[1] = (dst >> 8) & 0xFF;
                    cd[2] = (dst >> 16) & 0xFF;
                    ad = s.fbits == 24 ? 0x80 : (int)(dst >> 24);
                }
                int cs[3] = {r, g, b};
                int c = s.bc == 0 ? a : s.bc == 1 ? ad : s.bfix;
                int out[3];
                for (int i = 0; i < 3; i++) {
                    int av = s.ba == 0 ? cs[i] : s.ba == 1 ? cd[i] : 0;
                    int bv = s.bb == 0 ? cs[i] : s.bb == 1 ? cd[i] : 0;
                    int dv = s.bd == 0 ? cs[i] : s.bd == 1 ? cd[i] : 0;
                    out[i] = ((av - bv) * c >> 7) + dv;
                }
                r = out[0];
                g = out[1];
                b = out[2];
            }
            if (s.dither) {
                int dm = dmRow[x & 3];
                r += dm;
                g += dm;
                b += dm;
            }
            if (s.colclamp) {
                r = Clamp255(r);
                g = Clamp255(g);
                b = Clamp255(b);
            } else {
                r &= 0xFF;
                g &= 0xFF;
                b &= 0xFF;
            }
            uint32_t out;
            if (s.fbits == 16) {
                uint32_t abit = s.fba ? 1 : (uint32_t)(a >> 7) & 1;
                out = (uint32_t)(r >> 3) | (uint32_t)(g >> 3) << 5 | (uint32_t)(b >> 3) << 10 | abit << 15;
            } else {
                uint32_t ao = (uint32_t)a | (s.fba ? 0x80u : 0u);
                out = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | ao << 24;
            }
            Write(words, s.fbits, fa, out, keep);
        }
        if (writeZ) Write(words, s.zbits, za, z, 0);
    }
    return n;
}

#if defined(__SSE2__)

// What the fast path can take: a 32-bit frame, no alpha or destination alpha test, fog, mask,
// PABE or wrapping colours, and one texture level with a fixed filter.
bool FastUsable(const GsDraw::State &s) {
    return s.fbits == 32 && !s.ate && !s.date && !s.fge && !s.fbmsk && !s.pabe && s.colclamp && !s.dither &&
           !(s.tme && s.tex.perPixelLod);
}

struct FastTex {
    const GsTexLevel *l;
    int wms, wmt;
    int shift;
};

// A level's texel lookup with its wrap modes; kRepeat when both repeat.
template <bool kRepeat> struct Wrap {
    int w, h, wm, hm, shift;
    int wms, wmt, minU, maxU, minV, maxV;
    const GsTexel *texels;
    explicit Wrap(const FastTex &ft)
        : w(ft.l->w), h(ft.l->h), wm(ft.l->w - 1), hm(ft.l->h - 1), shift(ft.l->wShift), wms(ft.wms), wmt(ft.wmt),
          minU(ft.l->minU), maxU(ft.l->maxU), minV(ft.l->minV), maxV(ft.l->maxV), texels(ft.l->texels) {}
    int U(int i) const { return kRepeat ? i & wm : GsWrapCoord(i, wms, w, minU, maxU); }
    int V(int j) const { return kRepeat ? j & hm : GsWrapCoord(j, wmt, h, minV, maxV); }
    const GsTexel *Row(int j) const { return texels + ((size_t)V(j) << shift); }
};

// Two pixels' texels side by side (the first pixel's lanes low, the second's high), filtered.
template <int kFilter, bool kRepeat>
GS_INLINE __m128i Texels(const Wrap<kRepeat> &w, int64_t ua, int64_t va, int64_t ub, int64_t vb, int level) {
    const __m128i zero = _mm_setzero_si128();
    ua >>= level;
    va >>= level;
    ub >>= level;
    vb >>= level;
    if (kFilter == 1) {
        GsTexel a = w.Row((int)(va >> 8))[w.U((int)(ua >> 8))], b = w.Row((int)(vb >> 8))[w.U((int)(ub >> 8))];
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)a), _mm_cvtsi32_si128((int)b)), zero);
    }
    ua -= 128;
    va -= 128;
    ub -= 128;
    vb -= 128;
    int ia = (int)(ua >> 8), ja = (int)(va >> 8), ib = (int)(ub >> 8), jb = (int)(vb >> 8);
    int ia0 = w.U(ia), ia1 = w.U(ia + 1), ib0 = w.U(ib), ib1 = w.U(ib + 1);
    const GsTexel *ra0 = w.Row(ja), *ra1 = w.Row(ja + 1), *rb0 = w.Row(jb), *rb1 = w.Row(jb + 1);
    auto pair = [zero](GsTexel a, GsTexel b) {
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)a), _mm_cvtsi32_si128((int)b)), zero);
    };
    __m128i tl = pair(ra0[ia0], rb0[ib0]), tr = pair(ra0[ia1], rb0[ib1]);
    __m128i bl = pair(ra1[ia0], rb1[ib0]), br = pair(ra1[ia1], rb1[ib1]);
    const __m128i c256 = _mm_set1_epi16(256);
    // Each pixel's fraction in its four lanes.
    __m128i wu = _mm_cvtsi32_si128((int)((ua & 255) | (ub & 255) << 16));
    __m128i wv = _mm_cvtsi32_si128((int)((va & 255) | (vb & 255) << 16));
    wu = _mm_unpacklo_epi32(_mm_unpacklo_epi16(wu, wu), _mm_unpacklo_epi16(wu, wu));
    wv = _mm_unpacklo_epi32(_mm_unpacklo_epi16(wv, wv), _mm_unpacklo_epi16(wv, wv));
    __m128i wu1 = _mm_sub_epi16(c256, wu), wv1 = _mm_sub_epi16(c256, wv);
    __m128i top = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tl, wu1), _mm_mullo_epi16(tr, wu)), 8);
    __m128i bot = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(bl, wu1), _mm_mullo_epi16(br, wu)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wv1), _mm_mullo_epi16(bot, wv)), 8);
}

// A row's addresses with everything in locals (the frame's stores could alias the tables).
struct FastRow {
    const uint32_t *xt;
    uint32_t base, rowPages, yv, mask;
    int shift, pw, xm;
    explicit FastRow(const RowAddr &r)
        : xt(r.l->xt), base(r.base), rowPages(r.rowPages), yv(r.yv), mask(r.mask), shift(r.shift), pw(r.l->pageWShift),
          xm(r.xm) {}
    uint32_t At(int x) const {
        x &= 2047;
        uint32_t page = rowPages + (uint32_t)(x >> pw);
        return (((base + page * 32) << shift) + (xt[x & xm] ^ yv)) & mask;
    }
    // Pixels x and x + 1: one page unless x ends a page's row.
    GS_INLINE void Pair(int x, uint32_t &a, uint32_t &b) const {
        x &= 2047;
        if ((x & xm) == xm) {
            a = At(x);
            b = At(x + 1);
            return;
        }
        uint32_t page = ((base + (rowPages + (uint32_t)(x >> pw)) * 32) << shift);
        a = (page + (xt[x & xm] ^ yv)) & mask;
        b = (page + (xt[(x + 1) & xm] ^ yv)) & mask;
    }
};

// kFilter: 0 no texture, 1 nearest, 2 bilinear; kPersp: STQ divided at each pixel. Pixels go
// two at a time through the colour work, each in one half of the registers.
template <int kFilter, bool kRepeat, bool kPersp, bool kBlend, bool kZ>
uint64_t Fast(const GsDraw::State &s, uint32_t *__restrict words, Span &sp, int y, int x0, int x1, const FastTex &ft) {
    RowAddr fbr, zbr;
    fbr.Set(s.fl, s.fbp, s.fbw, y);
    if (kZ) zbr.Set(s.zl, s.zbp, s.fbw, y);
    else zbr = fbr;
    const FastRow fb(fbr), zb(zbr);
    const int zbits = s.zbits;
    const uint32_t zmax = s.zmax;
    const bool zTest = kZ && s.zte && s.ztst >= 2, zWrite = kZ && !s.zmsk;
    const bool zGreater = s.ztst == 3;
    const __m128i rgbMask = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1), aMask = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    const __m128i max255 = _mm_set1_epi16(255), zero = _mm_setzero_si128();
    // The blend's operands as lane masks of Cs and Cd.
    auto sel = [](int which, int of) { return which == of ? _mm_set1_epi16(-1) : _mm_setzero_si128(); };
    const __m128i aS = sel(s.ba, 0), aD = sel(s.ba, 1), bS = sel(s.bb, 0), bD = sel(s.bb, 1), dS = sel(s.bd, 0),
                  dD = sel(s.bd, 1);
    const int bc = s.bc;
    const __m128i fix = _mm_set1_epi16((short)s.bfix);
    const __m128i fba = s.fba ? _mm_set_epi16(0x80, 0, 0, 0, 0x80, 0, 0, 0) : zero;
    const int tfx = s.tex.tfx;
    const bool tcc = s.tex.tcc;
    const Wrap<kRepeat> wrap(kFilter ? ft : FastTex{&s.tex.level[0], 0, 0, 0});
    const int level = ft.shift;
    // The colours as two pairs of 32.32 values; their whole parts are the high words.
    __m128i c01 = _mm_set_epi64x(sp.c[1], sp.c[0]), c23 = _mm_set_epi64x(sp.c[3], sp.c[2]);
    const __m128i d01 = _mm_set_epi64x(sp.dc[1], sp.dc[0]), d23 = _mm_set_epi64x(sp.dc[3], sp.dc[2]);
    int64_t zf = sp.z;
    const int64_t dz = sp.dz;
    int64_t tu = sp.u, tv = sp.v;
    const int64_t du = sp.du, dv = sp.dv;
    double ts = sp.s, tt = sp.t, tq = sp.q;
    const double ds = sp.ds, dt = sp.dt, dq = sp.dq;
    const double texW = s.texW * 256.0, texH = s.texH * 256.0;
    // What one pixel needs of the stepped values, then the step to the next.
    auto depth = [&](uint32_t &z) {
        int64_t zi = zf >> kZBits;
        z = zi < 0 ? 0 : (uint64_t)zi > zmax ? zmax : (uint32_t)zi;
    };
    auto coords = [&](int64_t &u, int64_t &v) {
        if (kPersp) {
            double rq = 1.0 / tq;
            u = Texel256(ts * rq * texW);
            v = Texel256(tt * rq * texH);
        } else {
            u = TexelClamp(tu >> (kUBits - 8));
            v = TexelClamp(tv >> (kUBits - 8));
        }
    };
    auto colour = [&]() {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(c01), _mm_castsi128_ps(c23), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    auto step = [&]() {
        c01 = _mm_add_epi64(c01, d01);
        c23 = _mm_add_epi64(c23, d23);
        zf += dz;
        if (kFilter) {
            if (kPersp) {
                ts += ds;
                tt += dt;
                tq += dq;
            } else {
                tu += du;
                tv += dv;
            }
        }
    };
    auto zPass = [&](uint32_t z, uint32_t za) {
        if (!zTest) return true;
        uint32_t zd = zbits == 16 ? ((const uint16_t *)words)[za] : zbits == 24 ? words[za] & 0xFFFFFF : words[za];
        return zGreater ? z > zd : z >= zd;
    };
    for (int x = x0; x <= x1; x += 2) {
        // Pixel a is x, pixel b the next one (or a again at the end of the row).
        const bool hasB = x < x1;
        uint32_t za = 0, zbAddr = 0, zva = 0, zvb = 0;
        int64_t ua = 0, va = 0, ub = 0, vb = 0;
        if (kZ) {
            depth(zva);
            if (hasB) zb.Pair(x, za, zbAddr);
            else za = zb.At(x);
        }
        if (kFilter) coords(ua, va);
        __m128i hiA = colour(), hiB = hiA;
        step();
        if (hasB) {
            if (kZ) depth(zvb);
            if (kFilter) coords(ub, vb);
            hiB = colour();
            step();
        } else {
            zvb = zva;
            zbAddr = za;
            ub = ua;
            vb = va;
        }
        const bool passA = !kZ || zPass(zva, za), passB = hasB && (!kZ || zPass(zvb, zbAddr));
        if (!passA && !passB) continue;
        __m128i c = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(hiA, hiB), zero), max255);
        if (kFilter) {
            __m128i tx = Texels<kFilter, kRepeat>(wrap, ua, va, ub, vb, level);
            __m128i fragA = _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF);
            __m128i m = _mm_srli_epi16(_mm_mullo_epi16(c, tx), 7);
            __m128i rgb, a;
            switch (tfx) {
            case 0:
                rgb = m;
                a = tcc ? m : c;
                break;
            case 1:
                rgb = tx;
                a = tcc ? tx : c;
                break;
            case 2:
                rgb = _mm_add_epi16(m, fragA);
                a = tcc ? _mm_add_epi16(tx, fragA) : c;
                break;
            default:
                rgb = _mm_add_epi16(m, fragA);
                a = tcc ? tx : c;
                break;
            }
            c = _mm_min_epi16(_mm_or_si128(_mm_and_si128(rgb, rgbMask), _mm_and_si128(a, aMask)), max255);
        }
        uint32_t fa, fbB;
        if (hasB) fb.Pair(x, fa, fbB);
        else fa = fbB = fb.At(x);
        if (kBlend) {
            __m128i d = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128((int)words[fa]), _mm_cvtsi32_si128((int)words[fbB])), zero);
            __m128i av = _mm_or_si128(_mm_and_si128(c, aS), _mm_and_si128(d, aD));
            __m128i bv = _mm_or_si128(_mm_and_si128(c, bS), _mm_and_si128(d, bD));
            __m128i dv = _mm_or_si128(_mm_and_si128(c, dS), _mm_and_si128(d, dD));
            __m128i cv = bc == 0   ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF)
                         : bc == 1 ? _mm_shufflehi_epi16(_mm_shufflelo_epi16(d, 0xFF), 0xFF)
                                   : fix;
            __m128i diff = _mm_sub_epi16(av, bv);
            __m128i lo = _mm_mullo_epi16(diff, cv), hiw = _mm_mulhi_epi16(diff, cv);
            __m128i pa = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hiw), 7), pb = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hiw), 7);
            __m128i res = _mm_add_epi16(_mm_packs_epi32(pa, pb), dv);
            c = _mm_or_si128(_mm_and_si128(res, rgbMask), _mm_and_si128(c, aMask));
        }
        __m128i out = _mm_packus_epi16(_mm_or_si128(c, fba), zero);
        if (passA) words[fa] = (uint32_t)_mm_cvtsi128_si32(out);
        if (passB) words[fbB] = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(out, 4));
        if (zWrite) {
            auto put = [&](uint32_t addr, uint32_t z) {
                if (zbits == 16) ((uint16_t *)words)[addr] = (uint16_t)z;
                else if (zbits == 24) words[addr] = (words[addr] & 0xFF000000u) | z;
                else words[addr] = z;
            };
            if (passA) put(za, zva);
            if (passB) put(zbAddr, zvb);
        }
    }
    return (uint64_t)(x1 - x0 + 1);
}

typedef uint64_t FastFunc(const GsDraw::State &, uint32_t *, Span &, int, int, int, const FastTex &);

template <int kFilter, bool kRepeat, bool kPersp> FastFunc *Pick(bool blend, bool z) {
    if (blend) return z ? Fast<kFilter, kRepeat, kPersp, true, true> : Fast<kFilter, kRepeat, kPersp, true, false>;
    return z ? Fast<kFilter, kRepeat, kPersp, false, true> : Fast<kFilter, kRepeat, kPersp, false, false>;
}

template <int kFilter> FastFunc *PickTex(bool repeat, bool persp, bool blend, bool z) {
    if (repeat) return persp ? Pick<kFilter, true, true>(blend, z) : Pick<kFilter, true, false>(blend, z);
    return persp ? Pick<kFilter, false, true>(blend, z) : Pick<kFilter, false, false>(blend, z);
}

#endif

// The colours over the row stay inside 16-bit lanes.
bool Small(const GsSpanPlan &plan, const Span &sp, int len) {
    for (int i = 0; i < 4; i++) {
        int64_t a, b;
        if (plan.smallSteps) {
            // |c| < 2^62 and |dc x len| < 2^51: no overflow.
            a = sp.c[i] >> kCBits;
            b = (sp.c[i] + sp.dc[i] * len) >> kCBits;
        } else {
            __int128 e = ((__int128)sp.c[i] + (__int128)sp.dc[i] * len) >> kCBits;
            if (e < -30000 || e > 30000) return false;
            a = sp.c[i] >> kCBits;
            b = 0;
        }
        if (a < -30000 || a > 30000 || b < -30000 || b > 30000) return false;
    }
    return true;
}

}

void GsPlanSpans(const GsDraw::State &s, GsAttrs &a, float lod) {
    GsSpanPlan &plan = a.plan;
    plan = GsSpanPlan();
    plan.tex = s.tme;
    plan.fog = s.fge;
    plan.depth = s.zbits != 0 || s.zte;
    for (int i = 0; i < 4; i++) plan.dc[i] = ToFixed(a.p[kGsR + i].dx, kCBits);
    if (plan.fog) plan.df = ToFixed(a.p[kGsF].dx, kCBits);
    if (plan.depth) plan.dz = ToFixed(a.p[kGsZ].dx, kZBits);
    plan.smallSteps = true;
    for (int i = 0; i < 4; i++)
        if (plan.dc[i] <= -((int64_t)1 << 40) || plan.dc[i] >= ((int64_t)1 << 40)) plan.smallSteps = false;
    for (int i = kGsR; i <= kGsZ; i++) {
        if (a.p[i].dx != 0 || a.p[i].dy != 0) continue;
        plan.still |= 1u << i;
        plan.stillValue[i] = ToFixed(a.p[i].c + kBias, i == kGsZ ? kZBits : kCBits);
    }
    plan.persp = s.tme && !s.fst && a.p[kGsQ].dx != 0;
    if (s.tme && !s.fst && !plan.persp && a.p[kGsQ].dy == 0) {
        plan.stillQ = true;
        plan.rq = 1.0 / a.p[kGsQ].c;
        plan.du = ToFixed(a.p[kGsS].dx * plan.rq * s.texW, kUBits, kULimit);
        plan.dv = ToFixed(a.p[kGsT].dx * plan.rq * s.texH, kUBits, kULimit);
    }
    if (s.tme && s.fst) {
        plan.du = ToFixed(a.p[kGsU].dx, kUBits, kULimit);
        plan.dv = ToFixed(a.p[kGsV].dx, kUBits, kULimit);
    }
#if defined(__SSE2__)
    if (!FastUsable(s)) return;
    int filter = 0;
    if (s.tme) {
        // One level and one filter for the whole primitive.
        const GsTexSetup &t = s.tex;
        int level = 0;
        bool linear;
        if (lod < 0) {
            linear = t.mmag == kGsLinear;
        } else {
            linear = t.mmin == kGsLinear || t.mmin == kGsLinearMipNearest || t.mmin == kGsLinearMipLinear;
            if (t.mmin >= kGsNearestMipNearest && t.mxl > 0) {
                if (t.mmin == kGsNearestMipLinear || t.mmin == kGsLinearMipLinear) {
                    level = (int)std::floor(lod);
                    // Two levels mixed: the general path.
                    if (level < t.mxl && lod != (float)level) return;
                    level = std::min(level, t.mxl);
                } else {
                    level = std::min(t.mxl, (int)std::floor(lod + 0.5f));
                }
            }
        }
        plan.level = &t.level[level];
        plan.shift = level;
        filter = linear ? 2 : 1;
    }
    bool z = s.zbits != 0;
    bool repeat = s.tex.wms == kGsRepeat && s.tex.wmt == kGsRepeat;
    bool persp = plan.persp;
    FastFunc *f = filter == 2   ? PickTex<2>(repeat, persp, s.abe, z)
                  : filter == 1 ? PickTex<1>(repeat, persp, s.abe, z)
                                : Pick<0, true, false>(s.abe, z);
    plan.fast = (void *)f;
#endif
}

uint64_t GsDrawSpan(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, int y, int x0, int x1, float lod) {
    if (!s.fbits) return 0;
    if (s.zte && s.ztst == 0) return (uint64_t)(x1 - x0 + 1);
    Span sp;
    const GsSpanPlan &plan = at.plan;
#if defined(__SSE2__)
    if (plan.fast) {
        MakeSpan(s, at, y, x0, sp, plan.persp);
        if (Small(plan, sp, x1 - x0)) {
            FastTex ft = {plan.level ? plan.level : &s.tex.level[0], s.tex.wms, s.tex.wmt, plan.shift};
            return ((FastFunc *)plan.fast)(s, words, sp, y, x0, x1, ft);
        }
        if (plan.tex && !plan.persp) MakeStq(at, x0, y, sp);
        return General(s, words, sp, y, x0, x1, lod);
    }
#endif
    MakeSpan(s, at, y, x0, sp, plan.tex);
    return General(s, words, sp, y, x0, x1, lod);
}
