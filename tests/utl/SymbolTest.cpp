/*
 * Checks Symbol, which turns a text into a pointer to one stored copy, found through a hash table
 * and kept in a string table. Both tables are global and shared by the tests of this process, so
 * the tests compare against sizes read at run time, and the one that tears the tables down works
 * in a child process. The hash functions are checked against plain remainder arithmetic, and
 * PrintSymbolTable against the live sizes.
 */
#include "obj/Data.h"
#include "os/Debug.h"
#include "support/Capture.h"
#include "utl/KeylessHash.h"
#include "utl/StringTable.h"
#include "utl/Symbol.h"
#include "utl/SymbolHashBytes.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

namespace {

TEST(SymbolTest, NullEmptyAndDefaultAreOneSymbol) {
    Symbol byDefault;
    Symbol fromNull((const char *)nullptr);
    Symbol fromEmpty("");
    for (const Symbol &s : {byDefault, fromNull, fromEmpty}) {
        EXPECT_TRUE(s.Null());
        // Str gives no null pointer for the null symbol: it points at the shared empty text
        // gNullStr.
        EXPECT_EQ(s.Str(), gNullStr);
        EXPECT_STREQ(s.Str(), "");
        EXPECT_EQ(s, byDefault);
    }
    EXPECT_FALSE(Symbol("x").Null());
}

TEST(SymbolTest, InterningTheSameTextTwiceAddsNothing) {
    std::string text = "symbol_test_unique_text";
    Symbol first(text.c_str());
    // Both counts are read after the first symbol exists, so any change below comes from the
    // second one.
    int used = gStringTable->UsedSize();
    int entries = SymbolHashTable().NumEntries();
    std::string again = text; // another buffer with the same text
    Symbol second(again.c_str());
    EXPECT_EQ(first.Str(), second.Str());
    EXPECT_EQ(first, second);
    EXPECT_EQ(gStringTable->UsedSize(), used);
    EXPECT_EQ(SymbolHashTable().NumEntries(), entries);
    // The symbol keeps its own copy of the text.
    EXPECT_NE(first.Str(), text.c_str());
    text[0] = 'X';
    EXPECT_STREQ(first.Str(), "symbol_test_unique_text");
}

TEST(SymbolTest, DistinctTextsAreDistinctSymbols) {
    Symbol a("symbol_test_a"), b("symbol_test_b"), upper("SYMBOL_TEST_A");
    EXPECT_NE(a, b);
    EXPECT_NE(a, upper);
    // Exactly one of the two must hold; which one is left open.
    EXPECT_NE(a < b, b < a);
    EXPECT_STREQ(a.Str(), "symbol_test_a");
}

// Stands in for the modal callback and does nothing, so the notices raised during growth have no
// effect.
void IgnoreNotice(bool &fail, char *text) {}

TEST(SymbolTest, ManyNewSymbolsGrowTheTablesAndStayValid) {
    Debug::ModalCallbackFunc *old = TheDebug.SetModalCallback(IgnoreNotice); // the growth notices
    const int kCount = 20000; // more than the start-up sizes hold
    std::vector<Symbol> syms;
    for (int i = 0; i < kCount; i++) syms.push_back(Symbol(("grow_" + std::to_string(i)).c_str()));
    // The check starts after the last symbol is made, so the early ones have lived through the
    // growth. Looking a text up again must give the same pointer.
    for (int i = 0; i < kCount; i++) {
        std::string t = "grow_" + std::to_string(i);
        ASSERT_STREQ(syms[i].Str(), t.c_str());
        ASSERT_EQ(Symbol(t.c_str()), syms[i]);
    }
    TheDebug.SetModalCallback(old);
    // The hash table stays at most half full: 20000 entries need at least 40000 slots.
    EXPECT_LE(SymbolHashTable().NumEntries() * 2, SymbolHashTable().Size());
}

struct HashCase {
    const char *text;
    int slots;
    int expected;
};

TEST(SymbolTest, HashString) {
    // The hash starts at 0 and takes h = (h * 127 + byte) % slots for each byte. "a" gives 97 % 29
    // = 10, and "ab" gives 12417 % 29 = 5. The byte 0xff must count as 255; read as a signed char
    // it would be -1.
    const HashCase cases[] = {
        {"", 29, 0},
        {"", 1, 0},
        {"a", 29, 10},
        {"ab", 29, (97 * 127 + 98) % 29},
        {"\xff", 1000, 255},
        {"zz", 1, 0},
    };
    for (const HashCase &c : cases) EXPECT_EQ(HashString(c.text, c.slots), c.expected) << c.text << " " << c.slots;

    // Long texts against the remainder taken after every byte.
    std::string longText;
    // The characters run from 32 to 126, so no zero byte ends the text early.
    for (int i = 0; i < 300; i++) longText += char(' ' + (i * 37) % 95);
    longText += "\xfe\xff";
    for (int slots : {29, 16411, 881743, 2147483647}) {
        // 64 bits are needed: with 2147483647 slots, h * 127 can reach about 2.7e11.
        long long h = 0;
        for (unsigned char b : longText) h = (h * 127 + b) % slots;
        EXPECT_EQ(HashString(longText.c_str(), slots), h) << slots;
    }
    // Every length across the boundaries of the eight-byte steps, high bytes included.
    std::string mixed;
    // 41 bytes make five steps of eight and one byte over. The high bytes run from 0xff down to
    // 0xd8, so none is zero.
    for (int i = 0; i < 41; i++) mixed += char(i % 3 == 0 ? 0xff - i : 'a' + i % 26);
    for (int slots : {1, 2, 29, 110221, 2147483647}) {
        for (size_t len = 0; len <= mixed.size(); len++) {
            std::string text = mixed.substr(0, len);
            long long h = 0;
            for (unsigned char b : text) h = (h * 127 + b) % slots;
            ASSERT_EQ(HashString(text.c_str(), slots), h) << slots << " " << len;
            ASSERT_EQ(HashStringOfLength(text.c_str(), len, slots), h) << slots << " " << len;
        }
    }
    // Given a length, a zero byte anywhere before it is told, not hashed.
    for (size_t len = 1; len <= mixed.size(); len++) {
        for (size_t zero = 0; zero < len; zero++) {
            std::string text = mixed.substr(0, len);
            text[zero] = 0;
            // A real slot lies from 0 to slots - 1, so -1 cannot be mistaken for one.
            ASSERT_EQ(HashStringOfLength(text.c_str(), len, 110221), -1) << len << " " << zero;
        }
    }
}

// The remainder worked without a divide, against the divide, at the edges of its range.
TEST(SymbolTest, ModulusMatchesRemainder) {
    const uint64_t divisors[] = {1, 2, 3, 29, 127, 16411, 110221, 1u << 30, 2147483629, 2147483647};
    for (uint64_t n : divisors) {
        TextHash::Modulus mod(n);
        const uint64_t top = (1ull << 63) - 1;
        // Values next to a multiple of n are where a quotient that is off by one would show. The
        // largest dividend tried is 2^63 - 1.
        const uint64_t dividends[] = {0,       1,         n - 1,       n,           n + 1,
                                      2 * n - 1, 2 * n,   top,         top - 1,     top / n * n,
                                      top / n * n - 1,    (1ull << 57) + 12345,     0x123456789abcdefull};
        for (uint64_t a : dividends) ASSERT_EQ(mod.Of(a), a % n) << a << " % " << n;
    }
}

TEST(SymbolTest, NextHashPrime) {
    // A size is raised to the next listed prime, 29 at the least, and a listed prime stays as it
    // is. 900000 lies past the list and comes back unchanged, though it is not prime.
    const int cases[][2] = {{16000, 16411}, {29, 29}, {0, 29}, {30, 37}, {881743, 881743}, {900000, 900000}};
    for (const auto &c : cases) EXPECT_EQ(NextHashPrime(c[0]), c[1]) << c[0];
}

TEST(SymbolTest, PrintSymbolTableReportsSizesAndSortedTexts) {
    Symbol("zz_print_last");
    Symbol("aa_print_first");
    // Only the number of nodes differs: with a second node the call also prints the symbol texts.
    DataArray *noArgs = new DataArray(1);
    DataArray *withArg = new DataArray(2);
    std::string summary, full;
    {
        CaptureDebug out;
        EXPECT_EQ(PrintSymbolTable(noArgs).Type(), kDataInt);
        summary = out.Text();
    }
    {
        CaptureDebug out;
        PrintSymbolTable(withArg);
        full = out.Text();
    }
    noArgs->Release();
    withArg->Release();
    std::string expected = "Symbol table:\n" +
                           std::to_string(SymbolHashTable().NumEntries()) + " / " +
                           std::to_string(SymbolHashTable().Size()) + " hashes\n" +
                           std::to_string(gStringTable->UsedSize()) + " / " +
                           std::to_string(gStringTable->Size()) + " strings\n";
    EXPECT_EQ(summary, expected);
    ASSERT_EQ(full.compare(0, expected.size(), expected), 0);
    // The line feeds on both sides make this match a whole line, not part of a longer symbol. The
    // two symbols were made in the opposite order, so finding "aa" first shows the sorting.
    size_t first = full.find("\naa_print_first\n");
    size_t last = full.find("\nzz_print_last\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
}

// Making a symbol without tables creates them at 79784 bytes and 11587 slots. PreInit then
// enlarges the hash table to NextHashPrime(16000) = 16411, and the earlier symbol must still be
// found at its old pointer. The child can report back only through its exit code, so the checks
// are gathered in ok.
TEST(SymbolTest, SymbolAfterTerminateStartsADefaultTable) {
    // In a child process: the rest of this runner keeps its symbols.
    EXPECT_EXIT(
        {
            Symbol::Terminate();
            bool ok = gStringTable == nullptr && SymbolHashTable().Size() == 0;
            Symbol s("made_without_a_table");
            ok = ok && gStringTable && gStringTable->Size() == 79784 && SymbolHashTable().Size() == 11587 &&
                 Symbol("made_without_a_table") == s;
            Symbol::PreInit(112000, 16000);
            ok = ok && SymbolHashTable().Size() == 16411 && Symbol("made_without_a_table") == s;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
