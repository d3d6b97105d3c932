/*
 * Checks how StringTable packs texts into a list of character buffers and hands back pointers into
 * them. The tests drive it through Add and Reserve, then read the buffer list, the current buffer
 * index and the total and used sizes. Where growth would raise a notice, a NoticeCatcher is built
 * before the table so that the notice can be counted or shown to be absent.
 */
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/StringTable.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FirstBufferCase {
    const char *name;
    int tableSize;
    int textLen;
    int expectedBuf;
};

TEST(StringTableTest, FirstBufferFitsTheTable) {
    // A table made with size 0 takes 256 bytes or what the text needs, whichever is larger: 2 + 1
    // gives 256, 255 + 1 just fits 256, and 300 + 1 gives 301.
    const FirstBufferCase cases[] = {
        {"short text, empty table", 0, 2, 256},
        {"long text, empty table", 0, 300, 301},
        {"text of exactly 255", 0, 255, 256},
        {"sized table", 100, 2, 100},
    };
    for (const FirstBufferCase &c : cases) {
        StringTable table(c.tableSize);
        std::string text(c.textLen, 'q');
        const char *stored = table.Add(text.c_str());
        EXPECT_EQ(std::string(stored), text) << c.name;
        ASSERT_EQ(table.NumBufs(), 1) << c.name;
        EXPECT_EQ(table.GetBuf(0).size, c.expectedBuf) << c.name;
        EXPECT_EQ(table.UsedSize(), c.textLen + 1) << c.name;
    }
}

TEST(StringTableTest, FullBufferDoublesTheTableWithANotice) {
    NoticeCatcher notices;
    StringTable table(16);
    const char *first = table.Add("0123456789abcde"); // 16 bytes with the terminator
    EXPECT_EQ(table.UsedSize(), 16);
    EXPECT_TRUE(notices.Notices().empty());
    // The first 16 bytes are full, so the 6 bytes of "hello" go to a second buffer of 16: size 16
    // + 16 = 32, used 16 + 6 = 22.
    const char *second = table.Add("hello");
    ASSERT_EQ(table.NumBufs(), 2);
    EXPECT_EQ(table.GetBuf(1).size, 16);
    EXPECT_EQ(second, table.GetBuf(1).chars);
    EXPECT_EQ(table.Size(), 32);
    EXPECT_EQ(table.UsedSize(), 22);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Resizing string table (32) adding hello");
    // Stored texts never move.
    EXPECT_STREQ(first, "0123456789abcde");
    EXPECT_EQ(first, table.GetBuf(0).chars);
}

TEST(StringTableTest, ReservedBufferIsUsedOnlyWhenTheCurrentIsFull) {
    NoticeCatcher notices;
    StringTable table(100);
    table.Reserve(1000);
    EXPECT_EQ(table.Size(), 1064);
    EXPECT_EQ(table.CurBuf(), 0);
    EXPECT_EQ(table.UsedSize(), 0);
    std::string text(59, 'r'); // 60 bytes
    table.Add(text.c_str());
    EXPECT_EQ(table.CurBuf(), 0);
    // 60 of the 100 bytes are taken and 40 are left, too few for another 60. The skipped 40 count
    // as used from here on: 100 + 60 = 160.
    const char *moved = table.Add(text.c_str());
    EXPECT_EQ(table.CurBuf(), 1);
    EXPECT_EQ(moved, table.GetBuf(1).chars);
    // The rest of the first buffer stays empty; no growth, so no notice.
    EXPECT_EQ(table.UsedSize(), 160);
    EXPECT_TRUE(notices.Notices().empty());
    // The table already holds more than 500 bytes, so this adds no buffer.
    table.Reserve(500);
    EXPECT_EQ(table.Size(), 1064);
}

TEST(StringTableTest, ReserveOnAnEmptyTableMakesTheFirstBuffer) {
    StringTable table(0);
    EXPECT_EQ(table.UsedSize(), 0);
    table.Reserve(500);
    ASSERT_EQ(table.NumBufs(), 1);
    EXPECT_EQ(table.Size(), 500);
    EXPECT_EQ(table.CurBuf(), 0);
}

TEST(StringTableTest, TextLargerThanTheGrowthBuffer) {
    NoticeCatcher notices;
    StringTable table(16);
    table.Add("abc");
    std::string big(40, 'z');
#ifdef ORV_DEBUG
    // The text needs 41 bytes, but a growth buffer has the table's 16.
    EXPECT_FAILS_WITH(table.Add(big.c_str()), "mBuffers[mCurBuf].size >= len");
#else
    // Without the assertion the text gets a buffer of its own and is stored whole.
    EXPECT_EQ(std::string(table.Add(big.c_str())), big);
    EXPECT_EQ(std::string(table.Add("after")), "after");
#endif
}

// Texts of every short length, with their lengths given, fill a small table buffer by buffer
// (a reserved one among them): each is stored whole, touching no byte of the texts before it.
TEST(StringTableTest, TextsOfEveryShortLengthAcrossBuffers) {
    NoticeCatcher notices;
    StringTable table(64);
    table.Reserve(160);
    std::vector<std::pair<const char *, std::string>> stored;
    for (int round = 0; round < 3; round++) {
        for (int len = 0; len <= 20; len++) {
            std::string text;
            for (int i = 0; i < len; i++) text += char('A' + (len * 7 + i + round) % 26);
            const char *at = table.Add(text.c_str(), len);
            // Comparing len + 1 bytes takes in the terminator, which Add must write itself.
            ASSERT_EQ(std::string(at, len + 1), std::string(text.c_str(), len + 1)) << len;
            stored.emplace_back(at, text);
        }
    }
    EXPECT_GT(table.NumBufs(), 2);
    // Checked again after the last Add, so that a later text written over an earlier one would
    // show.
    for (const auto &s : stored) EXPECT_EQ(std::string(s.first), s.second);
}

} // namespace
