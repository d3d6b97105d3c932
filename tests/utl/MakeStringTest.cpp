/*
 * Checks printf-style formatting by comparing finished text, failure text and notices with
 * literals. The two tables run their MakeString calls while the case arrays are being built, so a
 * loop afterwards only compares stored strings. Results are copied into std::string where they
 * must last, because the returned pointer refers to one of eight buffers used in turn. The later
 * tests pin down that reuse, the cut at 2047 characters, and how script nodes and arrays print.
 * Calls expected to fail run inside a lambda or a macro that turns the failure into text to
 * search.
 */
#include "obj/Data.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

enum Color { kRed, kGreen, kBlue };

struct FormatCase {
    const char *name;
    // Owns its characters: the table makes far more than eight calls, so a kept pointer would show
    // some later message by the time the loop runs.
    std::string result;
    const char *expected;
};

TEST(MakeStringTest, FormatsEachArgumentKind) {
    int n = 42;
    char text[] = "mutable";
    String str("owned");
    Symbol sym("sym_text");
    // Only the address is printed, so the pointer need not lead to real memory. Going through
    // uintptr_t gives the integer the width of a pointer first.
    void *ptr = (void *)(uintptr_t)0xbeef;
    // The length in the conversion decides how much of the value survives: 65537 is 0x10001, so
    // %hd keeps 1, and 0x1ff at %hhx keeps ff. A doubled percent becomes a single one when the
    // format also has a conversion; "100%%" on its own comes back unchanged.
    const FormatCase cases[] = {
        {"text then int", MakeString("%s has %d items", "abc", 3), "abc has 3 items"},
        {"no conversion", MakeString("plain text"), "plain text"},
        {"escaped percent after a conversion", MakeString("%d%%", 5), "5%"},
        {"escaped percent kept without conversion", MakeString("100%%"), "100%%"},
        {"escaped percent before a conversion", MakeString("50%% of %d", 8), "50% of 8"},
        {"width and precision", MakeString("[%5.1f]", 3.14159f), "[  3.1]"},
        {"float at g", MakeString("%g", 0.5f), "0.5"},
        {"double at f", MakeString("%.3f", 2.0), "2.000"},
        {"char as int", MakeString("%c%c", 'o', 'k'), "ok"},
        {"unsigned char as int", MakeString("%d", (unsigned char)200), "200"},
        {"short as int", MakeString("%d", (short)-7), "-7"},
        {"unsigned short as int", MakeString("%d", (unsigned short)65535), "65535"},
        {"bool as int", MakeString("%d %d", true, false), "1 0"},
        {"enumeration as int", MakeString("%d", kBlue), "2"},
        {"unsigned int at u", MakeString("%u", 4000000000u), "4000000000"},
        {"unsigned int at x", MakeString("%x", 0xdeadbeefu), "deadbeef"},
        {"negative int at x", MakeString("%x", -1), "ffffffff"},
        {"int at ld widens", MakeString("%ld", -5), "-5"},
        {"int at lld widens", MakeString("%lld", 12), "12"},
        {"int at hd narrows", MakeString("%hd", 65537), "1"},
        {"int at hhx narrows", MakeString("%hhx", 0x1ff), "ff"},
        {"size_t at zu", MakeString("%zu", sizeof(int64_t)), "8"},
        {"long at ld", MakeString("%ld", 1L << 40), "1099511627776"},
        {"int at e prints as double", MakeString("%.1e", 1500), "1.5e+03"},
        {"int at lf prints as double", MakeString("%.1lf", 3), "3.0"},
        {"pointer at x keeps low 32 bits", MakeString("%x", (void *)(uintptr_t)0x1234567890ull), "34567890"},
        {"pointer at p", MakeString("%p", ptr), "0xbeef"},
        {"int at p as pointer", MakeString("%p", 0x10), "0x10"},
        {"char array", MakeString("%s!", text), "mutable!"},
        {"String", MakeString("<%s>", str), "<owned>"},
        {"Symbol", MakeString("%s", sym), "sym_text"},
        {"left-justified text", MakeString("[%-4s]", "ab"), "[ab  ]"},
        {"null text", MakeString("%s", (const char *)nullptr), "(null)"},
        {"seven arguments", MakeString("%d%d%d%d%d%d%s", 1, 2, 3, 4, 5, 6, "7"), "1234567"},
        {"int variable", MakeString("n=%d.", n), "n=42."},
    };
    for (const FormatCase &c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

struct MismatchCase {
    const char *name;
    // Text of the caught failure. The expected text has to occur somewhere in it, so it may be
    // surrounded by more.
    std::string failure;
    const char *expected;
};

TEST(MakeStringTest, WrongArgumentKindIsACatchableFailure) {
    // A message quotes what is left of the format when the kinds disagree: with "%d and %d" and
    // one argument, the first conversion is already done and just '%d' is named. Note that %e
    // counts as an integer conversion, so 1.5f is refused here while the int 1500 prints in the
    // table above.
    const MismatchCase cases[] = {
        {"int at float", FailureText([] { MakeString("%5.1f", 3); }),
         "FormatString: '%5.1f' doesn't start with kFloat"},
        {"float at int", FailureText([] { MakeString("x%d", 1.0f); }),
         "FormatString: 'x%d' doesn't start with kInt"},
        {"int at text", FailureText([] { MakeString("%s and", 4); }),
         "FormatString: '%s and' doesn't start with kStr"},
        {"text at int", FailureText([] { MakeString("%d", "4"); }),
         "FormatString: '%d' doesn't start with kInt"},
        {"text at float", FailureText([] { MakeString("%g", Symbol("sym")); }),
         "FormatString: '%g' doesn't start with kFloat"},
        {"too many arguments", FailureText([] { MakeString("done", 1); }),
         "FormatString: 'done' doesn't start with kNone"},
        {"too few arguments", FailureText([] { MakeString("%d and %d", 1); }),
         "FormatString: '%d' doesn't start with kInt"},
        {"float at e is an integer conversion", FailureText([] { MakeString("%e", 1.5f); }),
         "FormatString: '%e' doesn't start with kInt"},
        {"percent at the end", FailureText([] { MakeString("100%"); }),
         "FormatString: unable to identify 100%"},
        {"percent and minus before a conversion", FailureText([] { MakeString("%-%d", 1); }),
         "FormatString: unable to identify %-"},
        {"count conversion", FailureText([] { MakeString("%n", 1); }), "%n is not allowed in '%n'"},
        {"star width", FailureText([] { MakeString("%*d", 3); }), "can't print an argument through '%*d'"},
        {"wide text", FailureText([] { MakeString("%ls", 3); }), "can't print an argument through '%ls'"},
        {"unknown conversion", FailureText([] { MakeString("%y", 3); }), "can't print an argument through '%y'"},
    };
    for (const MismatchCase &c : cases) EXPECT_NE(c.failure.find(c.expected), std::string::npos) << c.name << ": " << c.failure;
    // A failed message leaves the next one intact.
    EXPECT_STREQ(MakeString("%d", 9), "9");
}

TEST(MakeStringTest, NinthResultReusesTheFirstBuffer) {
    // Raw pointers on purpose: copies would hide the reuse of the buffers.
    const char *results[9];
    for (int i = 0; i < 9; i++) results[i] = MakeString("message %d", i);
    // Starts at 1 because the ninth call has already overwritten the text of message 0. Messages 1
    // to 7 must still be whole.
    for (int i = 1; i < 8; i++) EXPECT_EQ(std::string(results[i]), "message " + std::to_string(i));
    // Compares addresses, not text.
    EXPECT_EQ(results[0], results[8]);
    EXPECT_STREQ(results[0], "message 8");
}

TEST(MakeStringTest, ResultOfAnEarlierMessageIsAValidArgument) {
    const char *inner = MakeString("%s-%d", "in", 1);
    EXPECT_STREQ(MakeString("[%s]", inner), "[in-1]");
    // The same text as a format: copied before the buffer is reused.
    const char *fmt = MakeString("%s", "%d apples");
    // The call that made fmt plus these seven are eight, so the next message is written into the
    // buffer fmt itself lives in.
    for (int i = 0; i < 7; i++) MakeString("filler");
    EXPECT_STREQ(MakeString(fmt, 3), "3 apples");
}

// A format may live in the buffer about to be written, but a text argument there is refused, as
// output would overwrite it while it is being read.
TEST(MakeStringTest, ArgumentInsideTheOutputBufferFails) {
    const char *first = MakeString("old text");
    for (int i = 0; i < 7; i++) MakeString("filler");
    // The next message takes the buffer that `first` lives in.
    EXPECT_FAILS_WITH(MakeString("%s", first), "FormatString: arg in buffer");
}

TEST(MakeStringTest, OutputIsCutAtTheBufferEnd) {
    String big(3000, 'x');
    std::string out = MakeString("%s", big);
    EXPECT_EQ(out, std::string(2047, 'x'));
    String half(1500, 'y');
    out = MakeString("%s%s tail", half, half);
    // The first argument fills 1500 characters and the second gets the remaining 547 of 2047. The
    // literal tail after them is dropped without a failure.
    EXPECT_EQ(out, std::string(1500, 'y') + std::string(547, 'y'));
}

TEST(MakeStringTest, LongFormatIsCutWithANotice) {
    // Has to exist before the call, or the notice would not be collected.
    NoticeCatcher notices;
    std::string fmt = std::string(2991, 'a') + " %d items"; // 3000 characters
    // No argument is passed for %d. It stands behind 2991 other characters, beyond the point where
    // the format is cut, so none is asked for.
    std::string out = MakeString(fmt.c_str());
    // An assertion that ends the test, because the next line reads element 0.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Increase mFmtBuf size to 3000");
    EXPECT_EQ(out, std::string(2047, 'a'));
}

// The node's value is fetched as the conversion asks: the integer 7 prints as "7" at %d and "7.0"
// at %.1f. At %s the same node fails, since it holds no text, and with no conversion left there is
// nothing to convert it for.
TEST(MakeStringTest, DataNodeFollowsTheConversion) {
    EXPECT_STREQ(MakeString("%d", DataNode(7)), "7");
    EXPECT_STREQ(MakeString("%.1f", DataNode(7)), "7.0");
    EXPECT_STREQ(MakeString("%s", DataNode(Symbol("node_sym"))), "node_sym");
    EXPECT_STREQ(MakeString("%s", DataNode("node text")), "node text");
    EXPECT_FAILS_WITH(MakeString("%s", DataNode(7)), "is not String");
    EXPECT_FAILS_WITH(MakeString("none", DataNode(7)), "FormatString: Couldn't convert DataNode to 'none'");
}

TEST(MakeStringTest, DataArrayPrintsAsScriptText) {
    DataArray *a = new DataArray(2);
    a->Node(0) = DataNode(Symbol("a"));
    a->Node(1) = DataNode(1);
    EXPECT_STREQ(MakeString("array %s", a), "array ( 'a' 1 )");
    EXPECT_FAILS_WITH(MakeString("%d", a), "doesn't start with kInt");
    // Gives up the reference from new. It comes last because both calls above still use the array.
    a->Release();
}

} // namespace
