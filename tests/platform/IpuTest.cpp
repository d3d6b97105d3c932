/*
 * Checks the image processing unit by feeding it streams made by the movie encoder and comparing
 * the decoded pictures with a reference reconstruction and with libmpeg2. A test puts the stream
 * in DMA memory, sets the bit pointer, starts the input channel, and decodes frame by frame into a
 * fresh output buffer before it looks at the pixels. Other tests cover the bit pointer, switching
 * between two movies, broken input and a missing output channel. The last one needs no unit at all
 * and measures the inverse DCT against a reference over random blocks.
 */
#include "IpuTestSupport.h"
#include "platform/ipu/IpuCodec.h"
#include <cmath>
#include <cstdint>
extern "C" {
#include <mpeg2dec/mpeg2.h>
}

namespace {

class IpuDecodeTest : public IpuTest {};
GRAPHICS_TEST_P(IpuDecodeTest);

// libmpeg2's pictures of an elementary stream: its Y, Cb and Cr planes one after the other.
std::vector<std::vector<uint8_t>> Mpeg2Pictures(std::vector<uint8_t> es, int width, int height) {
    // The stream comes in by value because mpeg2_buffer takes pointers to bytes that aren't const.
    std::vector<std::vector<uint8_t>> out;
    mpeg2dec_t *d = mpeg2_init();
    const mpeg2_info_t *info = mpeg2_info(d);
    mpeg2_buffer(d, es.data(), es.data() + es.size());
    for (;;) {
        mpeg2_state_t s = mpeg2_parse(d);
        // The whole stream was handed over at once, so a request for more input means that it is
        // used up.
        if (s == STATE_BUFFER) break;
        // The display buffer can still be null when a picture has been parsed, because libmpeg2
        // hands pictures out in display order. The last one comes out at the end of the sequence,
        // so the end states are read as well.
        if ((s == STATE_SLICE || s == STATE_END || s == STATE_INVALID_END) && info->display_fbuf) {
            const uint8_t *const *buf = info->display_fbuf->buf;
            // The colour planes have half the width and half the height: 96 by 64 gives 6144 bytes
            // of Y and 1536 each of Cb and Cr. Rows are taken to follow one another without a gap,
            // which fits the tests' widths, multiples of 16. The planes are copied because closing
            // the decoder frees them.
            size_t luma = (size_t)width * height;
            std::vector<uint8_t> planes(buf[0], buf[0] + luma);
            planes.insert(planes.end(), buf[1], buf[1] + luma / 4);
            planes.insert(planes.end(), buf[2], buf[2] + luma / 4);
            out.push_back(planes);
        }
        if (s == STATE_END || s == STATE_INVALID_END) break;
    }
    mpeg2_close(d);
    return out;
}

int MaxPlaneDifference(const std::vector<uint8_t> &a, const movie::Reconstruction &r) {
    std::vector<uint8_t> b = r.y;
    b.insert(b.end(), r.cb.begin(), r.cb.end());
    b.insert(b.end(), r.cr.begin(), r.cr.end());
    // 256 is more than two bytes can differ, so pictures of unequal size fail whatever limit the
    // caller sets.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// The unit puts out RGB and libmpeg2 YCbCr: each is held to the reconstruction of a decoder
// that follows the standard exactly, in its own channels.
TEST_P(IpuDecodeTest, IntraFramesMatchTheEncoderAndLibmpeg2) {
    // The empty list is the plain encoding; most of the others change one thing, so that a failure
    // points at it, and the last ones combine several.
    const char *kFlags[] = {"", "idp1", "idp2", "idp3", "as", "ivf", "qst", "dtd", "mp1", "qsc=1", "qsc=28,ivf",
                            "idp2,as,ivf,qst,dtd"};
    const int w = 96, h = 64, mbs = w / 16 * (h / 16);
    for (const char *list : kFlags) {
        SCOPED_TRACE(list);
        movie::Flags flags;
        std::string error;
        ASSERT_TRUE(flags.Parse(list, error)) << error;
        // The two frames carry the pattern numbers 5 and 6, which ReadPattern finds again below as
        // 5 + k. That shows the right frame came out, where a small pixel difference alone shows
        // just a good decode.
        std::vector<movie::CodedPicture> frames = {movie::Encode(movie::PatternFrame(w, h, 5), flags),
                                                   movie::Encode(movie::PatternFrame(w, h, 6), flags)};
        LoadFile(movie::IpuFile(frames));
        // Sets the bit pointer to 0 before any input arrives. The input then runs on over both
        // frames, and the loop takes them from one transfer.
        Command(0);
        StartInput();
        std::vector<std::vector<uint8_t>> mpeg2 = Mpeg2Pictures(movie::VideoStream(frames), w, h);
        ASSERT_EQ(mpeg2.size(), 2u);
        for (int k = 0; k < 2; k++) {
            DecodeFrame(mbs);
            ASSERT_TRUE(Wait(kDmaFromIpu)) << AllFaults();
            sceIpuSync(0, 0);
            // A good frame ends by finding the start code that follows it, with no error code
            // raised.
            EXPECT_TRUE(RegRead(IPU_CTRL) & IPU_CTRL_SCD);
            EXPECT_FALSE(RegRead(IPU_CTRL) & IPU_CTRL_ECD);
            std::vector<uint32_t> got = Picture(w, h);
            movie::Reconstruction want = movie::Reconstruct(frames[k]);
            EXPECT_LE(MaxDifference(got, want.rgb32), 2) << "frame " << k;
            EXPECT_LE(MaxPlaneDifference(mpeg2[k], want), 2) << "frame " << k;
            EXPECT_EQ(movie::ReadPattern(got.data(), w, w), 5 + k);
            // The start code after the frame.
            Command(0x40000020);
        }
        EXPECT_TRUE(Faults().empty()) << AllFaults();
    }
}

TEST_P(IpuDecodeTest, Rgb16KeepsFiveBitsAndClearsAlphaBelowTheThreshold) {
    const int w = 32, h = 32;
    movie::Flags flags;
    movie::CodedPicture coded = movie::Encode(movie::PatternFrame(w, h, 1), flags);
    std::vector<uint32_t> want = movie::Reconstruct(coded).rgb32;
    LoadFile(movie::IpuFile({coded}));
    Command(0);
    StartInput();
    // TH0 high enough that the pattern's black cells fall below it.
    Command(0x90000000u | 0x100u << 16 | 40);
    DecodeFrame(4, true);
    ASSERT_TRUE(Wait(kDmaFromIpu)) << AllFaults();
    // The output is one macroblock after another, 256 pixels of 16 bits each, not rows of the
    // picture.
    const uint16_t *px = (const uint16_t *)mOut->Word(0);
    int checked = 0;
    for (int m = 0; m < 4; m++) {
        for (int i = 0; i < 256; i++) {
            // Turns a place in the output into one in the picture: pixel 17 of macroblock 3 is
            // column 1, row 1 of the lower right block, so x and y are both 17.
            int x = (m % 2) * 16 + i % 16, y = (m / 2) * 16 + i / 16;
            uint32_t ref = want[(size_t)y * w + x];
            int r = ref & 0xFF, g = (ref >> 8) & 0xFF, b = (ref >> 16) & 0xFF;
            uint16_t p = px[m * 256 + i];
            // Allows one step of the five bits, since a small decoding difference can carry a
            // channel over a multiple of 8.
            EXPECT_NEAR(p & 31, r >> 3, 1);
            EXPECT_NEAR((p >> 5) & 31, g >> 3, 1);
            EXPECT_NEAR((p >> 10) & 31, b >> 3, 1);
            // The threshold is 40. Pixels whose largest channel is between 38 and 42 are left out,
            // as a decoding difference of 2 could put them on either side. One bright channel is
            // enough to make a pixel light, while a dark one needs all three low.
            bool dark = r < 38 && g < 38 && b < 38, light = r > 42 || g > 42 || b > 42;
            if (dark) {
                EXPECT_FALSE(p & 0x8000) << x << "," << y;
            }
            if (light) {
                EXPECT_TRUE(p & 0x8000) << x << "," << y;
            }
            checked += dark || light;
        }
    }
    // Of the 1024 pixels more than 900 must have been clearly dark or light, so the alpha checks
    // can't pass by skipping nearly everything.
    EXPECT_GT(checked, 900);
}

TEST_P(IpuDecodeTest, BclrAndFdecReadFromTheBitPointer) {
    std::vector<uint8_t> bytes(64);
    // 37 is odd, so the 64 bytes are all different and a read from the wrong byte shows up.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 37 + 11);
    // The 32 bits from bit `bit` of the bytes.
    auto bitsAt = [&](int bit) {
        // Five bytes hold 32 bits from any offset. For bit 5 the shift by 3 drops the bits after
        // the window, and the cast to 32 bits drops the 5 before it.
        uint64_t v = 0;
        for (int i = 0; i < 5; i++) v = v << 8 | bytes[bit / 8 + i];
        return (uint32_t)(v >> (8 - bit % 8));
    };
    // The starts and skips cover byte and quadword borders: 127 plus 1 is bit 128, the first of
    // the second quadword, and 5 plus 3 is bit 8. A skip of 0 must read without moving.
    struct Case {
        int bp;
        std::vector<int> skips;
    } cases[] = {{0, {0, 8, 32}}, {5, {0, 3, 63}}, {127, {1, 40}}, {64, {63, 63, 63}}};
    LoadStream(bytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bp);
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        Command((uint32_t)c.bp);
        StartInput();
        int bit = c.bp;
        for (int skip : c.skips) {
            // The command moves the bit pointer first and then shows the 32 bits from its new
            // place, so `bit` is raised before the comparison.
            Command(0x40000000u | (uint32_t)skip);
            bit += skip;
            EXPECT_EQ((uint32_t)RegRead(IPU_CMD), bitsAt(bit)) << "at bit " << bit;
            EXPECT_EQ((uint32_t)RegRead(IPU_TOP), bitsAt(bit));
            // The bit pointer counts within the quadword that holds it; IFC + FP are the
            // quadwords fetched from there on.
            uint32_t bp = (uint32_t)RegRead(IPU_BP);
            EXPECT_EQ(bp & 0x7F, (uint32_t)bit % 128);
            uint32_t held = ((bp >> 8) & 0xF) + ((bp >> 16) & 3);
            uint32_t fetched = (uint32_t)(mStreamQwords - RegRead(D4_QWC));
            // Quadwords already passed no longer count as held: with four fetched and the pointer
            // at bit 128, three remain.
            EXPECT_EQ(held, fetched - bit / 128);
        }
        sceIpuDmaEnv env;
        // Stops an input that may still be running, so that the next case can start its own. The
        // saved state isn't used again.
        sceIpuStopDMA(&env);
    }
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(IpuDecodeTest, StopAndRestartGoOnFromTheBitPointer) {
    const int w = 48, h = 32, mbs = 6;
    movie::Flags a, b;
    // The second movie has other coding flags than the first, so settings carried over from one to
    // the other would spoil its frames.
    b.intraVlc1 = b.alternateScan = true;
    std::vector<movie::CodedPicture> first, second;
    for (int k = 0; k < 3; k++) first.push_back(movie::Encode(movie::PatternFrame(w, h, k), a));
    for (int k = 0; k < 2; k++) second.push_back(movie::Encode(movie::PatternFrame(w, h, 40 + k), b));
    std::vector<uint8_t> fa = movie::IpuFile(first), fb = movie::IpuFile(second);
    Quads qa((int)fa.size() / 16 + 1), qb((int)fb.size() / 16 + 1);
    memcpy(qa.Word(0), fa.data() + 16, fa.size() - 16);
    // The 16 bytes of file header are no part of the bit stream and are left out of both copies.
    memcpy(qb.Word(0), fb.data() + 16, fb.size() - 16);
    // Each movie's input as a chain of one REFE tag.
    Quads tags(2);
    tags.Tag(kTagRefe, (int)(fa.size() - 16) / 16, qa.Addr(0));
    tags.Tag(kTagRefe, (int)(fb.size() - 16) / 16, qb.Addr(0));
    sceIpuDmaEnv env[2];
    // Resets the unit, starts the movie's chain and stops it at once. What remains is a saved
    // state that stands at the first frame, from which `frame` can go on.
    auto start = [&](int m) {
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        Command(0);
        StartChain(kDmaToIpu, tags.Addr(m));
        sceIpuStopDMA(&env[m]);
    };
    // Takes one movie up from its saved state, decodes a frame and saves the state again. The
    // start code is skipped before the stop, so the state stands at the next frame's flags.
    auto frame = [&](int m, const movie::CodedPicture &want) {
        sceIpuRestartDMA(&env[m]);
        DecodeFrame(mbs);
        ASSERT_TRUE(Wait(kDmaFromIpu)) << AllFaults();
        Command(0x40000020);
        sceIpuStopDMA(&env[m]);
        EXPECT_LE(MaxDifference(Picture(w, h), movie::Reconstruct(want).rgb32), 2);
        EXPECT_EQ(movie::ReadPattern(Picture(w, h).data(), w, w), movie::ReadPattern(movie::Reconstruct(want).rgb32.data(), w, w));
    };
    start(0);
    frame(0, first[0]);
    // Resets the unit while the first movie has two frames left. Those can come out right just if
    // the saved state holds all that the input needs to go on.
    start(1);
    frame(1, second[0]);
    frame(0, first[1]);
    frame(1, second[1]);
    frame(0, first[2]);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

TEST_P(IpuDecodeTest, ABrokenFrameEndsWithEcdAndTheOutputComplete) {
    const int w = 64, h = 32, mbs = 8;
    movie::Flags flags;
    std::vector<uint8_t> file = movie::IpuFile({movie::Encode(movie::PatternFrame(w, h, 3), flags)});
    std::vector<uint8_t> stream(file.begin() + 16, file.end());
    // `inputQwords` is how much of the stream is sent, with -1 for all of it; the first case sends
    // half.
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int inputQwords;
    } cases[] = {
        {"input ends mid-frame", stream, (int)stream.size() / 16 / 2},
        {"a code no table holds", stream, -1},
    };
    // Zero bits in the middle of the second case's macroblocks: no code starts with 16 zeros.
    for (size_t i = stream.size() / 2; i < stream.size() / 2 + 3; i++) cases[1].bytes[i] = 0;
    // The three zero bytes are 24 bits, so they hold a run of 16 wherever the codes happen to
    // begin. With the 0x01 they also form the 00 00 01 that starts an MPEG start code.
    cases[1].bytes[stream.size() / 2 + 3] = 0x01;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list, so that a fault in one case isn't counted against the next.
        Faults().clear();
        RegWrite(IPU_CTRL, IPU_CTRL_RST);
        LoadStream(c.bytes);
        Command(0);
        StartInput(0, c.inputQwords);
        DecodeFrame(mbs);
        // The output channel must still finish: the unit owes the full number of macroblocks even
        // when the input gives out, or a program waiting for the picture would hang.
        ASSERT_TRUE(Wait(kDmaFromIpu)) << AllFaults();
        EXPECT_EQ(sceIpuSync(0, 0), 0);
        uint32_t ctrl = (uint32_t)RegRead(IPU_CTRL);
        EXPECT_TRUE(ctrl & IPU_CTRL_ECD);
        EXPECT_FALSE(ctrl & IPU_CTRL_BUSY);
        // The unit takes the next command.
        Command(0);
        EXPECT_TRUE(Faults().empty()) << AllFaults();
    }
}

TEST_P(IpuDecodeTest, AnIdecWithoutItsOutputChannelFailsNamingTheWait) {
    // Sets a low limit, because the wait below is meant to run out.
    RegSetWaitLimit(20);
    movie::Flags flags;
    LoadFile(movie::IpuFile({movie::Encode(movie::PatternFrame(32, 16, 0), flags)}));
    Command(0);
    StartInput();
    NextByte();
    // The decode command that DecodeFrame writes, but without an output channel started first. It
    // is written directly because Command would do the sync itself and drop the -1 that is checked
    // next.
    RegWrite(IPU_CMD, 0x10010000u);
    EXPECT_EQ(sceIpuSync(0, 0), -1);
    ASSERT_FALSE(Faults().empty());
    EXPECT_NE(Faults()[0].find("IPU_CTRL"), std::string::npos) << Faults()[0];
    EXPECT_NE(Faults()[0].find("fromIPU"), std::string::npos) << Faults()[0];
}

// The unit's inverse DCT against IEEE 1180's random blocks: at most 1 off anywhere, and the
// standard's limits on the mean and mean square errors.
TEST(IpuIdctTest, MeetsIeee1180) {
    struct Range {
        int lo, hi;
    } ranges[] = {{-256, 255}, {-5, 5}, {-300, 300}};
    for (const Range &r : ranges) {
        // The second pass negates the same random blocks, so an error that depends on the sign
        // can't hide.
        for (int sign : {1, -1}) {
            SCOPED_TRACE(r.hi * sign);
            // The seed starts over in each pass, which makes the runs repeatable and gives both
            // signs the same numbers.
            uint32_t seed = 1;
            auto rnd = [&](int lo, int hi) {
                seed = seed * 1103515245u + 12345u;
                // 31 random bits over 2 to the 31st give a value from 0 up to but not including 1,
                // so `hi` can be reached and not passed: for -5 to 5, x = 0.5 gives floor(5.5) - 5
                // = 0.
                double x = (double)((seed >> 1) & 0x7FFFFFFF) / 2147483648.0;
                return (int)std::floor(x * (hi - lo + 1)) + lo;
            };
            double err[64] = {}, sq[64] = {};
            int peak = 0;
            const int kBlocks = 10000;
            for (int n = 0; n < kBlocks; n++) {
                double block[64], f[64];
                for (double &v : block) v = sign * rnd(r.lo, r.hi);
                ipu::FdctReference(block, f);
                int32_t coef[64];
                // Rounds to the nearest integer and holds the coefficient to 12 signed bits, from
                // -2048 to 2047. Both transforms below get these same rounded values, so the
                // rounding isn't counted as an error of the unit's.
                for (int i = 0; i < 64; i++) coef[i] = (int32_t)std::max(-2048.0, std::min(2047.0, std::floor(f[i] + 0.5)));
                double ref[64];
                ipu::IdctReference(coef, ref);
                int16_t got[64];
                ipu::IdctSigned(coef, got);
                for (int i = 0; i < 64; i++) {
                    // The reference is rounded the same way and held to 9 signed bits.
                    int want = (int)std::max(-256.0, std::min(255.0, std::floor(ref[i] + 0.5)));
                    int e = got[i] - want;
                    peak = std::max(peak, std::abs(e));
                    // Signed errors cancel unless they lean to one side, so this sum shows a bias;
                    // the squares below can't cancel and show the size of the errors.
                    err[i] += e;
                    sq[i] += e * e;
                }
            }
            double totalErr = 0, totalSq = 0;
            for (int i = 0; i < 64; i++) {
                // Over 10000 blocks this allows the errors at one position to sum to 150, and the
                // squares to 600.
                EXPECT_LE(std::fabs(err[i]) / kBlocks, 0.015) << "mean error at " << i;
                EXPECT_LE(sq[i] / kBlocks, 0.06) << "mean square error at " << i;
                totalErr += err[i];
                totalSq += sq[i];
            }
            EXPECT_LE(peak, 1);
            // The limits over all 64 positions are tighter than those for one: 640000 values may
            // sum to 960, and their squares to 12800.
            EXPECT_LE(std::fabs(totalErr) / (64.0 * kBlocks), 0.0015);
            EXPECT_LE(totalSq / (64.0 * kBlocks), 0.02);
        }
    }
}

} // namespace
