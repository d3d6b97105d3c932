// The ADPCM encoder's throughput in frames a second, and the decoder's for comparison. A
// three-minute song at 48 kHz is 8.64 million frames a channel; its stems (a dozen channels)
// must encode in seconds.
#include "audio/Adpcm.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Music-like material: a few tones under noise, so every filter and shift gets tried.
std::vector<int16_t> Material(int frames) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> noise(-1500, 1500);
    std::vector<int16_t> pcm(frames);
    for (int i = 0; i < frames; i++) {
        double t = i / 48000.0;
        pcm[i] = (int16_t)(8000 * sin(2 * M_PI * 110 * t) + 5000 * sin(2 * M_PI * 660 * t) +
                           3000 * sin(2 * M_PI * 3520 * t) + noise(gen));
    }
    return pcm;
}

const int kFrames = 48000 * 10;

void BM_AdpcmEncode(benchmark::State &state) {
    std::vector<int16_t> pcm = Material(kFrames);
    std::vector<uint8_t> out(AdpcmEncodedSize(kFrames));
    for (auto _ : state) {
        AdpcmEncode(pcm.data(), kFrames, 1, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter((double)kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmEncode)->Unit(benchmark::kMillisecond);

// Interleaved stereo, one channel at a time, as a stream writer encodes.
void BM_AdpcmEncodeInterleaved(benchmark::State &state) {
    std::vector<int16_t> mono = Material(kFrames);
    std::vector<int16_t> stereo(2 * kFrames);
    for (int i = 0; i < kFrames; i++) stereo[2 * i] = stereo[2 * i + 1] = mono[i];
    std::vector<uint8_t> out(AdpcmEncodedSize(kFrames));
    for (auto _ : state) {
        for (int ch = 0; ch < 2; ch++) AdpcmEncode(stereo.data() + ch, kFrames, 2, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] =
        benchmark::Counter(2.0 * kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmEncodeInterleaved)->Unit(benchmark::kMillisecond);

void BM_AdpcmDecode(benchmark::State &state) {
    std::vector<int16_t> pcm = Material(kFrames);
    std::vector<uint8_t> adpcm = AdpcmEncode(pcm.data(), kFrames);
    std::vector<int16_t> back;
    back.reserve(kFrames + 28);
    for (auto _ : state) {
        back.clear();
        AdpcmDecode(adpcm.data(), (int)adpcm.size(), back, true);
        benchmark::DoNotOptimize(back.data());
    }
    state.counters["frames/s"] = benchmark::Counter((double)kFrames * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AdpcmDecode)->Unit(benchmark::kMillisecond);

} // namespace
