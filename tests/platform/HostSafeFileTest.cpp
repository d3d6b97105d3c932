/*
 * Checks that a file written through HostSafeFile either takes the old file's place whole or
 * leaves it as it was. Each test opens a target in its own folder, writes through a temporary
 * beside it, and then commits, closes and replaces in two steps, or stops halfway. Snapshots show
 * whether anything else changed. The limits on file size and descriptors last for one scope and
 * bring on the failures.
 */
#include "platform/host/HostSafeFile.h"
#include "support/FileLimits.h"
#include "support/FolderSnapshot.h"
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>

namespace {

void Put(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class HostSafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep parallel runs apart. The outside folder is a
        // sibling, not a child, so a snapshot of one does not cover the other.
        mDir = testing::TempDir() + "/safefile_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(mDir.c_str(), 0777);
        mOutside = mDir + "_outside";
        mkdir(mOutside.c_str(), 0777);
    }
    void TearDown() override {
        std::string cmd = "rm -rf '" + mDir + "' '" + mOutside + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string mDir;
    std::string mOutside;
};

bool WriteWhole(HostSafeFile &out, const std::string &path) {
    return out.Open(path) && out.Write("new", 3) && out.Commit(true);
}

TEST_F(HostSafeFileTest, ReplacesTheFileOnlyOnceItIsWholeAndTouchesNothingBeside) {
    struct Case {
        const char *what;
        // What is beside the target before the write, in the folder and outside it.
        void (*plant)(const std::string &dir, const std::string &outside);
        // The write; true when it says the file was replaced.
        bool (*write)(HostSafeFile &out, const std::string &path);
        bool replaced;
    };
    const Case cases[] = {
        {"a whole write", [](const std::string &, const std::string &) {}, WriteWhole, true},
        {"a link planted at the old temporary name",
         [](const std::string &dir, const std::string &outside) {
             // A writer that opened this name through the link would put "new" into the victim,
             // and the snapshot of the outside folder would show it.
             Put(outside + "/victim", "theirs");
             ASSERT_EQ(symlink((outside + "/victim").c_str(), (dir + "/out.bin.tmp").c_str()), 0);
         },
         WriteWhole, true},
        {"a dangling link planted at the old temporary name",
         [](const std::string &dir, const std::string &outside) {
             // Creating a file through this link would make the missing one outside, in a folder
             // that is empty before the write.
             ASSERT_EQ(symlink((outside + "/made").c_str(), (dir + "/out.bin.tmp").c_str()), 0);
         },
         WriteWhole, true},
        {"a user's own file at the old temporary name",
         [](const std::string &dir, const std::string &) { Put(dir + "/out.bin.tmp", "mine"); }, WriteWhole, true},
        {"the disc filling up",
         [](const std::string &, const std::string &) {},
         [](HostSafeFile &out, const std::string &path) {
             // Three bytes do not fit in two. The reason is read from errno straight after the
             // chain, before another call can change it.
             FileSizeLimit full(2);
             bool ok = out.Open(path) && out.Write("new", 3) && out.Commit(true);
             EXPECT_EQ(errno, EFBIG);
             return ok;
         },
         false},
        {"the disc filling up under a stream",
         [](const std::string &, const std::string &) {},
         [](HostSafeFile &out, const std::string &path) {
             FileSizeLimit full(2);
             // The stream may hold the three bytes in its buffer, so fwrite can return 3 and the
             // failure show only when Commit flushes.
             bool ok = out.Open(path) && out.Stream() && fwrite("new", 1, 3, out.Stream()) == 3 && out.Commit(false);
             EXPECT_EQ(errno, EFBIG);
             return ok;
         },
         false},
        {"no descriptor free",
         [](const std::string &, const std::string &) {},
         [](HostSafeFile &out, const std::string &path) {
             NoFreeDescriptors none;
             bool ok = out.Open(path);
             EXPECT_EQ(errno, EMFILE);
             return ok && out.Write("new", 3) && out.Commit(true);
         },
         false},
        {"a writer that stops before the commit",
         [](const std::string &, const std::string &) {},
         [](HostSafeFile &out, const std::string &path) {
             EXPECT_TRUE(out.Open(path) && out.Write("new", 3));
             return false;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = mDir + "/out.bin";
        Put(path, "old");
        c.plant(mDir, mOutside);
        std::map<std::string, std::string> before = FolderSnapshot(mDir), outside = FolderSnapshot(mOutside);
        bool replaced;
        {
            // The block ends the writer's life before the folder is looked at: in the case that
            // stops before the commit, only the destructor is left to remove the temporary.
            HostSafeFile out;
            replaced = c.write(out, path);
        }
        EXPECT_EQ(replaced, c.replaced);
        EXPECT_EQ(FileBytes(path), c.replaced ? "new" : "old");
        // No temporary is left, and what was planted is as it was.
        before["out.bin"] = FileBytes(path);
        EXPECT_EQ(FolderSnapshot(mDir), before);
        EXPECT_EQ(FolderSnapshot(mOutside), outside);
        // The quotes close before each pattern so that the shell expands it. The second pattern
        // reaches hidden names but not "." or "..", and -f ignores a pattern that matches nothing,
        // so the next case starts with both folders empty.
        std::string cmd = "rm -rf '" + mDir + "'/* '" + mDir + "'/.[!.]* '" + mOutside + "'/*";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
}

TEST_F(HostSafeFileTest, TheTemporarySitsBesideTheTargetUnderANameOfItsOwn) {
    std::string path = mDir + "/save.dat";
    const struct {
        const char *prefix;
        std::string start;
    } kCases[] = {{".", mDir + "/.save.dat."}, {".~", mDir + "/.~save.dat."}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.prefix);
        HostSafeFile a, b;
        ASSERT_TRUE(a.Open(path, c.prefix));
        ASSERT_TRUE(b.Open(path, c.prefix));
        EXPECT_EQ(a.Temp().compare(0, c.start.size(), c.start), 0) << a.Temp();
        // The prefix goes before the file's name, not the path: "." gives ".save.dat." and six
        // more characters, which keep the two open writers apart.
        EXPECT_EQ(a.Temp().size(), c.start.size() + 6);
        EXPECT_NE(a.Temp(), b.Temp());
        struct stat st;
        EXPECT_EQ(stat(a.Temp().c_str(), &st), 0);
        // A second writer of the same file does not disturb the first: the last to finish wins.
        ASSERT_TRUE(a.Write("first", 5));
        ASSERT_TRUE(b.Write("second", 6));
        // The second writer finishes first, so the file holds "second" until the next commit
        // replaces it with "first".
        EXPECT_TRUE(b.Commit(false));
        EXPECT_TRUE(a.Commit(false));
        EXPECT_EQ(FileBytes(path), "first");
        EXPECT_EQ(FolderSnapshot(mDir).size(), 1u);
        // Made as any file the user writes, not only for its owner.
        mode_t mask = umask(0);
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022
        // the file must come out as 0644.
        umask(mask);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    }
}

// A temporary that cannot take the target's place goes, and the reason is the rename's.
TEST_F(HostSafeFileTest, AFailedRenameRemovesTheTemporary) {
    std::string path = mDir + "/taken";
    mkdir(path.c_str(), 0777);
    Put(path + "/inside", "kept");
    HostSafeFile out;
    ASSERT_TRUE(out.Open(path));
    ASSERT_TRUE(out.Write("new", 3));
    EXPECT_TRUE(out.Close(true));
    EXPECT_FALSE(out.Replace());
    EXPECT_EQ(errno, EISDIR);
    // The writer is still alive here, so the temporary must have gone in Replace itself and not in
    // the destructor.
    EXPECT_EQ(FolderSnapshot(mDir), (std::map<std::string, std::string>{{"taken", "folder"}}));
    EXPECT_EQ(FileBytes(path + "/inside"), "kept");
}

} // namespace
