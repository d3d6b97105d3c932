// The GS memory allocator: placement, return, eviction, emptying and the per-frame sweep.
#include "PsRndTestSupport.h"
#include "platform/gs/DmacControl.h"
#include "support/Capture.h"
#include <deque>
#include <utility>

namespace {

// Drives the GS block allocator against hand-built free lists and checks where ranges land and
// what stays free. Free memory is a list of start and length pairs, compared here as Runs, while
// placed ranges are listed by address in PsTex::sUsedRanges; a start of 0 marks a range that holds
// no blocks. Both lists are static, so the fixture resets them around each test. Eviction,
// emptying and the sweep are steered by setting the stamps sLastUsed, sDrawingUsed and mLastUsed
// by hand before the call under test.
typedef std::vector<std::pair<int, int>> Runs;

Runs FreeRuns() {
    Runs r;
    for (const PsTex::FreeRange &f : PsTex::sFreeRanges) r.push_back(std::make_pair((int)f.start, (int)f.mSize));
    return r;
}

// Replaces the free list but leaves sUsedRanges alone, so a test that calls this repeatedly has to
// drop the ranges placed under the earlier list itself.
void SetFree(const Runs &runs) {
    PsTex::sFreeRanges.clear();
    for (auto &r : runs) PsTex::sFreeRanges.push_back(PsTex::FreeRange{(uint16_t)r.first, (uint16_t)r.second});
}

class PsTexVramTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        PsTex::Init();
        PsTex::ClearVram(false);
    }
    void TearDown() override {
        // The list holds addresses of ranges owned by this fixture, which is destroyed after the
        // test, so none may stay listed for the next one.
        PsTex::sUsedRanges.clear();
        PsTex::ClearVram(false);
        PsRndTest::TearDown();
    }
    PsTex::UsedRange &Range(int size, bool page = false, bool locked = false) {
        mRanges.emplace_back();
        PsTex::UsedRange &r = mRanges.back();
        r.mSize = (uint16_t)size;
        r.mPageAligned = page;
        r.mLocked = locked;
        return r;
    }
    // A deque because emplace_back leaves references to its elements valid: tests hold several
    // ranges at once and sUsedRanges keeps their addresses, which a growing vector would move.
    std::deque<PsTex::UsedRange> mRanges;
};
INSTANTIATE_TEST_SUITE_P(Once, PsTexVramTest, testing::Values(kDmacDrainEager), PsDrainName);

TEST_P(PsTexVramTest, PlacementByBestFitAndAlignment) {
    struct Case {
        const char *what;
        Runs before;
        int size;
        bool page;
        int start;
        Runs after;
    };
    // In the fourth case blocks 97 to 116 are free: 5 blocks start at 104, leaving 97 to 103 (7)
    // and 109 to 116 (8). In the last, starting at 104 would need blocks up to 108 but the first
    // run ends at 106, so the second run is used from 304.
    const Case cases[] = {
        {"an exact fit beats the first", {{100, 20}, {200, 8}}, 8, false, 200, {{100, 20}}},
        {"less waste beats the first", {{100, 20}, {200, 12}}, 8, false, 200, {{100, 20}, {208, 4}}},
        {"equal waste: the lower address", {{104, 12}, {200, 12}}, 8, false, 104, {{112, 4}, {200, 12}}},
        {"5 blocks align to 8, the gap stays free", {{97, 20}}, 5, false, 104, {{97, 7}, {109, 8}}},
        {"17 blocks take a page", {{33, 100}}, 17, false, 64, {{33, 31}, {81, 52}}},
        {"a page-aligned small range", {{40, 60}}, 2, true, 64, {{40, 24}, {66, 34}}},
        {"one block anywhere", {{41, 1}, {50, 9}}, 1, false, 41, {{50, 9}}},
        {"a gap too small for the alignment", {{97, 10}, {300, 40}}, 5, false, 304, {{97, 10}, {300, 4}, {309, 31}}},
    };
    for (const Case &c : cases) {
        SetFree(c.before);
        PsTex::sUsedRanges.clear();
        PsTex::UsedRange &r = Range(c.size, c.page);
        ASSERT_TRUE(r.AllocateFreeRange()) << c.what;
        EXPECT_EQ(r.start, c.start) << c.what;
        EXPECT_EQ(FreeRuns(), c.after) << c.what;
        EXPECT_EQ(PsTex::sUsedRanges.front(), &r) << c.what;
    }
    // Nothing large enough.
    SetFree({{100, 4}, {200, 7}});
    // Eleven blocks are free in total, but a range needs them in one run; the failed attempt must
    // also leave the free list as it was.
    EXPECT_FALSE(Range(8).AllocateFreeRange());
    EXPECT_EQ(FreeRuns(), (Runs{{100, 4}, {200, 7}}));
}

TEST_P(PsTexVramTest, ReturnedBlocksMergeWithTheirNeighbours) {
    struct Case {
        int start, size;
        Runs after;
    };
    // Free {100, 10} and {120, 10}.
    const Case cases[] = {
        {110, 10, {{100, 30}}},
        {110, 4, {{100, 14}, {120, 10}}},
        {116, 4, {{100, 10}, {116, 14}}},
        {50, 10, {{50, 10}, {100, 10}, {120, 10}}},
        {200, 10, {{100, 10}, {120, 10}, {200, 10}}},
        {90, 10, {{90, 20}, {120, 10}}},
        {112, 0, {{100, 10}, {120, 10}}},
    };
    // The free runs end at 109 and 129, so returning 110 to 119 closes the gap and all three
    // become {100, 30}. Returning 110 to 113 touches the left run alone, and a size of 0 must add
    // no empty entry.
    for (const Case &c : cases) {
        SetFree({{100, 10}, {120, 10}});
        PsTex::UsedRange::ReturnVram(c.start, c.size);
        EXPECT_EQ(FreeRuns(), c.after) << c.start << " + " << c.size;
    }
}

TEST_P(PsTexVramTest, EmptyingKeepsRenderTargetsAndWhatIsBeingSelected) {
    const int first = PsTex::FirstBlock();
    // A block is 64 words, so the end of the frame buffers is rounded up to the next whole block.
    EXPECT_EQ(first, (ThePsRnd.BuffersEndWord() + 63) / 64);
    EXPECT_EQ(FreeRuns(), (Runs{{first, PsTex::NumTotalBlocks()}}));
    EXPECT_EQ(PsTex::NumUsedBlocks(), 0);
    // Used blocks come to 32 + 36 + 8 = 76. Emptying with true keeps a for its lock and c because
    // its stamp equals sLastUsed, leaving 40; b has neither and goes.
    PsTex::UsedRange &a = Range(32, true, true), &b = Range(36), &c = Range(8);
    ASSERT_TRUE(a.AllocateFreeRange());
    ASSERT_TRUE(b.AllocateFreeRange());
    ASSERT_TRUE(c.AllocateFreeRange());
    // The 4-block gap before c's alignment counts as free.
    EXPECT_EQ(c.start, b.start + 40);
    EXPECT_EQ(PsTex::NumUsedBlocks(), 76);
    int aStart = a.start, cStart = c.start;
    PsTex::sLastUsed = 7;
    c.mLastUsed = 7;
    PsTex::ClearVram(true);
    EXPECT_EQ(a.start, aStart);
    EXPECT_EQ(c.start, cStart);
    EXPECT_EQ(b.start, 0);
    EXPECT_EQ(PsTex::NumUsedBlocks(), 40);
    EXPECT_EQ(PsTex::sUsedRanges.size(), 2u);
    PsTex::ClearVram(false);
    EXPECT_EQ(a.start, 0);
    EXPECT_TRUE(PsTex::sUsedRanges.empty());
    EXPECT_EQ(FreeRuns(), (Runs{{first, PsTex::NumTotalBlocks()}}));
}

TEST_P(PsTexVramTest, EvictionTakesTheBestUnlockedRangeNotInUseNow) {
    const int first = PsTex::FirstBlock();
    // The area full of four ranges: an old large one, a locked one, one in use now, an old one.
    SetFree({{first, 80}});
    // The sizes add up to exactly 80, and the empty free list below confirms that alignment left
    // no gap, so any further placement has to evict.
    PsTex::UsedRange &big = Range(32), &locked = Range(16, false, true), &current = Range(16), &small = Range(16);
    for (PsTex::UsedRange *r : {&big, &locked, &current, &small}) ASSERT_TRUE(r->AllocateFreeRange());
    EXPECT_TRUE(PsTex::sFreeRanges.empty());
    PsTex::sLastUsed = 3;
    current.mLastUsed = 3;
    int bigStart = big.start, smallStart = small.start;
    PsTex::UsedRange &want = Range(10);
    ASSERT_FALSE(want.AllocateFreeRange());
    ASSERT_TRUE(want.AllocateUsedRange());
    // The 16-block one wastes less than the 32; the locked and current ones are never taken.
    EXPECT_EQ(want.start, smallStart);
    EXPECT_EQ(small.start, 0);
    EXPECT_NE(locked.start, 0);
    EXPECT_NE(current.start, 0);
    // The victim's remainder right after the new range is free.
    EXPECT_EQ(FreeRuns(), (Runs{{smallStart + 10, 6}}));
    // Of the evictable ranges only the 32-block one can hold 20 blocks, which leaves 12 free
    // behind it. The 6 blocks left from the first eviction stay a separate run.
    PsTex::UsedRange &want2 = Range(20);
    ASSERT_TRUE(want2.AllocateUsedRange());
    EXPECT_EQ(want2.start, bigStart);
    EXPECT_EQ(big.start, 0);
    EXPECT_EQ(FreeRuns(), (Runs{{bigStart + 20, 12}, {smallStart + 10, 6}}));
}

TEST_P(PsTexVramTest, APlacementThatFailsEvenAfterEmptyingLeavesTheRangeOut) {
    NoticeCatcher notices;
    PsTex tex;
    tex.SetName("huge.tex", ObjectDir::sMainDir);
    PsTex::UsedRange target;
    // Locked, this range survives the emptying and leaves 64 blocks outside it, too few for the
    // 128 asked for below.
    target.mSize = (uint16_t)(PsTex::NumTotalBlocks() - 64);
    target.mLocked = 1;
    target.mPageAligned = 1;
    ASSERT_TRUE(target.AllocateFreeRange());
    tex.mRanges.resize(1);
    tex.mRanges[0].mSize = 128;
    EXPECT_FALSE(tex.AllocateVram());
    EXPECT_EQ(tex.mRanges[0].start, 0);
    EXPECT_EQ(tex.mLoadMask, 0);
    EXPECT_NE(target.start, 0);
    bool reported = false;
    for (const std::string &n : notices.Notices()) reported |= n.find("huge.tex size 128") != std::string::npos;
    EXPECT_TRUE(reported);
    target.FreeVram();
    // With room again it is placed and marked for upload.
    EXPECT_TRUE(tex.AllocateVram());
    EXPECT_NE(tex.mRanges[0].start, 0);
    EXPECT_EQ(tex.mLoadMask, 2);
    tex.SetName(nullptr, nullptr);
}

TEST_P(PsTexVramTest, TheSweepDropsWhatTheLastFrameDidNotDrawAndStampsWrapSafely) {
    PsTex::UsedRange &old = Range(8), &used = Range(8), &target = Range(32, true, true), &depth = Range(32, true);
    for (PsTex::UsedRange *r : {&old, &used, &target, &depth}) ASSERT_TRUE(r->AllocateFreeRange());
    // The previous frame started at stamp 10; since then only `used` was selected.
    PsTex::sDrawingUsed = 10;
    PsTex::sLastUsed = 12;
    // Stamps before 10 are stale, so old (9) goes and used (11) stays. Both target and depth are
    // stale, but target is locked; page alignment alone does not keep depth.
    old.mLastUsed = 9;
    used.mLastUsed = 11;
    target.mLastUsed = 1;
    depth.mLastUsed = 2;
    PsTex::BeginDrawing();
    EXPECT_EQ(old.start, 0);
    EXPECT_NE(used.start, 0);
    EXPECT_NE(target.start, 0);
    EXPECT_EQ(depth.start, 0);
    EXPECT_EQ(PsTex::sDrawingUsed, 12u);
    // Across the wrap of the stamp: 5 is after 0xFFFFFFF0, 0xFFFFFFE0 before it.
    PsTex::UsedRange &after = Range(8), &before = Range(8);
    ASSERT_TRUE(after.AllocateFreeRange());
    ASSERT_TRUE(before.AllocateFreeRange());
    // Order is judged by the wrapped 32-bit difference: 5 - 0xFFFFFFF0 is 21, so after is newer,
    // while 0xFFFFFFE0 gives -16 and is dropped. A stamp equal to the frame's start is kept.
    PsTex::sDrawingUsed = 0xFFFFFFF0u;
    after.mLastUsed = 5;
    before.mLastUsed = 0xFFFFFFE0u;
    used.mLastUsed = 0xFFFFFFF0u;
    PsTex::BeginDrawing();
    EXPECT_NE(after.start, 0);
    EXPECT_EQ(before.start, 0);
    EXPECT_NE(used.start, 0);
}

}
