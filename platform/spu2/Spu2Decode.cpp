#include "platform/spu2/Spu2Decode.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The prediction filters, in 64ths.
const int kFilter0[5] = {0, 60, 115, 98, 122};
const int kFilter1[5] = {0, 0, -52, -55, -60};

inline int ShiftOf(const uint8_t *block) {
    int shift = block[0] & 0x0f;
    return shift > 12 ? 9 : shift;
}

inline int FilterOf(const uint8_t *block) {
    int filter = (block[0] >> 4) & 0x07;
    return filter > 4 ? 4 : filter;
}

} // namespace

void Spu2DecodeBlock(const uint8_t *block, int16_t *out) {
    int shift = ShiftOf(block), filter = FilterOf(block);
    int16_t scaled[28];
    for (int i = 0; i < 14; i++) {
        scaled[2 * i] = (int16_t)((int16_t)(block[2 + i] << 12) >> shift);
        scaled[2 * i + 1] = (int16_t)((int16_t)((block[2 + i] & 0xf0) << 8) >> shift);
    }
    int f0 = kFilter0[filter], f1 = kFilter1[filter];
    int p1 = out[-1], p2 = out[-2];
    for (int i = 0; i < 28; i++) {
        int s = scaled[i] + ((p1 * f0 + p2 * f1 + 32) >> 6);
        s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
        out[i] = (int16_t)s;
        p2 = p1;
        p1 = s;
    }
}

#if defined(__SSE2__)

namespace {

// Groups of four lanes, decoded in step: each step of a block hangs on the step before, so the
// lanes (and the groups) keep the processor busy while a step waits.
const int kGroups = 4;
const int kLanes = 4 * kGroups;

// The 28 scaled samples of a block (and 4 past them) in four registers.
inline void Scale(const uint8_t *block, __m128i r[4]) {
    const __m128i zero = _mm_setzero_si128(), high = _mm_set1_epi16(0xf0);
    const __m128i count = _mm_cvtsi32_si128(ShiftOf(block));
    __m128i data = _mm_srli_si128(_mm_loadu_si128((const __m128i *)block), 2);
    __m128i bytes[2] = {_mm_unpacklo_epi8(data, zero), _mm_unpackhi_epi8(data, zero)};
    for (int h = 0; h < 2; h++) {
        __m128i low = _mm_slli_epi16(bytes[h], 12);
        __m128i up = _mm_slli_epi16(_mm_and_si128(bytes[h], high), 8);
        r[2 * h] = _mm_sra_epi16(_mm_unpacklo_epi16(low, up), count);
        r[2 * h + 1] = _mm_sra_epi16(_mm_unpackhi_epi16(low, up), count);
    }
}

// One block in each lane.
void DecodeLanes(const Spu2DecodeJob *jobs) {
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi32(32);
    // Per step and group: the four lanes' scaled samples times 64, plus the rounding.
    __m128i x[kGroups][28];
    __m128i coef[kGroups], pair[kGroups], prev[kGroups];
    for (int g = 0; g < kGroups; g++) {
        const Spu2DecodeJob *j = jobs + 4 * g;
        __m128i r[4][4];
        for (int l = 0; l < 4; l++) Scale(j[l].block, r[l]);
        for (int k = 0; k < 4; k++) {
            __m128i t0 = _mm_unpacklo_epi16(r[0][k], r[1][k]), t1 = _mm_unpacklo_epi16(r[2][k], r[3][k]);
            __m128i t2 = _mm_unpackhi_epi16(r[0][k], r[1][k]), t3 = _mm_unpackhi_epi16(r[2][k], r[3][k]);
            __m128i q[4] = {_mm_unpacklo_epi32(t0, t1), _mm_unpackhi_epi32(t0, t1), _mm_unpacklo_epi32(t2, t3),
                            _mm_unpackhi_epi32(t2, t3)};
            for (int s = 0; s < 8 && 8 * k + s < 28; s++) {
                __m128i wide = s & 1 ? _mm_unpackhi_epi16(zero, q[s / 2]) : _mm_unpacklo_epi16(zero, q[s / 2]);
                x[g][8 * k + s] = _mm_add_epi32(_mm_srai_epi32(wide, 10), round);
            }
        }
        int16_t f[8], p[8];
        for (int l = 0; l < 4; l++) {
            int filter = FilterOf(j[l].block);
            f[2 * l] = (int16_t)kFilter0[filter];
            f[2 * l + 1] = (int16_t)kFilter1[filter];
            p[2 * l] = j[l].out[-1];
            p[2 * l + 1] = j[l].out[-2];
        }
        coef[g] = _mm_loadu_si128((const __m128i *)f);
        pair[g] = _mm_loadu_si128((const __m128i *)p);
        prev[g] = _mm_set_epi16(0, 0, 0, 0, p[6], p[4], p[2], p[0]);
    }
    // Each step: the prediction from the pair (newest, one before), the sample within 16 bits
    // (the saturating pack), and the pair moved on.
    __m128i out[kGroups][28];
    for (int i = 0; i < 28; i++) {
        for (int g = 0; g < kGroups; g++) {
            __m128i s = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pair[g], coef[g]), x[g][i]), 6);
            __m128i packed = _mm_packs_epi32(s, s);
            pair[g] = _mm_unpacklo_epi16(packed, prev[g]);
            prev[g] = packed;
            out[g][i] = packed;
        }
    }
    // Back from steps to lanes, four steps at a time.
    for (int g = 0; g < kGroups; g++) {
        const Spu2DecodeJob *j = jobs + 4 * g;
        for (int s = 0; s < 28; s += 4) {
            __m128i a = _mm_unpacklo_epi64(out[g][s], out[g][s + 1]);
            __m128i b = _mm_unpacklo_epi64(out[g][s + 2], out[g][s + 3]);
            __m128i u0 = _mm_unpacklo_epi16(a, b), u1 = _mm_unpackhi_epi16(a, b);
            __m128i v0 = _mm_unpacklo_epi16(u0, u1), v1 = _mm_unpackhi_epi16(u0, u1);
            _mm_storel_epi64((__m128i *)(j[0].out + s), v0);
            _mm_storel_epi64((__m128i *)(j[1].out + s), _mm_unpackhi_epi64(v0, v0));
            _mm_storel_epi64((__m128i *)(j[2].out + s), v1);
            _mm_storel_epi64((__m128i *)(j[3].out + s), _mm_unpackhi_epi64(v1, v1));
        }
    }
}

} // namespace

void Spu2DecodeLists(const Spu2DecodeList *lists, int count) {
    // An idle lane decodes silence into a place of its own.
    static const uint8_t kSilentBlock[16] = {};
    int16_t idle[kLanes][32] = {};
    const Spu2DecodeJob *next[kLanes] = {}, *end[kLanes] = {};
    int taken = 0;
    for (;;) {
        Spu2DecodeJob jobs[kLanes];
        int busy = 0;
        for (int l = 0; l < kLanes; l++) {
            while (next[l] == end[l] && taken < count) {
                next[l] = lists[taken].jobs;
                end[l] = lists[taken].jobs + lists[taken].count;
                taken++;
            }
            if (next[l] != end[l]) {
                jobs[l] = *next[l]++;
                busy++;
            } else {
                jobs[l] = {kSilentBlock, idle[l] + 2};
            }
        }
        if (busy == 0) return;
        if (busy <= 2) {
            // The last of the longest lists, or few voices playing: quicker one by one.
            for (int l = 0; l < kLanes; l++)
                if (jobs[l].block != kSilentBlock) Spu2DecodeBlock(jobs[l].block, jobs[l].out);
            continue;
        }
        DecodeLanes(jobs);
    }
}

#else

void Spu2DecodeLists(const Spu2DecodeList *lists, int count) {
    for (int i = 0; i < count; i++)
        for (int k = 0; k < lists[i].count; k++) Spu2DecodeBlock(lists[i].jobs[k].block, lists[i].jobs[k].out);
}

#endif
