/*
 * Exercises the file layer at three levels: string functions that build and split paths, files
 * opened on the host's file system through NewFile, and a file that lives in a memory block. The
 * string tests mostly run tables of inputs and expected results. The tests that touch the disk
 * work in a temporary folder made for each test. Localization, the disc switch, the disc root and
 * the program arguments are state shared by the whole process, so a test that changes one puts it
 * back before it ends, usually before the first assertion that could return early.
 */
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "os/BufFile.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/host/HostIoControl.h"
#include "support/Failure.h"
#include "support/WorkingFolder.h"
#include "utl/FilePath.h"
#include "utl/MemStream.h"
#include "utl/Str.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/time.h>

namespace {

// Shared by the join test and the relative path test. In both, mA is the folder to start from and
// mB the path applied to it.
struct PathCase {
    const char *mA;
    const char *mB;
    const char *mExpect;
};

// Joining works component by component: "." and ".svn" vanish, and ".." removes the component
// before it. Where nothing is left to remove, ".." is kept: "a/b" with "../../.." loses b, then a,
// and the third ".." stays. An absolute mB replaces the root, drive included, but "d:rel" has no
// slash after its drive, so only "rel" is used, under the root's own drive. Results come out in
// lower case with forward slashes.
TEST(FilePathFuncsTest, MakePathJoinsAndResolves) {
    const PathCase cases[] = {
        {"a/b", "../c", "a/c"},
        {"a", "../../c", "../c"},
        {"/", "x", "/x"},
        {".", "", "."},
        {"A\\B", "C.DTA", "a/b/c.dta"},
        {".", "x/./y", "x/y"},
        {".", "x/.svn/y", "x/y"},
        {"root", "/Abs/File", "/abs/file"},
        {"root", "\\abs", "/abs"},
        {"a/b", "../../..", ".."},
        {"../x", "../../y", "../../y"},
        {"/", "..", "/.."},
        {"/a", "..", "/"},
        {"a//b/", "c", "a/b/c"},
        {"x", "", "."},
        {"", "a/b", "a/b"},
        {"c:\\Data", "x", "c:/data/x"},
        {"C:/data", "D:/other", "d:/other"},
        {"c:/data", "d:rel", "c:/data/rel"},
        {"c:", "x", "c:/x"},
    };
    for (const PathCase &c : cases) {
        EXPECT_STREQ(FileMakePath(c.mA, c.mB), c.mExpect) << c.mA << " + " << c.mB;
    }
}

// Leading components that match are dropped, and each one left over in the root becomes "..". From
// "a/b" to "a/c/d", a is shared and b is left, giving "../c/d". With nothing shared the path comes
// back without any "..", as "x" to "y/z" shows. The comparison respects case, so "A/b" and "a/b"
// share nothing.
TEST(FilePathFuncsTest, RelativePathWalksFromTheRoot) {
    const PathCase cases[] = {
        {"a/b", "a/c/d", "../c/d"},
        {"x", "y/z", "y/z"},
        {"a/b", "a/b", "."},
        {"a", "a/b/c", "b/c"},
        {"a/b/c", "a", "../.."},
        {"A/b", "a/b", "a/b"},
        {"a", "", ""},
        {"", "a/b", "a/b"},
        {"/a/b", "/a/c", "../c"},
        {"a/b", "a//c", "../c"},
    };
    for (const PathCase &c : cases) {
        EXPECT_STREQ(FileRelativePath(c.mA, c.mB), c.mExpect) << c.mA << " to " << c.mB;
    }
    const char *empty = "";
    // Compares pointers, not text: an empty path is handed back itself rather than copied into a
    // buffer.
    EXPECT_EQ(FileRelativePath("a", empty), empty);
}

// A backslash separates only when the path has no forward slash: "a\b\c.x" splits at its last
// backslash, while "a/b\c" splits at the slash and keeps "b\c" as its name. The extension starts
// after the last dot of the name, so the dot in "dir.d/file" does not count. A root keeps its
// slash, as in "/" and "c:/".
TEST(FilePathFuncsTest, PathPieces) {
    struct Case {
        const char *mPath;
        const char *mDir;
        const char *mName;
        const char *mBase;
        const char *mExt;
    } cases[] = {
        {"a/b/c.dta", "a/b", "c.dta", "c", "dta"},
        {"/file", "/", "file", "file", ""},
        {"file", ".", "file", "file", ""},
        {"dir.d/file", "dir.d", "file", "file", ""},
        {"c.tar.gz", ".", "c.tar.gz", "c.tar", "gz"},
        {"a\\b\\c.x", "a\\b", "c.x", "c", "x"},
        {"c:/x.y", "c:/", "x.y", "x", "y"},
        {"a/b\\c", "a", "b\\c", "b\\c", ""},
        {"x.", ".", "x.", "x", ""},
        {"a/", "a", "", "", ""},
        {"", ".", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mPath);
        EXPECT_STREQ(FileGetPath(c.mPath), c.mDir);
        EXPECT_STREQ(FileGetName(c.mPath), c.mName);
        EXPECT_STREQ(FileGetBase(c.mPath), c.mBase);
        EXPECT_STREQ(FileGetExt(c.mPath), c.mExt);
    }
    const char *path = "dir/file.ext";
    // The extension is a pointer into the argument, here just past the dot at index 8, so it lives
    // only as long as the path does.
    EXPECT_EQ(FileGetExt(path), path + 9);
    EXPECT_STREQ(FileGetPath(nullptr), ".");

    char text[] = "A\\B/C.DTA";
    // Works in place, which is why the text is a writable array and not a literal.
    FileNormalizePath(text);
    EXPECT_STREQ(text, "a/b/c.dta");
}

TEST(FilePathFuncsTest, ResultsThatDoNotFitFailCleanly) {
    std::string longName(300, 'n');
    // The root counts as one of the 32 components.
    std::string deep;
    // With the root "r" this makes 33 components, one too many; the 31 below make exactly 32, the
    // largest count accepted.
    for (int i = 0; i < 32; i++) deep += "d/";
    std::string deepOk;
    for (int i = 0; i < 31; i++) deepOk += "d/";

    EXPECT_FAILS_WITH(FileMakePath(".", longName.c_str()), "c - buffer < sizeof(buffer)");
    EXPECT_FAILS_WITH(FileMakePath("r", deep.c_str()), "endDir - dirs <= 32");
    EXPECT_EQ(FailureText([&] { FileMakePath("r", deepOk.c_str()); }), "");
    // Four components of the root remain after the shared x, so "../" is written four times before
    // the long name overruns the buffer.
    EXPECT_FAILS_WITH(FileRelativePath("x/a/b/c/d", ("x/" + longName).c_str()),
                      "p - relative < sizeof(relative)");
    // Here the folder part is the long one, since the last component is only "x".
    std::string longPath = longName + "/x";
    EXPECT_FAILS_WITH(FileGetPath(longPath.c_str()), "Error:");
    EXPECT_FAILS_WITH(FileGetName(longName.c_str()), "Error:");
    EXPECT_FAILS_WITH(FileGetBase(longName.c_str()), "Error:");
    char buf[256];
    EXPECT_FAILS_WITH(FileLocalize(longName.c_str(), buf, "fre", 0), "Error:");
    // The bare name would fit, as six letters and a terminator take 7 of the 8 bytes; the device
    // prefix is what makes it too long.
    EXPECT_FAILS_WITH(FileQualifiedFilename(buf, 8, "abcdef"), "Error:");
    // After such a failure the functions still answer normally.
    EXPECT_STREQ(FileMakePath("a", "b"), "a/b");
}

// Feeds the result of one call into the next call of the same function. For FileMakePath the debug
// build reports this as a failure, while other builds must still give the right answer.
TEST(FilePathFuncsTest, ArgumentInTheResultBuffer) {
    const char *first = FileMakePath("a", "b");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(FileMakePath(first, "c"), "Error:");
#else
    EXPECT_STREQ(FileMakePath(first, "c"), "a/b/c");
#endif
    const char *rel = FileRelativePath("q", "a/b/c");
    EXPECT_STREQ(FileRelativePath("a", rel), "b/c");
}

// Only a whole folder name between two slashes is replaced, and only its first occurrence:
// "ui/eng/eng/x" becomes "ui/deu/eng/x", while "eng/x" has no slash in front and stays. The
// two-letter language "en" changes nothing. The swap of og for ng happens in graphics mode 1 and
// is independent of the language.
TEST(FilePathFuncsTest, LocalizeByLanguageAndGraphicsMode) {
    struct Case {
        const char *mName;
        const char *mLanguage;
        int mGfxMode;
        const char *mExpect;
    } cases[] = {
        {"ui/eng/x.dta", "fre", 0, "ui/fre/x.dta"},
        {"ui/eng/eng/x", "deu", 0, "ui/deu/eng/x"},
        {"eng/x", "fre", 0, "eng/x"},
        {"ui/english/x", "fre", 0, "ui/english/x"},
        {"char/og/tex.bmp", "", 1, "char/ng/tex.bmp"},
        {"char/og/tex.bmp", "", 2, "char/og/tex.bmp"},
        {"a/eng/og/b", "ita", 1, "a/ita/ng/b"},
        {"a/eng/b", "en", 0, "a/eng/b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mName);
        char buf[256];
        EXPECT_STREQ(FileLocalize(c.mName, buf, c.mLanguage, c.mGfxMode), c.mExpect);
        // The buffer is optional: with null the caller still gets the same text.
        EXPECT_STREQ(FileLocalize(c.mName, nullptr, c.mLanguage, c.mGfxMode), c.mExpect);
    }
    const char *name = "ui/eng/og/x";
    char buf[256];
    // A pointer comparison: when nothing needs replacing, the name itself is returned and the
    // buffer is not the result.
    EXPECT_EQ(FileLocalize(name, buf, "", 0), name);
    FileSetLocalization("", 0);
    // Without explicit arguments the call uses what FileSetLocalization stored last.
    EXPECT_EQ(FileLocalize(name, buf), name);
}

// On the host the name only gains a prefix. On the disc it is also put in upper case, its slashes
// become backslashes and the version suffix ";1" is added. The disc switch is global, so its old
// value is saved first and restored at the end.
TEST(FilePathFuncsTest, QualifiedNamesFollowTheDevice) {
    bool cd = UsingCD();
    char out[256];
    SetUsingCD(false);
    FileQualifiedFilename(out, sizeof(out), "iop/ioprp300.img");
    EXPECT_STREQ(out, "host0:iop/ioprp300.img");
    SetUsingCD(true);
    FileQualifiedFilename(out, sizeof(out), "iop/ioprp300.img");
    EXPECT_STREQ(out, "cdrom0:\\IOP\\IOPRP300.IMG;1");
    String s;
    FileQualifiedFilename(s, "gen/main.hdr");
    EXPECT_STREQ(s.c_str(), "cdrom0:\\GEN\\MAIN.HDR;1");
    SetUsingCD(cd);
}

TEST(FilePathFuncsTest, HostNamesIgnoreTheDiscAndKeepItsSetting) {
    bool cd = UsingCD();
    for (bool disc : {false, true}) {
        SetUsingCD(disc);
        String s;
        FileHostQualifiedFilename(s, "gen/main.hdr");
        EXPECT_STREQ(s.c_str(), "host0:gen/main.hdr") << disc;
        // The function must leave the disc switch as it found it, whichever way it was set.
        EXPECT_EQ(UsingCD(), disc);
    }
    SetUsingCD(cd);
}

// Targets are clamped to the range from 0 to the size: -5 from position 4 gives 0, and 2 past the
// end of 10 gives 10. The largest int added to position 4 would overflow a plain int sum, yet it
// must still land on 10.
TEST(FileSeekTargetTest, LandsWithinTheFile) {
    struct Case {
        int offset, type, tell, size;
        bool ok;
        int target;
    } cases[] = {
        {5, FILE_SEEK_SET, 2, 10, true, 5},
        {-1, FILE_SEEK_SET, 2, 10, true, 0},
        {11, FILE_SEEK_SET, 2, 10, true, 10},
        {3, FILE_SEEK_CUR, 4, 10, true, 7},
        {-5, FILE_SEEK_CUR, 4, 10, true, 0},
        {-3, FILE_SEEK_END, 4, 10, true, 7},
        {2, FILE_SEEK_END, 4, 10, true, 10},
        {0x7fffffff, FILE_SEEK_CUR, 4, 10, true, 10},
        {(int)0x80000000, FILE_SEEK_END, 4, 10, true, 0},
        {1, 3, 4, 10, false, -7},
        {1, -1, 4, 10, false, -7},
    };
    for (const Case &c : cases) {
        // A marker no valid seek can produce. An unknown seek type must return false and leave it
        // untouched.
        int target = -7;
        EXPECT_EQ(FileSeekTarget(c.offset, c.type, c.tell, c.size, target), c.ok) << c.offset << " " << c.type;
        EXPECT_EQ(target, c.target) << c.offset << " " << c.type;
    }
}

// Gives each test its own temporary folder and checks that the test closed every host handle it
// opened.
class FileTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/orv_file_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        mHandles = HostIoOpenHandles();
    }
    void TearDown() override {
        // File objects held by the test body are already destroyed here, so a higher count means a
        // handle was leaked.
        EXPECT_EQ(HostIoOpenHandles(), mHandles);
        std::filesystem::remove_all(mDir);
    }
    std::string Path(const std::string &name) const { return mDir + "/" + name; }
    void Put(const std::string &name, const std::string &bytes) const {
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // when Put returns.
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Contents(const std::string &name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string mDir;
    // The count before the test, compared against instead of zero because handles may already be
    // open by then.
    int mHandles;
};

// A scene saved to a folder given whole, whose files were loaded by paths relative to the
// working folder: each path is written relative to the scene, and a copy loaded from there
// finds its files, wherever the working folder has gone.
TEST_F(FileTest, APathFromTheWorkingFolderIsWrittenRelativeToAWholeRoot) {
    std::filesystem::create_directories(Path("work/tex"));
    std::filesystem::create_directories(Path("out"));
    Put("work/tex/a.bmp", "bmp");
    MemStream s;
    {
        // Relative roots and paths below are resolved against this folder. The scope ends before
        // the path is read back, which shows that the saved form does not depend on it.
        WorkingFolderScope here(Path("work").c_str());
        struct Case {
            std::string root, path, expect;
        };
        // The work/scenes folder is never created, so the answer has to come from the names alone.
        const Case cases[] = {
            {Path("out"), "tex/a.bmp", "../work/tex/a.bmp"},
            {Path("work/scenes/"), "tex/../tex/./a.bmp", "../tex/a.bmp"},
            {"tex", Path("work/tex/a.bmp"), "a.bmp"},
            {".", Path("work/tex/a.bmp"), "tex/a.bmp"},
            {"..", Path("out/b.bmp"), "out/b.bmp"},
            // No root at all: the path stays as it is.
            {"", Path("x"), Path("x")},
        };
        for (const Case &c : cases) EXPECT_EQ(FileRelativePath(c.root.c_str(), c.path.c_str()), c.expect) << c.root;
        FilePathRootScope root(Path("out").c_str());
        s << FilePath("tex/a.bmp");
    }
    // Reading needs the same root as writing: the stored "../work/tex/a.bmp" is joined to the out
    // folder to find the file again.
    FilePathRootScope root(Path("out").c_str());
    FilePath read;
    s.Seek(0, BinStream::kSeekBegin);
    s >> read;
    std::unique_ptr<File> f(NewFile(read.c_str(), FILE_OPEN_READ));
    ASSERT_NE(f, nullptr) << read.c_str();
    EXPECT_EQ(f->Size(), 3);
}

// Each refusal is a null result. A folder cannot be opened as a file, and opening for writing does
// not create missing parent folders.
TEST_F(FileTest, NewFileRefusesWhatCannotOpen) {
    std::filesystem::create_directory(Path("sub"));
    EXPECT_EQ(NewFile(nullptr, FILE_OPEN_READ), nullptr);
    EXPECT_EQ(NewFile("", FILE_OPEN_READ), nullptr);
    EXPECT_EQ(NewFile(Path("missing").c_str(), FILE_OPEN_READ), nullptr);
    EXPECT_EQ(NewFile(Path("sub").c_str(), FILE_OPEN_READ), nullptr);
    EXPECT_EQ(NewFile(Path("no/dir/file").c_str(), kFileOpenWrite), nullptr);
}

TEST_F(FileTest, WriteThenReadBack) {
    {
        std::unique_ptr<File> out(NewFile(Path("data.bin").c_str(), kFileOpenWrite));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->Write("hello ", 6), 6);
        EXPECT_EQ(out->Write("world", 5), 5);
        out->Flush();
        EXPECT_EQ(out->Tell(), 11);
        EXPECT_EQ(out->Size(), 11);
    }
    // The block above has destroyed the writer, so its file is closed before the contents are
    // compared.
    EXPECT_EQ(Contents("data.bin"), "hello world");

    // The archive's read-ahead bits are the engine's, never the file system's.
    std::unique_ptr<File> in(NewFile(Path("data.bin").c_str(), FILE_OPEN_READ | (3 << FILE_OPEN_READAHEAD_SHIFT)));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->Size(), 11);
    EXPECT_EQ(in->UncompressedSize(), 0);
    char buf[32] = {};
    EXPECT_EQ(in->Read(buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    // Asks for 32 bytes when 11 - 5 = 6 are left. The request still succeeds, and ReadDone reports
    // the real count.
    EXPECT_TRUE(in->ReadAsync(buf, 32));
    int bytes = -1;
    EXPECT_TRUE(in->ReadDone(bytes));
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(std::string(buf, 6), " world");
    EXPECT_TRUE(in->Eof());
    EXPECT_EQ(in->Read(buf, 4), 0);
    // Reading at the end returns 0 bytes and is not an error.
    EXPECT_FALSE(in->Fail());
}

TEST_F(FileTest, SeekStaysWithinTheFile) {
    Put("ten", "0123456789");
    std::unique_ptr<File> f(NewFile(Path("ten").c_str(), FILE_OPEN_READ));
    ASSERT_TRUE(f);
    struct Case {
        int mOffset;
        int mType;
        int mTell;
    } cases[] = {
        {4, FILE_SEEK_SET, 4}, {2, FILE_SEEK_CUR, 6}, {-3, FILE_SEEK_END, 7},
        {-50, FILE_SEEK_CUR, 0}, {50, FILE_SEEK_SET, 10},
    };
    // The steps share one file, so each starts where the last one ended: 4, then 4 + 2 = 6, then
    // 10 - 3 = 7, then 7 - 50 held at 0, then 50 held at 10.
    for (const Case &c : cases) {
        EXPECT_EQ(f->Seek(c.mOffset, c.mType), c.mTell) << c.mOffset;
        EXPECT_EQ(f->Tell(), c.mTell);
    }
    EXPECT_TRUE(f->Eof());
    f->Seek(7, FILE_SEEK_SET);
    char c = 0;
    EXPECT_EQ(f->Read(&c, 1), 1);
    EXPECT_EQ(c, '7');
}

TEST_F(FileTest, ReadingOpensTheLocalizedName) {
    std::filesystem::create_directories(Path("fre"));
    std::filesystem::create_directories(Path("eng"));
    Put("fre/msg.txt", "bonjour");
    Put("eng/msg.txt", "hello");
    FileSetLocalization("fre", 0);
    std::unique_ptr<File> f(NewFile(Path("eng/msg.txt").c_str(), FILE_OPEN_READ));
    // The name was localized when the file was opened, so the setting can be reset now. It is done
    // before the assertion, which would leave the test at once on failure.
    FileSetLocalization("", 0);
    ASSERT_TRUE(f);
    char buf[16] = {};
    f->Read(buf, sizeof(buf) - 1);
    EXPECT_STREQ(buf, "bonjour");
}

// A read open is logged each time, so a.dta appears twice. The file opened for writing and the one
// that does not exist leave no line.
TEST_F(FileTest, FileOrderCapturesEveryReadOpen) {
    Put("a.dta", "x");
    Put("b.dta", "y");
    std::string order = Path("order.txt");
    std::vector<const char *> saved = gSystemArgs;
    // FileInit looks for the option in these arguments. The pointer into order stays valid because
    // that string outlives the capture.
    gSystemArgs = {"prog", "-file_order", order.c_str()};
    FileInit();
    EXPECT_TRUE(FileCapturingOpens());
    for (const char *name : {"a.dta", "b.dta", "a.dta"}) delete NewFile(Path(name).c_str(), FILE_OPEN_READ);
    delete NewFile(Path("written").c_str(), kFileOpenWrite);
    delete NewFile(Path("missing").c_str(), FILE_OPEN_READ);
    std::string expect;
    for (const char *name : {"a.dta", "b.dta", "a.dta"})
        expect += std::string("'") + FileMakePath(".", Path(name).c_str()) + "'\n";
    // Read while the capture is still running, so each line must reach the disk without waiting
    // for FileTerminate.
    EXPECT_EQ(Contents("order.txt"), expect);
    FileTerminate();
    EXPECT_FALSE(FileCapturingOpens());
    EXPECT_STREQ(FileRoot(), "");
    gSystemArgs = saved;
    // FileTerminate emptied the roots, so they are set up again with the original arguments for
    // the tests that follow.
    FileInit();
}

TEST(FileRootsTest, InitSetsTheRoots) {
    FileInit();
    EXPECT_STREQ(FileRoot(), ".");
    EXPECT_STREQ(FileExecRoot(), ".");
    EXPECT_STREQ(FileSystemRoot(), "../../system");
    EXPECT_STREQ(FilePath::sRoot.c_str(), ".");
    EXPECT_FALSE(FileCapturingOpens());
    DataFunc *execRoot = DataFindFunc(Symbol("file_exec_root"));
    ASSERT_TRUE(execRoot);
    EXPECT_STREQ(execRoot(nullptr).Str(), ".");
}

TEST_F(FileTest, StatGivesSizeAndOrderedTimes) {
    Put("old", "12345");
    Put("new", "1");
    // 2004-03-05 06:07:08 UTC, and one second later.
    struct tm t = {};
    // Years count from 1900 and months from 0, so 104 and 2 mean March 2004.
    t.tm_year = 104;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 6;
    t.tm_min = 7;
    t.tm_sec = 8;
    // timegm reads the fields as UTC, which keeps the result independent of the machine's time
    // zone.
    time_t when = timegm(&t);
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(Path("old").c_str(), times), 0);
    times[0].tv_sec = times[1].tv_sec = when + 1;
    ASSERT_EQ(utimes(Path("new").c_str(), times), 0);

    FileStat olds, news;
    ASSERT_EQ(FileGetStat(Path("old").c_str(), &olds), 0);
    ASSERT_EQ(FileGetStat(Path("new").c_str(), &news), 0);
    EXPECT_EQ(olds.mSize, 5u);
    // After a zero byte come second, minute, hour, day and month, then the year with its low byte
    // first: 2004 is 0x7D4, stored as 0xD4, 0x07.
    const unsigned char expect[8] = {0, 8, 7, 6, 5, 3, 2004 & 0xFF, 2004 >> 8};
    EXPECT_EQ(0, memcmp(olds.mMtime, expect, 8));
    EXPECT_LT(olds.ModTime(), news.ModTime());
    FileStat none;
    EXPECT_LT(FileGetStat(Path("missing").c_str(), &none), 0);
}

TEST_F(FileTest, MkDirOnTheHostOnly) {
    std::string dir = Path("made");
    EXPECT_EQ(FileMkDir(dir.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    // A folder that already exists counts as a failure.
    EXPECT_LT(FileMkDir(dir.c_str()), 0);
    bool cd = UsingCD();
    SetUsingCD(true);
    // With the disc in use the call is refused and nothing is created, even though the path given
    // is a valid host path.
    EXPECT_EQ(FileMkDir(Path("other").c_str()), -1);
    SetUsingCD(cd);
    EXPECT_FALSE(std::filesystem::exists(Path("other")));
}

TEST_F(FileTest, DiscNamesReadFromTheDiscFolder) {
    std::filesystem::create_directories(Path("gen"));
    Put("gen/main.hdr", "HDR");
    // Makes the test folder stand for the disc, so the upper-case disc name with its version
    // suffix must lead back to gen/main.hdr there.
    HostIoSetDiscRoot(mDir.c_str());
    bool cd = UsingCD();
    SetUsingCD(true);
    std::unique_ptr<File> f(NewFile("gen/main.hdr", FILE_OPEN_READ | FILE_OPEN_NOARK));
    // Files are always written on the host, also from disc.
    std::unique_ptr<File> out(NewFile(Path("log.txt").c_str(), kFileOpenWrite));
    // Both global settings are restored before the assertions, since a failed ASSERT_TRUE would
    // skip anything after it.
    SetUsingCD(cd);
    HostIoSetDiscRoot(".");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Size(), 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Write("ok", 2), 2);
}

TEST(BufFileTest, ReadsWithinTheBlock) {
    const char data[] = "0123456789";
    // The length is given as 10, so the literal's terminator is not part of the file.
    BufFile f(data, 10);
    char buf[16] = {};
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Read(buf, 4), 4);
    EXPECT_STREQ(buf, "0123");
    EXPECT_EQ(f.Tell(), 4);
    // Asks for 16 bytes with 6 left after the first read, so only 6 are reported.
    EXPECT_TRUE(f.ReadAsync(buf, 16));
    int bytes = 0;
    EXPECT_TRUE(f.ReadDone(bytes));
    EXPECT_EQ(bytes, 6);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(buf, 4), 0);
    EXPECT_EQ(f.Seek(8, FILE_SEEK_SET), 8);
    EXPECT_EQ(f.Read(buf, 4), 2);
    EXPECT_EQ(std::string(buf, 2), "89");
    // Positions outside the block are clamped to its ends, as with files on disk.
    EXPECT_EQ(f.Seek(-5, FILE_SEEK_SET), 0);
    EXPECT_EQ(f.Seek(99, FILE_SEEK_SET), 10);
    EXPECT_EQ(f.Read(buf, 4), 0);
    EXPECT_FALSE(f.Fail());
    EXPECT_EQ(f.UncompressedSize(), 0);
    EXPECT_FAILS_WITH(f.Write("x", 1), "not implemented");
#ifdef ORV_DEBUG
    // In the debug build seeking is accepted only from the start, unlike files on disk, which take
    // all three seek types.
    EXPECT_FAILS_WITH(f.Seek(0, FILE_SEEK_CUR), "iType == FILE_SEEK_SET");
#endif
}

} // namespace
