#include "platform/spu2/Spu2Voice.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const int kMaxStep = 0x3fff;

bool gChunks = true;

// Weights of the four newest samples (oldest first) for 256 positions between the middle two,
// in 32768ths: a gaussian of deviation half a sample, normalised.
struct Kernel {
    int16_t w[256][4];
    Kernel() {
        for (int f = 0; f < 256; f++) {
            double x = 1.0 + f / 256.0;
            double g[4], sum = 0;
            for (int k = 0; k < 4; k++) {
                double d = k - x;
                g[k] = std::exp(-d * d * 2.0);
                sum += g[k];
            }
            int total = 0, largest = 0;
            for (int k = 0; k < 4; k++) {
                w[f][k] = (int16_t)std::lround(g[k] / sum * 32768.0);
                total += w[f][k];
                if (w[f][k] > w[f][largest]) largest = k;
            }
            w[f][largest] = (int16_t)(w[f][largest] + 32768 - total);
        }
    }
};

// The four weights times the four samples, summed, in 32768ths.
inline int Interpolate(const int16_t *w, const int16_t *h) {
#if defined(__SSE2__)
    __m128i a = _mm_loadl_epi64((const __m128i *)w);
    __m128i b = _mm_loadl_epi64((const __m128i *)h);
    __m128i p = _mm_madd_epi16(a, b);
    return (_mm_cvtsi128_si32(p) + _mm_cvtsi128_si32(_mm_srli_si128(p, 4))) >> 15;
#else
    return (w[0] * h[0] + w[1] * h[1] + w[2] * h[2] + w[3] * h[3]) >> 15;
#endif
}

const Kernel &K() {
    static const Kernel sKernel;
    return sKernel;
}

#if defined(__SSE2__)
// Eight samples times a gain, in 32768ths, written or added.
template <bool kAdd> inline void Put(int32_t *out, __m128i v) {
    if (kAdd) v = _mm_add_epi32(v, _mm_loadu_si128((const __m128i *)out));
    _mm_storeu_si128((__m128i *)out, v);
}

template <bool kAdd> inline void ScaleEight(__m128i s, __m128i gain, int32_t *out) {
    __m128i lo = _mm_mullo_epi16(s, gain), hi = _mm_mulhi_epi16(s, gain);
    Put<kAdd>(out, _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 15));
    Put<kAdd>(out + 4, _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 15));
}

// Four outputs interpolated from the line, the counter moved on past them.
inline __m128i InterpolateFour(const Kernel &kernel, const int16_t *lin, uint32_t &c, uint32_t step) {
    __m128i w[4], x[4];
    for (int q = 0; q < 4; q++) {
        w[q] = _mm_loadl_epi64((const __m128i *)kernel.w[(c >> 4) & 0xff]);
        x[q] = _mm_loadl_epi64((const __m128i *)(lin + (c >> 12)));
        c += step;
    }
    __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi64(w[0], w[1]), _mm_unpacklo_epi64(x[0], x[1])));
    __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi64(w[2], w[3]), _mm_unpacklo_epi64(x[2], x[3])));
    __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srai_epi32(_mm_add_epi32(even, odd), 15);
}
#endif

// k outputs from the line from counter c on, scaled by the two gains (each within 16 bits, as
// the interpolated samples are), written or added; the counter after them.
template <bool kAdd>
uint32_t Resample(const int16_t *lin, uint32_t c, uint32_t step, int gainL, int gainR, int32_t *outL,
                  int32_t *outR, int k) {
    const Kernel &kernel = K();
    int i = 0;
#if defined(__SSE2__)
    const __m128i gl = _mm_set1_epi16((int16_t)gainL), gr = _mm_set1_epi16((int16_t)gainR);
    for (; i + 8 <= k; i += 8) {
        __m128i first = InterpolateFour(kernel, lin, c, step);
        __m128i s = _mm_packs_epi32(first, InterpolateFour(kernel, lin, c, step));
        ScaleEight<kAdd>(s, gl, outL + i);
        ScaleEight<kAdd>(s, gr, outR + i);
    }
#endif
    for (; i < k; i++) {
        int s = Interpolate(kernel.w[(c >> 4) & 0xff], lin + (c >> 12));
        int l = (s * gainL) >> 15, r = (s * gainR) >> 15;
        outL[i] = kAdd ? outL[i] + l : l;
        outR[i] = kAdd ? outR[i] + r : r;
        c += step;
    }
    return c;
}

} // namespace

void Spu2VoiceChunks(bool on) { gChunks = on; }

void Spu2Voice::KeyOn(const uint8_t *ram) {
    env.KeyOn();
    addr = ssa & (kSpu2RamBytes - 16);
    memset(mBuf, 0, sizeof(mBuf));
    if (ram[addr + 1] & 0x04) lsa = addr;
    Spu2DecodeBlock(ram + addr, mBuf + 4);
    mPos = 3;
    mCounter = 0;
}

bool Spu2Voice::NextBlock(const uint8_t *ram) {
    uint8_t flags = ram[addr + 1];
    if (flags & 0x01) {
        mEnded = true;
        addr = lsa & (kSpu2RamBytes - 16);
        if (!(flags & 0x02)) return false;
    } else {
        addr = (addr + 16) & (kSpu2RamBytes - 16);
    }
    // A block with the loop start flag becomes the loop as it starts.
    if (ram[addr + 1] & 0x04) lsa = addr;
    return true;
}

uint32_t Spu2Voice::Step() const { return pitch > kMaxStep ? kMaxStep : pitch; }

void Spu2Voice::Plan(const uint8_t *ram, int n, Spu2VoiceRun &run) {
    mEnded = false;
    run.want = (int)((mCounter + Step() * (uint32_t)n) >> 12);
    run.blocks = 0;
    run.last = -1;
    // The four samples taken last, then the rest of the block playing.
    int at = 35 - mPos;
    memcpy(run.line, mBuf + mPos - 3, at * sizeof(int16_t));
    int taken = std::min(run.want, 31 - mPos);
    mPos += taken;
    while (taken < run.want && NextBlock(ram)) {
        run.jobs[run.blocks++] = {ram + addr, run.line + at};
        run.last = at;
        int k = std::min(run.want - taken, 28);
        taken += k;
        mPos = 3 + k;
        at += 28;
    }
    run.taken = taken;
}

bool Spu2Voice::Render(const uint8_t *ram, int n, int32_t *outL, int32_t *outR) {
    Spu2VoiceRun run;
    Plan(ram, n, run);
    Spu2DecodeList list = {run.jobs, run.blocks};
    Spu2DecodeLists(&list, 1);
    return Play(run, n, outL, outR);
}

bool Spu2Voice::Play(Spu2VoiceRun &run, int n, int32_t *outL, int32_t *outR, bool add) {
    // The last block decoded is the one playing now, with the four samples before it.
    if (run.last >= 0) memcpy(mBuf, run.line + run.last - 4, sizeof(mBuf));
    const uint32_t step = Step();
    const bool sweeps = vol[0].Sweeping() || vol[1].Sweeping();
    const int16_t *lin = run.line;
    uint32_t c = mCounter;
    int end = n;
    if (run.taken < run.want) {
        // The block ended without repeat: the voice is silent from the output that would
        // have taken the next block's first sample.
        end = (int)(((uint64_t)(run.taken + 1) * 4096 - c + step - 1) / step);
        if (end > n) end = n;
    }
    int i = 0;
    while (i < end) {
        int k = 1, period = 0;
        const bool chunk = gChunks && !sweeps;
        if (chunk && (period = env.HeldPeriod(adsr1, adsr2)) > 0) {
            // Held for the rest of the run, as the default envelope is once it has risen.
            k = end - i;
            env.Hold(k, period);
        } else if (chunk && env.wait > 1 && env.phase != Spu2Envelope::kOff) {
            // The envelope holds its level for its next wait - 1 samples.
            k = std::min(end - i, env.wait - 1);
            env.wait -= k;
        } else {
            env.Tick(adsr1, adsr2);
            if (sweeps) {
                vol[0].Tick();
                vol[1].Tick();
            }
        }
        if (!Active()) break;
        int gainL = (env.level * vol[0].current) >> 15, gainR = (env.level * vol[1].current) >> 15;
        c = add ? Resample<true>(lin, c, step, gainL, gainR, outL + i, outR + i, k)
                : Resample<false>(lin, c, step, gainL, gainR, outL + i, outR + i, k);
        i += k;
    }
    for (; i < n && !add; i++) outL[i] = outR[i] = 0;
    if (end < n) env.Silence();
    mCounter = c & 0xfff;
    return mEnded;
}
