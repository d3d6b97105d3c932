#pragma once
// A small ADPCM encoder for the sound chip's tests: each 28-sample block takes the filter and
// shift whose decoding (as the chip decodes) comes closest to it.
#include <cmath>
#include <cstdint>
#include <vector>

namespace adpcm_test {

const int kF0[5] = {0, 60, 115, 98, 122};
const int kF1[5] = {0, 0, -52, -55, -60};

struct Trial {
    double error;
    uint8_t nibbles[28];
    int p1, p2;
};

inline Trial TryBlock(const int16_t *x, int filter, int shift, int p1, int p2) {
    Trial t = {0, {}, p1, p2};
    for (int i = 0; i < 28; i++) {
        int pred = (t.p1 * kF0[filter] + t.p2 * kF1[filter] + 32) >> 6;
        double want = (double)(x[i] - pred) * (1 << shift) / 4096.0;
        int n = (int)std::lround(want);
        n = n < -8 ? -8 : n > 7 ? 7 : n;
        int s = (int16_t)((n & 0xf) << 12) >> shift;
        s += pred;
        s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
        t.error += (double)(x[i] - s) * (x[i] - s);
        t.nibbles[i] = (uint8_t)(n & 0xf);
        t.p2 = t.p1;
        t.p1 = s;
    }
    return t;
}

} // namespace adpcm_test

// 16-byte blocks, flags 0; the last block is padded with silence. `firstFilterZero` makes the
// given block predict from nothing, so a loop back to it decodes the same each time.
inline std::vector<uint8_t> AdpcmEncode(const std::vector<int16_t> &pcm, int firstFilterZero = -1) {
    std::vector<int16_t> x(pcm);
    x.resize((x.size() + 27) / 28 * 28, 0);
    std::vector<uint8_t> out;
    int p1 = 0, p2 = 0;
    for (size_t b = 0; b * 28 < x.size(); b++) {
        adpcm_test::Trial best = {1e300, {}, 0, 0};
        int bestHeader = 0;
        int filters = (int)b == firstFilterZero ? 1 : 5;
        for (int f = 0; f < filters; f++) {
            for (int s = 0; s <= 12; s++) {
                adpcm_test::Trial t = adpcm_test::TryBlock(&x[b * 28], f, s, p1, p2);
                if (t.error < best.error) {
                    best = t;
                    bestHeader = s | f << 4;
                }
            }
        }
        out.push_back((uint8_t)bestHeader);
        out.push_back(0);
        for (int i = 0; i < 28; i += 2) out.push_back((uint8_t)(best.nibbles[i] | best.nibbles[i + 1] << 4));
        p1 = best.p1;
        p2 = best.p2;
    }
    return out;
}

inline void AdpcmSetFlags(std::vector<uint8_t> &blocks, size_t block, uint8_t flags) { blocks[block * 16 + 1] = flags; }

// `periods` whole periods of a sine of `period` samples at `amplitude`.
inline std::vector<int16_t> Sine(int samples, double period, double amplitude) {
    std::vector<int16_t> s(samples);
    for (int i = 0; i < samples; i++) s[i] = (int16_t)std::lround(amplitude * std::sin(2 * M_PI * i / period));
    return s;
}
