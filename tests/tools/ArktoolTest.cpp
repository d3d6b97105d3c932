// arktool as a user runs it: archives built whole or not at all, entries named as the tree
// names them, part files checked against the header, and every failure said with its reason.
#include "ToolTestSupport.h"
#include <cstring>

namespace {

// The step of 7 alone would repeat every 256 bytes; i / 251 adds one more every 251 bytes and
// breaks that cycle, so data read from a wrong offset is likely to show. Two seeds differ at every
// position.
std::string Bytes(size_t n, char seed) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++) s[i] = (char)(seed + i * 7 + i / 251);
    return s;
}

class ArktoolTest : public ToolTest {
protected:
    // The sizes matter: two files of 3000 bytes do not fit together in the default part of 4000,
    // so a plain build gives main_0.ark with a.bin and main_1.ark with sub/b.bin.
    void SetUp() override {
        ToolTest::SetUp();
        mkdir(Path("in").c_str(), 0777);
        mkdir(Path("in/sub").c_str(), 0777);
        WriteText(Path("in/a.bin"), Bytes(3000, 'a'));
        WriteText(Path("in/sub/b.bin"), Bytes(3000, 'b'));
    }
    ToolResult Build(const std::string &out, const std::string &partSize = "4000", long fileLimit = 0) {
        ToolRunOptions options;
        options.fileLimit = fileLimit;
        return Run("arktool", {"build", Path("in"), out, "--part-size", partSize}, options);
    }
    // Reads from ark/main whatever the last build's output was, so a test must build there first.
    ToolResult Extract(const std::string &name, const std::string &out) {
        return Run("arktool", {"extract", Path("ark/main"), name, out});
    }
};

} // namespace

TEST_F(ArktoolTest, AnOutputThatCannotBeWrittenIsSaidWithItsReason) {
    // A plain file stands where the output path needs a folder, which fails for every user, root
    // included.
    WriteText(Path("file"), "in the way");
    EXPECT_RUN(Build(Path("file/ark/main")), 1, "can't write " + Path("file/ark/main") + ".hdr: " + Path("file") +
                                                     " is not a folder");
    // A good archive is needed here, so that the extraction below can fail only on its output.
    ASSERT_EQ(Build(Path("ark/main")).code, 0);
    EXPECT_RUN(Extract("a.bin", Path("file/a.bin")), 1, "can't write " + Path("file/a.bin") + ": " + Path("file") +
                                                            " is not a folder");
    if (geteuid() != 0) {
        // A folder that may not be written (the superuser writes anywhere).
        mkdir(Path("locked").c_str(), 0555);
        EXPECT_RUN(Build(Path("locked/main")), 1, "Permission denied");
        EXPECT_RUN(Extract("a.bin", Path("locked/a.bin")), 1, "Permission denied");
    }
    // A missing folder is made.
    ToolResult made = Extract("sub/b.bin", Path("new/dir/b.bin"));
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(ToolReadAll(Path("new/dir/b.bin")), Bytes(3000, 'b'));
}

TEST_F(ArktoolTest, AFailedBuildLeavesTheOldArchiveWhole) {
    ASSERT_EQ(Build(Path("ark/main")).code, 0);
    // The listing is kept to compare with the one after the failed build.
    std::string listed = Run("arktool", {"list", Path("ark/main")}).out;
    // The second build's second part cannot be written: a disc that fills up.
    WriteText(Path("in/a.bin"), Bytes(3000, 'x'));
    // The new a.bin still fits under the limit of 10000 bytes, but this file of 20000 does not.
    // The build thus fails on its second part, after it has had the chance to write the first.
    WriteText(Path("in/sub/b.bin"), Bytes(20000, 'y'));
    EXPECT_RUN(Build(Path("ark/main"), "4000", 10000), 1, "can't write " + Path("ark/main_1.ark") + ": File too large");
    EXPECT_EQ(Run("arktool", {"list", Path("ark/main")}).out, listed);
    ToolResult a = Extract("a.bin", Path("a.out"));
    ToolResult b = Extract("sub/b.bin", Path("b.out"));
    EXPECT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(b.code, 0) << b.err;
    // The input now holds the 'x' and 'y' patterns, so getting 'a' and 'b' back shows that neither
    // old part was replaced.
    EXPECT_EQ(ToolReadAll(Path("a.out")), Bytes(3000, 'a'));
    EXPECT_EQ(ToolReadAll(Path("b.out")), Bytes(3000, 'b'));
    // Nothing of the failed build is left beside it.
    std::vector<std::string> left;
    // The snapshot is a sorted map that includes dot files, so the names come in a fixed order and
    // a hidden temporary file would show up too.
    for (const auto &entry : FolderSnapshot(Path("ark"))) left.push_back(entry.first);
    EXPECT_EQ(left, (std::vector<std::string>{"main.hdr", "main_0.ark", "main_1.ark"}));
}

TEST_F(ArktoolTest, ARebuildWithFewerPartsTakesTheStaleOnesAway) {
    // A third file of 3000 bytes makes a third part at size 4000, as no two files fit in one.
    WriteText(Path("in/c.bin"), Bytes(3000, 'c'));
    ASSERT_EQ(Build(Path("ark/main"), "4000").code, 0);
    EXPECT_TRUE(Exists(Path("ark/main_2.ark")));
    // All 9000 bytes now fit in one part, which leaves parts 1 and 2 of the first build stale.
    ASSERT_EQ(Build(Path("ark/main"), "1000000").code, 0);
    EXPECT_TRUE(Exists(Path("ark/main_0.ark")));
    EXPECT_FALSE(Exists(Path("ark/main_1.ark")));
    EXPECT_FALSE(Exists(Path("ark/main_2.ark")));
    // c.bin lay in main_2.ark before, so reading it back shows that the new header points into
    // part 0.
    ToolResult c = Extract("c.bin", Path("c.out"));
    EXPECT_EQ(c.code, 0) << c.err;
    EXPECT_EQ(ToolReadAll(Path("c.out")), Bytes(3000, 'c'));
}

TEST_F(ArktoolTest, ALinkIsTakenUnderItsOwnNameOnlyWhenItLeadsInsideTheTree) {
    // The target is relative to the link's own folder, so it leads to in/sub/b.bin.
    ASSERT_EQ(symlink("sub/b.bin", Path("in/alias.bin").c_str()), 0);
    ASSERT_EQ(Build(Path("ark/main")).code, 0);
    // The leading line break ties the match to the start of a line, so the entry must be listed as
    // alias.bin with no folder before it. The 3000 is the size of the file it leads to.
    EXPECT_NE(Run("arktool", {"list", Path("ark/main")}).out.find("\nalias.bin 3000 "), std::string::npos);
    ToolResult alias = Extract("alias.bin", Path("alias.out"));
    EXPECT_EQ(alias.code, 0) << alias.err;
    EXPECT_EQ(ToolReadAll(Path("alias.out")), Bytes(3000, 'b'));

    // Out of the tree: refused, and nothing written.
    WriteText(Path("secret"), "not for the archive");
    ASSERT_EQ(symlink(Path("secret").c_str(), Path("in/sub/out.bin").c_str()), 0);
    EXPECT_RUN(Build(Path("ark2/main")), 1, "sub/out.bin is a link that leads out of " + Path("in"));
    // Not even the output folder is made, so the refusal comes before any writing.
    EXPECT_FALSE(Exists(Path("ark2")));
    // Without this the build could still stop at the first bad link and never report the dangling
    // one.
    unlink(Path("in/sub/out.bin").c_str());
    ASSERT_EQ(symlink("/nowhere/at/all", Path("in/dangling").c_str()), 0);
    EXPECT_RUN(Build(Path("ark2/main")), 1, "dangling is a link that leads nowhere");
}

TEST_F(ArktoolTest, APartShorterThanItsHeaderSaysIsRefusedWhenTheArchiveOpens) {
    ASSERT_EQ(Build(Path("ark/main")).code, 0);
    // Cut off.
    std::string part = ToolReadAll(Path("ark/main_0.ark"));
    WriteText(Path("ark/main_0.ark"), part.substr(0, 1000));
    EXPECT_RUN(Extract("a.bin", Path("a.out")), 1, "part 0 (\\MAIN_0.ARK;1) holds 1000 bytes, but the header gives it 3000");
    // A refused archive must not leave an empty or partial output file.
    EXPECT_FALSE(Exists(Path("a.out")));
    // Whole again, under a header that claims more of the last part (version, two counts, the
    // first part's size, then the second's).
    WriteText(Path("ark/main_0.ark"), part);
    std::string header = ToolReadAll(Path("ark/main.hdr"));
    uint32_t claimed = 3500;
    // Offset 16 follows from four fields of 4 bytes before it: the version, two counts and the
    // first part's size.
    memcpy(&header[16], &claimed, 4);
    WriteText(Path("ark/main.hdr"), header);
    // All 3000 bytes of b.bin are present, so it could be read; the refusal rests on the header's
    // claim of 3500 alone.
    EXPECT_RUN(Extract("sub/b.bin", Path("b.out")), 1, "part 1 (\\MAIN_1.ARK;1) holds 3000 bytes, but the header gives it 3500");
    EXPECT_FALSE(Exists(Path("b.out")));
}

TEST_F(ArktoolTest, ANameNoArchiveCanHoldIsNotInIt) {
    ASSERT_EQ(Build(Path("ark/main")).code, 0);
    // Two names are overlong, one as a bare name and one inside a folder that exists; the third is
    // ordinary. All must get the same answer.
    for (const std::string &name : {std::string(300, 'n'), std::string("sub/") + std::string(290, 'x') + ".bin",
                                    std::string("missing.bin")}) {
        ToolResult r = Extract(name, Path("x.out"));
        EXPECT_RUN(r, 1, name + " is not in the archive");
        // A long name must end in the plain message, not in a failure report with a stack trace.
        EXPECT_EQ(r.err.find("Stack Trace"), std::string::npos) << r.err;
    }
}
