// The sound chip's envelope timing: the SPU2 steps its envelopes once a 48 kHz sample by the
// documented rate steps, so its times are those of the same registers on a 44.1 kHz chip
// shortened by 44100/48000. The engine's conversion tables (audio/ADSR) keep the 44.1 kHz
// times; the chip does not follow them.
#include "platform/spu2/Spu2Envelope.h"
#include <gtest/gtest.h>

namespace {

// Linear sustain rising at the slowest rate: the level holds once the attack is done.
const uint16_t kHoldAdsr2 = 0x7f << 6;

// Samples from key-on until the attack reaches full.
int AttackSamples(uint16_t adsr1) {
    Spu2Envelope e;
    e.KeyOn();
    int n = 0;
    while (e.phase == Spu2Envelope::kAttack && n < 1 << 24) {
        e.Tick(adsr1, kHoldAdsr2);
        n++;
    }
    return n;
}

// Samples from key-off at full until the release reaches silence.
int ReleaseSamples(uint16_t adsr2) {
    Spu2Envelope e;
    e.KeyOn();
    // An instant attack into a full sustain.
    const uint16_t adsr1 = 0x000f;
    for (int i = 0; i < 16 && e.level < 0x7fff; i++) e.Tick(adsr1, adsr2);
    EXPECT_EQ(e.level, 0x7fff);
    e.KeyOff();
    int n = 0;
    while (e.phase != Spu2Envelope::kOff && n < 1 << 24) {
        e.Tick(adsr1, adsr2);
        n++;
    }
    return n;
}

TEST(Spu2EnvelopeTest, RatesStepOnceASampleAtTheDocumentedSteps) {
    const struct {
        const char *what;
        int samples;
        int expect;
    } cases[] = {
        // Shift 10, step +7 doubled: 0x7fff / 14 steps, rounded up, one a sample.
        {"linear attack 40", AttackSamples(40 << 8), 2341},
        // Shift 11 and over: one step of +7 every 2^(shift - 11) samples, the first at once.
        {"linear attack 44", AttackSamples(44 << 8), 4681},
        {"linear attack 48", AttackSamples(48 << 8), 2 * 4681 - 1},
        // Steps four times as far apart above 0x6000: 1756 to pass it, then 585 more.
        {"exponential attack 40", AttackSamples(0x8000 | 40 << 8), 1756 + 4 * 584 + 1},
        // Shift 12: a step every 2 samples of -8 scaled by the level, rounded down so it ends.
        {"exponential release 12", ReleaseSamples(0x20 | 12), 22263},
        // Shift 11: -8 every sample.
        {"linear release 11", ReleaseSamples(11), 4096},
    };
    for (const auto &c : cases) EXPECT_EQ(c.samples, c.expect) << c.what;
    // At 48 kHz: 48.8 ms and 0.464 s, where the engine's tables give 53 ms and 0.43 s.
    EXPECT_NEAR(cases[0].samples / 48.0, 48.8, 0.05);
    EXPECT_NEAR(cases[4].samples / 48000.0, 0.464, 0.001);
}

} // namespace
