// Under the address sanitiser the heaps and pools run as everywhere else, with what no caller
// owns (free space, padding, freed blocks and pool nodes) poisoned, so a stray access is
// reported.
#include "obj/Data.h"
#include "utl/Mem.h"
#include "utl/MemPoison.h"
#include <gtest/gtest.h>

namespace {

// A read the compiler cannot drop.
int Touch(const void *p) { return *(const volatile char *)p; }

// Whether each of `bytes` bytes from p is poisoned (or, with `poisoned` false, none is).
bool All(const void *p, int bytes, bool poisoned) {
    for (int i = 0; i < bytes; i++) {
        if (MemPoisoned((const char *)p + i) != poisoned) return false;
    }
    return true;
}

class MemPoisonTest : public testing::Test {
protected:
    void SetUp() override {
        if (!kMemPoisoning) GTEST_SKIP() << "only the address sanitiser sees poisoned memory";
        ASSERT_GT(MemNumHeaps(), 0);
    }
};

TEST_F(MemPoisonTest, HeapsAndNewRunUnderTheSanitiser) {
    int *p = new int(4);
    EXPECT_TRUE(MemHeapPtr(0)->Owns(p));
    delete p;
}

// Checked right after each free: the next allocation may take the block again.
TEST_F(MemPoisonTest, HeapBlocksAreBoundedAndFreedOnesPoisoned) {
    char *p = (char *)MemAlloc(21, "poison");
    EXPECT_TRUE(All(p, 21, false));
    // The rest of the last word, the next word and the block's header.
    EXPECT_TRUE(All(p + 21, 7, true));
    EXPECT_TRUE(All(p - 4, 4, true));
    MemFree(p);
    bool freed = All(p, 21, true);
    EXPECT_TRUE(freed);

    int *many = new int[5];
    EXPECT_TRUE(All(many + 5, 4, true));
    delete[] many;
    freed = All(many, 20, true);
    EXPECT_TRUE(freed);
}

TEST_F(MemPoisonTest, TruncatedBlocksGiveUpTheirTail) {
    char *p = (char *)MemAlloc(200, "poison");
    p = (char *)MemTruncate(p, 10);
    EXPECT_TRUE(All(p, 10, false));
    EXPECT_TRUE(All(p + 10, 190, true));
    MemFree(p);
}

TEST_F(MemPoisonTest, PoolNodesAreBoundedAndFreedOnesPoisoned) {
    char *p = (char *)MemOrPoolAlloc(24, "poison");
    EXPECT_TRUE(All(p, 24, false));
    // The node is 32 bytes: the rest belongs to no one.
    EXPECT_TRUE(All(p + 24, 8, true));
    MemOrPoolFree(24, p);
    bool freed = All(p, 32, true);
    EXPECT_TRUE(freed);
}

TEST_F(MemPoisonTest, ReleasedScriptArraysArePoisoned) {
    DataArray *a = new DataArray(3);
    const DataNode *nodes = &a->Node(0);
    a->Release();
    bool record = All(a, (int)sizeof(DataArray), true), block = All(nodes, 3 * (int)sizeof(DataNode), true);
    EXPECT_TRUE(record);
    EXPECT_TRUE(block);
}

TEST_F(MemPoisonTest, AStrayAccessIsReported) {
    // The child is a copy of this process, heaps and all.
    GTEST_FLAG_SET(death_test_style, "fast");
    char *p = (char *)MemAlloc(16, "poison");
    EXPECT_DEATH(Touch(p + 16), "use-after-poison");
    MemFree(p);
}

} // namespace
