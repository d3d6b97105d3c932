// The fast path's pixel loops. GsPixelFastUnit.h includes this inside a namespace, once in each unit:
// for the baseline instruction set and, with GS_FAST_WIDE, for processors with AVX2, where the
// same code needs fewer instructions and the colour work takes four pixels at a time.
// No include guard, on purpose.

// A row's addresses in a buffer of 64-pixel pages (32-bit or, kUnit 1, 16-bit units), with
// everything in locals (the frame's stores could alias the tables): a page's start is worked
// out once, masked to local memory, and each pixel adds its place in the page.
template <int kUnit> struct FastRow {
    // 32-bit pages are 32 rows high, 16-bit ones 64.
    static const int kShift = 6 + kUnit, kRowShift = 5 + kUnit;
    static const uint32_t kMask = ((uint32_t)kGsMemWords << kUnit) - 1;
    const uint32_t *xt;
    uint32_t pages, yv;
    FastRow(const GsLayout &l, uint32_t bp, int bw, int y) : xt(l.xt) {
        y &= 2047;
        pages = bp + (uint32_t)(y >> kRowShift) * (uint32_t)bw * 32;
        yv = l.yt[y & ((1 << kRowShift) - 1)];
    }
    GS_INLINE uint32_t Base(int col) const { return ((pages + (uint32_t)col * 32) << kShift) & kMask; }
    GS_INLINE uint32_t At(int x) const {
        x &= 2047;
        return (Base(x >> 6) + (xt[x & 63] ^ yv)) & kMask;
    }
    // Pixels x to x + 3 (x within 0-2047) into out.
    GS_INLINE void Four(int x, uint32_t *out) const {
        if ((x & 63) > 60) {
            for (int k = 0; k < 4; k++) out[k] = At(x + k);
            return;
        }
        __m128i off = _mm_loadu_si128((const __m128i *)(xt + (x & 63)));
        off = _mm_add_epi32(_mm_xor_si128(off, _mm_set1_epi32((int)yv)), _mm_set1_epi32((int)Base(x >> 6)));
        _mm_storeu_si128((__m128i *)out, off);
    }
    // Pixels x and x + 1 (x within 0-2047), `base` that of x's page.
    GS_INLINE void Pair(int x, uint32_t base, uint32_t &a, uint32_t &b) const {
        if ((x & 63) == 63) {
            a = At(x);
            b = At(x + 1);
            return;
        }
        a = base + (xt[x & 63] ^ yv);
        b = base + (xt[(x & 63) + 1] ^ yv);
    }
};

// One level's texels with its wrap modes; kRepeat when both repeat.
template <bool kRepeat> struct Wrap {
    int w, h, wm, hm, shift;
    int wms, wmt, minU, maxU, minV, maxV;
    const GsTexel *texels;
    Wrap(const GsTexLevel &l, const GsFastSetup &f)
        : w(l.w), h(l.h), wm(l.w - 1), hm(l.h - 1), shift(l.wShift), wms(f.wms), wmt(f.wmt), minU(l.minU), maxU(l.maxU),
          minV(l.minV), maxV(l.maxV), texels(l.texels) {}
    GS_INLINE int U(int i) const { return kRepeat ? i & wm : GsWrapCoord(i, wms, w, minU, maxU); }
    GS_INLINE int V(int j) const { return kRepeat ? j & hm : GsWrapCoord(j, wmt, h, minV, maxV); }
    GS_INLINE const GsTexel *Row(int j) const { return texels + ((size_t)V(j) << shift); }
};

GS_INLINE __m128i Load32(const GsTexel *p) { return _mm_cvtsi32_si128((int)*p); }
GS_INLINE __m128i Mask64(uint64_t m) { return _mm_set1_epi64x((long long)m); }

// Texels i0 and i1 of a row in the low two lanes: one load when they sit side by side.
GS_INLINE __m128i TexelPair(const GsTexel *row, int i0, int i1) {
    if (i1 == i0 + 1) return _mm_loadl_epi64((const __m128i *)(row + i0));
    return _mm_unpacklo_epi32(Load32(row + i0), Load32(row + i1));
}

// Each pixel's 8-bit weight in its four lanes (pixel a low, b high).
GS_INLINE __m128i Weights(int64_t a, int64_t b) {
    __m128i w = _mm_cvtsi32_si128((int)((a & 255) | (b & 255) << 16));
    return _mm_shuffle_epi32(_mm_unpacklo_epi16(w, w), _MM_SHUFFLE(1, 1, 0, 0));
}

// Two pixels' texels side by side (the first pixel's lanes low, the second's high), filtered.
// u and v are in 1/256 of a texel of the level.
template <int kFilter, bool kRepeat>
GS_INLINE __m128i Texels(const Wrap<kRepeat> &w, int64_t ua, int64_t va, int64_t ub, int64_t vb) {
    const __m128i zero = _mm_setzero_si128();
    if (kFilter == 1) {
        __m128i a = Load32(w.Row((int)(va >> 8)) + w.U((int)(ua >> 8)));
        __m128i b = Load32(w.Row((int)(vb >> 8)) + w.U((int)(ub >> 8)));
        return _mm_unpacklo_epi8(_mm_unpacklo_epi32(a, b), zero);
    }
    ua -= 128;
    va -= 128;
    ub -= 128;
    vb -= 128;
    int ia = (int)(ua >> 8), ja = (int)(va >> 8), ib = (int)(ub >> 8), jb = (int)(vb >> 8);
    int ia0 = w.U(ia), ia1 = w.U(ia + 1), ib0 = w.U(ib), ib1 = w.U(ib + 1);
    const GsTexel *ra0 = w.Row(ja), *ra1 = w.Row(ja + 1), *rb0 = w.Row(jb), *rb1 = w.Row(jb + 1);
    // [left a, left b, right a, right b] of the upper and the lower row.
    __m128i top = _mm_shuffle_epi32(_mm_unpacklo_epi64(TexelPair(ra0, ia0, ia1), TexelPair(rb0, ib0, ib1)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
    __m128i low = _mm_shuffle_epi32(_mm_unpacklo_epi64(TexelPair(ra1, ia0, ia1), TexelPair(rb1, ib0, ib1)),
                                    _MM_SHUFFLE(3, 1, 2, 0));
    __m128i tl = _mm_unpacklo_epi8(top, zero), tr = _mm_unpackhi_epi8(top, zero);
    __m128i bl = _mm_unpacklo_epi8(low, zero), br = _mm_unpackhi_epi8(low, zero);
    const __m128i c256 = _mm_set1_epi16(256);
    __m128i wu = Weights(ua, ub), wv = Weights(va, vb);
    __m128i wu1 = _mm_sub_epi16(c256, wu), wv1 = _mm_sub_epi16(c256, wv);
    __m128i t = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tl, wu1), _mm_mullo_epi16(tr, wu)), 8);
    __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(bl, wu1), _mm_mullo_epi16(br, wu)), 8);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wv1), _mm_mullo_epi16(b, wv)), 8);
}

// Bilinear over a level that repeats both ways, with linear coordinates: two pixels' texel
// positions side by side in 32-bit lanes, where repeating needs only the low bits of each.
struct BilinearRepeat {
    const GsTexel *texels;
    int wm;
    __m128i masks, rowShift, uShift;
    BilinearRepeat(const Wrap<true> &w, int shift)
        : texels(w.texels), wm(w.wm), masks(_mm_set_epi32(w.hm, w.hm, w.wm, w.wm)), rowShift(_mm_cvtsi32_si128(w.shift)),
          uShift(_mm_cvtsi32_si128(shift)) {}
    // The texel at index k and the one right of it (round to the row's start after its last).
    GS_INLINE __m128i Pair(int k, int i) const {
        if (i == wm) return _mm_unpacklo_epi32(Load32(texels + k), Load32(texels + k - wm));
        return _mm_loadl_epi64((const __m128i *)(texels + k));
    }
    // u and v: the two pixels' coordinates, fixed point, in 64-bit lanes.
    GS_INLINE __m128i Two(__m128i u, __m128i v) const {
        u = _mm_srl_epi64(u, uShift);
        v = _mm_srl_epi64(v, uShift);
        // [ua, ub, va, vb] in 1/256 texel less half a texel.
        __m128i uv = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(u), _mm_castsi128_ps(v), _MM_SHUFFLE(2, 0, 2, 0)));
        uv = _mm_sub_epi32(uv, _mm_set1_epi32(128));
        __m128i ij = _mm_and_si128(_mm_srai_epi32(uv, 8), masks);
        __m128i j1 = _mm_and_si128(_mm_add_epi32(ij, _mm_set1_epi32(1)), masks);
        __m128i ii = _mm_shuffle_epi32(ij, _MM_SHUFFLE(1, 0, 1, 0));
        __m128i jj = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(ij), _mm_castsi128_ps(j1), _MM_SHUFFLE(3, 2, 3, 2)));
        alignas(16) int32_t k[4], i[4];
        _mm_store_si128((__m128i *)k, _mm_add_epi32(ii, _mm_sll_epi32(jj, rowShift)));
        __m128i ta, tb, ba, bb;
        if (!_mm_movemask_epi8(_mm_cmpeq_epi32(ii, _mm_set1_epi32(wm)))) {
            ta = _mm_loadl_epi64((const __m128i *)(texels + k[0]));
            tb = _mm_loadl_epi64((const __m128i *)(texels + k[1]));
            ba = _mm_loadl_epi64((const __m128i *)(texels + k[2]));
            bb = _mm_loadl_epi64((const __m128i *)(texels + k[3]));
        } else {
            _mm_store_si128((__m128i *)i, ii);
            ta = Pair(k[0], i[0]);
            tb = Pair(k[1], i[1]);
            ba = Pair(k[2], i[2]);
            bb = Pair(k[3], i[3]);
        }
        const __m128i zero = _mm_setzero_si128();
        __m128i top = _mm_shuffle_epi32(_mm_unpacklo_epi64(ta, tb), _MM_SHUFFLE(3, 1, 2, 0));
        __m128i low = _mm_shuffle_epi32(_mm_unpacklo_epi64(ba, bb), _MM_SHUFFLE(3, 1, 2, 0));
        __m128i tl = _mm_unpacklo_epi8(top, zero), tr = _mm_unpackhi_epi8(top, zero);
        __m128i bl = _mm_unpacklo_epi8(low, zero), br = _mm_unpackhi_epi8(low, zero);
        // Each pixel's weights in its four lanes.
        __m128i fr = _mm_and_si128(uv, _mm_set1_epi32(255));
        fr = _mm_packs_epi32(fr, fr);
        fr = _mm_unpacklo_epi16(fr, fr);
        __m128i wu = _mm_shuffle_epi32(fr, _MM_SHUFFLE(1, 1, 0, 0)), wv = _mm_shuffle_epi32(fr, _MM_SHUFFLE(3, 3, 2, 2));
        const __m128i c256 = _mm_set1_epi16(256);
        __m128i wu1 = _mm_sub_epi16(c256, wu), wv1 = _mm_sub_epi16(c256, wv);
        __m128i t = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tl, wu1), _mm_mullo_epi16(tr, wu)), 8);
        __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(bl, wu1), _mm_mullo_epi16(br, wu)), 8);
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, wv1), _mm_mullo_epi16(b, wv)), 8);
    }
};

GS_INLINE __m128i AlphaLanes(__m128i c) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF); }

// Registers of 16-bit lanes, two pixels to each 128 bits: the operations the colour work takes.
struct V128 {
    typedef __m128i T;
    static GS_INLINE T Load(const uint64_t *two) { return _mm_load_si128((const __m128i *)two); }
    static GS_INLINE T Set16(short v) { return _mm_set1_epi16(v); }
    static GS_INLINE T And(T a, T b) { return _mm_and_si128(a, b); }
    static GS_INLINE T Or(T a, T b) { return _mm_or_si128(a, b); }
    static GS_INLINE T Add(T a, T b) { return _mm_add_epi16(a, b); }
    static GS_INLINE T Sub(T a, T b) { return _mm_sub_epi16(a, b); }
    static GS_INLINE T Min(T a, T b) { return _mm_min_epi16(a, b); }
    static GS_INLINE T Max(T a, T b) { return _mm_max_epi16(a, b); }
    static GS_INLINE T MulLo(T a, T b) { return _mm_mullo_epi16(a, b); }
    static GS_INLINE T MulHi(T a, T b) { return _mm_mulhi_epi16(a, b); }
    static GS_INLINE T Shr7(T a) { return _mm_srli_epi16(a, 7); }
    static GS_INLINE T Alpha(T c) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(c, 0xFF), 0xFF); }
    // ((a as 32-bit products lo, hi) >> 7) packed back to 16 bits.
    static GS_INLINE T Shr7Wide(T lo, T hi) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 7), _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 7));
    }
};
#if GS_FAST_WIDE
// The same with 256 bits: four pixels, two in each half.
struct V256 {
    typedef __m256i T;
    static GS_INLINE T Load(const uint64_t *two) { return _mm256_broadcastsi128_si256(_mm_load_si128((const __m128i *)two)); }
    static GS_INLINE T Set16(short v) { return _mm256_set1_epi16(v); }
    static GS_INLINE T And(T a, T b) { return _mm256_and_si256(a, b); }
    static GS_INLINE T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static GS_INLINE T Add(T a, T b) { return _mm256_add_epi16(a, b); }
    static GS_INLINE T Sub(T a, T b) { return _mm256_sub_epi16(a, b); }
    static GS_INLINE T Min(T a, T b) { return _mm256_min_epi16(a, b); }
    static GS_INLINE T Max(T a, T b) { return _mm256_max_epi16(a, b); }
    static GS_INLINE T MulLo(T a, T b) { return _mm256_mullo_epi16(a, b); }
    static GS_INLINE T MulHi(T a, T b) { return _mm256_mulhi_epi16(a, b); }
    static GS_INLINE T Shr7(T a) { return _mm256_srli_epi16(a, 7); }
    static GS_INLINE T Alpha(T c) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, 0xFF), 0xFF); }
    static GS_INLINE T Shr7Wide(T lo, T hi) {
        return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 7),
                                  _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 7));
    }
};
#endif

// The colour work's constants for one kind of register.
template <class V> struct Shader {
    typedef typename V::T T;
    T max255, zero, tMod, tTex, tFrag, tAdd, fba, rgbLanes, aLanes, aS, aD, bS, bD, dS, dD, cS, cD, fix;
    explicit Shader(const GsFastSetup &f) {
        const uint64_t *l = f.lanes[0];
        auto lane = [l](int i) { return V::Load(l + 2 * i); };
        max255 = V::Set16(255);
        zero = V::Set16(0);
        tMod = lane(kTfxMod), tTex = lane(kTfxTex), tFrag = lane(kTfxFrag), tAdd = lane(kTfxAdd), fba = lane(kFba);
        aS = lane(kAS), aD = lane(kAD), bS = lane(kBS), bD = lane(kBD), dS = lane(kDS), dD = lane(kDD);
        cS = lane(kCS), cD = lane(kCD), fix = lane(kFix);
        const uint64_t both[2][2] = {{0x0000FFFFFFFFFFFFull, 0x0000FFFFFFFFFFFFull}, {0xFFFF000000000000ull, 0xFFFF000000000000ull}};
        rgbLanes = V::Load(both[0]);
        aLanes = V::Load(both[1]);
    }
    // The fragment's colour c (16-bit lanes, unclamped) through the texture function with texels
    // tx and the blend with the frame's d: the values to write, FBA's bit included.
    template <int kFilter, bool kBlend> GS_INLINE T Shade(T c, T tx, T d) const {
        c = V::Min(V::Max(c, zero), max255);
        if (kFilter) {
            T mod = V::Shr7(V::MulLo(c, tx));
            T pick = V::Or(V::Or(V::And(mod, tMod), V::And(tx, tTex)), V::And(c, tFrag));
            c = V::Min(V::Add(pick, V::And(V::Alpha(c), tAdd)), max255);
        }
        if (kBlend) {
            T av = V::Or(V::And(c, aS), V::And(d, aD));
            T bv = V::Or(V::And(c, bS), V::And(d, bD));
            T dv = V::Or(V::And(c, dS), V::And(d, dD));
            T cv = V::Alpha(V::Or(V::Or(V::And(c, cS), V::And(d, cD)), fix));
            T diff = V::Sub(av, bv);
            T res = V::Add(V::Shr7Wide(V::MulLo(diff, cv), V::MulHi(diff, cv)), dv);
            c = V::Or(V::And(res, rgbLanes), V::And(c, aLanes));
        }
        return V::Or(c, fba);
    }
};


// The colours over the row stay inside 16-bit lanes.
GS_INLINE bool Small(const GsSpanPlan &plan, const Span &sp, int len) {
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

// Texture coordinates stepped over a row never reach the clamp at 2^38 texels.
GS_INLINE bool TexInRange(const Span &sp, int len) {
    const int64_t lim = (int64_t)1 << (kTexelLimitBits + kUBits - 8);
    for (int64_t v : {sp.u, sp.v, sp.u + sp.du * len, sp.v + sp.dv * len})
        if (v <= -lim || v >= lim) return false;
    return true;
}

// The values the fast path's row starts with at x0, as MakeSpan works them out; false when the
// row needs the general path (colours past 16-bit lanes, linear texture coordinates reaching the
// clamp), which is decided over the whole span.
template <int kFilter, bool kPersp, bool kDepth>
GS_INLINE bool FastSpan(const GsDraw::State &s, const GsAttrs &at, const GsRow &row, Span &sp) {
    const double fy = row.y, fx = row.xs;
    const int len = row.xe - row.xs;
    const GsSpanPlan &plan = at.plan;
    for (int i = 0; i < 4; i++) {
        sp.c[i] = plan.still & (1u << i) ? plan.stillValue[i] : ToFixed(at.p[kGsR + i].At(fx, fy) + kBias, kCBits);
        sp.dc[i] = plan.dc[i];
    }
    if (!plan.coloursSmall && !Small(plan, sp, len)) return false;
    sp.f = sp.df = 0;
    sp.z = 0;
    sp.dz = plan.dz;
    if (kDepth)
        sp.z = plan.still & (1u << kGsZ) ? plan.stillValue[kGsZ] : ToFixed(at.p[kGsZ].At(fx, fy) + kBias, kZBits);
    sp.persp = kFilter && kPersp;
    sp.u = sp.v = sp.du = sp.dv = 0;
    sp.s = sp.t = sp.ds = sp.dt = sp.dq = 0;
    sp.q = 1;
    if (kFilter) {
        if (kPersp) {
            MakeStq(at, fx, fy, sp);
        } else {
            LinearTex(s, at, fx, fy, sp);
            if (!plan.texSmall && !TexInRange(sp, len)) return false;
        }
    }
    sp.Advance(row.x0 - row.xs);
    return true;
}

// kFilter: 0 no texture, 1 nearest, 2 bilinear; kPersp: STQ divided at each pixel; kZ: the
// depth buffer's bits, 16 or 32 (24 with the top byte kept), 0 for none. A row goes in chunks
// through passes: addresses and the depth test, texels, colours into the frame, depth. When
// the frame and depth buffers may share memory a chunk is two pixels, so that reads and writes
// come in the same order as pixel pair by pixel pair.
template <int kFilter, bool kRepeat, bool kPersp, bool kBlend, int kZ>
uint64_t Fast(const GsDraw::State &s, const GsAttrs &at, uint32_t *__restrict words, const GsRow *rows, int nrows,
              float lod) {
    const GsSpanPlan &plan = at.plan;
    const GsFastSetup &f = *plan.fs;
    uint16_t *const half = (uint16_t *)words;
    const uint32_t zmax = f.zmax, zRead = f.zRead, zKeep = f.zKeep;
    const bool zTest = kZ && f.zTest, zWrite = kZ && f.zWrite, zGreater = f.zGreater;
    const int chunk = f.chunk;
    const double texW = f.texW256, texH = f.texH256;
    const int uShift = (kUBits - 8) + plan.shift, level = plan.shift;
    const Wrap<kRepeat> wrap(*plan.level, f);
    const Shader<V128> shade(f);
#if GS_FAST_WIDE
    const Shader<V256> shade4(f);
#endif
    alignas(16) uint32_t fa[kChunk], za[kChunk], zv[kChunk];
    uint8_t pass[kChunk];
    __m128i tex[kChunk / 2];
    uint64_t drawn = 0;
    for (int r = 0; r < nrows; r++) {
        const int y = rows[r].y, x0 = rows[r].x0, x1 = rows[r].x1;
        Span sp;
        if (!FastSpan<kFilter, kPersp, kZ != 0>(s, at, rows[r], sp)) {
            drawn += GsGeneralRow(s, words, at, rows[r], lod);
            continue;
        }
        drawn += (uint64_t)(x1 - x0 + 1);
        const FastRow<0> fb(*s.fl, s.fbp, s.fbw, y);
        const FastRow<kZ == 16 ? 1 : 0> zb(kZ ? *s.zl : *s.fl, kZ ? s.zbp : s.fbp, s.fbw, y);
        // Unsigned: the values past the row's end may wrap, and are dropped.
        uint64_t zf = (uint64_t)sp.z, tu = (uint64_t)sp.u, tv = (uint64_t)sp.v;
        const uint64_t dz = (uint64_t)sp.dz, du = (uint64_t)sp.du, dv = (uint64_t)sp.dv;
        double ts = sp.s, tt = sp.t, tq = sp.q;
        const double ds = sp.ds, dt = sp.dt, dq = sp.dq;
        // The colours as two pairs of 32.32 values; their whole parts are the high words.
        __m128i c01 = _mm_set_epi64x(sp.c[1], sp.c[0]), c23 = _mm_set_epi64x(sp.c[3], sp.c[2]);
        const __m128i d01 = _mm_set_epi64x(sp.dc[1], sp.dc[0]), d23 = _mm_set_epi64x(sp.dc[3], sp.dc[2]);
        for (int cx = x0; cx <= x1; cx += chunk) {
            // n pixels, and m worked out: an odd one's partner past the row's end is dropped.
            const int n = std::min(chunk, x1 - cx + 1), m = (n + 1) & ~1;
            int i = 0;
            for (; i + 4 <= m; i += 4) {
                fb.Four(cx + i, fa + i);
                if (kZ) zb.Four(cx + i, za + i);
            }
            if (i < m) {
                const int x = cx + i;
                fb.Pair(x, fb.Base(x >> 6), fa[i], fa[i + 1]);
                if (kZ) zb.Pair(x, zb.Base(x >> 6), za[i], za[i + 1]);
            }
            if (m > n) {
                // The dropped partner reads its neighbour's pixel, not one past the row that
                // another tile may be drawing.
                fa[n] = fa[n - 1];
                za[n] = za[n - 1];
            }
            if (kZ) {
                auto depth = [zmax](uint64_t v) {
                    int64_t zi = (int64_t)v >> kZBits;
                    return zi < 0 ? 0 : (uint64_t)zi > zmax ? zmax : (uint32_t)zi;
                };
                if (dz == 0) {
                    const uint32_t z = depth(zf);
                    for (i = 0; i < m; i++) zv[i] = z;
                } else {
                    for (i = 0; i < m; i++, zf += dz) zv[i] = depth(zf);
                }
                if (zTest) {
                    for (i = 0; i < m; i++) {
                        uint32_t zd = kZ == 16 ? half[za[i]] : words[za[i]] & zRead;
                        pass[i] = i < n && (zGreater ? zv[i] > zd : zv[i] >= zd);
                    }
                }
            }
            if (kFilter) {
                // The texel coordinates of the next pixel at the level.
                auto coords = [&](int64_t &u, int64_t &v) {
                    if (kPersp) {
                        double rq = 1.0 / tq;
                        u = Texel256(ts * rq * texW) >> level;
                        v = Texel256(tt * rq * texH) >> level;
                        ts += ds;
                        tt += dt;
                        tq += dq;
                    } else {
                        // The row was checked: no coordinate reaches the clamp.
                        u = (int64_t)tu >> uShift;
                        v = (int64_t)tv >> uShift;
                        tu += du;
                        tv += dv;
                    }
                };
                if constexpr (kFilter == 2 && kRepeat && !kPersp) {
                    const BilinearRepeat br(wrap, uShift);
                    __m128i u = _mm_set_epi64x((long long)(tu + du), (long long)tu);
                    __m128i v = _mm_set_epi64x((long long)(tv + dv), (long long)tv);
                    const __m128i du2 = _mm_set1_epi64x((long long)(du * 2)), dv2 = _mm_set1_epi64x((long long)(dv * 2));
                    for (i = 0; i < m; i += 2) {
                        tex[i >> 1] = br.Two(u, v);
                        u = _mm_add_epi64(u, du2);
                        v = _mm_add_epi64(v, dv2);
                    }
                    tu += du * (uint64_t)m;
                    tv += dv * (uint64_t)m;
                } else {
                    for (i = 0; i < m; i += 2) {
                        int64_t ua, va, ub, vb;
                        coords(ua, va);
                        coords(ub, vb);
                        tex[i >> 1] = Texels<kFilter, kRepeat>(wrap, ua, va, ub, vb);
                    }
                }
            }
            {
                auto colour = [](__m128i lo, __m128i hi) {
                    return _mm_castps_si128(
                        _mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
                };
                // A pair of pixels; pa and pb whether each passed the depth test.
                auto pair = [&](int i, bool pa, bool pb) __attribute__((always_inline)) {
                    const __m128i b01 = _mm_add_epi64(c01, d01), b23 = _mm_add_epi64(c23, d23);
                    __m128i c = _mm_packs_epi32(colour(c01, c23), colour(b01, b23));
                    c01 = _mm_add_epi64(b01, d01);
                    c23 = _mm_add_epi64(b23, d23);
                    if (!pa && !pb) return;
                    const __m128i zero = _mm_setzero_si128();
                    __m128i d = zero;
                    if (kBlend)
                        d = _mm_unpacklo_epi8(
                            _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)words[fa[i]]), _mm_cvtsi32_si128((int)words[fa[i + 1]])),
                            zero);
                    __m128i out = _mm_packus_epi16(shade.template Shade<kFilter, kBlend>(c, kFilter ? tex[i >> 1] : zero, d), zero);
                    // The pair's colours, then its depths.
                    if (pa) words[fa[i]] = (uint32_t)_mm_cvtsi128_si32(out);
                    if (pb) words[fa[i + 1]] = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(out, 4));
                    if (zWrite) {
                        auto put = [&](int k) {
                            if (kZ == 16) half[za[k]] = (uint16_t)zv[k];
                            else words[za[k]] = (words[za[k]] & zKeep) | zv[k];
                        };
                        if (pa) put(i);
                        if (pb) put(i + 1);
                    }
                };
                i = 0;
#if GS_FAST_WIDE
                // Four pixels, the pair at i in the low half and the one at i + 2 in the high.
                auto quad = [&](int i, bool pa, bool pb, bool pc, bool pd) __attribute__((always_inline)) {
                    const __m128i b01 = _mm_add_epi64(c01, d01), b23 = _mm_add_epi64(c23, d23);
                    const __m128i e01 = _mm_add_epi64(b01, d01), e23 = _mm_add_epi64(b23, d23);
                    const __m128i g01 = _mm_add_epi64(e01, d01), g23 = _mm_add_epi64(e23, d23);
                    const __m128i lo = _mm_packs_epi32(colour(c01, c23), colour(b01, b23));
                    const __m128i hi = _mm_packs_epi32(colour(e01, e23), colour(g01, g23));
                    c01 = _mm_add_epi64(g01, d01);
                    c23 = _mm_add_epi64(g23, d23);
                    if (!pa && !pb && !pc && !pd) return;
                    const __m256i c = _mm256_set_m128i(hi, lo);
                    __m256i tx = _mm256_setzero_si256(), d = _mm256_setzero_si256();
                    if (kFilter) tx = _mm256_loadu_si256((const __m256i *)(tex + (i >> 1)));
                    if (kBlend)
                        d = _mm256_cvtepu8_epi16(_mm_set_epi32((int)words[fa[i + 3]], (int)words[fa[i + 2]],
                                                               (int)words[fa[i + 1]], (int)words[fa[i]]));
                    const __m256i v = shade4.template Shade<kFilter, kBlend>(c, tx, d);
                    const __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
                    // The colours, then the depths.
                    if (pa) words[fa[i]] = (uint32_t)_mm_cvtsi128_si32(out);
                    if (pb) words[fa[i + 1]] = (uint32_t)_mm_extract_epi32(out, 1);
                    if (pc) words[fa[i + 2]] = (uint32_t)_mm_extract_epi32(out, 2);
                    if (pd) words[fa[i + 3]] = (uint32_t)_mm_extract_epi32(out, 3);
                    if (zWrite) {
                        auto put = [&](int k) {
                            if (kZ == 16) half[za[k]] = (uint16_t)zv[k];
                            else words[za[k]] = (words[za[k]] & zKeep) | zv[k];
                        };
                        if (pa) put(i);
                        if (pb) put(i + 1);
                        if (pc) put(i + 2);
                        if (pd) put(i + 3);
                    }
                };
                if (zTest) {
                    for (; i + 4 <= m; i += 4) quad(i, pass[i], pass[i + 1], pass[i + 2], pass[i + 3]);
                } else {
                    for (; i + 4 <= n; i += 4) quad(i, true, true, true, true);
                }
#endif
                if (zTest) {
                    for (; i < m; i += 2) pair(i, pass[i], pass[i + 1]);
                } else {
                    for (; i + 2 <= n; i += 2) pair(i, true, true);
                    if (n & 1) pair(n - 1, true, false);
                }
            }
        }
    }
    return drawn;
}


template <int kFilter, bool kRepeat, bool kPersp, bool kBlend> FastFunc *PickZ(int zbits) {
    return zbits == 16 ? Fast<kFilter, kRepeat, kPersp, kBlend, 16>
           : zbits     ? Fast<kFilter, kRepeat, kPersp, kBlend, 32>
                       : Fast<kFilter, kRepeat, kPersp, kBlend, 0>;
}

template <int kFilter, bool kRepeat, bool kPersp> FastFunc *Pick(bool blend, int zbits) {
    return blend ? PickZ<kFilter, kRepeat, kPersp, true>(zbits) : PickZ<kFilter, kRepeat, kPersp, false>(zbits);
}

template <int kFilter> FastFunc *PickTex(bool repeat, bool persp, bool blend, int zbits) {
    if (repeat) return persp ? Pick<kFilter, true, true>(blend, zbits) : Pick<kFilter, true, false>(blend, zbits);
    return persp ? Pick<kFilter, false, true>(blend, zbits) : Pick<kFilter, false, false>(blend, zbits);
}
