#include "audio/Adpcm.h"
#include <cstring>

namespace {

// The prediction filters in 64ths: sample = residual + (h1 x pos + h2 x neg + 32) / 64.
const int kNumFilters = 5;
const int kFilterPos[kNumFilters] = {0, 60, 115, 98, 122};
const int kFilterNeg[kNumFilters] = {0, 0, -52, -55, -60};
const int kMaxShift = 12;

inline int Clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

inline int Predict(int filter, int h1, int h2) { return (h1 * kFilterPos[filter] + h2 * kFilterNeg[filter] + 32) >> 6; }

// What the chip makes of a nibble (-8 to 7) at a shift: the nibble in the top of 16 bits,
// shifted down arithmetically.
inline int Expand(int nibble, int shift) { return (nibble * 4096) >> shift; }

struct Trial {
    int64_t mErr;
    int mHist1;
    int mHist2;
    int8_t mNibbles[kAdpcmBlockFrames];
};

// Quantises the block with one filter and shift, predicting from the decoded history as the
// decoder will. Gives up once the error reaches `limit` (a better trial exists).
void Quantise(const int *x, int filter, int shift, int h1, int h2, int64_t limit, Trial &t) {
    int e = kMaxShift - shift;
    int half = e > 0 ? 1 << (e - 1) : 0;
    int64_t err = 0;
    for (int i = 0; i < kAdpcmBlockFrames; i++) {
        int pred = Predict(filter, h1, h2);
        int n = (x[i] - pred + half) >> e;
        if (n > 7) n = 7;
        if (n < -8) n = -8;
        int d = Clamp16(pred + Expand(n, shift));
        int64_t diff = x[i] - d;
        err += diff * diff;
        if (err >= limit) break;
        t.mNibbles[i] = (int8_t)n;
        h2 = h1;
        h1 = d;
    }
    t.mErr = err;
    t.mHist1 = h1;
    t.mHist2 = h2;
}

// The finest step (largest shift) whose nibble range holds every residual of the filter,
// taking the source's own history as the estimate of the decoded one.
int ShiftFor(const int *x, int filter, int h1, int h2) {
    int lo = 0, hi = 0;
    for (int i = 0; i < kAdpcmBlockFrames; i++) {
        int r = x[i] - Predict(filter, h1, h2);
        if (r < lo) lo = r;
        if (r > hi) hi = r;
        h2 = h1;
        h1 = x[i];
    }
    int e = 0;
    while (e < kMaxShift && (hi > (7 << e) || lo < -(8 << e))) e++;
    return kMaxShift - e;
}

} // namespace

void AdpcmEncoder::EncodeBlock(const int16_t *pcm, int count, int stride, uint8_t *block, int flags) {
    int x[kAdpcmBlockFrames];
    if (count > kAdpcmBlockFrames) count = kAdpcmBlockFrames;
    for (int i = 0; i < kAdpcmBlockFrames; i++) x[i] = i < count ? pcm[i * stride] : 0;

    Trial best = {}, trial;
    best.mErr = INT64_MAX;
    int bestFilter = 0, bestShift = 0;
    for (int f = 0; f < kNumFilters; f++) {
        int shift = ShiftFor(x, f, mHist1, mHist2);
        // The decoded history drifts from the source's, so one step coarser can clip less.
        for (int s = shift; s >= shift - 1 && s >= 0; s--) {
            Quantise(x, f, s, mHist1, mHist2, best.mErr, trial);
            if (trial.mErr < best.mErr) {
                best = trial;
                bestFilter = f;
                bestShift = s;
            }
        }
    }
    block[0] = (uint8_t)(bestFilter << 4 | bestShift);
    block[1] = (uint8_t)flags;
    for (int i = 0; i < kAdpcmBlockFrames; i += 2) {
        block[2 + i / 2] = (uint8_t)((best.mNibbles[i] & 0xF) | (best.mNibbles[i + 1] & 0xF) << 4);
    }
    mHist1 = best.mHist1;
    mHist2 = best.mHist2;
}

int AdpcmDecoder::DecodeBlock(const uint8_t *block, int16_t *pcm) {
    int shift = block[0] & 0xF;
    int filter = block[0] >> 4;
    if (shift > kMaxShift) shift = 9;
    if (filter >= kNumFilters) filter = 0;
    for (int i = 0; i < kAdpcmBlockFrames; i++) {
        int byte = block[2 + i / 2];
        int nibble = (i & 1) ? byte >> 4 : byte & 0xF;
        if (nibble >= 8) nibble -= 16;
        int d = Clamp16(Predict(filter, mHist1, mHist2) + Expand(nibble, shift));
        pcm[i] = (int16_t)d;
        mHist2 = mHist1;
        mHist1 = d;
    }
    return block[1];
}

namespace {

// The blocks a loop covers, from the block of its start to the block of its end (the last
// block encoded). False without a usable loop.
bool LoopBlocks(int frames, const AdpcmLoop &loop, int &first, int &last) {
    if (!loop.Looped() || loop.mStart >= frames) return false;
    int end = loop.mEnd < 0 || loop.mEnd >= frames ? frames - 1 : loop.mEnd;
    int start = loop.mStart > end ? end : loop.mStart;
    first = start / kAdpcmBlockFrames;
    last = end / kAdpcmBlockFrames;
    return true;
}

} // namespace

int AdpcmEncodedSize(int frames, const AdpcmLoop &loop) {
    int first, last;
    if (LoopBlocks(frames, loop, first, last)) return (last + 1) * kAdpcmBlockBytes;
    return AdpcmBlocks(frames) * kAdpcmBlockBytes;
}

int AdpcmEncode(const int16_t *pcm, int frames, int stride, uint8_t *out, const AdpcmLoop &loop) {
    int first = -1, last = AdpcmBlocks(frames) - 1;
    bool looped = LoopBlocks(frames, loop, first, last);
    AdpcmEncoder enc;
    for (int b = 0; b <= last; b++) {
        int flags = 0;
        if (looped && b >= first) flags |= kAdpcmLoopRepeat;
        if (b == first) flags |= kAdpcmLoopStart;
        if (b == last) flags |= kAdpcmLoopEnd;
        int at = b * kAdpcmBlockFrames;
        int count = frames - at < kAdpcmBlockFrames ? frames - at : kAdpcmBlockFrames;
        enc.EncodeBlock(pcm + (int64_t)at * stride, count, stride, out + b * kAdpcmBlockBytes, flags);
    }
    return (last + 1) * kAdpcmBlockBytes;
}

std::vector<uint8_t> AdpcmEncode(const int16_t *pcm, int frames, const AdpcmLoop &loop) {
    std::vector<uint8_t> out(AdpcmEncodedSize(frames, loop));
    if (!out.empty()) AdpcmEncode(pcm, frames, 1, out.data(), loop);
    return out;
}

int AdpcmDecode(const uint8_t *in, int bytes, std::vector<int16_t> &out, bool stopAtEnd) {
    AdpcmDecoder dec;
    size_t before = out.size();
    for (int at = 0; at + kAdpcmBlockBytes <= bytes; at += kAdpcmBlockBytes) {
        size_t n = out.size();
        out.resize(n + kAdpcmBlockFrames);
        int flags = dec.DecodeBlock(in + at, &out[n]);
        if (stopAtEnd && (flags & kAdpcmLoopEnd)) break;
    }
    return (int)(out.size() - before);
}
