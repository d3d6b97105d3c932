#pragma once
// A fixture for the sound chip: a fresh chip, full master volumes, its output collected, and
// voices set up and keyed through the sound library as the sound module does.
#include "support/AdpcmTestEncoder.h"
#include "platform/ee/ClockControl.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The sound library's voice selector.
inline unsigned short VoiceSel(int core, int voice) { return (unsigned short)(core | voice << 1); }

// Linear attack in a few samples, full sustain that holds, linear release in a few samples.
const unsigned short kFastAdsr1 = 0x000f;
const unsigned short kFastAdsr2 = 0x1fc0;
const unsigned short kFullVol = 0x3fff;

// Keeps what the chip outputs.
class MemorySink : public Spu2Sink {
public:
    virtual void Write(const int16_t *frames, int count) { mFrames.insert(mFrames.end(), frames, frames + 2 * count); }
    size_t Count() const { return mFrames.size() / 2; }
    int L(size_t i) const { return mFrames[2 * i]; }
    int R(size_t i) const { return mFrames[2 * i + 1]; }
    // The loudest sample of either side over [from, to).
    int Peak(size_t from, size_t to) const {
        int peak = 0;
        for (size_t i = 2 * from; i < 2 * to && i < mFrames.size(); i++) peak = std::max(peak, std::abs((int)mFrames[i]));
        return peak;
    }
    std::vector<int16_t> mFrames;
};

class Spu2Fixture : public testing::Test {
protected:
    void SetUp() override {
        Iop::sceSdInit(0);
        for (int core = 0; core < 2; core++) {
            Iop::sceSdSetParam(Iop::kSdCoreMasterVolL | core, kFullVol);
            Iop::sceSdSetParam(Iop::kSdCoreMasterVolR | core, kFullVol);
        }
        Spu2AddSink(&mOut);
    }
    void TearDown() override {
        Spu2RemoveSink(&mOut);
        Iop::sceSdInit(0);
    }
    // Lets `samples` output samples go by.
    void Run(int samples) {
        ClockAdvance((uint64_t)samples * kSpu2CyclesPerSample);
        Spu2Flush();
    }
    void Load(uint32_t addr, const std::vector<uint8_t> &blocks) { Spu2WriteRam(addr, blocks.data(), blocks.size()); }
    void SetVoice(int core, int voice, uint32_t addr, unsigned short pitch, unsigned short adsr1 = kFastAdsr1,
                  unsigned short adsr2 = kFastAdsr2, unsigned short volL = kFullVol, unsigned short volR = kFullVol) {
        unsigned short v = VoiceSel(core, voice);
        Iop::sceSdSetParam(v | Iop::kSdVoiceVolL, volL);
        Iop::sceSdSetParam(v | Iop::kSdVoiceVolR, volR);
        Iop::sceSdSetParam(v | Iop::kSdVoicePitch, pitch);
        Iop::sceSdSetParam(v | Iop::kSdVoiceAdsr1, adsr1);
        Iop::sceSdSetParam(v | Iop::kSdVoiceAdsr2, adsr2);
        Iop::sceSdSetAddr(v | Iop::kSdVoiceStartAddr, addr);
    }
    void KeyOn(int core, int voice) { Iop::sceSdSetSwitch(Iop::kSdSwitchKeyOn | core, 1u << voice); }
    void KeyOff(int core, int voice) { Iop::sceSdSetSwitch(Iop::kSdSwitchKeyOff | core, 1u << voice); }
    int Envx(int core, int voice) { return Iop::sceSdGetParam(VoiceSel(core, voice) | Iop::kSdVoiceEnvx); }
    // The output frame the chip renders next.
    size_t Now() const { return mOut.Count(); }
    // Root mean square of one side over [from, to).
    double Rms(size_t from, size_t to, bool right = false) const {
        double sum = 0;
        for (size_t i = from; i < to; i++) {
            double v = right ? mOut.R(i) : mOut.L(i);
            sum += v * v;
        }
        return to > from ? std::sqrt(sum / (to - from)) : 0;
    }

    MemorySink mOut;
};

// A looping 1 kHz sine recorded at 48 kHz: 12 blocks, 7 whole periods, looping back to block
// 0 for ever.
inline std::vector<uint8_t> LoopingSine(double amplitude = 16000) {
    std::vector<uint8_t> blocks = AdpcmEncode(Sine(336, 48, amplitude), 0);
    for (size_t b = 0; b < 12; b++) AdpcmSetFlags(blocks, b, 0x02);
    AdpcmSetFlags(blocks, 0, 0x06);
    AdpcmSetFlags(blocks, 11, 0x03);
    return blocks;
}
