// The per-pixel pipeline over the rows of a primitive: a general path for every setting, and a
// fast one (SSE2, and the same again for AVX2 processors) for the usual 32-bit frame without the
// rarer tests. Both step the same fixed-point values, so they give the same pixels.
#include "platform/gs/GsPixelRow.h"

namespace {
// Both a and ref are compared as plain integers; the last case is "not equal" and also takes
// whatever value falls outside 0 to 6.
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
    // base is in blocks and rowPages counts the pages before the row's first; yv is the row's half
    // of the in-page XOR, and mask wraps the sum in the format's own units.
    uint32_t base, rowPages, yv, mask;
    int shift, xm;
    // Does the part of GsLayoutAddress that depends on y once, leaving At the part that depends on
    // x. With 64 x 32 pages and bw 10, y = 40 gives rowPages 10 and yv = yt[8].
    void Set(const GsLayout *layout, uint32_t bp, int bw, int y) {
        l = layout;
        y &= 2047;
        uint32_t perRow = l->widePages ? (uint32_t)bw >> 1 : (uint32_t)bw;
        rowPages = (uint32_t)(y >> l->pageHShift) * perRow;
        yv = l->yt[y & ((1 << l->pageHShift) - 1)];
        base = bp;
        // A block is 64 words, hence the 6; each step of unitShift doubles the units in it, so a
        // block is 128 halfwords in a 16-bit format.
        shift = 6 + l->unitShift;
        xm = (1 << l->pageWShift) - 1;
        mask = ((uint32_t)kGsMemWords << l->unitShift) - 1;
    }
    // Set must have run for this row first. In a format with 64-pixel pages, x = 100 lands one
    // page further on, at column 36 of it.
    uint32_t At(int x) const {
        x &= 2047;
        uint32_t page = rowPages + (uint32_t)(x >> l->pageWShift);
        return (((base + page * 32) << shift) + (l->xt[x & xm] ^ yv)) & mask;
    }
};

// The address is in the layout's units, so 16-bit formats index halfwords and the others words.
inline uint32_t Read(const uint32_t *w, int bits, uint32_t a) {
    if (bits == 16) return ((const uint16_t *)w)[a];
    if (bits == 24) return w[a] & 0xFFFFFF;
    return w[a];
}

// Bits set in keep stay as they are in memory and the rest come from v. The mask must already be
// in the buffer's own pixel format: for 16-bit pixels just its low half counts.
inline void Write(uint32_t *w, int bits, uint32_t a, uint32_t v, uint32_t keep) {
    if (bits == 16) {
        uint16_t &h = ((uint16_t *)w)[a];
        h = (uint16_t)((h & keep) | (v & ~keep));
    } else {
        // A 24-bit pixel does not own its word's top byte, where the H formats keep their pixels.
        if (bits == 24) keep |= 0xFF000000u;
        w[a] = (w[a] & keep) | (v & ~keep);
    }
}

// Texture function over 8-bit values.
inline void Tfx(const GsTexSetup &t, GsTexel c, int &r, int &g, int &b, int &a) {
    int tr = c & 0xFF, tg = (c >> 8) & 0xFF, tb = (c >> 16) & 0xFF, ta = c >> 24;
    switch (t.tfx) {
    case 0:
        // 0x80 stands for one: 200 * 128 >> 7 stays 200, while 200 * 200 >> 7 is 312 and clamps to
        // 255.
        r = Clamp255(r * tr >> 7);
        g = Clamp255(g * tg >> 7);
        b = Clamp255(b * tb >> 7);
        // Without TCC the fragment's own alpha goes on to the tests and the blend.
        if (t.tcc) a = Clamp255(a * ta >> 7);
        break;
    case 1:
        r = tr;
        g = tg;
        b = tb;
        if (t.tcc) a = ta;
        break;
    default:
        // The colours add the fragment's alpha, so a must not be replaced before all three are
        // done.
        r = Clamp255((r * tr >> 7) + a);
        g = Clamp255((g * tg >> 7) + a);
        b = Clamp255((b * tb >> 7) + a);
        if (t.tcc) a = t.tfx == 2 ? Clamp255(ta + a) : ta;
        break;
    }
}

// Expects the span already advanced to x0, and x1 is included. The result counts the pixels
// visited, also those a test rejects.
uint64_t General(const GsDraw::State &s, uint32_t *words, Span &sp, int y, int x0, int x1, float lod) {
    RowAddr fb, zb;
    fb.Set(s.fl, s.fbp, s.fbw, y);
    bool useZ = s.zbits != 0;
    // Depth has its own base and layout but shares the frame's buffer width.
    if (useZ) zb.Set(s.zl, s.zbp, s.fbw, y);
    else zb = fb;
    const int *dmRow = s.dm[y & 3];
    uint64_t n = 0;
    // Counting and stepping sit in the loop header so that a pixel dropped with continue still
    // moves the span on; otherwise the rest of the row would shift.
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
            // Weights add up to 255 but the shift divides by 256: f = 128, r = 200 and a fog
            // colour of 100 give 38300 >> 8 = 149. Alpha is left alone.
            r = (f * r + (255 - f) * s.fogr) >> 8;
            g = (f * g + (255 - f) * s.fogg) >> 8;
            b = (f * b + (255 - f) * s.fogb) >> 8;
        }
        bool writeFb = true, writeZ = useZ && !s.zmsk, writeA = true;
        // A failed alpha test does not always end the pixel: AFAIL 0 drops it, 1 still writes the
        // frame, 2 still writes depth, and 3 writes the frame's colour without its alpha. Those
        // that go on must still pass the later tests.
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
        // A 24-bit frame stores no alpha, so the destination test is passed over for it.
        if (s.date && s.fbits != 24) {
            dst = Read(words, s.fbits, fa);
            haveDst = true;
            int bit = s.fbits == 16 ? (int)(dst >> 15) & 1 : (int)(dst >> 31);
            if (bit != s.datm) continue;
        }
        uint32_t za = useZ ? zb.At(x) : 0;
        uint32_t z = Depth(sp.z, s.zmax);
        // With ZTE off nothing is compared, yet depth may still be written below. Without a depth
        // buffer the two comparing modes pass.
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
            // PABE looks at the alpha after texturing: below 0x80 the source colour is written
            // unblended.
            bool blend = s.abe && !(s.pabe && a < 0x80);
            uint32_t keep = s.fbmsk;
            // Alpha is protected through the write mask: bit 15 of a 16-bit pixel, the top byte of
            // a 32-bit one.
            if (!writeA) keep |= s.fbits == 16 ? 0x8000u : 0xFF000000u;
            if (blend) {
                if (!haveDst) dst = Read(words, s.fbits, fa);
                int cd[3], ad;
                if (s.fbits == 16) {
                    // Five bits widen by shifting alone, so full intensity reads back as 248, not
                    // 255.
                    cd[0] = (dst & 0x1F) << 3;
                    cd[1] = ((dst >> 5) & 0x1F) << 3;
                    cd[2] = ((dst >> 10) & 0x1F) << 3;
                    ad = dst & 0x8000 ? 0x80 : 0;
                } else {
                    cd[0] = dst & 0xFF;
                    cd[1] = (dst >> 8) & 0xFF;
                    cd[2] = (dst >> 16) & 0xFF;
                    // A 24-bit frame has no alpha to read; 0x80 makes the factor exactly one after
                    // the shift by 7.
                    ad = s.fbits == 24 ? 0x80 : (int)(dst >> 24);
                }
                int cs[3] = {r, g, b};
                int c = s.bc == 0 ? a : s.bc == 1 ? ad : s.bfix;
                int out[3];
                for (int i = 0; i < 3; i++) {
                    int av = s.ba == 0 ? cs[i] : s.ba == 1 ? cd[i] : 0;
                    int bv = s.bb == 0 ? cs[i] : s.bb == 1 ? cd[i] : 0;
                    int dv = s.bd == 0 ? cs[i] : s.bd == 1 ? cd[i] : 0;
                    // Source 200 over destination 100 with c = 64 gives (100 * 64 >> 7) + 100 =
                    // 150. The result can go below 0 or above 255, which the clamp or wrap further
                    // down settles.
                    out[i] = ((av - bv) * c >> 7) + dv;
                }
                r = out[0];
                g = out[1];
                b = out[2];
            }
            if (s.dither) {
                // Dither is added before clamping, so a bright pixel saturates instead of spilling
                // into the next channel.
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
                // Wrapping keeps the low eight bits: 300 becomes 44 and -10 becomes 246.
                r &= 0xFF;
                g &= 0xFF;
                b &= 0xFF;
            }
            uint32_t out;
            if (s.fbits == 16) {
                // One bit of alpha remains, set from 0x80 up or forced by FBA. The blend leaves a
                // unchanged, so this is still the source's alpha.
                uint32_t abit = s.fba ? 1 : (uint32_t)(a >> 7) & 1;
                out = (uint32_t)(r >> 3) | (uint32_t)(g >> 3) << 5 | (uint32_t)(b >> 3) << 10 | abit << 15;
            } else {
                uint32_t ao = (uint32_t)a | (s.fba ? 0x80u : 0u);
                out = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | ao << 24;
            }
            Write(words, s.fbits, fa, out, keep);
        }
        // Depth goes in after the colour, an order that shows when the two buffers overlap. No
        // mask is needed here, as Write itself spares the top byte of 24-bit depth.
        if (writeZ) Write(words, s.zbits, za, z, 0);
    }
    return n;
}

#if defined(__SSE2__)

// What the fast path can take: a 32-bit frame, no alpha or destination alpha test, fog, mask,
// PABE or wrapping colours, and one texture level with a fixed filter.
bool FastUsable(const GsDraw::State &s) {
    // Frame and depth in pages 64 pixels wide (every 32- and 16-bit format).
    auto pages = [](const GsLayout *l, int bits) {
        // FastRow has these page shapes built into its shifts and masks, so a layout of another
        // shape would be addressed wrongly.
        return l->pageWShift == 6 && l->unitShift == (bits == 16 ? 1 : 0) && l->pageHShift == (bits == 16 ? 6 : 5);
    };
    bool frame = pages(s.fl, 32), depth = !s.zbits || pages(s.zl, s.zbits);
    return s.fbits == 32 && frame && depth && !s.ate && !s.date && !s.fge && !s.fbmsk && !s.pabe && s.colclamp && !s.dither &&
           !(s.tme && s.tex.perPixelLod);
}

// The fast path's decoded registers.
void FastSetup(const GsDraw::State &s, GsFastSetup &f) {
    f = GsFastSetup();
    f.wms = s.tex.wms;
    f.wmt = s.tex.wmt;
    f.texW256 = s.texW * 256.0;
    f.texH256 = s.texH * 256.0;
    // Mode 1 passes every pixel and needs no comparison; mode 0 never gets to the loops, because
    // GsDrawRows returns first.
    f.zTest = s.zte && s.ztst >= 2;
    f.zGreater = s.ztst == 3;
    f.zWrite = !s.zmsk;
    f.zmax = s.zmax;
    // 24-bit depth goes through the 32-bit loops: zRead hides the word's top byte from the
    // comparison and zKeep carries it through the write.
    f.zRead = s.zbits == 24 ? 0xFFFFFFu : 0xFFFFFFFFu;
    f.zKeep = s.zbits == 24 ? 0xFF000000u : 0;
    f.chunk = s.zbits && s.zAliasesFrame ? 2 : kChunk;
    uint64_t lanes[kLaneMasks] = {};
    // The texture function: each lane from the modulated product, the texel or the fragment (which
    // keeps its alpha without TCC), the fragment's alpha added to some.
    const uint64_t rgb = 0x0000FFFFFFFFFFFFull, alpha = 0xFFFF000000000000ull;
    const uint64_t texA = s.tex.tcc ? alpha : 0;
    // Without TCC the alpha lane comes from the fragment, and texA is then zero so that the texel
    // adds nothing to it.
    lanes[kTfxFrag] = s.tex.tcc ? 0 : alpha;
    switch (s.tex.tfx) {
    case 0: lanes[kTfxMod] = rgb | texA; break;
    case 1: lanes[kTfxTex] = rgb | texA; break;
    case 2:
        lanes[kTfxMod] = rgb;
        lanes[kTfxTex] = texA;
        lanes[kTfxAdd] = rgb | texA;
        break;
    default:
        lanes[kTfxMod] = rgb;
        lanes[kTfxTex] = texA;
        lanes[kTfxAdd] = rgb;
        break;
    }
    // The blend's A, B and D each Cs, Cd or neither; C the source's alpha, the destination's or
    // FIX, in the alpha lanes.
    auto all = [](bool on) { return on ? ~0ull : 0ull; };
    lanes[kAS] = all(s.ba == 0);
    lanes[kAD] = all(s.ba == 1);
    lanes[kBS] = all(s.bb == 0);
    lanes[kBD] = all(s.bb == 1);
    lanes[kDS] = all(s.bd == 0);
    lanes[kDD] = all(s.bd == 1);
    // Just the alpha lane is selected; Shade then spreads it over the pixel's four lanes.
    lanes[kCS] = all(s.bc == 0) & alpha;
    lanes[kCD] = all(s.bc == 1) & alpha;
    // FIX sits in the pixel's top 16-bit lane: 64 becomes 0x0040000000000000.
    lanes[kFix] = s.bc >= 2 ? (uint64_t)s.bfix << 48 : 0;
    lanes[kFba] = s.fba ? 0x0080000000000000ull : 0;
    // Each mask covers one pixel in 64 bits, and a 128-bit register holds two pixels, hence the
    // copy.
    for (int i = 0; i < kLaneMasks; i++) f.lanes[i][0] = f.lanes[i][1] = lanes[i];
}

#endif


}

namespace {
bool sBaseline = false;
}

// The span is set up at xs and advanced to x0 even when drawing starts later, so a row cut into
// pieces takes the same fixed-point values as one drawn whole.
uint64_t GsGeneralRow(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, const GsRow &row, float lod) {
    Span sp;
    MakeSpan(s, at, row.y, row.xs, sp, at.plan.tex);
    sp.Advance(row.x0 - row.xs);
    return General(s, words, sp, row.y, row.x0, row.x1, lod);
}

// Takes effect when GsPlanSpans next picks a function; plans already made keep theirs.
void GsFastPathBaseline(bool on) { sBaseline = on; }

// Whether the planes stay well within `limit` over the pixels [x0, x1] x [y0, y1]: a plane's
// extremes over a rectangle are at its corners. `scale` multiplies each value.
bool PlanesWithin(const GsPlane *p, int n, double scale, int x0, int y0, int x1, int y1, double limit) {
    const double xs[2] = {(double)x0, (double)x1}, ys[2] = {(double)y0, (double)y1};
    // The comparison is negated on purpose: a NaN is not below the limit and so counts as outside.
    for (int i = 0; i < n; i++)
        for (double x : xs)
            for (double y : ys)
                if (!(std::fabs(p[i].At(x, y) * scale) < limit)) return false;
    return true;
}

// Fills a.plan from the planes in a.p, so those must be ready, and must run before GsDrawRows uses
// the plan. The lod has to be the one later passed for drawing, as the texture level is fixed
// here.
void GsPlanSpans(const GsDraw::State &s, GsAttrs &a, float lod, const GsWinVert *w, int n) {
    GsSpanPlan &plan = a.plan;
    // A cleared plan has no fast function, so each early return below leaves the primitive to the
    // general path.
    plan = GsSpanPlan();
    plan.tex = s.tme;
    plan.fog = s.fge;
    plan.depth = s.zbits != 0 || s.zte;
    for (int i = 0; i < 4; i++) plan.dc[i] = ToFixed(a.p[kGsR + i].dx, kCBits);
    if (plan.fog) plan.df = ToFixed(a.p[kGsF].dx, kCBits);
    if (plan.depth) plan.dz = ToFixed(a.p[kGsZ].dx, kZBits);
    // Steps under 2^40 let Small multiply by the row's length in 64 bits; larger ones send it to
    // 128-bit arithmetic.
    plan.smallSteps = true;
    for (int i = 0; i < 4; i++)
        if (plan.dc[i] <= -((int64_t)1 << 40) || plan.dc[i] >= ((int64_t)1 << 40)) plan.smallSteps = false;
    // A plane with no slope has one value everywhere, so it is converted once here, with the same
    // bias the rows use.
    for (int i = kGsR; i <= kGsZ; i++) {
        if (a.p[i].dx != 0 || a.p[i].dy != 0) continue;
        plan.still |= 1u << i;
        plan.stillValue[i] = ToFixed(a.p[i].c + kBias, i == kGsZ ? kZBits : kCBits);
    }
    plan.persp = s.tme && !s.fst && a.p[kGsQ].dx != 0;
    // Q is the same over the whole primitive, so one reciprocal serves all of it and S and T step
    // linearly. If Q changes only from row to row, neither flag is set and no common step is
    // stored.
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
    // The pixels the primitive can reach (a line's are within a pixel of it), within the scissor:
    // where the colours and the linear texture coordinates stay far from the fast path's limits
    // over all of them, its rows need not be checked one by one.
    int64_t bx0 = INT64_MAX, by0 = INT64_MAX, bx1 = INT64_MIN, by1 = INT64_MIN;
    for (int i = 0; i < n; i++) {
        bx0 = std::min(bx0, w[i].x), bx1 = std::max(bx1, w[i].x);
        by0 = std::min(by0, w[i].y), by1 = std::max(by1, w[i].y);
    }
    // Vertices are in sixteenths of a pixel: x = 1605 is pixel 100, widened to 98 on the left and
    // 102 on the right before the scissor cuts it.
    int x0 = (int)std::max<int64_t>(s.scax0, (bx0 >> 4) - 2), x1 = (int)std::min<int64_t>(s.scax1, (bx1 >> 4) + 2);
    int y0 = (int)std::max<int64_t>(s.scay0, (by0 >> 4) - 2), y1 = (int)std::min<int64_t>(s.scay1, (by1 >> 4) + 2);
    if (n > 0 && x0 <= x1 && y0 <= y1) {
        // 29000 leaves room below the 30000 that Small allows and the 32767 a lane holds. When the
        // flag stays false, each row is checked by itself.
        plan.coloursSmall = PlanesWithin(&a.p[kGsR], 4, 1, x0, y0, x1, y1, 29000);
        if (s.tme && (s.fst || plan.stillQ)) {
            const bool fst = s.fst;
            plan.texSmall = PlanesWithin(&a.p[fst ? kGsU : kGsS], 1, fst ? 1 : plan.rq * s.texW, x0, y0, x1, y1, 1 << 24) &&
                            PlanesWithin(&a.p[fst ? kGsV : kGsT], 1, fst ? 1 : plan.rq * s.texH, x0, y0, x1, y1, 1 << 24);
        }
    }
#if defined(__SSE2__)
    if (!FastUsable(s)) return;
    int filter = 0;
    if (s.tme) {
        // One level and one filter for the whole primitive.
        const GsTexSetup &t = s.tex;
        int level = 0;
        bool linear;
        // A negative lod means magnification; zero and up use the minifying filter.
        if (lod < 0) {
            linear = t.mmag == kGsLinear;
        } else {
            linear = t.mmin == kGsLinear || t.mmin == kGsLinearMipNearest || t.mmin == kGsLinearMipLinear;
            if (t.mmin >= kGsNearestMipNearest && t.mxl > 0) {
                if (t.mmin == kGsNearestMipLinear || t.mmin == kGsLinearMipLinear) {
                    // With mxl 3, a lod of 1.5 lies between levels 1 and 2 and goes to the general
                    // path, 2.0 uses level 2 alone, and 4.7 is held at 3.
                    level = (int)std::floor(lod);
                    // Two levels mixed: the general path.
                    if (level < t.mxl && lod != (float)level) return;
                    level = std::min(level, t.mxl);
                } else {
                    // Rounds to the nearest level: 1.4 takes level 1 and 1.5 level 2, up to MXL.
                    level = std::min(t.mxl, (int)std::floor(lod + 0.5f));
                }
            }
        }
        plan.level = &t.level[level];
        plan.shift = level;
        filter = linear ? 2 : 1;
    } else {
        // Fast builds its Wrap from this pointer even without a texture, so it must not stay null.
        plan.level = &s.tex.level[0];
    }
    // Brings s.fast up to date before the plan points at it. The pointer reaches into the state,
    // which must therefore outlive the plan and stay unchanged until the rows are drawn.
    GsPlanState(s);
    plan.fs = &s.fast;
    bool repeat = s.tex.wms == kGsRepeat && s.tex.wmt == kGsRepeat;
    bool persp = plan.persp;
    // Filter 0, no texture, goes through the nearest functions too, which take the filter as an
    // argument.
    FastFunc *(*pick)(int, bool, bool, bool, int) = filter == 2 ? GsFastLinearBaseline : GsFastNearestBaseline;
#if defined(GS_FAST_AVX2)
    static const bool sAvx2 = __builtin_cpu_supports("avx2");
    if (sAvx2 && !sBaseline) pick = filter == 2 ? GsFastLinearAvx2 : GsFastNearestAvx2;
#endif
    plan.fast = (void *)pick(filter, repeat, persp, s.abe, s.zbits);
#endif
}

void GsPlanState(const GsDraw::State &s) {
#if defined(__SSE2__)
    // The decoded registers are cached under the state's generation, so primitives that share a
    // state decode it once. A state the fast path cannot take is left undecoded.
    if (s.fastGen != s.gen && FastUsable(s)) {
        FastSetup(s, s.fast);
        s.fastGen = s.gen;
    }
#endif
}

uint64_t GsDrawRows(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, const GsRow *rows, int n, float lod) {
    if (!s.fbits || n <= 0) return 0;
    uint64_t drawn = 0;
    // Depth mode 0 lets nothing through, so memory stays untouched; the pixels are still counted,
    // as General would count them.
    if (s.zte && s.ztst == 0) {
        for (int i = 0; i < n; i++) drawn += (uint64_t)(rows[i].x1 - rows[i].x0 + 1);
        return drawn;
    }
#if defined(__SSE2__)
    if (at.plan.fast) return ((FastFunc *)at.plan.fast)(s, at, words, rows, n, lod);
#endif
    for (int i = 0; i < n; i++) drawn += GsGeneralRow(s, words, at, rows[i], lod);
    return drawn;
}

uint64_t GsDrawSpan(const GsDraw::State &s, uint32_t *words, const GsAttrs &at, int y, int x0, int x1, float lod) {
    // The span and the part to draw are the same here, so no advance is needed.
    GsRow row = {y, x0, x1, x0, x1};
    return GsDrawRows(s, words, at, &row, 1, lod);
}
