/*
 * Checks that a file replaced through SafeFile or FileWriteSafely holds either its old bytes or
 * the whole new ones, and that its neighbours stay as they were. The fixture gives a test one
 * folder for the target and one outside it for links to point at. A table of cases plants
 * something, runs a write and compares snapshots of both folders from before and after. A second
 * test runs two writers on one path and then aims a write at a folder's name.
 */
#include "os/AsyncFileEE.h"
#include "os/File.h"
#include "platform/host/HostIoControl.h"
#include "support/Capture.h"
#include "support/FileLimits.h"
#include "support/FolderSnapshot.h"
#include "utl/FileStream.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>

namespace {

// The unnamed stream closes at the end of the statement, so the bytes are in the file before Put
// returns.
void Put(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        mDir = "/tmp/orv_safefile_" + std::to_string(getpid());
        mOutside = mDir + "_outside";
        mkdir(mDir.c_str(), 0777);
        mkdir(mOutside.c_str(), 0777);
        // A baseline rather than zero: handles that were open before the test do not count against
        // it in TearDown.
        mHandles = HostIoOpenHandles();
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + mDir + "' '" + mOutside + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
        EXPECT_EQ(HostIoOpenHandles(), mHandles);
        EXPECT_EQ(AsyncFileEE::NumOpen(), 0);
    }
    std::string mDir;
    std::string mOutside;
    int mHandles = 0;
};

// What the writers below write: more than the file layer buffers.
const std::string &NewBytes() {
    static const std::string sBytes = [] {
        std::string s(40000, 0);
        // i * 7 alone repeats after 256 bytes. The i >> 9 part adds one more for each 512 bytes,
        // so byte 0 is 0 and byte 512 is 1, and a block lost or written twice shows.
        for (size_t i = 0; i < s.size(); i++) s[i] = (char)(i * 7 + (i >> 9));
        return s;
    }();
    return sBytes;
}

// Commits only when the write took the full count; a null file or a short write ends the chain
// before Commit. The unique_ptr then deletes the file object in either case.
bool WriteWhole(const char *path) {
    std::unique_ptr<SafeFile> f(NewSafeFile(path));
    return f && f->Write(NewBytes().data(), (int)NewBytes().size()) == (int)NewBytes().size() && f->Commit();
}

TEST_F(SafeFileTest, ReplacesTheFileOnlyOnceItIsWholeAndTouchesNothingBeside) {
    struct Case {
        const char *what;
        // What is beside the target before the write, in the folder and outside it.
        void (*plant)(const std::string &dir, const std::string &outside);
        // The write; true when it says the file was replaced.
        bool (*write)(const char *path);
        // Serves twice: as the answer expected from write, and to choose between the new bytes and
        // "old" for the content check.
        bool replaced;
    };
    auto nothing = [](const std::string &, const std::string &) {};
    const Case cases[] = {
        {"a whole write", nothing, WriteWhole, true},
        {"a whole write at once", nothing,
         [](const char *path) { return FileWriteSafely(path, NewBytes().data(), (int)NewBytes().size()); }, true},
        {"a whole write through a stream", nothing,
         [](const char *path) {
             SafeFile *f = NewSafeFile(path);
             FileStream s(f, path, true);
             s.Write(NewBytes().data(), (int)NewBytes().size());
             // The flush has to come before the commit, since a committed file takes no more
             // bytes. The stream s still exists while the return value is worked out.
             s.Flush();
             return !s.Fail() && f->Commit();
         },
         true},
        {"a link planted at the old temporary name",
         [](const std::string &dir, const std::string &outside) {
             // A writer that followed the link would change victim, and the snapshot of the
             // outside folder would differ.
             Put(outside + "/victim", "theirs");
             ASSERT_EQ(symlink((outside + "/victim").c_str(), (dir + "/out.bin.tmp").c_str()), 0);
         },
         WriteWhole, true},
        {"a dangling link planted at the old temporary name",
         [](const std::string &dir, const std::string &outside) {
             // Here, following the link would create "made", a new entry in the outside snapshot.
             ASSERT_EQ(symlink((outside + "/made").c_str(), (dir + "/out.bin.tmp").c_str()), 0);
         },
         WriteWhole, true},
        {"a user's own file at the old temporary name",
         [](const std::string &dir, const std::string &) { Put(dir + "/out.bin.tmp", "mine"); }, WriteWhole, true},
        // The file layer may only find out as it writes its buffer out.
        {"a disc full from the first byte", nothing,
         [](const char *path) {
             FileSizeLimit full(0);
             return WriteWhole(path);
         },
         false},
        {"a disc that fills up part way", nothing,
         [](const char *path) {
             // Half of the 40000 bytes, so the failure comes in the middle of the write.
             FileSizeLimit full(20000);
             return WriteWhole(path);
         },
         false},
        {"a temporary that cannot be made", nothing,
         [](const char *path) {
             NoFreeDescriptors none;
             SafeFile *f = NewSafeFile(path);
             delete f;
             return f != nullptr;
         },
         false},
        {"a writer that stops before the commit", nothing,
         [](const char *path) {
             // Destroying the object without a Commit has to drop the temporary and leave "old" in
             // place.
             std::unique_ptr<SafeFile> f(NewSafeFile(path));
             EXPECT_TRUE(f && f->Write("new", 3) == 3);
             return false;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = mDir + "/out.bin";
        Put(path, "old");
        c.plant(mDir, mOutside);
        // Taken after the planting, so the planted files and links are part of what must stay
        // unchanged.
        std::map<std::string, std::string> before = FolderSnapshot(mDir), outside = FolderSnapshot(mOutside);
        NoticeCatcher notices;
        EXPECT_EQ(c.write(path.c_str()), c.replaced);
        EXPECT_TRUE(FileBytes(path) == (c.replaced ? NewBytes() : "old"));
        // No temporary is left, and what was planted is as it was.
        before["out.bin"] = FileBytes(path);
        // The target's entry was just set to its present bytes, so this compares the rest of the
        // folder; a temporary left behind would be an extra entry.
        EXPECT_TRUE(FolderSnapshot(mDir) == before);
        EXPECT_EQ(FolderSnapshot(mOutside), outside);
        // The second pattern matches dot files but not "..". The folders themselves stay for the
        // next case.
        std::string cmd = "rm -rf '" + mDir + "'/* '" + mDir + "'/.[!.]* '" + mOutside + "'/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
}

// A file written by two writers at once: each has a temporary of its own and the last to
// finish wins; one that cannot take the target's place (a folder has its name) goes.
TEST_F(SafeFileTest, EachWriterHasATemporaryOfItsOwn) {
    std::string path = mDir + "/two.bin";
    std::unique_ptr<SafeFile> a(NewSafeFile(path.c_str())), b(NewSafeFile(path.c_str()));
    ASSERT_TRUE(a && b);
    // Both entries are temporaries: the target does not exist until the first commit.
    EXPECT_EQ(FolderSnapshot(mDir).size(), 2u);
    EXPECT_EQ(a->Write("first", 5), 5);
    EXPECT_EQ(b->Write("second", 6), 6);
    EXPECT_TRUE(b->Commit());
    EXPECT_TRUE(a->Commit());
    EXPECT_TRUE(a->Commit()) << "a commit that succeeded stays so";
    EXPECT_EQ(a->Write("more", 4), 0) << "nothing is written after the commit";
    EXPECT_EQ(FolderSnapshot(mDir), (std::map<std::string, std::string>{{"two.bin", "first"}}));

    std::string folder = mDir + "/folder";
    mkdir(folder.c_str(), 0777);
    Put(folder + "/inside", "kept");
    EXPECT_FALSE(FileWriteSafely(folder.c_str(), "x", 1));
    // A snapshot shows a folder as one entry without its contents, so the file inside is checked
    // separately below.
    EXPECT_EQ(FolderSnapshot(mDir), (std::map<std::string, std::string>{{"two.bin", "first"}, {"folder", "folder"}}));
    EXPECT_EQ(FileBytes(folder + "/inside"), "kept");
}

} // namespace
