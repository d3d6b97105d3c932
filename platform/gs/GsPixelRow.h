#pragma once
// What the pixel pipeline's units share: the fixed-point values a row steps, the fast path's
// lanes and row functions, and the general path a fast row falls back to. The fast path's loops
// are compiled in units of their own (one per instruction set and filter), side by side.
#include "platform/gs/GsDrawState.h"
#include "platform/gs/GsRegs.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The pixel loop's helpers must sit in it, whatever the compiler weighs.
#define GS_INLINE inline __attribute__((always_inline))

// The fast path's loops again for processors with AVX2 (chosen when the program runs).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define GS_FAST_AVX2 1
#endif

// A fast row function: the rows of one primitive, the pixels drawn.
typedef uint64_t GsFastFunc(const GsDraw::State &, const GsAttrs &, uint32_t *, const GsRow *, int, float);

// One row through the general path.
uint64_t GsGeneralRow(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, const GsRow &row, float lod);

// The fast row function for a primitive's settings (`filter` 2 bilinear, 1 nearest, 0 no
// texture): the linear units take 2, the nearest ones 1 and 0; baseline or AVX2.
GsFastFunc *GsFastLinearBaseline(int filter, bool repeat, bool persp, bool blend, int zbits);
GsFastFunc *GsFastNearestBaseline(int filter, bool repeat, bool persp, bool blend, int zbits);
GsFastFunc *GsFastLinearAvx2(int filter, bool repeat, bool persp, bool blend, int zbits);
GsFastFunc *GsFastNearestAvx2(int filter, bool repeat, bool persp, bool blend, int zbits);

namespace {

typedef GsFastFunc FastFunc;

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
const int kTexelLimitBits = 38;
const int64_t kTexelLimit = (int64_t)1 << kTexelLimitBits;
inline int64_t Texel256(double v) {
    if (!(v > -(double)kTexelLimit)) return v != v ? 0 : -kTexelLimit;
    if (v > (double)kTexelLimit) return kTexelLimit;
    return (int64_t)std::floor(v);
}
inline int64_t TexelClamp(int64_t v) { return v < -kTexelLimit ? -kTexelLimit : v > kTexelLimit ? kTexelLimit : v; }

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
    // n steps, leaving what n calls of Step would.
    void Advance(int n) {
        if (n <= 0) return;
        const uint64_t k = (uint64_t)n;
        auto ahead = [k](int64_t v, int64_t d) { return (int64_t)((uint64_t)v + (uint64_t)d * k); };
        for (int i = 0; i < 4; i++) c[i] = ahead(c[i], dc[i]);
        f = ahead(f, df);
        z = ahead(z, dz);
        if (persp) {
            // Sums of doubles, one at a time as Step takes them.
            for (int i = 0; i < n; i++) StepTex();
        } else {
            u = ahead(u, du);
            v = ahead(v, dv);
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

inline void MakeStq(const GsAttrs &at, double fx, double fy, Span &sp) {
    sp.s = at.p[kGsS].At(fx, fy);
    sp.t = at.p[kGsT].At(fx, fy);
    sp.q = at.p[kGsQ].At(fx, fy);
    sp.ds = at.p[kGsS].dx;
    sp.dt = at.p[kGsT].dx;
    sp.dq = at.p[kGsQ].dx;
}

// A row's linear texture coordinates at its first pixel, fixed point, and their steps: UV, or
// STQ whose Q stays the same along the row.
inline void LinearTex(const GsDraw::State &s, const GsAttrs &at, double fx, double fy, Span &sp) {
    const GsSpanPlan &plan = at.plan;
    if (s.fst) {
        sp.u = ToFixed(at.p[kGsU].At(fx, fy), kUBits, kULimit);
        sp.v = ToFixed(at.p[kGsV].At(fx, fy), kUBits, kULimit);
        sp.du = plan.du;
        sp.dv = plan.dv;
    } else if (plan.stillQ) {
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

// The values a row starts with; `stq` also those of perspective STQ (the general path's level of
// detail reads Q whatever the row steps).
inline void MakeSpan(const GsDraw::State &s, const GsAttrs &at, int y, int x0, Span &sp, bool stq) {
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
    if (!sp.persp) LinearTex(s, at, fx, fy, sp);
    if (stq) MakeStq(at, fx, fy, sp);
}

// The fast path's lanes, each mask in both halves of a register.
enum { kTfxMod, kTfxTex, kTfxFrag, kTfxAdd, kAS, kAD, kBS, kBD, kDS, kDD, kCS, kCD, kFix, kFba, kLaneMasks };
static_assert(kLaneMasks <= GsFastSetup::kLanes, "lane masks");

// Pixels a row is drawn in at a time: each pass below runs over them before the next starts.
const int kChunk = 32;

} // namespace
