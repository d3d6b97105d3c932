/*
 * Checks a file-backed binary stream against real files: values written and read back in either
 * byte order, seeking, reads past the end, and files that can't be opened. Each test gets its own
 * temporary directory, created before it and deleted after it. Tests either write through the
 * stream and inspect the raw bytes, or plant bytes with standard streams and read them through it,
 * so one side is checked independently of the other.
 */
#include "support/Failure.h"
#include "utl/FileStream.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array.
        char dir[] = "/tmp/orv_filestream_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    std::string Path(const char *name) const { return mDir + "/" + name; }
    std::string Contents(const char *name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Put(const char *name, const std::string &bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // a test opens the file.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string mDir;
};

TEST_F(FileStreamTest, RoundTripInBothByteOrders) {
    for (bool little : {true, false}) {
        SCOPED_TRACE(little);
        std::string path = Path(little ? "le.bin" : "be.bin");
        {
            // The inner scope destroys the writer before the file is read back.
            FileStream out(path.c_str(), FileStream::kWrite, little);
            ASSERT_FALSE(out.Fail());
            EXPECT_STREQ(out.Name(), path.c_str());
            out << 0x01020304 << "text" << 2.5f << (short)-3;
            out.Flush();
            // The text takes 8 bytes, four more than its characters.
            EXPECT_EQ(out.Tell(), 4 + 8 + 4 + 2);
            EXPECT_FALSE(out.Fail());
        }
        std::string bytes = Contents(little ? "le.bin" : "be.bin");
        ASSERT_EQ(bytes.size(), 18u);
        EXPECT_EQ(bytes[0], little ? 0x04 : 0x01);

        FileStream in(path.c_str(), FileStream::kRead, little);
        ASSERT_FALSE(in.Fail());
        EXPECT_EQ(in.Length(), 18);
        int i = 0;
        String s;
        float f = 0;
        short h = 0;
        in >> i >> s >> f >> h;
        EXPECT_EQ(i, 0x01020304);
        EXPECT_STREQ(s.c_str(), "text");
        EXPECT_EQ(f, 2.5f);
        EXPECT_EQ(h, -3);
        // Reading exactly all 18 bytes reaches the end without counting as a failure.
        EXPECT_TRUE(in.Eof());
        EXPECT_FALSE(in.Fail());
    }
}

TEST_F(FileStreamTest, SeekFollowsTheOrigin) {
    Put("digits", "0123456789");
    FileStream in(Path("digits").c_str(), FileStream::kReadNoArk, true);
    ASSERT_FALSE(in.Fail());
    struct Case {
        int mOffset;
        BinStream::SeekType mType;
        char mExpect;
    } cases[] = {
        {3, BinStream::kSeekBegin, '3'},
        {2, BinStream::kSeekCur, '6'},
        {-1, BinStream::kSeekEnd, '9'},
        {0, BinStream::kSeekBegin, '0'},
    };
    // Order matters, since one stream serves all cases: reading '3' leaves the position at 4, so
    // moving on by 2 lands on '6'.
    for (const Case &c : cases) {
        in.Seek(c.mOffset, c.mType);
        char ch = 0;
        in >> ch;
        EXPECT_EQ(ch, c.mExpect) << c.mOffset;
    }
}

TEST_F(FileStreamTest, ShortReadSetsFail) {
    Put("two", "ab");
    FileStream in(Path("two").c_str(), FileStream::kRead, true);
    ASSERT_FALSE(in.Fail());
    // An int needs four bytes and the file holds two.
    int x = 0;
    in >> x;
    EXPECT_TRUE(in.Fail());
}

TEST_F(FileStreamTest, MissingFileFailsAndItsTransfersAreFatal) {
    std::string path = Path("missing.bin");
    FileStream in(path.c_str(), FileStream::kRead, true);
    EXPECT_TRUE(in.Fail());
    EXPECT_STREQ(in.Name(), path.c_str());
    int x;
    // Unlike a short read, which only sets the flag, a transfer on an unopened file raises a
    // failure naming the path.
    EXPECT_FAILS_WITH(in >> x, ("FileStream Error: Can't read from " + path).c_str());

    // The parent folders don't exist, so opening for writing can't create the file.
    std::string nowhere = Path("no/such/folder/out.bin");
    FileStream out(nowhere.c_str(), FileStream::kWrite, true);
    EXPECT_TRUE(out.Fail());
    EXPECT_FAILS_WITH(out << 1, ("FileStream Error: Can't write to " + nowhere).c_str());
}

} // namespace
