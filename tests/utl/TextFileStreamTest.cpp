/*
 * Checks TextFileStream, which writes text to a file and puts a carriage return before a line feed
 * unless one follows it. The tests that read the file back first let the stream go out of scope,
 * so that its output has reached the file.
 */
#include "utl/TextStream.h"
#include "support/Failure.h"
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadFile(const std::string &path) {
    // Binary mode keeps the carriage returns visible on platforms that translate line ends. A file
    // that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TextFileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time from sharing a file.
        mPath = testing::TempDir() + "textfilestream_" + std::to_string(getpid()) + ".txt";
    }
    void TearDown() override { remove(mPath.c_str()); }

    // The bytes in the file after printing each of `prints` in turn.
    std::string Written(const std::vector<const char *> &prints) {
        {
            TextFileStream ts(mPath.c_str());
            EXPECT_FALSE(ts.Fail());
            for (const char *p : prints) ts.Print(p);
        }
        return ReadFile(mPath);
    }

    std::string mPath;
};

TEST_F(TextFileStreamTest, LineFeedsBecomeCarriageReturnLineFeed) {
    struct Case {
        std::vector<const char *> prints;
        std::string bytes;
    } cases[] = {
        {{"a\nb"}, "a\r\nb"},
        {{"a\n\rb"}, "a\n\rb"},        // a line feed followed by a carriage return stays
        {{"a\r\nb"}, "a\r\r\nb"},      // only what follows the line feed counts
        {{"\n\n"}, "\r\n\r\n"},
        {{"\n"}, "\r\n"},
        {{"a\n", "\rb"}, "a\r\n\rb"},  // each print stands alone
        {{"plain", "", " text"}, "plain text"},
        {{}, ""},
    };
    // The cases reuse one path, so an exact match also shows that opening the stream discards the
    // old content.
    for (const Case &c : cases) {
        std::string got = Written(c.prints);
        EXPECT_EQ(got, c.bytes) << "first print: " << (c.prints.empty() ? "" : c.prints[0]);
    }
}

TEST_F(TextFileStreamTest, StreamOperatorsWriteThroughPrint) {
    {
        TextFileStream ts(mPath.c_str());
        // A line feed sent as a single char is expanded too, and the float uses the default two
        // decimals.
        ts << "n=" << 42 << '\n' << 1.5f;
    }
    EXPECT_EQ(ReadFile(mPath), "n=42\r\n1.50");
}

TEST_F(TextFileStreamTest, UnwritablePathReportsFail) {
    TextFileStream ts("/nonexistent-dir/sub/file.txt");
    EXPECT_TRUE(ts.Fail());
}

} // namespace
