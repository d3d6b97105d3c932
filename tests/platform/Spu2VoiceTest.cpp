/*
 * Checks what a voice of the sound chip puts out: its pitch, looping, ending, envelope, volume and
 * routing. Most tests load an encoded sample at kSample, set up and key a voice through the sound
 * library, let time pass with Run, then judge the collected frames or read registers back. Output
 * frames are counted from the start of a test, so Now() taken around a Run marks the window a
 * check looks at. The last test leaves the chip out and renders a voice straight from a buffer, to
 * compare two ways of moving the envelope.
 */
#include "Spu2TestSupport.h"
#include "platform/spu2/Spu2Voice.h"
#include <functional>
#include <string>

namespace {

using namespace Iop;

// Byte address in sound RAM; the last test uses it as an offset into its own RAM buffer.
const uint32_t kSample = 0x10000;

// Rising zero crossings of the left side per second over [from, to).
double Frequency(const MemorySink &out, size_t from, size_t to) {
    int crossings = 0;
    // Zero counts as not negative, so -5, 0, 5 is one crossing, not two. The loop starts at from +
    // 1 because it looks one frame back.
    for (size_t i = from + 1; i < to; i++) crossings += out.L(i - 1) < 0 && out.L(i) >= 0;
    // Over half a second one crossing is worth 2 Hz: 500 crossings in 24000 frames give 1000 Hz.
    // At 250 Hz the 0.5% tolerance is 1.25 Hz, so there not a single crossing may be missed.
    return crossings * (double)kSpu2Rate / (to - from);
}

// The last frame with any sound in it, from `from` on; -1 when none.
long LastSound(const MemorySink &out, size_t from) {
    // The scan goes on to the end instead of stopping at the first silent frame, since a sine
    // passes through zero while it still sounds.
    long last = -1;
    for (size_t i = from; i < out.Count(); i++)
        if (out.L(i) != 0 || out.R(i) != 0) last = (long)i;
    return last;
}

class Spu2VoiceTest : public Spu2Fixture {};

TEST_F(Spu2VoiceTest, AKeyedSamplePlaysAtThePitchAsked) {
    Load(kSample, LoopingSine());
    // Pitch 4096 plays one recorded sample per output sample, so the 1 kHz sine comes out at 1000
    // * pitch / 4096: 3763 gives about 918.7 Hz.
    struct Case {
        unsigned short pitch;
        double hz;
    } cases[] = {
        {4096, 1000}, {2048, 500}, {3763, 1000 * 3763 / 4096.0}, {8192, 2000}, {1024, 250},
    };
    for (const Case &c : cases) {
        SetVoice(1, 3, kSample, c.pitch);
        KeyOn(1, 3);
        // The first 480 frames, 10 ms, are left out so that the start of the note does not disturb
        // the count.
        size_t from = Now() + 480;
        Run(480 + kSpu2Rate / 2);
        EXPECT_NEAR(Frequency(mOut, from, Now()), c.hz, c.hz * 0.005) << "pitch " << c.pitch;
        // The loop keeps it going: the end flag of the last block is seen on every pass.
        EXPECT_TRUE(sceSdGetSwitch(kSdSwitchEndFlags | 1) & (1u << 3));
        // A sine of amplitude 16000 has an RMS of about 11300, so a value above 10000 shows the
        // voice still near full level after many loops.
        EXPECT_GT(Rms(Now() - 4800, Now()), 10000);
        KeyOff(1, 3);
        Run(100);
    }
}

TEST_F(Spu2VoiceTest, APitchOfZeroFreezesTheVoice) {
    Load(kSample, LoopingSine());
    SetVoice(0, 0, kSample, 4096);
    KeyOn(0, 0);
    Run(100);
    sceSdSetParam(VoiceSel(0, 0) | kSdVoicePitch, 0);
    // Read after the pitch is set to 0, so that it is the address the voice is held at.
    unsigned int addr = sceSdGetAddr(VoiceSel(0, 0) | kSdVoiceNextAddr);
    size_t from = Now();
    Run(4800);
    EXPECT_EQ(sceSdGetAddr(VoiceSel(0, 0) | kSdVoiceNextAddr), addr);
    // It holds the one value it was at.
    for (size_t i = from + 4; i < Now(); i++) ASSERT_EQ(mOut.L(i), mOut.L(from + 4)) << i;
    sceSdSetParam(VoiceSel(0, 0) | kSdVoicePitch, 4096);
    // The voice goes on without a new key-on. 200 samples are about 7 of the loop's 12 blocks:
    // enough to move the address, too few to come round to the same one.
    Run(200);
    EXPECT_NE(sceSdGetAddr(VoiceSel(0, 0) | kSdVoiceNextAddr), addr);
}

TEST_F(Spu2VoiceTest, ASampleStopsAtItsEndFlag) {
    // Ten blocks of sine, the last one ending without repeat.
    std::vector<uint8_t> blocks = AdpcmEncode(Sine(280, 48, 16000));
    // Flag 0x01 ends the sample without the repeat bit that 0x03 adds in the looping samples.
    AdpcmSetFlags(blocks, 9, 0x01);
    Load(kSample, blocks);
    for (unsigned short pitch : {4096, 2048}) {
        SetVoice(1, 0, kSample, pitch);
        size_t start = Now();
        KeyOn(1, 0);
        // On the second pass this also shows that key-on clears the end flag, which the first pass
        // left set.
        EXPECT_EQ(sceSdGetSwitch(kSdSwitchEndFlags | 1) & 1u, 0u);
        Run(2000);
        long length = LastSound(mOut, start) - (long)start;
        // Ten blocks of 28 samples are 280: at pitch 4096 they last 280 frames, at 2048 they last
        // 560.
        long expected = 280L * 4096 / pitch;
        EXPECT_GE(length, expected - 2) << pitch;
        EXPECT_LE(length, expected + 4) << pitch;
        EXPECT_EQ(sceSdGetSwitch(kSdSwitchEndFlags | 1) & 1u, 1u);
        // The registers ask for a sustain that holds, so a level of 0 can only come from the end
        // of the sample.
        EXPECT_EQ(Envx(1, 0), 0);
    }
}

TEST_F(Spu2VoiceTest, ALoopReturnsToItsLoopStartFlag) {
    // Four blocks of a lead-in, then six blocks looped: the loop start flag on block 4, the
    // end and repeat flags on block 9.
    std::vector<int16_t> pcm(112, 12000);
    // 168 samples are 6 blocks and also 7 whole periods of 24, so the loop joins without a jump.
    std::vector<int16_t> loop = Sine(168, 24, 12000);
    pcm.insert(pcm.end(), loop.begin(), loop.end());
    std::vector<uint8_t> blocks = AdpcmEncode(pcm, 4);
    AdpcmSetFlags(blocks, 4, 0x06);
    for (int b = 5; b < 9; b++) AdpcmSetFlags(blocks, b, 0x02);
    AdpcmSetFlags(blocks, 9, 0x03);
    Load(kSample, blocks);
    SetVoice(1, 5, kSample, 4096);
    KeyOn(1, 5);
    // The whole sample is 112 + 168 = 280 samples, so after 400 the voice has already gone back
    // once.
    Run(400);
    EXPECT_EQ(sceSdGetAddr(VoiceSel(1, 5) | kSdVoiceLoopAddr), kSample + 4 * 16);
    for (int i = 0; i < 50; i++) {
        // 37 shares no factor with the 168 samples of the loop, so the 50 looks fall at different
        // places in it, over about 11 passes.
        Run(37);
        unsigned int at = sceSdGetAddr(VoiceSel(1, 5) | kSdVoiceNextAddr);
        ASSERT_GE(at, kSample + 4 * 16);
        // Block 10 would be the first one past the sample.
        ASSERT_LT(at, kSample + 10 * 16);
    }
    // Every pass decodes the same: the output repeats with the loop's 168 samples.
    for (size_t i = Now() - 400; i < Now(); i++) ASSERT_EQ(mOut.L(i), mOut.L(i - 168)) << i;
}

TEST_F(Spu2VoiceTest, EnvelopesRiseDecayAndReleaseAtTheirRates) {
    Load(kSample, LoopingSine());
    // Each case gives the level expected a number of samples after key-on. For the exponential
    // attack, 3511 steps of 7 reach 24577, just past 0x6000; from there the steps come every
    // fourth sample, so 400 more samples add 7 * 100.
    struct Case {
        const char *what;
        unsigned short adsr1, adsr2;
        int samples;
        int level;
    } cases[] = {
        // Attack rate 44: +7 each sample; rate 48: +7 every other sample.
        {"linear attack 44", 44 << 8 | 0xf, kFastAdsr2, 1000, 7000},
        {"linear attack 48", 48 << 8 | 0xf, kFastAdsr2, 1000, 3500},
        {"linear attack 44, full", 44 << 8 | 0xf, kFastAdsr2, 4681, 0x7fff},
        // An exponential attack slows above 0x6000.
        {"exponential attack 44", 0x8000 | 44 << 8 | 0xf, kFastAdsr2, 3511, 24577},
        {"exponential attack 44, later", 0x8000 | 44 << 8 | 0xf, kFastAdsr2, 3511 + 400, 24577 + 7 * 100},
        // A falling sustain at rate 44: -8 each sample once the decay has reached level 15.
        {"falling sustain", 0x000f, 0x4000 | 44 << 6, 1004, 0x7fff - 8 * 1000},
    };
    for (const Case &c : cases) {
        SetVoice(1, 1, kSample, 4096, c.adsr1, c.adsr2);
        KeyOn(1, 1);
        Run(c.samples);
        // The tolerance of 8 is one step of the falling slope, which also covers the few samples
        // the attack takes before a sustain starts.
        EXPECT_NEAR(Envx(1, 1), c.level, 8) << c.what;
        KeyOff(1, 1);
        // The release bits of adsr2 are zero in each case, so the release is over within these 20
        // samples and the next case starts from silence.
        Run(20);
    }
}

TEST_F(Spu2VoiceTest, DecayStopsAtTheSustainLevel) {
    Load(kSample, LoopingSine());
    for (int level : {3, 7, 11}) {
        SetVoice(1, 2, kSample, 4096, (unsigned short)(8 << 4 | level), kFastAdsr2);
        KeyOn(1, 2);
        Run(24000);
        // Sustain level 3 means 4 * 0x800 = 0x2000, level 11 means 0x6000.
        int sustain = (level + 1) * 0x800;
        // The flat sustain takes one step of 4 before it holds.
        EXPECT_LE(Envx(1, 2), sustain + 4) << level;
        // At decay rate 8 a step is 8 doubled three times, 64, before it is scaled by the level,
        // so the last step cannot land further than that below the target.
        EXPECT_GE(Envx(1, 2), sustain - 64) << level;
        KeyOff(1, 2);
        Run(20);
    }
}

TEST_F(Spu2VoiceTest, KeyOffReleasesTheVoiceToSilence) {
    Load(kSample, LoopingSine());
    // Linear release at rate 44: -8 each sample, from full to nothing in 4096 samples.
    SetVoice(1, 4, kSample, 4096, kFastAdsr1, 0x1fc0 | 11);
    KeyOn(1, 4);
    Run(1000);
    KeyOff(1, 4);
    Run(2048);
    EXPECT_NEAR(Envx(1, 4), 0x7fff - 8 * 2048, 8);
    // 2048 + 2049 samples are one more than the 4096 steps the release needs.
    Run(2049);
    EXPECT_EQ(Envx(1, 4), 0);
    size_t silentFrom = Now();
    Run(1000);
    // The sample itself loops for ever, so this silence comes from the envelope alone.
    EXPECT_EQ(LastSound(mOut, silentFrom), -1);
    // An exponential release ends too, however slowly it falls at the end.
    SetVoice(1, 4, kSample, 4096, kFastAdsr1, 0x1fc0 | 0x20 | 11);
    KeyOn(1, 4);
    Run(100);
    KeyOff(1, 4);
    Run(kSpu2Rate);
    EXPECT_EQ(Envx(1, 4), 0);
    // A new key-on starts again from the start address.
    KeyOn(1, 4);
    // Checked with no Run in between: the start address and the cleared end flag must be in place
    // as soon as the voice is keyed.
    EXPECT_EQ(sceSdGetAddr(VoiceSel(1, 4) | kSdVoiceNextAddr), kSample);
    EXPECT_EQ(sceSdGetSwitch(kSdSwitchEndFlags | 1) & (1u << 4), 0u);
}

TEST_F(Spu2VoiceTest, VolumesAndRoutingReachTheOutput) {
    Load(kSample, LoopingSine());
    // `left` and `right` tell which sides must be heard. The voice used is voice 0 of `core`,
    // which is why the dry switch case clears bit 0 only.
    struct Case {
        const char *what;
        int core;
        std::function<void()> setup;
        bool left, right;
    } cases[] = {
        {"core 0 through core 1", 0, [] {}, true, true},
        {"core 1", 1, [] {}, true, true},
        {"core 1's outer input off", 0, [] { sceSdSetParam(kSdCoreInputVolL | 1, 0); sceSdSetParam(kSdCoreInputVolR | 1, 0); }, false, false},
        {"core 1's mixer without its outer input", 0, [] { sceSdSetParam(kSdCoreMixer | 1, 0xfc0); }, false, false},
        {"core 0's master off", 0, [] { sceSdSetParam(kSdCoreMasterVolL | 0, 0); sceSdSetParam(kSdCoreMasterVolR | 0, 0); }, false, false},
        {"core 0's master off, a core 1 voice", 1, [] { sceSdSetParam(kSdCoreMasterVolL | 0, 0); sceSdSetParam(kSdCoreMasterVolR | 0, 0); }, true, true},
        {"core 1's master left off", 1, [] { sceSdSetParam(kSdCoreMasterVolL | 1, 0); }, false, true},
        {"dry left switch off", 1, [] { sceSdSetSwitch(kSdSwitchDryL | 1, 0xffffff & ~1u); }, false, true},
        {"voices off in the mixer", 1, [] { sceSdSetParam(kSdCoreMixer | 1, 0x0cc); }, false, false},
        {"core 1 muted", 1, [] { sceSdSetCoreAttr(kSdAttrMute | 1, 1); }, false, false},
    };
    for (const Case &c : cases) {
        // A fresh init takes back what the case before changed. The master volumes come next and
        // setup last, because some setups turn those same volumes off.
        sceSdInit(0);
        for (int core = 0; core < 2; core++) {
            sceSdSetParam(kSdCoreMasterVolL | core, kFullVol);
            sceSdSetParam(kSdCoreMasterVolR | core, kFullVol);
        }
        c.setup();
        SetVoice(c.core, 0, kSample, 4096);
        KeyOn(c.core, 0);
        size_t from = Now() + 100;
        Run(2000);
        // A voice that gets through has an RMS of about 11300 and a blocked one close to 0, so
        // 5000 tells them apart.
        EXPECT_EQ(Rms(from, Now()) > 5000, c.left) << c.what;
        EXPECT_EQ(Rms(from, Now(), true) > 5000, c.right) << c.what;
        // An upper bound, so that a voice reaching the output twice, by two routes, would be
        // noticed.
        EXPECT_LT(Rms(from, Now()), 12000) << c.what;
    }
}

TEST_F(Spu2VoiceTest, TheVolumesSignBitInvertsThePhase) {
    Load(kSample, LoopingSine());
    // 0x4001 is -0x3fff in the 15-bit volume.
    SetVoice(1, 0, kSample, 4096, kFastAdsr1, kFastAdsr2, 0x3fff, 0x4001);
    KeyOn(1, 0);
    size_t from = Now() + 100;
    Run(2000);
    // The left side must be loud first; with silence on both sides the comparison below would hold
    // for nothing.
    EXPECT_GT(Rms(from, Now()), 10000);
    for (size_t i = from; i < Now(); i++) ASSERT_NEAR(mOut.R(i), -mOut.L(i), 4) << i;
    // A sweep from full down to nothing.
    sceSdSetParam(VoiceSel(1, 0) | kSdVoiceVolL, 0x8000 | 0x2000 | 44);
    // Rate 44 falls by 8 each sample, so the volume is down after about 4096 samples and 5000
    // leave room.
    Run(5000);
    EXPECT_EQ(sceSdGetParam(VoiceSel(1, 0) | kSdVoiceVolXL), 0);
    EXPECT_EQ(Rms(Now() - 100, Now()), 0);
}

// A run whose envelope holds or moves in chunks renders the same samples, and leaves the same
// envelope, as the run stepped a sample at a time.
TEST(Spu2VoiceChunkTest, ARunInChunksEqualsTheRunSteppedSampleBySample) {
    std::vector<uint8_t> ram(kSpu2RamBytes);
    std::vector<uint8_t> sine = LoopingSine();
    std::copy(sine.begin(), sine.end(), ram.begin() + kSample);
    const int kTop = 0x7fff;
    // Phase, level and wait are put straight into the envelope, so that a case can begin in the
    // middle of a sustain or a wait without playing up to it.
    struct Case {
        const char *what;
        unsigned short adsr1, adsr2;
        int phase, level, wait;
    } cases[] = {
        {"the default envelope, risen", 0x8F1F, 0x03C7, Spu2Envelope::kSustain, kTop, 0},
        {"the default envelope, risen, within a wait", 0x8F1F, 0x03C7, Spu2Envelope::kSustain, kTop, 3},
        {"an exponential sustain at the top", 0x8F1F, 0x83C7, Spu2Envelope::kSustain, kTop, 2},
        {"a slow sustain at the top", kFastAdsr1, kFastAdsr2, Spu2Envelope::kSustain, kTop, 700},
        {"a falling sustain at zero", 0x8F1F, 0x43C7, Spu2Envelope::kSustain, 0, 0},
        {"an exponential falling sustain at zero", 0x8F1F, 0xC3C7, Spu2Envelope::kSustain, 0, 5},
        {"a sustain rising to the top", 0x8F1F, 0x0A00, Spu2Envelope::kSustain, kTop - 300, 0},
        {"a sustain falling to zero", 0x8F1F, 0x4A00, Spu2Envelope::kSustain, 300, 1},
        {"the default attack", 0x8F1F, 0x03C7, Spu2Envelope::kAttack, 0, 0},
        {"a decay to level 7", 0x8F17, 0x03C7, Spu2Envelope::kDecay, kTop, 0},
        {"a release to silence", 0x8F1F, 0x03C7, Spu2Envelope::kRelease, kTop, 0},
    };
    for (const Case &c : cases) {
        for (unsigned short pitch : {4096, 3001}) {
            // Indexed by stepping mode, then by side. `left` below is not a side but the envelope
            // left over after each mode's runs.
            std::vector<int32_t> out[2][2];
            Spu2Envelope left[2];
            for (int chunks = 0; chunks < 2; chunks++) {
                Spu2VoiceChunks(chunks == 1);
                Spu2Voice v;
                v.pitch = pitch;
                v.adsr1 = c.adsr1;
                v.adsr2 = c.adsr2;
                v.ssa = kSample;
                v.vol[0].Set(0x3fff);
                // The sides get different volumes so that samples swapped between them would
                // differ.
                v.vol[1].Set(0x2345);
                v.KeyOn(ram.data());
                // These must follow KeyOn, which starts the envelope anew in its attack.
                v.env.phase = c.phase;
                v.env.level = c.level;
                v.env.wait = c.wait;
                // Three calls rather than one, so that the envelope and the position in the sample
                // also have to carry over between calls.
                for (int run = 0; run < 3; run++) {
                    int32_t l[256], r[256];
                    v.Render(ram.data(), 256, l, r);
                    out[chunks][0].insert(out[chunks][0].end(), l, l + 256);
                    out[chunks][1].insert(out[chunks][1].end(), r, r + 256);
                }
                left[chunks] = v.env;
            }
            // The switch is set outside the voice and outlives it, so it is left on before an
            // ASSERT below can end the test.
            Spu2VoiceChunks(true);
            for (int side = 0; side < 2; side++)
                for (size_t i = 0; i < out[0][side].size(); i++)
                    ASSERT_EQ(out[1][side][i], out[0][side][i]) << c.what << ", pitch " << pitch << ", sample " << i;
            EXPECT_EQ(left[1].phase, left[0].phase) << c.what;
            EXPECT_EQ(left[1].level, left[0].level) << c.what;
            // A wrong wait would not show in the samples until the next step, so the state is
            // compared as well.
            EXPECT_EQ(left[1].wait, left[0].wait) << c.what;
        }
    }
}

} // namespace
