#include "support/Failure.h"
#include "utl/FilePath.h"
#include "utl/MemStream.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Restores the stream root whatever a test does with it.
class FilePathTest : public testing::Test {
protected:
    FilePathTest() : mOldRoot(FilePath::sRoot) {}
    ~FilePathTest() override { FilePath::sRoot = mOldRoot; }
    FilePath mOldRoot;
};

TEST_F(FilePathTest, SetJoinsRootAndName) {
    FilePath p;
    p.Set("dir/sub", "file.txt");
    EXPECT_STREQ(p.c_str(), "dir/sub/file.txt");
    p.Set("dir/sub", "../other/file.txt");
    EXPECT_STREQ(p.c_str(), "dir/other/file.txt");
    p.Set("dir", "");
    EXPECT_TRUE(p.empty());
    p.Set("dir", nullptr);
    EXPECT_TRUE(p.empty());
    EXPECT_TRUE(FilePath::sNull.empty());
}

TEST_F(FilePathTest, StreamFormIsRelativeToTheRoot) {
    FilePath::sRoot = "d";
    FilePath saved("d", "textures/wood.tex");
    MemStream stream;
    stream << saved;
    // Moved as a whole: read back under another root.
    FilePath::sRoot = "r";
    stream.Seek(0, BinStream::kSeekBegin);
    FilePath loaded;
    stream >> loaded;
    EXPECT_FALSE(stream.Fail());
    EXPECT_STREQ(loaded.c_str(), "r/textures/wood.tex");
}

TEST_F(FilePathTest, EmptyPathStaysEmptyThroughAStream) {
    FilePath::sRoot = "d";
    MemStream stream;
    stream << FilePath();
    stream.Seek(0, BinStream::kSeekBegin);
    FilePath loaded("not empty");
    stream >> loaded;
    EXPECT_TRUE(loaded.empty());
}

TEST_F(FilePathTest, OverlongStoredPathIsCut) {
    FilePath::sRoot = "d";
    std::string name(300, 'n');
    MemStream stream;
    stream << name.c_str();
    stream.Seek(0, BinStream::kSeekBegin);
    FilePath loaded;
    // The stream either refuses the text or cuts it; the path never takes more than its buffer.
    std::string err = FailureText([&] { stream >> loaded; });
    if (err.empty()) {
        EXPECT_LT(loaded.length(), 256u);
    } else {
        EXPECT_NE(err.find("String chars 301 > 256"), std::string::npos) << err;
    }
}

} // namespace
