// The tracker of live blocks: its records, the reports and their deltas, the difference dump,
// the event log and the numbered report files. Tracking exists in the debug configuration only.
#include "MemTestHeaps.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "os/System.h"
#include "support/Failure.h"
#include "utl/MakeString.h"
#include "utl/MemHandle.h"
#include "utl/MemTrack.h"
#include "utl/MemTrackAllocInfo.h"
#include "utl/MemTracker.h"
#include "utl/StlAlloc.h"
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#ifdef ORV_DEBUG
namespace {

// Each test runs under its own tracker, started in SetUp and ended in TearDown, while the heaps
// live on for the whole process. Exact counts such as one allocation in mOther hold because a new
// tracker begins with nothing counted for that heap, so a test must also free its blocks before it
// ends.
class MemTrackTest : public testing::Test {
protected:
    void SetUp() override {
        mHeaps = EnsureTestHeaps();
        mWasTool = gUsingTool;
        // Set before MemTrackInit and put back only after MemTrackTerminate, so the tracker starts
        // and ends under the same value.
        gUsingTool = true;
        MemTrackInit();
        ASSERT_NE(gMemTracker, nullptr);
    }
    void TearDown() override {
        MemTrackTerminate();
        gUsingTool = mWasTool;
    }
    // The heap is current for this one allocation only: the pop comes after the block is made and
    // before the caller goes on, so the caller's checks run with the earlier heap current.
    void *AllocIn(int heap, int bytes, const char *tag) {
        PushedHeap push(heap);
        return MemAlloc(bytes, tag);
    }
    // A report into text whose storage is taken beforehand, so that building the report
    // allocates nothing the report would see.
    struct Report {
        Report() { mOut.mText.reserve(1 << 20); }
        // Cuts the report after the heading line of the heap deltas; what is left is the heap
        // delta rows followed by the pool delta table. The tables of totals come earlier and can
        // name the same tags, so a search in the whole text could hit the wrong row. Empty when
        // the heading is missing.
        std::string Deltas() const {
            size_t at = mOut.mText.find("MALLOC DELTA TYPES");
            return at == std::string::npos ? "" : mOut.mText.substr(mOut.mText.find('\n', at) + 1);
        }
        TextCapture mOut;
    };
    // A delta row as the report prints it: the name padded to 30 columns, then count and requested
    // bytes right-aligned in 8 each. The closing newline pins the end of the row, so 300 can't
    // match the start of a longer line.
    static std::string Row(const char *name, int count, int bytes) {
        return MakeString("  %-30s %8d %8d\n", name, count, bytes);
    }

    TestHeaps mHeaps;
    bool mWasTool;
};

TEST_F(MemTrackTest, RecordsLiveBlocks) {
    void *p = AllocIn(mHeaps.mOther, 100, "Resource");
    AllocInfo *info = MemTrackGetInfo(p);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mReqSize, 100);
    // The word before a block is its header, whose low 24 bits hold the block's size in words. 100
    // bytes are 25 words, and the header makes 26, so the size is at least 26 * 4 = 104; alignment
    // padding can add more.
    EXPECT_EQ(info->mActSize, (HeapWord(p, -1) & 0xFFFFFF) * 4);
    EXPECT_GE(info->mActSize, 104);
    EXPECT_STREQ(info->mType, "Resource");
    EXPECT_EQ(info->mHeap, mHeaps.mOther);
    EXPECT_FALSE(info->mPooled);
    EXPECT_EQ(info->mStrategy, 0);
    EXPECT_NE(info->mStack[0], 0);
    // A zero in the last slot shows that the recorded call chain ended before it filled the array.
    EXPECT_EQ(info->mStack[AllocInfo::kStackDepth - 1], 0);
    EXPECT_EQ(gMemTracker->Stats(mHeaps.mOther).mNumAllocs, 1);
    EXPECT_EQ(gMemTracker->Stats(mHeaps.mOther).mBytesReq, 100);
    MemFree(p);
    // The freed address serves only as a lookup key: the record goes away with the block.
    EXPECT_EQ(MemTrackGetInfo(p), nullptr);
    EXPECT_EQ(gMemTracker->Stats(mHeaps.mOther).mNumAllocs, 0);
    // The peak outlives the free: the live count is back at 0 while the maximum stays at 1.
    EXPECT_EQ(gMemTracker->Stats(mHeaps.mOther).mMaxNumAllocs, 1);

    // Pool blocks are recorded as pooled and stay out of the heap counters.
    void *small;
    {
        PushedHeap push(mHeaps.mOther);
        small = MemOrPoolAlloc(40, "Small");
    }
    info = MemTrackGetInfo(small);
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->mPooled);
    EXPECT_EQ(info->mReqSize, 40);
    // For this pool block the actual size equals the request, unlike the heap block above with its
    // header.
    EXPECT_EQ(info->mActSize, 40);
    EXPECT_EQ(gMemTracker->Stats(mHeaps.mOther).mNumAllocs, 0);
    MemOrPoolFree(40, small);
    EXPECT_EQ(MemTrackGetInfo(small), nullptr);

    // Temporary blocks carry the last-fit strategy.
    void *temp;
    {
        PushedHeap push(mHeaps.mOther);
        temp = MemAllocTemp(32, "Temp");
    }
    EXPECT_EQ(MemTrackGetInfo(temp)->mStrategy, Heap::kLastFit);
    MemFree(temp);
}

TEST_F(MemTrackTest, MovedBlocksKeepTheirRecords) {
    void *p = AllocIn(mHeaps.mOther, 400, "Shrunk");
    // Shrinks in place, so p stays valid. The record takes the new sizes, both the 40 bytes asked
    // for and whatever the header now says, and keeps its tag and heap.
    MemTruncate(p, 40);
    AllocInfo *info = MemTrackGetInfo(p);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mReqSize, 40);
    EXPECT_EQ(info->mActSize, (HeapWord(p, -1) & 0xFFFFFF) * 4);
    EXPECT_STREQ(info->mType, "Shrunk");
    EXPECT_EQ(info->mHeap, mHeaps.mOther);
    MemFree(p);
    // The block was just freed, so no record is found under p, and moving a missing record is a
    // failure.
    EXPECT_FAILS_WITH(MemTrackRealloc(p, 1, 1, p), "pinfo");

    // Compaction moves a handle block's record with it.
    MemHandle *gone, *kept;
    {
        PushedHeap push(mHeaps.mHandle);
        gone = MemAllocH(64, "Gone");
        kept = MemAllocH(64, "Kept");
    }
    // Leaves a hole that compaction can fill by moving the block that is still live.
    MemFreeH(gone);
    // Saved now because compaction rewrites the pointer inside the handle; afterwards the block
    // can be reached only by reading kept->mMem again.
    void *before = kept->mMem;
    MemCompact(mHeaps.mHandle, 40000, false);
    ASSERT_NE((void *)kept->mMem, before);
    // The record was moved, not copied: the old address no longer finds one.
    EXPECT_EQ(MemTrackGetInfo(before), nullptr);
    ASSERT_NE(MemTrackGetInfo(kept->mMem), nullptr);
    EXPECT_STREQ(MemTrackGetInfo(kept->mMem)->mType, "Kept");
    MemFreeH(kept);
}

TEST_F(MemTrackTest, HeapListingNamesTrackedBlocks) {
    void *p = AllocIn(mHeaps.mOther, 100, "Listed");
    TextCapture out;
    out.mText.reserve(1 << 20);
    MemPrint(mHeaps.mOther, out, false);
    // Read while the block is live, since its header stops describing it once it is freed. A block
    // of 104 bytes is listed with its size padded to six columns.
    int bytes = (HeapWord(p, -1) & 0xFFFFFF) * 4;
    MemFree(p);
    EXPECT_NE(out.mText.find(MakeString("(%p ALLOC (size %6i) (type \"Listed\") (stack ", p, bytes)),
              std::string::npos)
        << out.mText;
}

TEST_F(MemTrackTest, ContainerBlocksCanBeTaggedByType) {
    bool was = gStlAllocNameLookup;
    std::vector<double, StlNodeAlloc<double>> plain(3);
    // The flag counts at the moment a container allocates, which here is in the constructor. Both
    // vectors are looked up after it has been put back, and each still has the tag it was made
    // with. The test expects the flag to be off on entry.
    gStlAllocNameLookup = true;
    std::vector<double, StlNodeAlloc<double>> named(3);
    gStlAllocNameLookup = was;
    EXPECT_STREQ(MemTrackGetInfo(plain.data())->mType, "StlAlloc");
    EXPECT_STREQ(MemTrackGetInfo(named.data())->mType, typeid(double).name());
}

TEST_F(MemTrackTest, ReportsShowTheChangeSinceTheLastOne) {
    // Declared together so that all five text buffers are taken before the first report; one made
    // later could show up as a change itself.
    Report first, second, third, fourth, fifth;
    // Each report is the baseline of the next one. This first one lists whatever is live already,
    // so its text isn't checked.
    gMemTracker->Report(0, first.mOut);
    gMemTracker->Report(0, second.mOut);
    EXPECT_EQ(second.Deltas(),
              MakeString("\n  %-30s %8s %8s\n", "POOL DELTA TYPES", "Num", "Bytes"))
        << "nothing changed between the two";

    void *blocks[3];
    for (void *&b : blocks) b = AllocIn(mHeaps.mOther, 100, "Resource");
    void *last = AllocIn(mHeaps.mOther, 100, "zzzz_Last");
    gMemTracker->Report(0, third.mOut);
    // Three blocks of 100 requested bytes, none of them in the report before: 3 - 0 = 3 and 300 -
    // 0 = 300.
    EXPECT_NE(third.Deltas().find(Row("Resource", 3, 300)), std::string::npos) << third.Deltas();
    // Actual sizes depend on each block's alignment pad.
    EXPECT_NE(third.mOut.mText.find(
                  MakeString("  %-30s %2d %5d %10d ", "Resource", mHeaps.mOther, 3, 300)),
              std::string::npos)
        << third.mOut.mText;

    for (void *b : blocks) MemFree(b);
    MemFree(last);
    gMemTracker->Report(0, fourth.mOut);
    // No live block has the tag now, so the row must come from the previous totals: 0 - 3 = -3 and
    // 0 - 300 = -300.
    EXPECT_NE(fourth.Deltas().find(Row("Resource", -3, -300)), std::string::npos);
    // Also a tag that sorts after every tag still live.
    EXPECT_NE(fourth.Deltas().find(Row("zzzz_Last", -1, -100)), std::string::npos);

    gMemTracker->Report(1000000, fifth.mOut);
    EXPECT_EQ(fifth.mOut.mText.find("  Resource"), std::string::npos)
        << "rows under the minimum are left out";
}

TEST_F(MemTrackTest, PoolTablesHoldOnlyPooledBlocks) {
    Report before, after;
    gMemTracker->Report(0, before.mOut);
    void *small;
    {
        PushedHeap push(mHeaps.mOther);
        small = PoolAlloc(32, 32, "PooledThing");
    }
    gMemTracker->Report(0, after.mOut);
    // Freed before the checks, because a failed ASSERT leaves the test at once and would leave the
    // block behind.
    PoolFree(32, small);
    const std::string &text = after.mOut.mText;
    size_t poolTable = text.find("POOL TYPE");
    size_t poolRow = text.find(MakeString("  %-30s %5d %10d %10d\n", "PooledThing", 1, 32, 32));
    ASSERT_NE(poolRow, std::string::npos) << text;
    // The first place the name occurs is already past the pool heading, so the heap table printed
    // before it can't contain it.
    EXPECT_GT(text.find("PooledThing"), poolTable) << "not in the heap table";
    EXPECT_GT(poolRow, poolTable);
    std::string deltas = after.Deltas();
    size_t poolDeltas = deltas.find("POOL DELTA TYPES");
    // Heap and pool delta rows share one layout; only the position after the pool heading tells
    // them apart.
    EXPECT_GT(deltas.find(Row("PooledThing", 1, 32)), poolDeltas);
}

// The same call site every time, so its blocks carry the same stack.
void *AllocPair(int round, void **pair) {
    // Round 1 gives back the block of round 0 and makes an equal one, so one free and one
    // allocation agree in tag, size and stack and cancel out in the dump.
    if (round == 1) MemFree(*pair);
    return *pair = MemAlloc(50, "Pair");
}

TEST_F(MemTrackTest, DiffDumpListsBlocksSinceTheLastDump) {
    TextCapture first, second;
    second.mText.reserve(1 << 20);
    void *old = MemAlloc(200, "Old");
    void *pair = nullptr;
    void *fresh = nullptr;
    // A loop rather than two calls written out: AllocPair must be called from one place, or the
    // two stacks would differ in the return address and the pair would not cancel.
    for (int round = 0; round < 2; round++) {
        if (round == 1) {
            gMemTracker->DiffDump(first);
            MemFree(old);
            fresh = MemAlloc(100, "Fresh");
        }
        AllocPair(round, &pair);
    }
    EXPECT_EQ(first.mText, "") << "the first dump only starts a generation";
    gMemTracker->DiffDump(second);
    // These frees come after the second dump and so don't appear in it.
    MemFree(fresh);
    MemFree(pair);
    const std::string &text = second.mText;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the prefix.
    EXPECT_EQ(text.rfind("(elf ", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find(")\n(data\n"), std::string::npos);
    EXPECT_NE(text.find("  ((com alloc) (rep 1 ) (type \"Fresh\") (bytes 100) (stack "),
              std::string::npos);
    EXPECT_NE(text.find("  ((com free) (rep 1 ) (type \"Old\") (bytes 200) (stack "),
              std::string::npos);
    EXPECT_EQ(text.find("\"Pair\""), std::string::npos) << "the same block freed and made again";
    EXPECT_EQ(text.substr(text.size() - 2), ")\n");
    EXPECT_EQ(gMemTracker->Generation(), 2);
}

TEST_F(MemTrackTest, EventLogListsHeapZeroBlocks) {
    TextCapture log;
    log.mText.reserve(1 << 20);
    gMemTracker->StartLog(log);
    void *logged = AllocIn(0, 24, "Logged");
    // Made with no heap pushed, and still missing from the log because it comes from a pool.
    void *pooled = MemOrPoolAlloc(24, "PooledLog");
    void *elsewhere = AllocIn(mHeaps.mOther, 24, "OtherLog");
    MemFree(logged);
    MemOrPoolFree(24, pooled);
    MemFree(elsewhere);
    // The frees above come first, since only events between StartLog and StopLog are written.
    // Stopping also writes the closing parenthesis checked below.
    gMemTracker->StopLog();
    const std::string &text = log.mText;
    EXPECT_EQ(text.rfind("(elf ", 0), 0u);
    TextCapture address;
    // Printed through a text stream, so that the address is spelled as such a stream spells
    // pointers.
    address << logged;
    EXPECT_NE(text.find(" ((com new) (mem " + address.mText + ") (type \"Logged\") (bytes 24) (stack "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" ((com free) (" + address.mText + ") (type \"Logged\") (bytes 24) (stack "),
              std::string::npos);
    EXPECT_EQ(text.find("PooledLog"), std::string::npos);
    EXPECT_EQ(text.find("OtherLog"), std::string::npos);
    EXPECT_EQ(text.back(), ')');
    EXPECT_FAILS_WITH(gMemTracker->StopLog(), "mLog");
}

// A file that can't be opened also reads as an empty string, so a test that expects an empty file
// checks Exists first.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Report files land in the working folder: a fresh one per test.
class MemTrackFileTest : public MemTrackTest {
protected:
    void SetUp() override {
        MemTrackTest::SetUp();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/orv_memtrack_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        mDir = dir;
        ASSERT_NE(getcwd(mOldDir, sizeof(mOldDir)), nullptr);
        ASSERT_EQ(chdir(dir), 0);
    }
    // Undoes SetUp in reverse. The working folder belongs to the whole process, so it is put back
    // before the temporary one is removed; otherwise later tests would run in a deleted folder.
    void TearDown() override {
        EXPECT_EQ(chdir(mOldDir), 0);
        std::string rm = "rm -rf " + mDir;
        EXPECT_EQ(system(rm.c_str()), 0);
        MemTrackTest::TearDown();
    }
    std::string mDir;
    char mOldDir[1024];
};

TEST_F(MemTrackFileTest, ReportsGoToNewNumberedFiles) {
    CaptureDebug out;
    MemTrackReport(1000);
    ASSERT_TRUE(Exists("mem_report_000.txt"));
    ASSERT_TRUE(Exists("mem_diff_000.txt"));
    std::string firstReport = ReadFile("mem_report_000.txt");
    EXPECT_EQ(ReadFile("mem_diff_000.txt"), "");

    void *blocks[3];
    for (void *&b : blocks) b = AllocIn(mHeaps.mOther, 100, "Resource");
    // Taken while the three blocks are live, so that both the report and the difference file list
    // them.
    MemTrackReport(1000);
    for (void *b : blocks) MemFree(b);
    EXPECT_EQ(ReadFile("mem_report_000.txt"), firstReport) << "never overwritten";
    std::string second = ReadFile("mem_report_001.txt");
    EXPECT_NE(second.find("*** FREE LIST for heap #0 ***"), std::string::npos);
    EXPECT_NE(second.find("*** POOL REPORT"), std::string::npos);
    // This is the layout of a delta row; the table of totals has a heap column and other widths.
    EXPECT_NE(second.find(MakeString("  %-30s %8d %8d", "Resource", 3, 300)), std::string::npos)
        << second;
    EXPECT_NE(ReadFile("mem_diff_001.txt").find("(type \"Resource\") (bytes 100)"),
              std::string::npos);
    EXPECT_NE(out.Text().find("writing file mem_report_001.txt\n"), std::string::npos)
        << out.Text();
}

TEST_F(MemTrackFileTest, ScriptFunctionsWriteTheReports) {
    CaptureDebug out;
    // The log is switched on and then off again, so it is closed by the time its file is read.
    DataArray *script = DataReadString("{heap_report} {heap_dump} {mem_log 1} {mem_log 0}");
    for (int i = 0; i < script->Size(); i++) script->Command(i)->Execute();
    // Released only after the last command has run, because the commands are reached through the
    // script.
    script->Release();
    for (const char *name : {"mem_report_000.txt", "mem_diff_000.txt", "mem_dump_000.txt",
                             "mem_log_000.txt"})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_NE(ReadFile("mem_log_000.txt").find("(data"), std::string::npos);
}

TEST_F(MemTrackFileTest, DumpsSkipNumbersInUse) {
    // Each temporary stream closes at the end of its statement, so both files exist with their
    // text before the dump looks for a free number: 000 and 001 are taken, which leaves 002.
    for (const char *name : {"mem_dump_000.txt", "mem_dump_001.txt"}) std::ofstream(name) << "keep";
    CaptureDebug out;
    MemTrackHeapDump(true);
    EXPECT_EQ(ReadFile("mem_dump_000.txt"), "keep");
    EXPECT_EQ(ReadFile("mem_dump_001.txt"), "keep");
    std::string dump = ReadFile("mem_dump_002.txt");
    EXPECT_NE(dump.find("; HEAP: 0 (" + std::string(MemHeapName(0)) + ")"), std::string::npos);
    EXPECT_EQ(dump.find(" ALLOC "), std::string::npos) << "free blocks only";
    EXPECT_NE(out.Text().find("writing file mem_dump_002.txt\n"), std::string::npos);
}

} // namespace
#endif
