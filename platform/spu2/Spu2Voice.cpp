#include "platform/spu2/Spu2Voice.h"
#include <cmath>
#include <cstring>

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
    int f0 = kFilter0[filter], f1 = kFilter1[filter];
    int p1 = mPrev1, p2 = mPrev2;
    for (int i = 0; i < 28; i++) {
        int nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0f;
        int s = (int16_t)(nibble << 12) >> shift;
        s += (p1 * f0 + p2 * f1 + 32) >> 6;
        s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
        mBuf[4 + i] = (int16_t)s;
        p2 = p1;
        p1 = s;
    }
    mPrev1 = p1;
    mPrev2 = p2;
}

void Spu2Voice::NextBlock(const uint8_t *ram) {
    uint8_t flags = ram[addr + 1];
    if (flags & 0x01) {
        mEnded = true;
        addr = lsa & (kSpu2RamBytes - 16);
        if (!(flags & 0x02)) {
            env.Silence();
            return;
        }
    } else {
        addr = (addr + 16) & (kSpu2RamBytes - 16);
    }
    memcpy(mBuf, mBuf + 28, 4 * sizeof(int16_t));
    Decode(ram);
    mPos = 4;
}

bool Spu2Voice::Render(const uint8_t *ram, int n, int32_t *outL, int32_t *outR) {
    mEnded = false;
    const Kernel &kernel = K();
    uint32_t step = pitch > kMaxStep ? kMaxStep : pitch;
    bool sweeps = vol[0].Sweeping() || vol[1].Sweeping();
    int volL = vol[0].current, volR = vol[1].current;
    int i = 0;
    for (; i < n && Active(); i++) {
        const int16_t *w = kernel.w[mCounter >> 4];
        const int16_t *h = mBuf + mPos - 3;
        int s = (w[0] * h[0] + w[1] * h[1] + w[2] * h[2] + w[3] * h[3]) >> 15;
        s = (s * env.Tick(adsr1, adsr2)) >> 15;
        if (sweeps) {
            vol[0].Tick();
            vol[1].Tick();
            volL = vol[0].current;
            volR = vol[1].current;
        }
        outL[i] = (s * volL) >> 15;
        outR[i] = (s * volR) >> 15;
        mCounter += step;
        while (mCounter >= 0x1000) {
            mCounter -= 0x1000;
            if (++mPos == 32) {
                NextBlock(ram);
                if (!Active()) break;
            }
        }
    }
    for (; i < n; i++) outL[i] = outR[i] = 0;
    return mEnded;
}
