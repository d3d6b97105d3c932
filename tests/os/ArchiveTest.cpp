// Archives built by arktool, read back through the block cache from the disc stand-in.
#include "tools/arktool/ArkBuild.h"
#include "os/Archive.h"
#include "os/BlockMgr.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/cdvd/CdvdReadControl.h"
#include "platform/ee/Clock.h"
#include "platform/host/HostIoControl.h"
#include "support/Bytes.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "utl/MemStream.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Makes missing parent folders first and writes in binary mode so the bytes land unchanged.
void WriteFile(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Each test gets its own tree: source files under src, packed into disc/gen/main, with disc
// standing in for the disc root. Files are then opened by name through the archive instead of the
// host folders.
class ArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        mDir = "/tmp/orv_archive_" + std::to_string(getpid());
        fs::remove_all(mDir);
        mSmall = "(hello world)\n";
        mBig = RandomBytes(200000, 7);
        mTop = RandomBytes(70000, 8);
        // The upper-case name is deliberate input for the name matching test.
        WriteFile(mDir + "/src/config/A.dta", mSmall);
        WriteFile(mDir + "/src/songs/big.bin", mBig);
        WriteFile(mDir + "/src/top.bin", mTop);
        // Parts of 100000 bytes: the big file takes a part of its own and top.bin, starting
        // exactly where that part ends, the next.
        Build(100000);
    }
    // The archive, the CD switch, the disc root and the drive are global, so they are put back for
    // whatever test runs next. The pointer is cleared because the object it named is gone.
    void TearDown() override {
        delete TheArchive;
        TheArchive = nullptr;
        SetUsingCD(false);
        HostIoSetDiscRoot(".");
        CdvdResetDrive();
        fs::remove_all(mDir);
    }
    // Packs src and makes the result the archive in use. The disc root and the CD switch have to
    // be set before ArchiveReInit, which looks for gen/main on the disc. A test may call this
    // again after adding files.
    void Build(unsigned int partSize) {
        std::string err;
        ASSERT_TRUE(ArkBuild((mDir + "/src").c_str(), (mDir + "/disc/gen/main").c_str(), partSize, err)) << err;
        HostIoSetDiscRoot((mDir + "/disc").c_str());
        SetUsingCD(true);
        CdvdResetDrive();
        ArchiveReInit("gen/main");
        ASSERT_TRUE(TheArchive);
    }
    // A file that does not open gives the text (none), which keeps it apart from an empty one. The
    // string is cut to the number of bytes actually read, so a short read fails the comparison.
    std::string ReadAll(const char *name, int flags = FILE_OPEN_READ) {
        std::unique_ptr<File> f(NewFile(name, flags));
        if (!f) return "(none)";
        std::string s(f->Size(), 0);
        int n = s.empty() ? 0 : f->Read(&s[0], (int)s.size());
        s.resize(n);
        return s;
    }
    // Written beside the good archive under another name, so main stays intact.
    void WriteHeader(const std::string &bytes) { WriteFile(mDir + "/disc/gen/bad.hdr", bytes); }

    std::string mDir, mSmall, mBig, mTop;
    // Being a member, it captures from before SetUp, so the messages printed while the archive is
    // opened are in it too.
    CaptureDebug mOut;
};

// A header written field by field, for the corrupt cases.
struct HeaderText {
    int version = 3;
    // One part of 100 bytes, the space that file entries have to fit in.
    std::vector<unsigned int> parts = {100};
    // With -1 the true count is written; another value makes the header claim a count its data
    // does not match. The entry count below works the same way.
    int partSizes = -1;
    // The length is given because the text contains zero bytes. Offset 0 is an empty name, "a"
    // begins at 1 and "." at 3; table entries are these offsets, and 0 marks an empty slot.
    std::string blob = std::string("\0a\0.\0", 5);
    // "a" at its slot 2, "." at its slot 1.
    std::vector<int> table = {0, 3, 1, 0, 0};
    // Offset 0, name slot 2, directory slot 1 and size 10 come first: the file "a" in the
    // directory ".".
    std::vector<std::vector<int>> entries = {{0, 2, 1, 10, 0}};
    int entryCount = -1;
    // The order is fixed by the reader: version, part count, part size count and sizes, then
    // names, hash table and file entries, each behind its own count.
    std::string Bytes() const {
        MemStream s(true);
        s << version << (int)parts.size() << (partSizes >= 0 ? partSizes : (int)parts.size());
        for (unsigned int p : parts) s << p;
        s << (int)blob.size();
        s.Write(blob.data(), (int)blob.size());
        s << (int)table.size();
        for (int t : table) s << t;
        s << (entryCount >= 0 ? entryCount : (int)entries.size());
        for (const auto &e : entries)
            for (int v : e) s << v;
        return std::string(s.Buffer(), s.BufferSize());
    }
};

} // namespace

TEST_F(ArchiveTest, FilesBuiltByArktoolReadBackThroughTheBlockCache) {
    // Part 0 holds the small config file, part 1 big.bin whole although it is larger than the
    // limit, and part 2 top.bin.
    EXPECT_EQ(TheArchive->NumArkfiles(), 3);
    EXPECT_EQ(ReadAll("config/a.dta"), mSmall);
    EXPECT_EQ(ReadAll("CONFIG\\A.DTA"), mSmall) << "names match as the engine makes them";
    EXPECT_EQ(ReadAll("songs/big.bin"), mBig);
    EXPECT_EQ(ReadAll("top.bin"), mTop);
    EXPECT_EQ(ReadAll("songs/nosuch.bin"), "(none)");
    EXPECT_EQ(ReadAll("config/a.dta", FILE_OPEN_WRITE), "(none)") << "archive files are read-only";
    // The part is looked up under its disc name: upper case, backslashes and the version suffix ;1
    // of ISO 9660.
    EXPECT_NE(mOut.Text().find("Arkfile(\\GEN\\MAIN_1.ARK;1) start sector = "), std::string::npos);
}

TEST_F(ArchiveTest, AFileStartingWhereAPartEndsLiesInTheNextPart) {
    int part, size, uc;
    unsigned int offset;
    ASSERT_TRUE(TheArchive->GetFileInfo("top.bin", part, offset, size, uc));
    EXPECT_EQ(part, 2);
    // Offsets count from the start of the part, not of the whole archive.
    EXPECT_EQ(offset, 0u);
    ASSERT_TRUE(TheArchive->GetFileInfo("songs/big.bin", part, offset, size, uc));
    EXPECT_EQ(part, 1);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 200000);
    // A name in the table under a directory that is not.
    EXPECT_FALSE(TheArchive->GetFileInfo("nodir/big.bin", part, offset, size, uc));
    EXPECT_FALSE(TheArchive->GetFileInfo("", part, offset, size, uc));
    // Blocks are 65536 bytes, so the 200000 bytes of part 1 take four, numbered 0 to 3. Parts run
    // from 0 to 2, so part 3 does not exist.
    EXPECT_TRUE(TheArchive->IsValidBlock(1, 3));
    EXPECT_FALSE(TheArchive->IsValidBlock(1, 4));
    EXPECT_FALSE(TheArchive->IsValidBlock(3, 0));
}

TEST_F(ArchiveTest, SeeksStayInsideTheFileAndReadsStopAtItsEnd) {
    std::unique_ptr<File> f(NewFile("top.bin", FILE_OPEN_READ));
    ASSERT_TRUE(f);
    // A target before the start is held at 0, and the next one, past the end, at the file's size
    // of 70000.
    EXPECT_EQ(f->Seek(-100, FILE_SEEK_SET), 0);
    EXPECT_EQ(f->Seek(10, FILE_SEEK_END), 70000);
    EXPECT_TRUE(f->Eof());
    char buf[16];
    EXPECT_FALSE(f->ReadAsync(buf, 4)) << "a read at the end";
    EXPECT_EQ(f->Seek(-10, FILE_SEEK_END), 69990);
    std::string tail(100, 0);
    EXPECT_EQ(f->Read(&tail[0], 100), 10) << "a read past the end reads what is there";
    EXPECT_EQ(tail.substr(0, 10), mTop.substr(69990));
    f->Seek(5, FILE_SEEK_SET);
    // A read of no bytes succeeds, is done at once with a count of 0 and leaves the position where
    // it was.
    EXPECT_TRUE(f->ReadAsync(buf, 0));
    int n = -1;
    EXPECT_TRUE(f->ReadDone(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(f->Tell(), 5);
    EXPECT_EQ(f->Seek(3, FILE_SEEK_CUR), 8);
}

// The first block is offset / 65536 and the last is (offset + bytes - 1) / 65536. Two bytes from
// 65535 touch blocks 0 and 1; 131072 bytes from 100 end at byte 131171, in block 2, so three
// blocks are needed although the length is exactly two.
TEST_F(ArchiveTest, ReadsSplitIntoBlockTasks) {
    struct Case {
        unsigned int offset;
        int bytes;
        int first, count;
    } cases[] = {
        {0, 1, 0, 1}, {0, 65536, 0, 1}, {0, 65537, 0, 2}, {65535, 2, 0, 2}, {100, 2 * 65536, 0, 3}, {131072, 10, 2, 1},
    };
    for (const Case &c : cases) {
        int first, count, size;
        BlockMgr::GetAssociatedBlocks(c.offset, c.bytes, first, count, size);
        EXPECT_EQ(size, kBlockSize);
        EXPECT_EQ(first, c.first) << c.offset << " " << c.bytes;
        EXPECT_EQ(count, c.count) << c.offset << " " << c.bytes;
    }
}

TEST_F(ArchiveTest, TwoFilesWaitingOnOneBlockShareOneDiscRead) {
    std::unique_ptr<File> a(NewFile("songs/big.bin", FILE_OPEN_READ));
    std::unique_ptr<File> b(NewFile("songs/big.bin", FILE_OPEN_READ));
    char x[100], y[100];
    // Opening the archive may already have read from the disc, so reads are counted from here.
    int before = CdvdReadCount();
    ASSERT_TRUE(a->ReadAsync(x, 100));
    // Asked for while the first request for the same block is still unfinished, so it has to join
    // that read.
    ASSERT_TRUE(b->ReadAsync(y, 100));
    int n;
    while (!a->ReadDone(n) || !b->ReadDone(n)) TheBlockMgr.WaitForRead();
    EXPECT_EQ(CdvdReadCount() - before, 1);
    EXPECT_EQ(std::string(x, 100), mBig.substr(0, 100));
    EXPECT_EQ(std::string(y, 100), mBig.substr(0, 100));
    // Cached now: the next read needs no disc.
    a->Seek(200, FILE_SEEK_SET);
    // Bytes 200 to 299 lie in block 0, the one just read.
    EXPECT_EQ(a->Read(x, 100), 100);
    EXPECT_EQ(CdvdReadCount() - before, 1);
}

TEST_F(ArchiveTest, AFileGoneWhileItsBlockIsReadLeavesTheOthersServed) {
    std::unique_ptr<File> a(NewFile("songs/big.bin", FILE_OPEN_READ));
    std::unique_ptr<File> b(NewFile("songs/big.bin", FILE_OPEN_READ));
    char x[100], y[100];
    ASSERT_TRUE(a->ReadAsync(x, 100));
    ASSERT_TRUE(b->ReadAsync(y, 100));
    // The case depends on the read being under way when the first file goes.
    EXPECT_TRUE(TheBlockMgr.Reading());
    // Closing the file has to withdraw its own request without cancelling the block the second
    // file still waits for; x must not be written for it any more.
    a.reset();
    int n;
    while (!b->ReadDone(n)) TheBlockMgr.WaitForRead();
    EXPECT_EQ(n, 100);
    EXPECT_EQ(std::string(y, 100), mBig.substr(0, 100));
    // Neither the closed file's request nor the served one is left in the queue.
    EXPECT_EQ(TheBlockMgr.NumDemandRequests(), 0);
}

TEST_F(ArchiveTest, ReadAheadAsksForTheNextBlocksButNotPastThePart) {
    // The number of blocks to read ahead is packed into the open flags above this shift; here it
    // is 2.
    int readAhead = 2 << FILE_OPEN_READAHEAD_SHIFT;
    std::unique_ptr<File> f(NewFile("songs/big.bin", FILE_OPEN_READ | readAhead));
    char buf[10];
    int before = CdvdReadCount();
    ASSERT_EQ(f->Read(buf, 10), 10);
    // Blocks 1 and 2 are asked for; they come in while the drive is idle.
    for (int i = 0; i < 20 && (TheBlockMgr.Reading() || TheBlockMgr.NumReadAheadRequests()); i++) {
        // The loop has a limit of 20 rounds, so a read-ahead that never finishes fails the count
        // below instead of hanging the test.
        TheBlockMgr.WaitForRead();
        TheBlockMgr.Poll();
    }
    // Block 0 for the read itself, then blocks 1 and 2 ahead of it.
    EXPECT_EQ(CdvdReadCount() - before, 3);
    std::unique_ptr<File> plain(NewFile("songs/big.bin", FILE_OPEN_READ));
    // Byte 131077 lies in block 2, which was fetched ahead, so a file opened without read-ahead
    // finds it cached.
    plain->Seek(65536 * 2 + 5, FILE_SEEK_SET);
    before = CdvdReadCount();
    ASSERT_EQ(plain->Read(buf, 10), 10);
    EXPECT_EQ(CdvdReadCount() - before, 0);
    EXPECT_EQ(std::string(buf, 10), mBig.substr(65536 * 2 + 5, 10));
    // The part ends in block 3: a read-ahead from block 4 asks for nothing.
    TheBlockMgr.ReadAheadBlocks(1, 4, 3);
    EXPECT_EQ(TheBlockMgr.NumReadAheadRequests(), 0);
}

TEST_F(ArchiveTest, TheLeastRecentlyTouchedBlockIsReplaced) {
    // Eight blocks in use: part 1's five and part 0's one, then two more of a larger archive.
    WriteFile(mDir + "/src/songs/more.bin", RandomBytes(4 * 65536, 9));
    Build(0);
    // Reads 4 blocks here and big.bin after it, to fill the cache with blocks of known use.
    std::unique_ptr<File> f(NewFile("songs/more.bin", FILE_OPEN_READ));
    std::string all(f->Size(), 0);
    ASSERT_EQ(f->Read(&all[0], (int)all.size()), (int)all.size());
    std::unique_ptr<File> g(NewFile("songs/big.bin", FILE_OPEN_READ));
    std::string big(g->Size(), 0);
    ASSERT_EQ(g->Read(&big[0], (int)big.size()), (int)big.size());
    EXPECT_EQ(big, mBig);
    // Touch the oldest block; the next new block must not evict it.
    int oldest = 0;
    // The lowest timestamp marks the buffer that would be reused next.
    for (int i = 1; i < kNumBlockBuffers; i++)
        if (TheBlockMgr.BlockAt(i).mTimestamp < TheBlockMgr.BlockAt(oldest).mTimestamp) oldest = i;
    // A copy, not a reference: the buffer's own entry may describe another block after the next
    // reads.
    Block touched = TheBlockMgr.BlockAt(oldest);
    // Asking for the data counts as a use and moves the block away from the front of the line.
    EXPECT_TRUE(TheBlockMgr.GetBlockData(touched.mArkfileNum, touched.mBlockNum, 0));
    std::unique_ptr<File> h(NewFile("top.bin", FILE_OPEN_READ));
    std::string top(h->Size(), 0);
    ASSERT_EQ(h->Read(&top[0], (int)top.size()), (int)top.size());
    EXPECT_EQ(top, mTop);
    // Reading top.bin brought in other blocks, yet the touched one is still cached.
    EXPECT_TRUE(TheBlockMgr.FindBlock(touched.mArkfileNum, touched.mBlockNum));
}

TEST_F(ArchiveTest, ADiscErrorIsRetriedThenReported) {
    // Two failures and then good reads: the file must arrive whole, with the error in the log.
    CdvdInjectReadErrors(2, SCECdErREAD);
    EXPECT_EQ(ReadAll("config/a.dta"), mSmall);
    EXPECT_NE(mOut.Text().find(" CD READING ERROR!!!  30\n"), std::string::npos);
    // A disc that never reads: a bounded number of tries, then the report.
    CdvdInjectReadErrors(-1, SCECdErREAD);
    std::unique_ptr<File> f(NewFile("songs/big.bin", FILE_OPEN_READ));
    ASSERT_TRUE(f);
    char buf[100];
    int got = -1;
    // The failure is raised out of Read, and the checks after it make sure that no read and no
    // request is left hanging.
    EXPECT_FAILS_WITH(got = f->Read(buf, 100), " CAN'T RECOVER FROM CD ERROR, BAILING OUT");
    EXPECT_TRUE(f->Fail());
    EXPECT_FALSE(TheBlockMgr.Reading());
    EXPECT_EQ(TheBlockMgr.NumDemandRequests(), 0);
    // The cache is whole: once the disc reads again, so do the files.
    CdvdInjectReadErrors(0, 0);
    // A buffer left half filled or still marked as loading by the failed read would spoil this
    // one.
    EXPECT_EQ(ReadAll("songs/big.bin"), mBig);
}

TEST_F(ArchiveTest, ASlowDriveStillFinishesAndTakesItsTime) {
    CdvdSetSlowness(50);
    // Taken after the drive is slowed, so the whole read falls within the measured time. The
    // 200000 bytes span four blocks, which makes the lower bound 400 ms.
    uint64_t before = ClockCycles();
    EXPECT_EQ(ReadAll("songs/big.bin"), mBig);
    // Four blocks, each well over 100 ms at this speed.
    EXPECT_GT(ClockCycles() - before, ClockMsToCycles(4 * 100));
}

TEST_F(ArchiveTest, ACorruptHeaderIsRefusedWithAClearMessage) {
    // Each case starts from the sound default header and breaks one aspect of it, so the expected
    // message can be traced to that change. In the case named outside, offset 95 plus size 10 ends
    // at 105, past the 100 bytes of the single part.
    struct Case {
        const char *what;
        HeaderText header;
        const char *text;
    } cases[] = {
        {"version", [] { HeaderText h; h.version = 2; return h; }(), " ERROR: gen/bad  unsupported archive version 2"},
        {"no slots", [] { HeaderText h; h.table.clear(); h.entries.clear(); return h; }(), "its hash table has no slots"},
        {"full table", [] { HeaderText h; h.table = {1, 3}; return h; }(), "its hash table has no empty slot"},
        {"name offset", [] { HeaderText h; h.table = {0, 99, 1}; return h; }(), "outside the 5 bytes of names"},
        {"unterminated", [] { HeaderText h; h.blob = std::string("\0a\0.", 4); return h; }(), "not terminated"},
        {"entry count", [] { HeaderText h; h.entryCount = 1000000; return h; }(), "file entry count 1000000"},
        {"part sizes", [] { HeaderText h; h.partSizes = 3; return h; }(), "1 parts but 3 part sizes"},
        {"empty slot", [] { HeaderText h; h.entries = {{0, 0, 1, 10, 0}}; return h; }(), "empty or missing slot"},
        {"slot range", [] { HeaderText h; h.entries = {{0, 2, 9, 10, 0}}; return h; }(), "empty or missing slot"},
        {"outside", [] { HeaderText h; h.entries = {{95, 2, 1, 10, 0}}; return h; }(), "lies outside the parts"},
        {"order", [] { HeaderText h; h.blob = std::string("\0a\0.\0b\0", 7); h.table = {0, 3, 1, 5, 0};
                      // The entry naming slot 3, which is "b", stands before the one naming slot
                      // 2, which is "a".
                      h.entries = {{0, 3, 1, 1, 0}, {1, 2, 1, 1, 0}}; return h; }(), "out of order"},
    };
    for (const Case &c : cases) {
        WriteHeader(c.header.Bytes());
        // A refused header must fail before the archive in use is replaced, as the name check
        // after it shows.
        EXPECT_FAILS_WITH(ArchiveReInit("gen/bad"), c.text);
        // The archive in use stays.
        EXPECT_STREQ(TheArchive->BaseName(), "gen/main") << c.what;
    }
    // With four-byte numbers the first 29 bytes reach through the hash table's count, so the cut
    // falls inside its first entry.
    WriteHeader(HeaderText().Bytes().substr(0, 30));
    EXPECT_FAILS_WITH(ArchiveReInit("gen/bad"), "corrupt archive header");
    // The sound form of the same header reads, with its part.
    WriteHeader(HeaderText().Bytes());
    // The size matches the one part of 100 bytes that the header declares.
    WriteFile(mDir + "/disc/gen/bad_0.ark", std::string(100, 'x'));
    ArchiveReInit("gen/bad");
    int part, size, uc;
    unsigned int offset;
    // A name without a folder is looked up in the directory ".", which the entry's second slot
    // number names.
    EXPECT_TRUE(TheArchive->GetFileInfo("a", part, offset, size, uc));
    EXPECT_EQ(size, 10);
}

TEST_F(ArchiveTest, NamesThatShareASlotAreAllFoundAndProbingEnds) {
    const int size = 5;
    // Two names that hash to the last slot: the second wraps to slot 0.
    std::vector<std::string> last;
    // Tries ax to zx until three names hash to the last slot, 4: two to store and one to look up
    // in vain.
    for (char c = 'a'; c <= 'z' && last.size() < 3; c++) {
        std::string n(1, c);
        n += "x";
        if (HashString(n.c_str(), size) == size - 1) last.push_back(n);
    }
    ASSERT_EQ(last.size(), 3u);
    // The leading zero byte takes offset 0, so no real name gets the offset that marks an empty
    // slot.
    std::vector<char> blob(1, 0);
    std::vector<int> table(size, 0);
    for (int i = 0; i < 2; i++) {
        // The first name goes to slot 4 and the second to slot 0, where probing wraps to. The
        // offset is the blob's size before the name is added.
        table[i == 0 ? size - 1 : 0] = (int)blob.size();
        blob.insert(blob.end(), last[i].begin(), last[i].end());
        blob.push_back(0);
    }
    ArkHash hash;
    String err;
    ASSERT_TRUE(hash.Set(blob, table, err)) << err.c_str();
    EXPECT_EQ(hash.GetHashValue(last[0].c_str()), size - 1);
    EXPECT_EQ(hash.GetHashValue(last[1].c_str()), 0);
    // This name was not stored: the probe passes slots 4 and 0, meets the empty slot 1 and stops
    // there with -1.
    EXPECT_EQ(hash.GetHashValue(last[2].c_str()), -1);
}
