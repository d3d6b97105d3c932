/*
 * Tests the binary streams from single numbers up to whole buffers. The BinStream tests use a
 * MemStream as the store: they write, inspect the raw bytes, rewind and read back, covering byte
 * order, length-prefixed texts and the scrambling seeded from the stream. The later tests check
 * the limits of BufStream, which works in a fixed caller's buffer, and of MemStream, which grows.
 * Checks that rely on debug assertions are compiled only under ORV_DEBUG.
 */
#include "utl/Rand.h"
#include "support/Failure.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Unsigned bytes, so that values such as 0xFE compare equal to the expected tables.
std::vector<unsigned char> Bytes(const MemStream &ms) {
    return std::vector<unsigned char>((const unsigned char *)ms.Buffer(),
                                      (const unsigned char *)ms.Buffer() + ms.BufferSize());
}

// One number: how to write it, its little-endian bytes, and how to read it back and compare.
struct NumberCase {
    const char *mName;
    void (*mWrite)(BinStream &);
    std::vector<unsigned char> mLittle;
    bool (*mReadBack)(BinStream &);
};

// Neither lambda captures anything, which lets them convert to the plain function pointers in
// NumberCase. The cast to T picks the stream operator under test, and the trailing arguments
// become the little-endian bytes.
#define NUMBER_CASE(T, v, ...)                                                              \
    NumberCase {                                                                            \
        #T " " #v, [](BinStream &bs) { bs << (T)(v); }, {__VA_ARGS__}, [](BinStream &bs) { \
            T x;                                                                            \
            bs >> x;                                                                        \
            return x == (T)(v);                                                             \
        }                                                                                   \
    }

const std::vector<NumberCase> &NumberCases() {
    static const std::vector<NumberCase> cases = {
        NUMBER_CASE(short, -2, 0xFE, 0xFF),
        NUMBER_CASE(unsigned short, 0x1234, 0x34, 0x12),
        NUMBER_CASE(int, 0x01020304, 0x04, 0x03, 0x02, 0x01),
        NUMBER_CASE(int, -1, 0xFF, 0xFF, 0xFF, 0xFF),
        NUMBER_CASE(unsigned int, 0xDEADBEEFu, 0xEF, 0xBE, 0xAD, 0xDE),
        NUMBER_CASE(float, 1.0f, 0x00, 0x00, 0x80, 0x3F),
        NUMBER_CASE(float, -2.5f, 0x00, 0x00, 0x20, 0xC0),
        NUMBER_CASE(int64_t, 0x0102030405060708LL, 8, 7, 6, 5, 4, 3, 2, 1),
        NUMBER_CASE(uint64_t, 0xFF00000000000001ULL, 1, 0, 0, 0, 0, 0, 0, 0xFF),
        NUMBER_CASE(double, 1.0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F),
        NUMBER_CASE(char, 'A', 0x41),
        NUMBER_CASE(unsigned char, 0xC8, 0xC8),
        NUMBER_CASE(bool, true, 0x01),
        NUMBER_CASE(bool, false, 0x00),
    };
    return cases;
}

TEST(BinStreamTest, NumbersKeepTheirWidthAndByteOrder) {
    for (bool little : {true, false}) {
        for (const NumberCase &c : NumberCases()) {
            SCOPED_TRACE(std::string(c.mName) + (little ? " little" : " big"));
            MemStream ms(little);
            c.mWrite(ms);
            std::vector<unsigned char> expect = c.mLittle;
            // Big-endian output must be the exact reverse, so one table serves both orders: short
            // -2 is FE FF little and FF FE big.
            if (!little) expect.assign(c.mLittle.rbegin(), c.mLittle.rend());
            EXPECT_EQ(Bytes(ms), expect);
            ms.Seek(0, BinStream::kSeekBegin);
            EXPECT_TRUE(c.mReadBack(ms));
            EXPECT_FALSE(ms.Fail());
            // Being at the end proves that the read consumed exactly as many bytes as the write
            // produced.
            EXPECT_TRUE(ms.Eof());
        }
    }
}

TEST(BinStreamTest, BigEndianSixteenByteItemIsReversedWholeAndCallerDataStays) {
    unsigned char item[16], copy[16], back[16];
    for (int i = 0; i < 16; i++) item[i] = (unsigned char)(i + 1);
    memcpy(copy, item, 16);
    MemStream ms(false);
    ms.WriteEndian(item, 16);
    // The caller's item must be unchanged, so the reversal may not happen in place.
    EXPECT_EQ(0, memcmp(item, copy, 16));
    // All 16 bytes are turned round as one unit, not as four ints: the first stored byte is 16 and
    // the last is 1.
    for (int i = 0; i < 16; i++) EXPECT_EQ(ms.Buffer()[i], (char)item[15 - i]);
    ms.Seek(0, BinStream::kSeekBegin);
    ms.ReadEndian(back, 16);
    EXPECT_EQ(0, memcmp(back, item, 16));
}

#ifdef ORV_DEBUG
TEST(BinStreamTest, BigEndianOddSizeIsRefused) {
    int x = 0;
    MemStream ms(false);
    // Three bytes is not a size that can be swapped, and both directions refuse it. A big-endian
    // stream is used because that is where the swap takes place.
    EXPECT_FAILS_WITH(ms.WriteEndian(&x, 3), "Error: 0");
    ms.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(ms.ReadEndian(&x, 3), "Error: 0");
}
#endif

TEST(BinStreamTest, TextsAreLengthThenCharacters) {
    struct Case {
        const char *mText;
    } cases[] = {{""}, {"a"}, {"hello world"}, {"with\ttab and \"quotes\""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mText);
        int len = (int)strlen(c.mText);
        std::vector<unsigned char> expect(4 + len, 0);
        // The lengths here are below 256, so the lowest byte of the 4-byte count is enough. No
        // terminator is stored, and an empty text is just four zero bytes.
        expect[0] = (unsigned char)len;
        std::copy(c.mText, c.mText + len, expect.begin() + 4);
        // A C string, a String and a Symbol must all give the same bytes, and each result must be
        // readable in all three ways.
        for (int form = 0; form < 3; form++) {
            MemStream ms;
            if (form == 0) ms << c.mText;
            else if (form == 1) ms << String(c.mText);
            else ms << Symbol(c.mText);
            EXPECT_EQ(Bytes(ms), expect) << "form " << form;

            ms.Seek(0, BinStream::kSeekBegin);
            // Starting from other contents shows that reading replaces the text, for "" too.
            String s("old contents");
            ms >> s;
            EXPECT_STREQ(s.c_str(), c.mText);
            ms.Seek(0, BinStream::kSeekBegin);
            Symbol sym("old");
            ms >> sym;
            EXPECT_EQ(sym, Symbol(c.mText));
            ms.Seek(0, BinStream::kSeekBegin);
            char buf[64];
            // With no zero byte in the buffer beforehand, the comparison holds only if ReadString
            // adds the terminator itself.
            memset(buf, 'x', sizeof(buf));
            ms.ReadString(buf, sizeof(buf));
            EXPECT_STREQ(buf, c.mText);
            EXPECT_FALSE(ms.Fail());
        }
    }
}

TEST(BinStreamTest, ReadStringRefusesWhatDoesNotFit) {
    struct Case {
        int mStoredLen;
        const char *mFailure; // null: accepted
    } cases[] = {
        {7, nullptr},
        {8, "String chars 9 > 8"},
        {300, "String chars 301 > 8"},
        {-5, "Bad string length -5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mStoredLen);
        MemStream ms;
        ms << c.mStoredLen;
        // A negative length writes no characters, so that stream holds the count alone.
        for (int i = 0; i < (c.mStoredLen > 0 ? c.mStoredLen : 0); i++) ms << (char)('a' + i % 26);
        ms.Seek(0, BinStream::kSeekBegin);
        char buf[16];
        memset(buf, '#', sizeof(buf));
        // FailureText gives an empty string when nothing failed, which is what the accepted case
        // expects.
        std::string failure = FailureText([&] { ms.ReadString(buf, 8); });
        if (c.mFailure) {
            EXPECT_NE(failure.find(c.mFailure), std::string::npos) << failure;
        } else {
            EXPECT_EQ(failure, "");
            EXPECT_STREQ(buf, "abcdefg");
        }
        // Nothing lands past the caller's 8 bytes.
        for (int i = 8; i < 16; i++) EXPECT_EQ(buf[i], '#');
    }
}

TEST(BinStreamTest, ReadStringOfTheLargestLengthFails) {
    MemStream ms;
    // Adding one for the terminator exceeds a 32-bit int. The message must show 2147483648, since
    // a sum wrapped to a negative number would pass a "greater than 8" test.
    ms << 2147483647;
    for (int i = 0; i < 20; i++) ms << 'a';
    ms.Seek(0, BinStream::kSeekBegin);
    char buf[8];
    std::string failure = FailureText([&] { ms.ReadString(buf, sizeof(buf)); });
    EXPECT_NE(failure.find("String chars 2147483648 > 8"), std::string::npos) << failure;
}

TEST(BinStreamTest, SymbolTextsStayBelowTheSharedBuffer) {
    // 511 characters and a terminator fill 512 bytes exactly; one more character makes 513.
    std::string ok(511, 's'), tooLong(512, 't');
    MemStream ms;
    // Written as C strings, because a Symbol of 512 characters is itself refused on writing in
    // debug builds, as checked below.
    ms << ok.c_str() << tooLong.c_str();
    ms.Seek(0, BinStream::kSeekBegin);
    Symbol sym;
    ms >> sym;
    EXPECT_STREQ(sym.Str(), ok.c_str());
    EXPECT_FAILS_WITH(ms >> sym, "String chars 513 > 512");
#ifdef ORV_DEBUG
    MemStream out;
    EXPECT_FAILS_WITH(out << Symbol(tooLong.c_str()), "len < BUF_SIZE");
#endif
}

TEST(BinStreamTest, NegativeStringLengthIsRefused) {
    MemStream ms;
    ms << -1;
    ms.Seek(0, BinStream::kSeekBegin);
    String s;
    EXPECT_FAILS_WITH(ms >> s, "Bad string length -1");
}

// A stream holding a seed and then plain bytes.
MemStream *SeededStream(int seed, const std::vector<unsigned char> &data) {
    // The caller owns the stream. It is left at the start because EnableReadEncryption takes the
    // seed from the current position.
    MemStream *ms = new MemStream;
    *ms << seed;
    ms->Write(data.data(), (int)data.size());
    ms->Seek(0, BinStream::kSeekBegin);
    return ms;
}

TEST(BinStreamTest, ReadScramblingUsesTheGeneratorsDraws) {
    for (int seed : {0, 1, 0x12345678, -7}) {
        SCOPED_TRACE(seed);
        std::vector<unsigned char> data(1000);
        for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 7);
        std::unique_ptr<MemStream> ms(SeededStream(seed, data));
        // Reads the 4-byte seed and starts the draws from it, so the next read begins at the first
        // data byte.
        ms->EnableReadEncryption();
        EXPECT_TRUE(ms->Crypting());
        std::vector<unsigned char> got(data.size());
        // Uneven pieces: the draws run on across reads, one per byte.
        ms->Read(got.data(), 3);
        ms->Read(got.data() + 3, 600);
        ms->Read(got.data() + 603, (int)data.size() - 603);
        // A second generator with the same seed predicts the draws. Each byte is XORed with the
        // low 8 bits of one draw, so a draw skipped or repeated between the reads of 3, 600 and
        // 397 bytes would spoil what follows.
        Rand r(seed);
        for (size_t i = 0; i < data.size(); i++) {
            ASSERT_EQ(got[i], (unsigned char)(data[i] ^ (r.Int() & 0xFF))) << "byte " << i;
        }
        ms->DisableEncryption();
        EXPECT_FALSE(ms->Crypting());
    }
}

TEST(BinStreamTest, ScrambledNumbersAreReversedAfterUnscrambling) {
    Rand r(99);
    unsigned char key[4];
    for (unsigned char &k : key) k = (unsigned char)r.Int();
    // 0x11223344 stored big-endian, then scrambled byte by byte.
    std::vector<unsigned char> data = {0x11, 0x22, 0x33, 0x44, 0xAB};
    // Only the first four bytes are scrambled; the fifth is read after DisableEncryption and must
    // come through as it is.
    for (int i = 0; i < 4; i++) data[i] ^= key[i];
    MemStream ms(false);
    ms << 99;
    ms.Write(data.data(), (int)data.size());
    ms.Seek(0, BinStream::kSeekBegin);
    ms.EnableReadEncryption();
    int x = 0;
    // The key bytes belong to stream order, so unscrambling must come before the byte swap. The
    // other way round, each key byte would meet the wrong data byte.
    ms >> x;
    ms.DisableEncryption();
    EXPECT_EQ(x, 0x11223344);
    unsigned char plain = 0;
    ms >> plain;
    EXPECT_EQ(plain, 0xAB);
}

TEST(BinStreamTest, ScrambledWritesReadBackAndLeaveTheCallersData) {
    std::vector<unsigned char> data(1500);
    for (size_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i ^ (i >> 3));
    const std::vector<unsigned char> original = data;
    MemStream ms;
    ms << 4242;
    ms.Seek(0, BinStream::kSeekBegin);
    // Despite the name, this also governs writes. It reads the seed, which leaves the position at
    // 4, and the write then puts scrambled bytes there.
    ms.EnableReadEncryption();
    ms.Write(data.data(), (int)data.size());
    // Scrambling has to be off before the rewind, because seeking while it is on is an assertion
    // failure in debug builds.
    ms.DisableEncryption();
    EXPECT_EQ(data, original);
    EXPECT_NE(0, memcmp(ms.Buffer() + 4, data.data(), data.size()));

    ms.Seek(0, BinStream::kSeekBegin);
    // Reading the seed again restarts the same draws, and a second XOR with them restores the
    // original bytes.
    ms.EnableReadEncryption();
    std::vector<unsigned char> back(data.size());
    ms.Read(back.data(), (int)back.size());
    ms.DisableEncryption();
    EXPECT_EQ(back, original);
}

#ifdef ORV_DEBUG
TEST(BinStreamTest, ScramblingMisuseIsCaught) {
    std::unique_ptr<MemStream> ms(SeededStream(1, std::vector<unsigned char>(8)));
    EXPECT_FAILS_WITH(ms->DisableEncryption(), "Error: mCrypto");
    ms->EnableReadEncryption();
    EXPECT_FAILS_WITH(ms->EnableReadEncryption(), "!mCrypto");
    EXPECT_FAILS_WITH(ms->Seek(0, BinStream::kSeekBegin), "!mCrypto");
    // Position 4 is just past the seed: neither the refused second enable nor the refused seek
    // moved the stream.
    EXPECT_EQ(ms->Tell(), 4);
    EXPECT_FAILS_WITH(*ms << (const char *)nullptr, "Error: str\n");
}
#endif

// Gives each test its own 100-byte buffer in which every byte equals its index, so a byte read
// back tells its position. The buffer is filled after the stream is built, which works because the
// stream uses this memory and not a copy.
class BufStreamTest : public testing::Test {
protected:
    BufStreamTest() : mStream(mBuf, sizeof(mBuf), true) {
        for (int i = 0; i < 100; i++) mBuf[i] = (char)i;
    }
    char mBuf[100];
    BufStream mStream;
};

TEST_F(BufStreamTest, LengthKeepsThePosition) {
    mStream.Seek(10, BinStream::kSeekBegin);
    EXPECT_EQ(mStream.Length(), 100);
    EXPECT_EQ(mStream.Tell(), 10);
}

TEST_F(BufStreamTest, ReadPastTheEndCopiesWhatIsLeft) {
    mStream.Seek(95, BinStream::kSeekBegin);
    char out[10];
    memset(out, -1, sizeof(out));
    // Five bytes remain at position 95, so 95 to 99 are copied, the position goes to 100 and the
    // stream fails. The other five output bytes keep their -1.
    mStream.Read(out, 10);
    EXPECT_TRUE(mStream.Fail());
    EXPECT_EQ(mStream.Tell(), 100);
    EXPECT_TRUE(mStream.Eof());
    for (int i = 0; i < 5; i++) EXPECT_EQ(out[i], 95 + i);
    for (int i = 5; i < 10; i++) EXPECT_EQ(out[i], -1);
}

TEST_F(BufStreamTest, WritePastTheEndStopsAtTheBuffer) {
    char guard[8];
    memset(guard, 0x5A, sizeof(guard));
    // The stream is told of only 4 of the 8 bytes. The first int fills them, the second fails, and
    // the upper half must keep its pattern.
    BufStream small(guard, 4, true);
    small << 1 << 2;
    EXPECT_TRUE(small.Fail());
    EXPECT_EQ(small.Tell(), 4);
    for (int i = 4; i < 8; i++) EXPECT_EQ(guard[i], 0x5A);
}

TEST_F(BufStreamTest, SeeksStayWithinTheBuffer) {
    struct Case {
        int mStart;
        int mOffset;
        BinStream::SeekType mType;
        int mTell;
        bool mFail;
    } cases[] = {
        {10, 100, BinStream::kSeekBegin, 100, false},
        {10, 101, BinStream::kSeekBegin, 10, true},
        {10, -1, BinStream::kSeekBegin, 10, true},
        {10, 0, BinStream::kSeekBegin, 0, false},
        {10, 5, BinStream::kSeekCur, 15, false},
        {10, -11, BinStream::kSeekCur, 10, true},
        {10, 91, BinStream::kSeekCur, 10, true},
        {10, -100, BinStream::kSeekEnd, 0, false},
        {10, 0, BinStream::kSeekEnd, 100, false},
        {10, 1, BinStream::kSeekEnd, 10, true},
        {10, 0x7FFFFFFF, BinStream::kSeekCur, 10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mOffset << " type " << c.mType);
        // A new stream for each row keeps the failure of one seek out of the next.
        BufStream bs(mBuf, sizeof(mBuf), true);
        bs.Seek(c.mStart, BinStream::kSeekBegin);
        bs.Seek(c.mOffset, c.mType);
        EXPECT_EQ(bs.Tell(), c.mTell);
        EXPECT_EQ(bs.Fail(), c.mFail);
    }
}

TEST_F(BufStreamTest, NullBufferFailsFromTheStart) {
    BufStream bs(nullptr, 50, true);
    EXPECT_TRUE(bs.Fail());
    int x = 7;
    // With no buffer there are no bytes to give or take, so x keeps its 7 and the position stays
    // 0, whatever size was passed.
    bs >> x;
    bs << x;
    EXPECT_EQ(x, 7);
    EXPECT_EQ(bs.Tell(), 0);
}

TEST(MemStreamTest, GrowsByDoublingAndKeepsItsLength) {
    MemStream ms;
    EXPECT_EQ(ms.Capacity(), 4096);
    std::vector<char> data(5000, 'z');
    ms.Write(data.data(), (int)data.size());
    // 5000 bytes do not fit in 4096, so the capacity doubles once. It is separate from BufferSize,
    // which counts the bytes written.
    EXPECT_EQ(ms.Capacity(), 8192);
    EXPECT_EQ(ms.BufferSize(), 5000);
    ms.Seek(10, BinStream::kSeekBegin);
    // Overwriting in the middle must not cut the length to the new position. In little-endian
    // order the value is the text "abcd", placed at offsets 10 to 13.
    ms << 0x64636261;
    EXPECT_EQ(ms.BufferSize(), 5000);
    EXPECT_EQ(ms.Tell(), 14);
    EXPECT_EQ(std::string(ms.Buffer() + 8, 8), "zzabcdzz");
    ms.Seek(0, BinStream::kSeekEnd);
    std::vector<char> more(20000, 'y');
    ms.Write(more.data(), (int)more.size());
    // 25000 bytes need two doublings in one write, from 8192 through 16384 to 32768.
    EXPECT_EQ(ms.Capacity(), 32768);
    EXPECT_EQ(ms.BufferSize(), 25000);
}

TEST(MemStreamTest, ReadPastTheLengthMovesToTheEnd) {
    MemStream ms;
    ms << 1 << (short)2;
    ms.Seek(4, BinStream::kSeekBegin);
    int x = -1;
    ms >> x;
    EXPECT_TRUE(ms.Fail());
    EXPECT_EQ(ms.Tell(), 6);
    EXPECT_TRUE(ms.Eof());
    // Only 2 of the 4 bytes asked for exist, and they land in the low half of x. The mask leaves
    // the upper half out of the check.
    EXPECT_EQ(x & 0xFFFF, 2);
}

TEST(MemStreamTest, SeeksStayWithinTheLength) {
    MemStream ms;
    ms << 1 << 2;
    // Eight bytes were written, so 8 is the last valid position, and the refused seek leaves the
    // stream there.
    ms.Seek(9, BinStream::kSeekBegin);
    EXPECT_TRUE(ms.Fail());
    EXPECT_EQ(ms.Tell(), 8);
    MemStream ok;
    ok << 1 << 2;
    ok.Seek(-8, BinStream::kSeekEnd);
    EXPECT_EQ(ok.Tell(), 0);
    ok.Seek(8, BinStream::kSeekCur);
    EXPECT_EQ(ok.Tell(), 8);
    EXPECT_FALSE(ok.Fail());
}

TEST(MemStreamTest, WriteStreamAppendsThroughTheSourcesRead) {
    char src[64];
    for (int i = 0; i < 64; i++) src[i] = (char)(i + 1);
    BufStream in(src, sizeof(src), true);
    in.Seek(4, BinStream::kSeekBegin);
    MemStream ms;
    ms << 'x';
    // Copying starts at the source's current position and goes after the 'x' already written. Both
    // streams advance by 10, to 14 and 11.
    ms.WriteStream(in, 10);
    EXPECT_EQ(ms.BufferSize(), 11);
    EXPECT_EQ(ms.Tell(), 11);
    EXPECT_EQ(in.Tell(), 14);
    for (int i = 0; i < 10; i++) EXPECT_EQ(ms.Buffer()[1 + i], src[4 + i]);
    // Short source: the bytes that exist arrive, and the source says it failed.
    ms.WriteStream(in, 100);
    EXPECT_TRUE(in.Fail());
    // The length grows by the full 100 requested, although the source had only 50 bytes left. A
    // caller must look at the source's Fail to know that the tail is not source data.
    EXPECT_EQ(ms.BufferSize(), 111);
    EXPECT_EQ(ms.Buffer()[11], src[14]);
}

} // namespace
