#include "audio/Adpcm.h"
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// A chord of three tones rising in loudness, with a little noise: every filter gets used.
std::vector<int16_t> TestSignal(int frames, unsigned seed = 1) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> noise(-200, 200);
    std::vector<int16_t> pcm(frames);
    for (int i = 0; i < frames; i++) {
        double t = i / 48000.0;
        double env = 0.2 + 0.8 * i / frames;
        double v = 9000 * sin(2 * M_PI * 220 * t) + 6000 * sin(2 * M_PI * 1375 * t) + 3000 * sin(2 * M_PI * 4100 * t);
        pcm[i] = (int16_t)(env * v + noise(gen));
    }
    return pcm;
}

// Signal to noise ratio in dB over the first `frames` frames.
double Snr(const std::vector<int16_t> &a, const std::vector<int16_t> &b, size_t frames) {
    double sig = 0, err = 0;
    for (size_t i = 0; i < frames; i++) {
        sig += (double)a[i] * a[i];
        double d = (double)a[i] - b[i];
        err += d * d;
    }
    return 10 * log10(sig / (err > 0 ? err : 1e-9));
}

std::vector<int> Flags(const std::vector<uint8_t> &adpcm) {
    std::vector<int> flags;
    for (size_t i = 0; i + kAdpcmBlockBytes <= adpcm.size(); i += kAdpcmBlockBytes) flags.push_back(adpcm[i + 1]);
    return flags;
}

TEST(AdpcmTest, RoundTripKeepsTheSignalWithinTheStatedNoise) {
    const int frames = 48000;
    std::vector<int16_t> sine(frames), noise(frames);
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> white(-20000, 20000);
    for (int i = 0; i < frames; i++) {
        sine[i] = (int16_t)(20000 * sin(2 * M_PI * 440 * i / 48000.0));
        noise[i] = (int16_t)white(gen);
    }
    // Four bits a sample with prediction: tones come back far above the noise floor, white
    // noise (which nothing predicts) at about 6 dB a bit.
    const struct {
        const char *name;
        std::vector<int16_t> pcm;
        double minSnr;
    } cases[] = {{"chord", TestSignal(frames), 35.0}, {"sine", sine, 50.0}, {"noise", noise, 15.0}};
    for (auto &c : cases) {
        std::vector<uint8_t> adpcm = AdpcmEncode(c.pcm.data(), frames);
        ASSERT_EQ(adpcm.size(), (size_t)AdpcmBlocks(frames) * kAdpcmBlockBytes);
        std::vector<int16_t> back;
        EXPECT_EQ(AdpcmDecode(adpcm.data(), (int)adpcm.size(), back, true), AdpcmBlocks(frames) * kAdpcmBlockFrames);
        EXPECT_GT(Snr(c.pcm, back, frames), c.minSnr) << c.name;
    }

    // Full-scale square waves clip nothing out of range and stay close.
    std::vector<int16_t> square(2800);
    for (size_t i = 0; i < square.size(); i++) square[i] = (i / 50) % 2 ? 32767 : -32768;
    std::vector<uint8_t> sq = AdpcmEncode(square.data(), (int)square.size());
    std::vector<int16_t> sqBack;
    AdpcmDecode(sq.data(), (int)sq.size(), sqBack, true);
    EXPECT_GT(Snr(square, sqBack, square.size()), 15.0);

    // Silence stays silence.
    std::vector<int16_t> quiet(100, 0);
    std::vector<uint8_t> q = AdpcmEncode(quiet.data(), 100);
    std::vector<int16_t> qBack;
    AdpcmDecode(q.data(), (int)q.size(), qBack, true);
    for (int16_t s : qBack) EXPECT_EQ(s, 0);
}

TEST(AdpcmTest, BlocksCarryTheLoopAndEndFlags) {
    std::vector<int16_t> pcm = TestSignal(28 * 6);
    const struct {
        AdpcmLoop loop;
        std::vector<int> flags;
    } cases[] = {
        // One-shot: the last block ends the sound.
        {AdpcmLoop(), {0, 0, 0, 0, 0, 1}},
        // From the block of the start to the block of the end, where the encoding stops.
        {AdpcmLoop(30, 100), {0, 6, 2, 3}},
        {AdpcmLoop(0, -1), {6, 2, 2, 2, 2, 3}},
        {AdpcmLoop(57, 60), {0, 0, 7}},
        // An end past the sample is its last frame.
        {AdpcmLoop(140, 5000), {0, 0, 0, 0, 0, 7}},
        // A start past the end is no loop.
        {AdpcmLoop(168, 170), {0, 0, 0, 0, 0, 1}},
    };
    for (auto &c : cases) {
        std::vector<uint8_t> adpcm = AdpcmEncode(pcm.data(), (int)pcm.size(), c.loop);
        EXPECT_EQ(Flags(adpcm), c.flags) << c.loop.mStart << ".." << c.loop.mEnd;
        EXPECT_EQ((int)adpcm.size(), AdpcmEncodedSize((int)pcm.size(), c.loop));
    }
    std::vector<uint8_t> none = AdpcmEncode(pcm.data(), 0);
    EXPECT_TRUE(none.empty());
}

TEST(AdpcmTest, DecodingStopsAtTheEndFlagAndPadsThePartialBlock) {
    std::vector<int16_t> pcm = TestSignal(40);
    std::vector<uint8_t> adpcm = AdpcmEncode(pcm.data(), 40);
    ASSERT_EQ(adpcm.size(), 32u);
    // What follows the end block is not played; a trailing partial block is no block.
    std::vector<uint8_t> longer = adpcm;
    longer.resize(32 + 16 + 7, 0x11);
    std::vector<int16_t> back;
    EXPECT_EQ(AdpcmDecode(longer.data(), (int)longer.size(), back, true), 56);
    EXPECT_EQ(AdpcmDecode(longer.data(), (int)longer.size(), back, false), 84) << "appended to what was there";
    ASSERT_EQ(back.size(), 140u);
    // The frames after the 40th were silence going in.
    EXPECT_LT(std::abs(back[55]), 400);
}

TEST(AdpcmTest, EncodingInPiecesEqualsEncodingWhole) {
    // A stream writer encodes a song a buffer at a time with one encoder per channel.
    std::vector<int16_t> stereo(2 * 28 * 20);
    std::vector<int16_t> left = TestSignal(28 * 20, 3), right = TestSignal(28 * 20, 4);
    for (size_t i = 0; i < left.size(); i++) {
        stereo[2 * i] = left[i];
        stereo[2 * i + 1] = right[i];
    }
    std::vector<uint8_t> whole(AdpcmEncodedSize(28 * 20));
    AdpcmEncode(stereo.data() + 1, 28 * 20, 2, whole.data());
    std::vector<uint8_t> pieces(whole.size());
    AdpcmEncoder enc;
    for (int b = 0; b < 20; b++)
        enc.EncodeBlock(stereo.data() + 1 + b * 28 * 2, 28, 2, pieces.data() + b * 16, b == 19 ? kAdpcmLoopEnd : 0);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(whole, AdpcmEncode(right.data(), (int)right.size()));
}

TEST(AdpcmTest, ReservedShiftsAndFiltersDecodeAsTheChipDoes) {
    // Nibbles 1, -1, 7, -8 ... with a reserved shift decode as shift 9; a reserved filter
    // predicts nothing.
    const struct {
        uint8_t head;
        uint8_t same;
    } cases[] = {{0x0D, 0x09}, {0x0F, 0x09}, {0x5C, 0x0C}, {0xF3, 0x03}};
    for (auto &c : cases) {
        uint8_t a[16] = {c.head, 0, 0xF1, 0x87, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44};
        uint8_t b[16];
        std::copy(a, a + 16, b);
        b[0] = c.same;
        int16_t pa[28], pb[28];
        AdpcmDecoder da, db;
        da.DecodeBlock(a, pa);
        db.DecodeBlock(b, pb);
        EXPECT_TRUE(std::equal(pa, pa + 28, pb)) << std::hex << (int)c.head;
    }
}

} // namespace
