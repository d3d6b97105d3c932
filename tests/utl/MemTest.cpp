// The allocation names over the registered heaps: the heap stack, temporary blocks, alignment,
// shrinking, global new and delete, and building the heaps from the configuration.
#include "MemTestHeaps.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "platform/ee/Arena.h"
#include "platform/ee/Kernel.h"
#include "platform/iop/IopKernel.h"
#include "support/Failure.h"
#include "utl/MemDoTempAllocations.h"
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test the numbers of the test heaps and two ways to look at them: how many bytes a
// heap has free, and which heap holds an address. Most leak checks compare FreeBytes before and
// after, so a test has to free its blocks before the second reading.
class MemTest : public testing::Test {
protected:
    void SetUp() override { mHeaps = EnsureTestHeaps(); }
    Heap &Other() { return *MemHeapPtr(mHeaps.mOther); }
    int FreeBytes(int heap) {
        int n, bytes, biggest;
        MemFreeBlockStats(heap, n, bytes, biggest);
        return bytes;
    }
    // Returns -1 when no registered heap holds p. That is also the number pushed to select the
    // platform allocator, so the result can be compared directly with the pushed heap.
    int OwnerOf(const void *p) {
        for (int i = 0; i < MemNumHeaps(); i++)
            if (MemHeapPtr(i)->Owns(p)) return i;
        return -1;
    }
    TestHeaps mHeaps;
};

TEST_F(MemTest, TheHeapStackChoosesTheHeap) {
    const int before = GetCurrentHeapNum();
    // -1 selects the platform allocator, the other two a registered heap each.
    for (int heap : {-1, mHeaps.mMain, mHeaps.mOther}) {
        void *p;
        {
            PushedHeap push(heap);
            EXPECT_EQ(GetCurrentHeapNum(), heap);
            p = MemAlloc(64, "test");
        }
        // The inner scope has ended, so its push must be undone. The block is then freed with
        // another heap possibly current.
        EXPECT_EQ(GetCurrentHeapNum(), before);
        EXPECT_EQ(OwnerOf(p), heap);
        // A platform block is handed back to the platform allocator, a heap block to its heap.
        MemFree(p);
    }
    MemFree(nullptr);
}

TEST_F(MemTest, HeapStackLimitsAreChecked) {
    EXPECT_FAILS_WITH(MemPushHeap(MemNumHeaps()), "iHeap >= -1 && iHeap < gNumHeaps");
    EXPECT_FAILS_WITH(MemPushHeap(-2), "iHeap >= -1 && iHeap < gNumHeaps");
    const int depth = MemHeapStackSize();
    // An empty stack is needed for this check. With entries already present the pop would succeed
    // and remove one that belongs to someone else.
    if (depth == 0) EXPECT_FAILS_WITH(MemPopHeap(), "gHeapStackSize > 0");
    // Fills the stack from its present depth up to the limit of 16, so the next push is the first
    // one too many.
    for (int i = depth; i < 16; i++) MemPushHeap(-1);
    EXPECT_FAILS_WITH(MemPushHeap(-1), "gHeapStackSize < kHeapStackSize");
    EXPECT_EQ(MemHeapStackSize(), 16);
    // Takes off exactly the entries pushed above; the refused push added none.
    for (int i = depth; i < 16; i++) MemPopHeap();
}

TEST_F(MemTest, TemporaryBlocksGatherAtTheTop) {
    int before = FreeBytes(mHeaps.mOther);
    void *p, *t, *q;
    {
        PushedHeap push(mHeaps.mOther);
        p = MemAlloc(64, "test");
        // Placed between two ordinary allocations, so that q shows whether the heap has returned
        // to its usual strategy.
        t = MemAllocTemp(64, "temp");
        q = MemAlloc(64, "test");
    }
    // The heap's size is in words, so the end is worked out before the cast to a byte pointer.
    const char *top = (const char *)(Other().Start() + Other().SizeWords());
    EXPECT_LT((const char *)p, (const char *)q) << "first fit again after the temporary block";
    EXPECT_LE((const char *)t + 64, top);
    // The 64 bytes must start within the last 128 of the heap, which leaves some room for the
    // header and alignment.
    EXPECT_GT((const char *)t, top - 128);
    EXPECT_EQ(Other().GetStrategy(), Heap::kFirstFit);
    MemFree(t);
    MemFree(q);
    MemFree(p);
    EXPECT_EQ(FreeBytes(mHeaps.mOther), before);

    // With no heap current it is a plain platform allocation.
    void *plain;
    {
        PushedHeap push(-1);
        plain = MemAllocTemp(64, "temp");
    }
    EXPECT_EQ(OwnerOf(plain), -1);
    MemFree(plain);
}

TEST_F(MemTest, TempScopeRestoresTheStrategy) {
    PushedHeap push(mHeaps.mOther);
    // Best fit differs both from the usual first fit and from the scope's last fit, so a scope
    // that reset to a fixed strategy instead of the earlier one would be noticed.
    Other().SetStrategy(Heap::kBestFit);
    {
        MemDoTempAllocations temp;
        EXPECT_EQ(Other().GetStrategy(), Heap::kLastFit);
    }
    // Read into a variable first, so that the heap is back at first fit before the result is
    // judged.
    Heap::Strategy after = Other().GetStrategy();
    Other().SetStrategy(Heap::kFirstFit);
    EXPECT_EQ(after, Heap::kBestFit);
}

TEST_F(MemTest, AllocationsKeepTheirAlignment) {
    // mMultiple is what the address must be divisible by for the requested mAlign: 0 gives the
    // default of 16, 1 is raised to a word of 4, and 12 goes up to 16.
    struct Case {
        int mAlign;
        int mMultiple;
    } cases[] = {{0, 16}, {1, 4}, {8, 8}, {12, 16}, {16, 16}, {64, 64}, {256, 256}};
    for (int heap : {-1, mHeaps.mOther}) {
        for (const Case &c : cases) {
            void *p;
            {
                PushedHeap push(heap);
                p = MemAlloc(100, "test", c.mAlign);
            }
            EXPECT_EQ((uintptr_t)p % c.mMultiple, 0u) << "heap " << heap << " align " << c.mAlign;
            // Writes the full requested size, so the block has to be usable to its last byte, not
            // just well aligned.
            memset(p, 0x5A, 100);
            MemFree(p);
        }
    }
}

TEST_F(MemTest, ZeroBytesStillTakeAMinimalBlock) {
    void *p;
    {
        PushedHeap push(mHeaps.mOther);
        p = MemAlloc(0, "test");
    }
    // Stops the test on null, because the header is read from just below the block next.
    ASSERT_NE(p, nullptr);
    int header = HeapWord(p, -1);
    // The low 24 bits of the header hold the region's size in words and the top 8 the words of
    // padding. What remains is 3: the header word and two more.
    EXPECT_EQ((header & 0xFFFFFF) - (header >> 24), 3) << "the region less its alignment pad";
    MemFree(p);
}

TEST_F(MemTest, TruncateShrinksOrFrees) {
    int before = FreeBytes(mHeaps.mOther);
    void *p;
    {
        PushedHeap push(mHeaps.mOther);
        p = MemAlloc(400, "test");
    }
    EXPECT_EQ(MemTruncate(p, 100), p);
    // 100 bytes are 25 words, so with 3 words of padding and one of header the region is 29 words.
    EXPECT_EQ(HeapWord(p, -1) & 0xFFFFFF, 3 + 1 + 25) << "pad, header and 100 bytes";
    // Truncating to nothing frees the block, so p must not be used or freed after this.
    EXPECT_EQ(MemTruncate(p, 0), nullptr);
    EXPECT_EQ(FreeBytes(mHeaps.mOther), before);
    EXPECT_EQ(MemTruncate(nullptr, 10), nullptr);

    // A platform block goes through realloc.
    char *plain;
    {
        PushedHeap push(-1);
        plain = (char *)MemAlloc(400, "test");
    }
    // Filled so that the bytes kept by the shrink can be recognised.
    memset(plain, 7, 400);
    // realloc may move the block, so from here on the returned pointer counts and plain is dead.
    char *shrunk = (char *)MemTruncate(plain, 10);
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(shrunk[9], 7);
    MemFree(shrunk);
}

TEST_F(MemTest, HeapsAreFoundByName) {
    EXPECT_EQ(MemFindHeap("other"), mHeaps.mOther);
    EXPECT_EQ(MemFindHeap("nowhere"), -1);
    EXPECT_STREQ(MemHeapName(mHeaps.mHandle), "handle");
    EXPECT_EQ(MemHeapSize(mHeaps.mOther), 1 << 20);
    int n, bytes, biggest;
    // MAX_HEAPS is the first number out of range.
    EXPECT_FAILS_WITH(MemFreeBlockStats(MAX_HEAPS, n, bytes, biggest), "heapNum < MAX_HEAPS");
}

TEST_F(MemTest, GlobalNewAndDeleteUseTheHeaps) {
    // Alignment of 64 is above what plain new promises, so this type goes through the aligned
    // forms of new and delete.
    struct alignas(64) Wide {
        char mBytes[64];
    };
    int before = FreeBytes(mHeaps.mOther);
    int *one;
    int *many;
    Wide *wide;
    {
        PushedHeap push(mHeaps.mOther);
        one = new int(5);
        many = new int[100];
        wide = new Wide;
    }
    EXPECT_EQ(OwnerOf(one), mHeaps.mOther);
    EXPECT_EQ(OwnerOf(many), mHeaps.mOther);
    EXPECT_EQ(OwnerOf(wide), mHeaps.mOther);
    EXPECT_EQ((uintptr_t)wide % 64, 0u);
    // The scope that chose the heap is closed, so delete has to find the owner from the address.
    // The free byte count below shows whether all three went back.
    delete one;
    delete[] many;
    delete wide;
    EXPECT_EQ(FreeBytes(mHeaps.mOther), before);

    // Blocks of the platform allocator are freed there, whatever heap is current then.
    int *early;
    {
        PushedHeap push(-1);
        early = new int(1);
    }
    {
        PushedHeap push(mHeaps.mOther);
        delete early;
    }
}

// The sound processor's threads run beside the main processor's in real time: their blocks must
// never come from (or go back to) the main processor's heaps.
TEST_F(MemTest, SoundProcessorThreadsKeepOffTheHeaps) {
    struct Job {
        int *block = nullptr;
        // -2 means the thread never got as far as looking, -1 that no heap owns the block, and
        // other values name the heap that does.
        int owner = -2;
        int sema = -1;
    } job;
    SemaParam sp = {};
    // The count starts at 0 from the braces above, so WaitSema blocks until the thread signals.
    sp.maxCount = 1;
    job.sema = CreateSema(&sp);
    Iop::IopThreadParam tp = {};
    // Captures nothing, as it must convert to a plain function pointer; the job comes in through
    // the argument instead.
    tp.thread = [](void *arg) {
        Job *j = (Job *)arg;
        j->block = new int[64];
        j->owner = -1;
        for (int i = 0; i < MemNumHeaps(); i++)
            if (MemHeapPtr(i)->Owns(j->block)) j->owner = i;
        delete[] j->block;
        // Signalled last: once the main thread wakes it reads the job and deletes the semaphore.
        iSignalSema(j->sema);
    };
    tp.stacksize = 0x1000;
    tp.priority = 10;
    // Makes a registered heap current for the main thread, so a block wrongly taken from the
    // current heap would be found by the owner search.
    PushedHeap push(mHeaps.mOther);
    int thread = Iop::CreateThread(&tp);
    // Ends the test if creation fails; going on would wait for a signal that can't come.
    ASSERT_GT(thread, 0);
    ASSERT_EQ(Iop::StartThread(thread, &job), 0);
    WaitSema(job.sema);
    DeleteSema(job.sema);
    Iop::DeleteThread(thread);
    // The block is already deleted, so its pointer is compared with null and not followed.
    EXPECT_NE(job.block, nullptr);
    EXPECT_EQ(job.owner, -1);
}

TEST_F(MemTest, TheArenaHasAnUncachedViewAndAScratchpad) {
    ASSERT_TRUE(ArenaMapped());
    void *block;
    {
        PushedHeap push(mHeaps.mOther);
        block = MemAlloc(16, "test");
    }
    // Volatile makes each access below really happen. Otherwise the compiler could answer a read
    // from a value it remembers and miss what the other view wrote.
    volatile int *cached = (volatile int *)block;
    volatile int *uncached = (volatile int *)UncachedAddress((void *)cached);
    EXPECT_EQ((uintptr_t)uncached - (uintptr_t)cached, 0x20000000u);
    EXPECT_LT((uintptr_t)cached, 0x10000000u) << "32-bit DMA addresses";
    // The old contents are put back through the cached view, which also tests the second
    // direction: the uncached view must then read the restored value.
    int saved = *cached;
    *uncached = 0x1234;
    EXPECT_EQ(*cached, 0x1234);
    *cached = saved;
    EXPECT_EQ(*uncached, saved);
    volatile char *spr = (volatile char *)ScratchpadAddress();
    EXPECT_EQ((uintptr_t)spr, 0x70000000u);
    // The last byte, to show that the scratchpad is mapped to its full size.
    spr[kScratchpadSize - 1] = 9;
    EXPECT_EQ(spr[kScratchpadSize - 1], 9);
    MemFree(block);
}

TEST_F(MemTest, ForkedChildrenGetTheirOwnCopy) {
    char *block;
    {
        PushedHeap push(mHeaps.mOther);
        block = (char *)MemAlloc(64, "test");
    }
    strcpy(block, "parent");
    // Taken before the fork, so that the child's allocations would show up in the parent's second
    // reading if the two shared memory.
    int before = FreeBytes(mHeaps.mOther);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child stuck on a lock dies instead of holding up the suite.
        alarm(30);
        // The child sees the arena as it was, and its changes stay its own.
        bool same = strcmp(block, "parent") == 0;
        strcpy(block, "child");
        // Both views must follow the child's own copy: the text written through the normal address
        // has to be readable through the uncached one.
        bool aliased = strcmp((char *)UncachedAddress(block), "child") == 0;
        MemPushHeap(mHeaps.mOther);
        // Left unfreed on purpose, as the process ends right after. The 100,000 bytes fit easily
        // in a heap of 1 MiB.
        for (int i = 0; i < 100; i++) MemAlloc(1000, "child");
        MemPopHeap();
        // _exit skips the exit handlers and test framework teardown inherited from the parent. The
        // result travels back as the exit status.
        _exit(same && aliased ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_STREQ(block, "parent");
    EXPECT_EQ(FreeBytes(mHeaps.mOther), before);
    MemFree(block);
}

// Host helper threads allocate beside the main thread, also once the process has gone from one
// thread to several: one heap call at a time, so no block is handed out twice and every block
// goes back.
TEST_F(MemTest, HelperThreadsShareTheHeapsOneCallAtATime) {
    PushedHeap push(mHeaps.mOther);
    const int before = FreeBytes(mHeaps.mOther);
    std::atomic<int> ready{0};
    std::atomic<int> clashes{0};
    auto churn = [&](int id) {
        ready++;
        // Spins until all three threads have arrived, so that their heap calls really overlap.
        while (ready.load() < 3) {
        }
        int *live[16] = {};
        for (int i = 0; i < 20000; i++) {
            int *&slot = live[i % 16];
            // Each block carries its thread's id and slot number. If another thread had been given
            // the same memory, its stamp would have replaced them by the time the slot comes round
            // again, 16 steps later.
            if (slot && (slot[0] != id || slot[1] != i % 16)) clashes++;
            // On the first round the slots are still null, so this also relies on freeing null
            // being harmless.
            MemFree(slot);
            // Sizes run from 8 to 207 bytes. The 8 is the least that holds the two stamps written
            // below.
            slot = (int *)MemAlloc(8 + (i * 7) % 200, "test");
            slot[0] = id;
            slot[1] = i % 16;
        }
        for (int *p : live) MemFree(p);
    };
    std::thread a(churn, 1), b(churn, 2);
    churn(3);
    // Both threads must be finished before the counts are read, since they free their last blocks
    // at the end of churn.
    a.join();
    b.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(FreeBytes(mHeaps.mOther), before);
}

// Has to come before MemInit, which builds the heaps from the configuration set here.
void UseConfig(const char *mem) {
    DataArray *root = DataReadString(mem);
    SetSystemConfig(root);
    root->Release();
}

// The heaps ask for more than the arena has: 2000000 + 500000 leave 1694304 of 4194304 bytes,
// while big wants 8000000.
const char kHeapsConfig[] = "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0)"
                            " (ps2_clamp_32 0) (arena_size 4194304) (pool (big_hunk 100000))"
                            " (heaps (main (size 2000000))"
                            "        (rnd (size 500000) (handle 1) (debug 1) (strategy 1))"
                            "        (big (size 8000000))))";

TEST(MemInitTest, BuildsTheConfiguredHeaps) {
    // MemInit sets up heaps for the whole process, so each of these tests runs in its own. The
    // lambda reports the first mismatch as text.
    InFreshProcess([]() -> std::string {
        UseConfig(kHeapsConfig);
        // Started before MemInit to catch the warning about the shrunk heap.
        CaptureDebug out;
        MemInit();
        // Checked first because the lines below use heaps 1 and 2.
        if (MemNumHeaps() != 3) return "heap count";
        if (GetCurrentHeapNum() != 0) return "heap 0 is not current";
        if (strcmp(MemHeapName(0), "main") || MemHeapSize(0) != 2000000) return "heap 0";
        Heap *rnd = MemHeapPtr(1);
        if (strcmp(rnd->Name(), "rnd") || !rnd->IsHandle() || rnd->DebugLevel() != 1 ||
            rnd->GetStrategy() != Heap::kBestFit || MemHeapSize(1) != 500000)
            return "heap 1";
        if (MemHeapSize(2) != 4194304 - 2500000) return "the big heap was not shrunk";
        if (out.Text() != "not enough memory for heap:big. Wanted:8000000. Got:1694304\n")
            return "warning: " + out.Text();
        int *p = new int(3);
        // Asked before the delete and judged after it, so the block is freed on either outcome.
        bool inMain = MemHeapPtr(0)->Owns(p);
        delete p;
        if (!inMain) return "new does not use heap 0";
        if (!ArenaContains(MemHeapPtr(2)->Start())) return "heaps outside the arena";
        return "";
    });
}

TEST(MemInitTest, AnArenaThatCannotBeMappedIsAClearFailure) {
    InFreshProcess([]() -> std::string {
        // Something else holds the arena's fixed address.
        void *taken = mmap((void *)(uintptr_t)kArenaBase, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                           -1, 0);
        // A kernel that doesn't know MAP_FIXED_NOREPLACE treats the address as a hint and may map
        // elsewhere, so the result is compared before the test relies on it.
        if (taken != (void *)(uintptr_t)kArenaBase) return "the address could not be taken first";
        UseConfig(kHeapsConfig);
        std::string text = FailureText([] { MemInit(); });
        return text.find("Couldn't map main memory at 0x08000000") != std::string::npos ? "" : "failure: " + text;
    });
}

TEST(MemInitTest, DisabledManagerLeavesThePlatformAllocator) {
    InFreshProcess([]() -> std::string {
        // Names no arena size and no heaps: with disable_mgr at 1 MemInit must get by without
        // them.
        UseConfig("(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 1)"
                  " (ps2_clamp_32 0) (pool (big_hunk 100000)))");
        MemInit();
        if (MemNumHeaps() != 0) return "heaps were built";
        if (GetCurrentHeapNum() != -1) return "a heap was pushed";
        return "";
    });
}

TEST(MemInitTest, MissingHeapsAreReported) {
    InFreshProcess([]() -> std::string {
        // The same configuration as in the test above but with disable_mgr at 0, which turns the
        // absent heaps entry into a failure.
        UseConfig("(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0)"
                  " (ps2_clamp_32 0) (pool (big_hunk 100000)))");
        std::string text = FailureText([] { MemInit(); });
        return text.find("Couldn't find 'heaps'") != std::string::npos ? "" : "failure: " + text;
    });
}

} // namespace
