#pragma once
// The console synth's test configuration and stream files of tones, for the tests of the
// console synth against the test module and against the sound module itself.
#include "SynthTestSupport.h"
#include "audio/VgsFile.h"
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The audio tests' configuration with the console synth, the sound module in the module list
// and the streams' settings.
inline std::string ConsoleSynthConfig(const char *extra = "") {
    std::string text = kSynthTestConfig;
    std::string from = "(use_null_synth 1)";
    std::string to = std::string("(use_null_synth 0) (iop_modules (\"iop/libsd.irx\") (\"iop/ORV_synth_%.irx\"))"
                                 " (stream_buf_size 1) (stream_readahead 2) ") +
                     extra;
    text.replace(text.find(from), from.size(), to);
    // The module's stream buffers: two for each stream at least.
    std::string buffers = "(spu_buffers 8)";
    text.replace(text.find(buffers), buffers.size(), "(spu_buffers 24)");
    return text;
}

// A mono tone of `ms` at `rate`.
inline VgsChannel ToneChannel(double hz, int ms, int rate = 22050, double level = 8000) {
    VgsChannel c;
    c.mRate = rate;
    c.mPcm.resize((size_t)((int64_t)rate * ms / 1000));
    for (size_t i = 0; i < c.mPcm.size(); i++) c.mPcm[i] = (int16_t)(level * sin(2 * M_PI * hz * i / rate));
    return c;
}

inline std::vector<char> ToneVgs(int channels, int ms, int rate = 22050) {
    std::vector<VgsChannel> parts;
    for (int c = 0; c < channels; c++) parts.push_back(ToneChannel(220.0 * (c + 1), ms, rate));
    std::vector<char> image;
    std::string err;
    EXPECT_TRUE(VgsImage(parts, image, err)) << err;
    return image;
}
