/*
 * Tests the raw-deflate helpers: packing, unpacking to a second buffer, unpacking in place, and
 * the allocation hooks in zlib's form. Lengths passed by reference go in as the room available and
 * come back as the bytes produced. For in-place work the packed bytes sit at the very end of a
 * buffer that is 256 bytes larger than the bigger of the two forms, while the output grows from
 * its start. BitWriter builds a deflate stream by hand where the compressor would not give the
 * shape a test needs.
 */
#include "utl/Compress.h"
#include "os/Debug.h"
#include "support/Bytes.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Compressible(size_t n) { return RepeatedText(n, "the quick brown fox jumps over the lazy dog 0123456789 "); }

// A stream that does not inflate fails in the debug configuration; the final one only refuses it.
void ExpectInflateFailure(const std::string &failure, const char *text) {
#ifdef ORV_DEBUG
    EXPECT_NE(failure.find(text), std::string::npos) << failure;
#else
    EXPECT_EQ(failure, "") << text;
#endif
}

std::string Compress(const std::string &in) {
    std::string out(CompressBound((int)in.size()), 0);
    int len = (int)out.size();
    EXPECT_TRUE(CompressMem(in.data(), (int)in.size(), &out[0], len));
    out.resize(len);
    return out;
}

// Deflate's bits go least significant first; Huffman codes most significant first.
class BitWriter {
public:
    void Bits(unsigned value, int n) {
        for (int i = 0; i < n; i++) Bit((value >> i) & 1);
    }
    void Code(unsigned code, int n) {
        for (int i = n - 1; i >= 0; i--) Bit((code >> i) & 1);
    }
    // A literal of the fixed code.
    void Literal(int c) {
        // The fixed code gives 0 to 143 eight bits from 0x30 and 144 to 255 nine bits from 0x190,
        // so 255 becomes 0x1FF. c must lie in 0 to 255.
        if (c < 144) Code(0x30 + c, 8);
        else Code(0x190 + c - 144, 9);
    }
    // Pads the last byte with zero bits. Call it after the final code, since bits added later
    // would start a new byte.
    std::string Done() {
        if (mCount) mOut += (char)mCur;
        mCur = mCount = 0;
        return mOut;
    }

private:
    void Bit(unsigned b) {
        mCur |= b << mCount;
        if (++mCount == 8) {
            mOut += (char)mCur;
            mCur = mCount = 0;
        }
    }
    std::string mOut;
    unsigned mCur = 0;
    int mCount = 0;
};

struct RoundTripCase {
    const char *name;
    std::string data;
};

TEST(CompressTest, RoundTripsThroughBothInflaters) {
    const RoundTripCase cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"random", RandomBytes(100000, 1)},
        {"text", Compressible(200000)},
        {"zeros", std::string(300000, '\0')},
    };
    for (const RoundTripCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string packed = Compress(c.data);
        // The spare 16 bytes give even the empty case some room, and show that len comes back as
        // the true size.
        std::string out(c.data.size() + 16, 0);
        int len = (int)out.size();
        ASSERT_TRUE(DecompressMem(packed.data(), (int)packed.size(), &out[0], len));
        EXPECT_EQ(out.substr(0, len), c.data);

        // In place: the stored bytes at the end of a buffer of the larger size plus 256.
        int size = (int)std::max(c.data.size(), packed.size()) + 256;
        std::vector<char> buf(size);
        std::copy(packed.begin(), packed.end(), buf.end() - packed.size());
        int inflated = 0;
        ASSERT_TRUE(DecompressInPlace(buf.data(), size, size - (int)packed.size(), (int)packed.size(), inflated));
        EXPECT_EQ(std::string(buf.data(), inflated), c.data);
    }
}

TEST(CompressTest, CompressibleDataShrinks) {
    std::string data = Compressible(100000);
    EXPECT_LT(Compress(data).size(), data.size() / 10);
}

TEST(CompressTest, TooLittleRoomIsRefused) {
    std::string data = RandomBytes(5000, 2);
    std::string out(100, 0);
    int len = (int)out.size();
    EXPECT_FALSE(CompressMem(data.data(), (int)data.size(), &out[0], len));
    // A refused compression reports a length of 0, not a partial one.
    EXPECT_EQ(len, 0);

    std::string packed = Compress(data);
    // Less than the 5000 bytes the stream inflates to, so zlib runs out of room and answers -5.
    len = 4000;
    std::string small(len, 0);
    bool ok = false;
    std::string failure = FailureText([&] { ok = DecompressMem(packed.data(), (int)packed.size(), &small[0], len); });
    EXPECT_FALSE(ok);
    ExpectInflateFailure(failure, "Inflate error: -5");
}

TEST(CompressTest, BadStreamsAreRefused) {
    std::string good = Compress(Compressible(1000));
    struct Case {
        const char *name;
        std::string input;
        const char *failure;
    };
    const Case cases[] = {
        // Block type 3 does not exist.
        {"reserved block type", std::string("\x07\x00\x00\x00", 4), "Inflate error: -3"},
        {"cut short", good.substr(0, good.size() / 2), "Inflate error: -5"},
        {"bytes after the end", good + "junk", "s.avail_in == 0"},
        {"nothing", "", "Inflate error: -5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(4000, 0);
        int len = (int)out.size();
        // Starts false because a fatal failure leaves the lambda before ok is assigned.
        bool ok = false;
        ExpectInflateFailure(FailureText([&] { ok = DecompressMem(c.input.data(), (int)c.input.size(), &out[0], len); }),
                             c.failure);
        EXPECT_FALSE(ok);
        std::vector<char> buf(4000);
        std::copy(c.input.begin(), c.input.end(), buf.end() - c.input.size());
        ok = false;
        ExpectInflateFailure(FailureText([&] {
                                 ok = DecompressInPlace(buf.data(), 4000, 4000 - (int)c.input.size(),
                                                        (int)c.input.size(), len);
                             }),
                             c.failure);
        EXPECT_FALSE(ok);
    }
}

// Output that catches up with the input not yet read: a run that inflates far ahead, then
// literals that take more bits than the bytes they make.
TEST(CompressTest, InPlaceSurvivesOutputCatchingUp) {
    BitWriter w;
    w.Bits(1, 1); // last block
    w.Bits(1, 2); // fixed codes
    std::string expect;
    // The runs below copy from distance 1, so there must be one byte before them to repeat.
    w.Literal(0);
    expect += '\0';
    for (int i = 0; i < 200; i++) {
        w.Code(0xC0 + 5, 8); // length 258
        w.Code(0, 5);        // distance 1
        expect.append(258, '\0');
    }
    for (int i = 0; i < 8000; i++) {
        // Stays within 144 to 255, the literals that cost nine bits for each byte they make.
        int c = 144 + i % 112;
        w.Literal(c);
        expect += (char)c;
    }
    w.Code(0, 7); // end of block
    std::string packed = w.Done();
    // Checks that the overlap really happens. The output is 1 + 200 * 258 + 8000 = 59601 bytes and
    // the input 9328, so in a buffer of 59857 the input starts at 50529. After the runs about 326
    // input bytes are read, up to 50855, yet the output already reaches 51601, over input still to
    // be read.
    ASSERT_GT(packed.size(), 8000u + 256u);

    int size = (int)std::max(expect.size(), packed.size()) + 256;
    std::vector<char> buf(size);
    std::copy(packed.begin(), packed.end(), buf.end() - packed.size());
    int inflated = 0;
    ASSERT_TRUE(DecompressInPlace(buf.data(), size, size - (int)packed.size(), (int)packed.size(), inflated));
    ASSERT_EQ(inflated, (int)expect.size());
    // Compared as a bool so that a mismatch does not print some 60000 bytes.
    EXPECT_TRUE(std::string(buf.data(), inflated) == expect);
}

TEST(CompressTest, HugeAllocationRequestsAreRefused) {
    // The product is 2^32, which would wrap to 0 in 32 bits and pass for a tiny request.
    EXPECT_EQ(ZAlloc(nullptr, 0x10000, 0x10000), nullptr);
    void *p = ZAlloc(nullptr, 16, 4);
    EXPECT_NE(p, nullptr);
    ZFree(nullptr, p);
}

}
