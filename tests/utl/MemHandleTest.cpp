// Handle heaps: relocatable blocks, locking, and compaction within its budget.
#include "MemTestHeaps.h"
#include "support/Failure.h"
#include "utl/MemHandle.h"
#include <cstring>
#include <vector>

namespace {

// A handle's 64 data bytes are 96 bytes of heap: 16-byte prefix, header and alignment pads.
const int kDataBytes = 64;
const int kBlockBytes = 96;

class MemHandleTest : public testing::Test {
protected:
    void SetUp() override {
        mHeap = EnsureTestHeaps().mHandle;
        ExpectWhole();
    }
    void TearDown() override {
        for (MemHandle *h : mHandles)
            if (h) MemFreeH(h);
        ExpectWhole();
    }
    void ExpectWhole() {
        int n, bytes, biggest;
        MemFreeBlockStats(mHeap, n, bytes, biggest);
        EXPECT_EQ(n, 1);
        EXPECT_EQ(bytes, MemHeapSize(mHeap));
    }
    // Handles 0.. in address order, each filled with its own number.
    void AllocHandles(int n) {
        for (int i = 0; i < n; i++) {
            MemHandle *h;
            {
                PushedHeap push(mHeap);
                h = MemAllocH(kDataBytes, "test");
            }
            memset(h->Lock(), i + 1, kDataBytes);
            h->Unlock();
            mHandles.push_back(h);
            mAt.push_back((char *)h->mMem);
        }
    }
    void FreeHandle(int i) {
        MemFreeH(mHandles[i]);
        mHandles[i] = nullptr;
    }
    bool DataIntact(int i) {
        unsigned char *p = (unsigned char *)mHandles[i]->Lock();
        bool ok = true;
        for (int b = 0; b < kDataBytes; b++) ok = ok && p[b] == i + 1;
        mHandles[i]->Unlock();
        return ok;
    }
    // How far each live handle has moved down, in blocks.
    std::vector<int> Moves() {
        std::vector<int> moves;
        for (size_t i = 0; i < mHandles.size(); i++)
            if (mHandles[i]) moves.push_back(int(mAt[i] - (char *)mHandles[i]->mMem) / kBlockBytes);
        return moves;
    }
    int FreeBlocks() {
        int n, bytes, biggest;
        MemFreeBlockStats(mHeap, n, bytes, biggest);
        return n;
    }

    int mHeap;
    std::vector<MemHandle *> mHandles;
    std::vector<char *> mAt;
};

TEST_F(MemHandleTest, CompactionMovesWithinItsBudget) {
    struct Case {
        int mBudget;
        bool mStrict;
        std::vector<int> mMoves; // of handles 0, 2, 3, 4 once handle 1 is freed
        int mFreeBlocks;
    } cases[] = {
        {100, false, {0, 1, 1, 0}, 2},   // goes on while no more than 25 words moved
        {100, true, {0, 1, 0, 0}, 2},    // never more than 25 words
        {80, true, {0, 0, 0, 0}, 2},     // the first block alone is over the budget
        {0, false, {0, 1, 0, 0}, 2},     // one block even with no budget
        {40000, false, {0, 1, 1, 1}, 1}, // reaches the free space above: one free block
    };
    for (const Case &c : cases) {
        AllocHandles(5);
        FreeHandle(1);
        MemCompact(mHeap, c.mBudget, c.mStrict);
        EXPECT_EQ(Moves(), c.mMoves) << c.mBudget << (c.mStrict ? " strict" : "");
        EXPECT_EQ(FreeBlocks(), c.mFreeBlocks) << c.mBudget << (c.mStrict ? " strict" : "");
        for (int i : {0, 2, 3, 4}) EXPECT_TRUE(DataIntact(i)) << "handle " << i;
        TearDown();
        mHandles.clear();
        mAt.clear();
    }
}

TEST_F(MemHandleTest, EachCallClosesOneGap) {
    AllocHandles(5);
    FreeHandle(1);
    FreeHandle(3);
    MemCompact(mHeap, 40000, false);
    EXPECT_EQ(Moves(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(FreeBlocks(), 2);
    MemCompact(mHeap, 40000, false);
    EXPECT_EQ(Moves(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(FreeBlocks(), 1);
    for (int i : {0, 2, 4}) EXPECT_TRUE(DataIntact(i)) << "handle " << i;
    // Nothing is left to close.
    MemCompact(mHeap, 40000, false);
    EXPECT_EQ(Moves(), (std::vector<int>{0, 1, 2}));
}

TEST_F(MemHandleTest, LockedBlocksStopCompaction) {
    AllocHandles(4);
    FreeHandle(1);
    void *data = mHandles[2]->Lock();
    EXPECT_EQ(GetHandleFromLockedMemory(data), mHandles[2]);
    MemCompact(mHeap, 40000, false);
    EXPECT_EQ(Moves(), (std::vector<int>{0, 0, 0}));
    mHandles[2]->Unlock();
    MemCompact(mHeap, 40000, false);
    EXPECT_EQ(Moves(), (std::vector<int>{0, 1, 1}));
    EXPECT_TRUE(DataIntact(2));
    EXPECT_TRUE(DataIntact(3));
}

TEST_F(MemHandleTest, TruncateKeepsSixteenByteSteps) {
    AllocHandles(2);
    MemTruncateH(mHandles[0], 1);
    FreeHandle(1);
    // The freed tail of handle 0 and handle 1's block are one gap below the free space.
    EXPECT_EQ(FreeBlocks(), 1);
    EXPECT_EQ(HeapWord(mHandles[0]->mMem, -1) & 0xFFFFFF, 12);
}

TEST_F(MemHandleTest, MisuseIsReported) {
    AllocHandles(1);
    EXPECT_FAILS_WITH(MemAllocH(16, "test"), "heap && heap->IsHandle()");
    EXPECT_FAILS_WITH(MemCompact(EnsureTestHeaps().mOther, 100, false), "mIsHandleHeap");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(mHandles[0]->Unlock(), "mMem->mLockCnt > 0");
    mHandles[0]->Lock();
    EXPECT_FAILS_WITH(MemFreeH(mHandles[0]), "h->mMem->mLockCnt == 0");
    mHandles[0]->Unlock();
#endif
    MemFreeH(nullptr);
    MemCompact(-1, 100, false);
}

} // namespace
