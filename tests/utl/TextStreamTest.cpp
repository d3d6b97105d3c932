/*
 * Checks the formatting that TextStream puts on top of its virtual Print: each << operator turns
 * its value into text and hands it to Print. A recording subclass keeps those calls, so the tests
 * can look at the joined text or at the separate pieces.
 */
#include "support/Failure.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Keeps each Print call apart, to see how output is handed over.
class Recorder : public TextStream {
public:
    // Stores a copy of the text, because the pointer need not stay valid after the call.
    void Print(const char *s) override { mPrints.push_back(s); }
    std::string Text() const {
        std::string t;
        for (const std::string &p : mPrints) t += p;
        return t;
    }
    std::vector<std::string> mPrints;
};

TEST(TextStreamTest, PrintsEachKind) {
    struct Case {
        const char *name;
        // A lambda without captures converts to this plain function pointer, so each case can
        // carry its own print statement.
        void (*print)(TextStream &);
        const char *expected;
    };
    // Some values are chosen to show a lost range: 4000000000 is above the largest 32-bit signed
    // int, and 1 << 40 and the wide pointer need more than 32 bits.
    const Case cases[] = {
        {"char", [](TextStream &ts) { ts << 'q'; }, "q"},
        {"int", [](TextStream &ts) { ts << -42; }, "-42"},
        {"float with the default format", [](TextStream &ts) { ts << 2.5f; }, "2.50"},
        {"text", [](TextStream &ts) { ts << "hi there"; }, "hi there"},
        {"symbol", [](TextStream &ts) { ts << Symbol("ts_sym"); }, "ts_sym"},
        {"empty symbol", [](TextStream &ts) { ts << Symbol(); }, ""},
        {"pointer in hex", [](TextStream &ts) { ts << (void *)(uintptr_t)0xabc; }, "abc"},
        {"wide pointer keeps every bit", [](TextStream &ts) { ts << (void *)(uintptr_t)0x123456789aull; },
         "123456789a"},
        {"unsigned", [](TextStream &ts) { ts << 4000000000u; }, "4000000000"},
        {"64-bit", [](TextStream &ts) { ts << (long long)-1 << ' ' << (unsigned long)(1ul << 40); },
         "-1 1099511627776"},
        {"double with the float format", [](TextStream &ts) { ts << 0.375; }, "0.38"},
        {"chained", [](TextStream &ts) { ts << "n=" << 3 << ',' << 0.25f; }, "n=3,0.25"},
    };
    for (const Case &c : cases) {
        Recorder r;
        c.print(r);
        EXPECT_EQ(r.Text(), c.expected) << c.name;
    }
}

TEST(TextStreamTest, FloatFormatBelongsToTheStream) {
    Recorder a, b;
    EXPECT_STREQ(a.FloatFormat(), "%.2f");
    // Only a is changed; b must still print with "%.2f".
    a.SetFloatFormat("%.4f");
    a << 1.0f;
    b << 1.0f;
    EXPECT_EQ(a.Text(), "1.0000");
    EXPECT_EQ(b.Text(), "1.00");
}

TEST(TextStreamTest, SpacePrintsOneSpaceAtATime) {
    Recorder r;
    r.Space(3);
    EXPECT_EQ(r.mPrints, (std::vector<std::string>{" ", " ", " "}));
    // A count of 0 must not call Print at all, not even with an empty text.
    r.Space(0);
    EXPECT_EQ(r.mPrints.size(), 3u);
}

TEST(TextStreamTest, NullTextIsRefused) {
    Recorder r;
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(r << (const char *)nullptr, "Error: c");
#else
    r << (const char *)nullptr;
#endif
    // Holds in both builds: whether the assertion fires or not, nothing reaches Print.
    EXPECT_TRUE(r.mPrints.empty());
}

} // namespace
