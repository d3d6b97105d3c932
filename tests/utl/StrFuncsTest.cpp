/*
 * Checks the string helpers with tables of inputs and expected results. Where a function takes an
 * output size, that size counts the terminator. The buffer is filled with '#' first, so a result
 * without a terminator shows, and so does a byte written past the size in the tests that look
 * there. The conversion tests compare full-width codes both as numbers and as bytes in memory, and
 * catch the debug output for characters that have no code.
 */
#include "support/Failure.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct CopyCase {
    const char *src;
    int size;
    const char *expected;
    // True when the whole source fitted. "abcdef" needs 7 bytes with its terminator, so size 6
    // gives "abcde" and false.
    bool whole;
};

TEST(StrFuncsTest, StrNCopyCutsAndTerminates) {
    const CopyCase cases[] = {
        {"abcdef", 4, "abc", false}, {"abcdef", 7, "abcdef", true}, {"abcdef", 6, "abcde", false},
        {"", 1, "", true},           {"a", 1, "", false},
    };
    for (const CopyCase &c : cases) {
        char buf[16];
        memset(buf, '#', sizeof(buf));
        EXPECT_EQ(StrNCopy(buf, c.src, c.size), c.whole) << c.src << " " << c.size;
        EXPECT_STREQ(buf, c.expected);
        EXPECT_EQ(buf[c.size], '#') << "wrote past the size";
    }
#ifdef ORV_DEBUG
    char buf[4] = "xyz";
    // Size 0 leaves no room even for the terminator, and the debug configuration refuses it.
    EXPECT_FAILS_WITH(StrNCopy(buf, "a", 0), "Error: n");
#endif
}

struct ReplaceCase {
    const char *src;
    const char *from;
    const char *to;
    int outSize;
    const char *expected;
    // Tells whether a match was found, not whether the result fitted: the output cut to "a--"
    // still reports true. An empty search text matches nothing.
    bool replaced;
};

TEST(StrFuncsTest, SearchReplace) {
    const ReplaceCase cases[] = {
        {"aXbXc", "X", "--", 64, "a--b--c", true},
        {"aXbXc", "Y", "--", 64, "aXbXc", false},
        {"aXbXc", "", "--", 64, "aXbXc", false},
        {"aaa", "a", "aa", 64, "aaaaaa", true}, // replaced text is not searched again
        {"abab", "ab", "", 64, "", true},
        {"xyzxyz", "yz", "Q", 64, "xQxQ", true},
        {"aXbXc", "X", "--", 4, "a--", true}, // cut at the output size
        {"abcdef", "z", "", 3, "ab", false},
    };
    for (const ReplaceCase &c : cases) {
        char out[64];
        memset(out, '#', sizeof(out));
        EXPECT_EQ(SearchReplace(c.src, c.from, c.to, out, c.outSize), c.replaced) << c.src << " " << c.from;
        EXPECT_STREQ(out, c.expected) << c.src << " " << c.from;
        // Only a smaller output size leaves a byte to look at, as out[64] lies outside the array.
        if (c.outSize < 64) {
            EXPECT_EQ(out[c.outSize], '#') << "wrote past the output size";
        }
    }
}

struct SpacesCase {
    const char *in;
    int size;
    const char *expected;
};

// Leading and trailing spaces go and inner runs shrink to one. Only the space character counts, so
// a tab stays. At size 3, "a b" is cut to "a " and the space now at the end goes as well.
TEST(StrFuncsTest, RemoveSpaces) {
    const SpacesCase cases[] = {
        {"  a   b  ", 32, "a b"}, {"  a   b  ", 3, "a"},     {"", 32, ""},
        {"     ", 32, ""},        {"one two", 32, "one two"}, {"a\t b", 32, "a\t b"},
        {"abcdef", 4, "abc"},
    };
    for (const SpacesCase &c : cases) {
        char out[32];
        memset(out, '#', sizeof(out));
        RemoveSpaces(out, c.size, c.in);
        EXPECT_STREQ(out, c.expected) << "'" << c.in << "' size " << c.size;
    }
}

// Codes as they sit in memory: lead byte first.
std::vector<int> SjisBytes(const char *in) {
    // Each character becomes one 16-bit code, so the input may have at most 31 characters and the
    // terminator.
    unsigned short out[32];
    AsciiString2Sjis(in, out);
    const unsigned char *b = (const unsigned char *)out;
    // Two bytes per character plus two for the terminator, which is a whole zero code.
    std::vector<int> bytes(b, b + 2 * (strlen(in) + 1));
    return bytes;
}

TEST(StrFuncsTest, AsciiToFullWidth) {
    EXPECT_EQ(SjisBytes("A1"), (std::vector<int>{0x82, 0x60, 0x82, 0x50, 0, 0}));
    EXPECT_EQ(SjisBytes(""), (std::vector<int>{0, 0}));
    const struct {
        unsigned char c;
        unsigned short code;
    } cases[] = {
        {'0', 0x824F}, {'9', 0x8258}, {'A', 0x8260}, {'Z', 0x8279}, {'a', 0x8281}, {'z', 0x829A},
        {' ', 0x8140}, {'/', 0x815E}, {':', 0x8146}, {'@', 0x8197}, {'[', 0x816D}, {'`', 0x8165},
        {'{', 0x816F}, {'~', 0x8150},
    };
    // Digits and letters run on without gaps, so their ends are enough: 'A' is 0x8260 and 'Z', 25
    // further, is 0x8279. Punctuation is scattered and needs its own entries.
    for (const auto &c : cases) EXPECT_EQ(Ascii2Sjis(c.c), c.code) << c.c;
}

TEST(StrFuncsTest, NonPrintableAsciiGivesZero) {
    struct Out : TextStream {
        void Print(const char *s) override { text += s; }
        std::string text;
    } out;
    // The debug stream keeps a pointer to this local object, so the old target is saved and put
    // back before the object goes away.
    TextStream *old = TheDebug.Reflect();
    TheDebug.SetReflect(&out);
    unsigned short tab = Ascii2Sjis('\t');
    unsigned short high = Ascii2Sjis(0x80);
    TheDebug.SetReflect(old);
    EXPECT_EQ(tab, 0);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(out.text, "bad ASCII code 0x9\nbad ASCII code 0x80\n");
}

} // namespace
