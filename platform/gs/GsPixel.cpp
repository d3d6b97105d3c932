// The per-pixel pipeline over one row of a primitive.
#include "platform/gs/GsDrawState.h"
#include "platform/gs/GsRegs.h"
#include <algorithm>
#include <cmath>

namespace {

// Interpolated values landing a hair under a whole number still count as it.
const double kBias = 1.0 / 4096;

inline int Byte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return (int)(v + kBias);
}

inline uint32_t Depth(double v, uint32_t zmax) {
    if (!(v > 0)) return 0;
    if (v >= (double)zmax) return zmax;
    return (uint32_t)(uint64_t)(v + kBias);
}

// A texel coordinate in 1/256 texel, kept far inside int64 whatever Q did.
inline int64_t Fixed(double v) {
    const double kLimit = 1099511627776.0; // 2^40
    if (!(v > -kLimit)) return v != v ? 0 : -(int64_t)kLimit;
    if (v > kLimit) return (int64_t)kLimit;
    return (int64_t)std::floor(v);
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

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

// A row's address helper for one buffer.
struct RowAddr {
    const GsLayout *l;
    uint32_t base;
    uint32_t rowPages;
    uint32_t yv;
    int shift;
    int xm;
    uint32_t mask;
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

}

uint64_t GsDrawSpan(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, int y, int x0, int x1, float lod) {
    if (!s.fbits) return 0;
    RowAddr fb, zb;
    fb.Set(s.fl, s.fbp, s.fbw, y);
    bool useZ = s.zbits != 0;
    if (useZ) zb.Set(s.zl, s.zbp, s.fbw, y);
    const double fy = y, fx = x0;
    double v[kGsAttrs], d[kGsAttrs];
    for (int i = 0; i < kGsAttrs; i++) {
        v[i] = at.p[i].At(fx, fy);
        d[i] = at.p[i].dx;
    }
    const int *dmRow = s.dm[y & 3];
    uint64_t n = 0;
    for (int x = x0; x <= x1; x++, n++) {
        if (x > x0)
            for (int i = 0; i < kGsAttrs; i++) v[i] += d[i];
        int r = Byte(v[kGsR]), g = Byte(v[kGsG]), b = Byte(v[kGsB]), a = Byte(v[kGsA]);
        if (s.tme) {
            int64_t u, t;
            float q = (float)v[kGsQ];
            if (s.fst) {
                u = Fixed(v[kGsU] * 256.0);
                t = Fixed(v[kGsV] * 256.0);
            } else {
                double rq = 1.0 / v[kGsQ];
                u = Fixed(v[kGsS] * rq * s.texW * 256.0);
                t = Fixed(v[kGsT] * rq * s.texH * 256.0);
            }
            float l = s.tex.perPixelLod ? GsTexLod(s.tex, q) : lod;
            GsTexel c = GsTexSample(s.tex, u, t, l);
            int tr = c & 0xFF, tg = (c >> 8) & 0xFF, tb = (c >> 16) & 0xFF, ta = c >> 24;
            switch (s.tex.tfx) {
            case 0:
                r = Clamp255(r * tr >> 7);
                g = Clamp255(g * tg >> 7);
                b = Clamp255(b * tb >> 7);
                if (s.tex.tcc) a = Clamp255(a * ta >> 7);
                break;
            case 1:
                r = tr;
                g = tg;
                b = tb;
                if (s.tex.tcc) a = ta;
                break;
            default:
                r = Clamp255((r * tr >> 7) + a);
                g = Clamp255((g * tg >> 7) + a);
                b = Clamp255((b * tb >> 7) + a);
                if (s.tex.tcc) a = s.tex.tfx == 2 ? Clamp255(ta + a) : ta;
                break;
            }
        }
        if (s.fge) {
            int f = Byte(v[kGsF]);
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
        uint32_t za = 0;
        if (useZ) {
            za = zb.At(x);
        }
        uint32_t z = Depth(v[kGsZ], s.zmax);
        if (useZ && s.zte) {
            bool pass;
            switch (s.ztst) {
            case 0: pass = false; break;
            case 1: pass = true; break;
            case 2: pass = z >= Read(words, s.zbits, za); break;
            default: pass = z > Read(words, s.zbits, za); break;
            }
            if (!pass) continue;
        } else if (!useZ && s.zte && s.ztst == 0) {
            continue;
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
