#include "platform/spu2/Spu2Voice.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The ADPCM prediction filters, in 64ths.
const int kFilter0[5] = {0, 60, 115, 98, 122};
const int kFilter1[5] = {0, 0, -52, -55, -60};
const int kMaxStep = 0x3fff;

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

} // namespace

void Spu2Voice::KeyOn(const uint8_t *ram) {
    env.KeyOn();
    addr = ssa & (kSpu2RamBytes - 16);
    mPrev1 = mPrev2 = 0;
    memset(mBuf, 0, sizeof(mBuf));
    Decode(ram);
    mPos = 3;
    mCounter = 0;
}

void Spu2Voice::Decode(const uint8_t *ram) {
    const uint8_t *block = ram + addr;
    if (block[1] & 0x04) lsa = addr;
    int shift = block[0] & 0x0f;
    if (shift > 12) shift = 9;
    int filter = (block[0] >> 4) & 0x07;
    if (filter > 4) filter = 4;
    int16_t *out = mBuf + 4;
    // The scaled nibbles first, apart from the prediction's chain from sample to sample.
    for (int i = 0; i < 14; i++) {
        out[2 * i] = (int16_t)((int16_t)(block[2 + i] << 12) >> shift);
        out[2 * i + 1] = (int16_t)((int16_t)((block[2 + i] & 0xf0) << 8) >> shift);
    }
    if (filter == 0) {
        mPrev1 = out[27];
        mPrev2 = out[26];
        return;
    }
    int f0 = kFilter0[filter], f1 = kFilter1[filter];
    int p1 = mPrev1, p2 = mPrev2;
    int16_t scaled[28];
    memcpy(scaled, out, sizeof(scaled));
    // Without the clamp first: it shortens the chain, and real audio rarely needs it.
    int lo = 0, hi = 0;
    for (int i = 0; i < 28; i++) {
        int s = scaled[i] + ((p1 * f0 + p2 * f1 + 32) >> 6);
        out[i] = (int16_t)s;
        lo = std::min(lo, s);
        hi = std::max(hi, s);
        p2 = p1;
        p1 = s;
    }
    if (lo < -32768 || hi > 32767) {
        p1 = mPrev1;
        p2 = mPrev2;
        for (int i = 0; i < 28; i++) {
            int s = scaled[i] + ((p1 * f0 + p2 * f1 + 32) >> 6);
            s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
            out[i] = (int16_t)s;
            p2 = p1;
            p1 = s;
        }
    }
    mPrev1 = p1;
    mPrev2 = p2;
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
    memcpy(mBuf, mBuf + 28, 4 * sizeof(int16_t));
    Decode(ram);
    mPos = 3;
    return true;
}

int Spu2Voice::Take(const uint8_t *ram, int count, int16_t *lin) {
    memcpy(lin, mBuf + mPos - 3, 4 * sizeof(int16_t));
    int taken = 0;
    while (taken < count) {
        if (mPos == 31 && !NextBlock(ram)) break;
        int n = std::min(count - taken, 31 - mPos);
        memcpy(lin + 4 + taken, mBuf + mPos + 1, n * sizeof(int16_t));
        mPos += n;
        taken += n;
    }
    return taken;
}

bool Spu2Voice::Render(const uint8_t *ram, int n, int32_t *outL, int32_t *outR) {
    mEnded = false;
    const Kernel &kernel = K();
    const uint32_t step = pitch > kMaxStep ? kMaxStep : pitch;
    const bool sweeps = vol[0].Sweeping() || vol[1].Sweeping();
    // The source samples this run takes, in one line after the four newest already taken.
    alignas(16) int16_t lin[4 + kMaxTake + 4];
    uint32_t c = mCounter;
    int want = (int)((c + step * (uint32_t)n) >> 12);
    int taken = Take(ram, want, lin);
    int end = n;
    if (taken < want) {
        // The block ended without repeat: the voice is silent from the output that would
        // have taken the next block's first sample.
        end = (int)(((uint64_t)(taken + 1) * 4096 - c + step - 1) / step);
        if (end > n) end = n;
    }
    int i = 0;
    while (i < end) {
        int k = 1;
        if (!sweeps && env.wait > 1 && env.phase != Spu2Envelope::kOff) {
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
        for (int stop = i + k; i < stop; i++) {
            int s = Interpolate(kernel.w[(c >> 4) & 0xff], lin + (c >> 12));
            outL[i] = (s * gainL) >> 15;
            outR[i] = (s * gainR) >> 15;
            c += step;
        }
    }
    for (; i < n; i++) outL[i] = outR[i] = 0;
    if (end < n) env.Silence();
    mCounter = c & 0xfff;
    return mEnded;
}
