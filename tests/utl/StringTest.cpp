/*
 * Checks the String class through its constructors, assignment, appending, searching and editing.
 * Many tests look at the capacity and the address of the buffer as well as the text, because these
 * tell whether a buffer was kept, replaced or shared. Several calls pass a pointer into the
 * string's own buffer, where the source must stay readable until it has been copied.
 */
#include "support/Failure.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(StringTest, EmptyStringsShareOneBuffer) {
    String a;
    String b("");
    String c((const char *)nullptr);
    String d(0u, 'x');
    // The default, the empty text, the null pointer and the zero count must give the same address,
    // not just equal text.
    for (const String *s : {&a, &b, &c, &d}) {
        EXPECT_EQ(s->capacity(), 0u);
        EXPECT_EQ(s->c_str(), a.c_str());
        EXPECT_TRUE(s->empty());
    }
    // Emptying an empty string writes only the terminator it already holds.
    a = "";
    a.erase();
    EXPECT_STREQ(b.c_str(), "");
}

TEST(StringTest, CapacityFollowsWhatWasAsked) {
    String s(10u, 'z');
    // A shorter text keeps the buffer of 10. The 20 characters assigned next do not fit, and the
    // capacity becomes exactly 20.
    s = "abc";
    EXPECT_EQ(s.capacity(), 10u);
    EXPECT_STREQ(s.c_str(), "abc");
    s = "01234567890123456789";
    EXPECT_EQ(s.capacity(), 20u);

    String copied(s);
    EXPECT_EQ(copied.capacity(), 20u);
    // The temporary has capacity 10 but holds 3 characters; a copy is sized by the text, so it
    // gets 3.
    String shortCopy(String(10u, 'z') = "abc");
    EXPECT_EQ(shortCopy.capacity(), 3u);

    String assigned;
    String source(10u, 'y');
    source = "ab";
    // Assignment differs from copy construction: the target gets at least the source's capacity of
    // 10, though the text has 2 characters.
    assigned = source;
    EXPECT_GE(assigned.capacity(), 10u);
    EXPECT_STREQ(assigned.c_str(), "ab");

    // Neither a smaller reserve nor a shorter resize gives memory back.
    s.reserve(5);
    EXPECT_EQ(s.capacity(), 20u);
    s.resize(3);
    EXPECT_STREQ(s.c_str(), "012");
    EXPECT_EQ(s.capacity(), 20u);
}

TEST(StringTest, AppendingAndPrinting) {
    String s;
    s << 5 << "x";
    EXPECT_STREQ(s.c_str(), "5x");
    s += Symbol("sym");
    s += '!';
    // A null pointer and an empty text append nothing, so the capacity below is still the 6
    // characters of "5xsym!".
    s += (const char *)nullptr;
    s += "";
    EXPECT_STREQ(s.c_str(), "5xsym!");
    EXPECT_EQ(s.capacity(), 6u);
    String t = s + "-tail";
    EXPECT_STREQ(t.c_str(), "5xsym!-tail");
    EXPECT_STREQ(s.c_str(), "5xsym!");
    // Appending a piece of itself survives the buffer moving.
    s += s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "5xsym!sym!");
    s += s;
    EXPECT_STREQ(s.c_str(), "5xsym!sym!5xsym!sym!");
}

TEST(StringTest, SelfAssignmentKeepsTheText) {
    String s("hello");
    String &same = s;
    s = same;
    EXPECT_STREQ(s.c_str(), "hello");
    s = s.c_str();
    EXPECT_STREQ(s.c_str(), "hello");
    // Source and destination overlap in one buffer: "llo" moves down by 2, so the copy must cope
    // with overlap.
    s = s.c_str() + 2;
    EXPECT_STREQ(s.c_str(), "llo");
}

TEST(StringTest, Comparisons) {
    String abc("abc");
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    // Comparing with a null pointer is allowed and gives false.
    EXPECT_FALSE(abc == (const char *)nullptr);
    EXPECT_TRUE(abc != "ABC");
    EXPECT_TRUE(abc == String("abc"));
    // The order is by character code, so 'A' (65) sorts before 'a' (97), and a prefix sorts before
    // the longer text.
    EXPECT_TRUE(String("ABC") < abc);
    EXPECT_FALSE(abc < abc);
    EXPECT_TRUE(String("ab") < abc);
}

TEST(StringTest, Find) {
    String s("abcabc");
    EXPECT_EQ(s.find('c'), 2u);
    // The second argument is where the search starts; the result still counts from the beginning
    // of the string, 5 and not 2.
    EXPECT_EQ(s.find('c', 3), 5u);
    EXPECT_EQ(s.find('z'), String::npos);
    // The terminator is not part of the searched text, while an empty text is found at 0.
    EXPECT_EQ(s.find('\0'), String::npos);
    EXPECT_EQ(s.find(""), 0u);
    EXPECT_EQ(s.find("cab"), 2u);
    EXPECT_EQ(s.find("cc"), String::npos);
    EXPECT_EQ(s.find_last_of('a'), 3u);
    EXPECT_EQ(s.find_last_of('q'), String::npos);
    EXPECT_EQ(s.find('a', 6), String::npos);
}

struct PieceCase {
    const char *name;
    String result;
    const char *expected;
};

TEST(StringTest, Substrings) {
    String hello("hello");
    String big(300u, 'b');
    std::string bs(200, 'b');
    // A length past the end is cut to what is left. For the huge length, 1 + 0xffffffff would wrap
    // to 0 in 32 bits, so the limit cannot be found by simply adding position and length.
    const PieceCase cases[] = {
        {"tail", hello.substr(2), "llo"},
        {"tail at the end", hello.substr(5), ""},
        {"inside", hello.substr(1, 2), "el"},
        {"past the end gives the tail", hello.substr(3, 10), "lo"},
        {"whole", hello.substr(0, 5), "hello"},
        {"huge length", hello.substr(1, 0xffffffffu), "ello"},
        {"longer than any scratch buffer", big.substr(10, 200), bs.c_str()},
    };
    for (const PieceCase &c : cases) EXPECT_STREQ(c.result.c_str(), c.expected) << c.name;
}

TEST(StringTest, ReplaceInPlaceOrGrown) {
    String a("hello");
    // 5 - 2 + 3 = 6 characters do not fit the capacity of 5, so the buffer grows to exactly 6.
    a.replace(1, 2, "XYZ");
    EXPECT_STREQ(a.c_str(), "hXYZlo");
    EXPECT_EQ(a.capacity(), 6u);

    String b("hello");
    const char *buf = b.c_str();
    // 5 - 3 + 1 = 3 characters fit, so the tail moves within the same buffer and its address
    // holds.
    b.replace(1, 3, "Q");
    EXPECT_STREQ(b.c_str(), "hQo");
    EXPECT_EQ(b.c_str(), buf);

    String c("hello");
    // Only 2 characters follow position 3, so the count of 10 is cut to 2.
    c.replace(3, 10, "");
    EXPECT_STREQ(c.c_str(), "hel");

    String d("hello");
    d.insert(0, ">>");
    // After the first insert the length is 7, so position 7 is the end and this appends.
    d.insert(7, "<<");
    EXPECT_STREQ(d.c_str(), ">>hello<<");
    d.erase(2, 5);
    EXPECT_STREQ(d.c_str(), ">><<");

    // A replacement taken from the string itself.
    String e("abcdef");
    e.replace(0, 1, e.c_str() + 3);
    EXPECT_STREQ(e.c_str(), "defbcdef");
    String f("abcdef");
    // The result "ef" + "def" fits the old buffer, yet the source "ef" lies in the tail that has
    // to move. Shifting the tail before saving the source would spoil it.
    f.replace(0, 3, f.c_str() + 4);
    EXPECT_STREQ(f.c_str(), "efdef");
}

TEST(StringTest, EraseAndUpper) {
    String s("hello");
    s.erase(2);
    EXPECT_STREQ(s.c_str(), "he");
    String t("hello");
    // A start past the end removes nothing.
    t.erase(9);
    EXPECT_STREQ(t.c_str(), "hello");
    String u("mixed Case_9 z");
    u.ToUpper();
    EXPECT_STREQ(u.c_str(), "MIXED CASE_9 Z");
}

TEST(StringTest, IndexWithinAndPastTheCapacity) {
    String s("abc");
    s[1] = 'X';
    EXPECT_STREQ(s.c_str(), "aXc");
    const String &cs = s;
    // Index 3 is the terminator. The const operator allows reading it, while the non-const one
    // below is bounded by the capacity of 3.
    EXPECT_EQ(cs[3], '\0');
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH((void)s[3], "i < mCap");
    String empty;
    EXPECT_FAILS_WITH(empty[0] = 'x', "i < mCap");
#else
    s[100] = 'Q'; // goes nowhere
    EXPECT_STREQ(s.c_str(), "aXc");
#endif
}

TEST(StringTest, SwapExchangesBuffers) {
    String a("first"), b;
    const char *buf = a.c_str();
    // The buffers change owner without copying, so b ends up with a's old address.
    a.swap(b);
    EXPECT_STREQ(a.c_str(), "");
    EXPECT_EQ(a.capacity(), 0u);
    EXPECT_EQ(b.c_str(), buf);
    EXPECT_EQ(b.capacity(), 5u);
}

} // namespace
