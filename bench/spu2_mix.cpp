// The software sound chip mixing all 48 voices at 48 kHz: how many times faster than real time
// ("x_realtime"). The main case plays every voice with the engine's default envelope (ADSR1
// 0x8F1F, ADSR2 0x03C7: an exponential attack, then a sustain that keeps rising at the top);
// the aim is at least 250 times real time. Beside it: a slow sustain that waits long between
// steps, and the default envelope with the reverb on both cores.
#include "platform/ee/ClockControl.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include "tests/support/AdpcmTestEncoder.h"
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace Iop;

// A second of a tone rich in harmonics, encoded as the content build would, looping.
std::vector<uint8_t> LoopedBlocks() {
    std::vector<int16_t> pcm(48000);
    for (size_t i = 0; i < pcm.size(); i++) {
        double t = i / 48000.0, v = 0;
        for (int h = 1; h <= 8; h++) v += std::sin(2 * M_PI * 220.0 * h * t) / h;
        pcm[i] = (int16_t)(9000 * v * (0.6 + 0.4 * std::cos(2 * M_PI * 3 * t)));
    }
    std::vector<uint8_t> data = AdpcmEncode(pcm, 0);
    size_t blocks = data.size() / 16;
    for (size_t b = 0; b < blocks; b++) AdpcmSetFlags(data, b, 0x02);
    AdpcmSetFlags(data, 0, 0x06);
    AdpcmSetFlags(data, blocks - 1, 0x03);
    return data;
}

class CountingSink : public Spu2Sink {
public:
    virtual void Write(const int16_t *frames, int count) { mSum += frames[0] + count; }
    int64_t mSum = 0;
};

struct Envelope {
    unsigned short adsr1, adsr2;
};
const Envelope kDefaultEnvelope = {0x8F1F, 0x03C7};
const Envelope kSlowSustain = {0x000f, 0x1fc0};

void SetUpVoices(bool effects, Envelope env) {
    sceSdInit(0);
    static const std::vector<uint8_t> blocks = LoopedBlocks();
    Spu2WriteRam(0x10000, blocks.data(), blocks.size());
    for (int core = 0; core < 2; core++) {
        sceSdSetParam(kSdCoreMasterVolL | core, 0x3fff);
        sceSdSetParam(kSdCoreMasterVolR | core, 0x3fff);
        if (effects) {
            sceSdSetCoreAttr(kSdAttrEffectEnable | core, 1);
            sceSdEffectAttr attr = {core, SD_EFFECT_MODE_HALL | SD_EFFECT_MODE_CLEAR, 0x3000, 0x3000, 0, 0};
            sceSdSetEffectAttr(core, &attr);
            sceSdSetSwitch(kSdSwitchEffectL | core, 0xffffff);
            sceSdSetSwitch(kSdSwitchEffectR | core, 0xffffff);
        }
        for (int v = 0; v < 24; v++) {
            unsigned short sel = (unsigned short)(core | v << 1);
            sceSdSetParam(sel | kSdVoiceVolL, 0x0400);
            sceSdSetParam(sel | kSdVoiceVolR, 0x0400);
            // Pitches spread around 48 kHz, as a song's streams and samples would be.
            sceSdSetParam(sel | kSdVoicePitch, (unsigned short)(2730 + 97 * v + 300 * core));
            sceSdSetParam(sel | kSdVoiceAdsr1, env.adsr1);
            sceSdSetParam(sel | kSdVoiceAdsr2, env.adsr2);
            sceSdSetAddr(sel | kSdVoiceStartAddr, 0x10000 + 16 * 61 * v);
        }
        sceSdSetSwitch(kSdSwitchKeyOn | core, 0xffffff);
    }
}

void Mix(benchmark::State &state, bool effects, Envelope env) {
    SetUpVoices(effects, env);
    CountingSink sink;
    Spu2AddSink(&sink);
    // Past the attack: what a song's voices spend their time in.
    ClockAdvance(kEeClockHz / 10);
    Spu2Flush();
    for (auto _ : state) {
        // One second of output.
        ClockAdvance(kEeClockHz);
        Spu2Flush();
    }
    benchmark::DoNotOptimize(sink.mSum);
    Spu2RemoveSink(&sink);
    state.counters["x_realtime"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Spu2Mix48Voices(benchmark::State &state) { Mix(state, false, kDefaultEnvelope); }
void BM_Spu2Mix48VoicesSlowSustain(benchmark::State &state) { Mix(state, false, kSlowSustain); }
void BM_Spu2Mix48VoicesWithReverb(benchmark::State &state) { Mix(state, true, kDefaultEnvelope); }

} // namespace

BENCHMARK(BM_Spu2Mix48Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spu2Mix48VoicesSlowSustain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Spu2Mix48VoicesWithReverb)->Unit(benchmark::kMillisecond);
