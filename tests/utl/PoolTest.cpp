// The pools: size classes, refills, the pool report, the small-or-large entry point, the
// reclaimable pool, the plain pool, the container allocator and the hunks.
#include "MemTestHeaps.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "os/MemConfig.h"
#include "support/Failure.h"
#include "utl/ChunkAlloc.h"
#include "utl/MakeString.h"
#include "utl/MemPoison.h"
#include "utl/Pool.h"
#include "utl/PoolAlloc.h"
#include "utl/PoolFixedSizeAlloc.h"
#include "utl/PoolReclaimableAlloc.h"
#include "utl/StlAlloc.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// Class n holds nodes of (n + 1) * 16 bytes, so a request lands in the smallest class that fits
// it: 129 bytes is one too many for class 7 (128) and gets a 144-byte node from class 8.
TEST(PoolTest, SizesMapToSixteenByteClasses) {
    // The sizes sit on both sides of class edges, where a rounding mistake would show: 16 stays in
    // class 0 and 17 moves to class 1.
    struct Case {
        int mBytes;
        int mClass;
    } cases[] = {{1, 0}, {16, 0}, {17, 1}, {32, 1}, {128, 7}, {129, 8}, {497, 31}, {512, 31}};
    ChunkAllocator pools;
    for (const Case &c : cases) {
        void *p = pools.Alloc(c.mBytes);
        ASSERT_NE(p, nullptr);
        FixedSizeAlloc *cls = pools.Class(c.mClass);
        EXPECT_EQ(cls->NumAllocs(), 1) << c.mBytes;
        EXPECT_EQ(cls->NodeBytes(), (c.mClass + 1) * 16) << c.mBytes;
        EXPECT_EQ((uintptr_t)p % 16, 0u) << c.mBytes;
        // The free must name the size that was asked for, since a bare node does not say its
        // class. It also keeps the next case right: 497 and 512 share class 31, and each expects a
        // count of exactly 1.
        pools.Free(p, c.mBytes);
        EXPECT_EQ(cls->NumAllocs(), 0) << c.mBytes;
    }
    // Class 31 is the last, so 513 would need a class that does not exist. Zero bytes gives an
    // index below the first class, and both ends are refused by an assertion.
    EXPECT_FAILS_WITH(pools.Alloc(513), "fixedSizeIndex < MAX_FIXED_ALLOCS");
    EXPECT_FAILS_WITH(pools.Alloc(0), "fixedSizeIndex >= 0");
}

TEST(PoolTest, FreedNodesComeBackFirst) {
    ChunkAllocator pools;
    void *a = pools.Alloc(40);
    void *b = pools.Alloc(40);
    // Both requests round up to 48-byte nodes of class 2, and a new allocator has no freed nodes,
    // so they are neighbours in a fresh chunk.
    EXPECT_EQ((char *)b - (char *)a, 48) << "a chunk's nodes are handed out in address order";
    pools.Free(a, 40);
    // 33 is the smallest request that class 2 serves and 48 the largest, so the node freed as 40
    // bytes fits.
    EXPECT_EQ(pools.Alloc(33), a) << "any size of the class reuses the node";
}

// Free nodes hold links to several nodes after them, the smallest class fewer: frees and
// allocations of every kind of class, interleaved, must give back the last node freed in each
// class, and must never write into a node that is in use.
TEST(PoolTest, InterleavedFreesComeBackLastFirstAndLeaveLiveNodesAlone) {
    // Each size fills its class exactly (classes 0, 1, 2, 7 and 31), so the fill pattern below
    // covers a node to its last byte.
    const int sizes[] = {16, 32, 48, 128, 512};
    ChunkAllocator pools;
    struct Live {
        unsigned char *mem;
        int bytes;
        unsigned char fill;
    };
    std::vector<Live> live;
    // One stack of freed addresses per class, a model of the order in which the allocator must
    // hand them back.
    std::vector<std::vector<void *>> freed(ChunkAllocator::MAX_FIXED_ALLOCS);
    // A fixed seed makes a failing step repeatable. The draw drops the low 16 bits because the low
    // bits of such a generator repeat after a short cycle.
    unsigned int seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 4000; step++) {
        // Three draws in five allocate, so the live set tends to grow, by about 800 nodes over the
        // run. An empty set forces an allocation, which also keeps the modulo by live.size() below
        // from dividing by zero.
        bool alloc = live.empty() || next() % 5 < 3;
        if (alloc) {
            int bytes = sizes[next() % 5];
            std::vector<void *> &cls = freed[ChunkAllocator::SizeToIndex(bytes)];
            auto *mem = (unsigned char *)pools.Alloc(bytes);
            ASSERT_NE(mem, nullptr);
            // With nothing freed in the class the node may come from anywhere, so the address is
            // only checked when the model has an entry.
            if (!cls.empty()) {
                ASSERT_EQ(mem, cls.back()) << "step " << step << ": the last node freed comes back first";
                cls.pop_back();
            }
            // Setting the low bit keeps the fill from being zero, so a zero written into a live
            // node is always noticed.
            unsigned char fill = (unsigned char)(step | 1);
            // Handed out bare: PoolAlloc is what unpoisons a node for its caller.
            MemUnpoison(mem, (size_t)bytes);
            memset(mem, fill, bytes);
            live.push_back({mem, bytes, fill});
        } else {
            size_t i = next() % live.size();
            Live l = live[i];
            // The last entry takes the place of the removed one, which is cheap and harmless here
            // because the order of the live set does not matter.
            live[i] = live.back();
            live.pop_back();
            for (int b = 0; b < l.bytes; b++)
                ASSERT_EQ(l.mem[b], l.fill) << "step " << step << ": byte " << b << " of a live node changed";
            pools.Free(l.mem, l.bytes);
            freed[ChunkAllocator::SizeToIndex(l.bytes)].push_back(l.mem);
        }
    }
    // The nodes still live are checked and returned too, otherwise the counts below could not
    // reach zero.
    for (const Live &l : live) {
        for (int b = 0; b < l.bytes; b++) ASSERT_EQ(l.mem[b], l.fill);
        pools.Free(l.mem, l.bytes);
    }
    for (int size : sizes) EXPECT_EQ(pools.Class(ChunkAllocator::SizeToIndex(size))->NumAllocs(), 0) << size;
}

TEST(PoolTest, ReportShowsEachClass) {
    ChunkAllocator pools;
    // A chunk of this class holds 20 nodes, so 21 allocations leave two chunks with room for 40.
    for (int i = 0; i < 21; i++) pools.Alloc(48);
    EXPECT_EQ(pools.Class(2)->NumChunks(), 2) << "the 21st node takes a second chunk";
    TextCapture out;
    pools.Print(out);
    // The total comes from a function that takes no allocator, so the test asks for it instead of
    // expecting a fixed number.
    std::string expectHead = MakeString("\n*** POOL REPORT (Total Capacity: %d)***\n"
                                        "   NodeSize   NumAllocs  MaxAllocs  Capacity  Wasted\n",
                                        PoolTotalChunksSize());
    EXPECT_EQ(out.mText.substr(0, expectHead.size()), expectHead);
    EXPECT_NE(out.mText.find("\n         16         0         0         0         0\n"),
              std::string::npos);
    // Wasted is the room not in use: (40 - 21) * 48 = 912 bytes.
    EXPECT_NE(out.mText.find("\n         48        21        21        40       912\n"),
              std::string::npos)
        << out.mText;
    EXPECT_NE(out.mText.find("\n        512         0         0         0         0\n"),
              std::string::npos);
    // No other class has a chunk in this allocator, so the total is the waste of the 48-byte class
    // alone.
    const std::string foot = "                             Total Waste =      912\n";
    // This must hold before the tail is cut out, as the unsigned subtraction below would wrap for
    // a shorter report.
    ASSERT_GT(out.mText.size(), foot.size());
    EXPECT_EQ(out.mText.substr(out.mText.size() - foot.size()), foot);
}

// Requests up to 128 bytes go to the pools and larger ones to the current heap, although the size
// classes themselves reach 512.
TEST(PoolTest, SmallBlocksComeFromThePools) {
    const TestHeaps &heaps = EnsureTestHeaps();
    Heap &other = *MemHeapPtr(heaps.mOther);
    struct Case {
        int mBytes;
        bool mFromHeap;
    } cases[] = {{1, false}, {128, false}, {129, true}, {1000, true}};
    for (const Case &c : cases) {
        void *p;
        {
            // Pushing a heap of its own makes the route visible: a block from the heap path
            // belongs to it and a pool node does not. The push ends before the free, so freeing
            // does not depend on which heap is current.
            PushedHeap push(heaps.mOther);
            p = MemOrPoolAlloc(c.mBytes, "test");
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(other.Owns(p), c.mFromHeap) << c.mBytes;
        MemOrPoolFree(c.mBytes, p);
    }
    // Zero bytes yields null rather than a node, and freeing null is accepted, so callers need no
    // special case for empty blocks.
    EXPECT_EQ(MemOrPoolAlloc(0, "test"), nullptr);
    MemOrPoolFree(16, nullptr);
}

TEST(PoolTest, ReclaimablePoolReturnsItsChunks) {
    const TestHeaps &heaps = EnsureTestHeaps();
    int n, before, biggest;
    // Taken before the pool exists, this is the level that the heap must return to.
    MemFreeBlockStats(heaps.mOther, n, before, biggest);
    {
        ReclaimableAlloc nodes(80, "TransListNode");
        EXPECT_EQ(nodes.NodeBytes(), 80);
        EXPECT_EQ(nodes.NodesPerChunk(), 128);
        std::vector<void *> live;
        // Room for all 129 pointers is reserved before the heap is pushed, so the vector does not
        // grow while that heap is current and cannot disturb the byte count.
        live.reserve(129);
        {
            PushedHeap push(heaps.mOther);
            // One node more than a chunk's 128 forces a second chunk.
            for (int i = 0; i < 129; i++) live.push_back(nodes.CustAlloc(80));
        }
        EXPECT_EQ(nodes.NumChunks(), 2);
        EXPECT_EQ(nodes.NumChunkBlocks(), 2);
        for (void *p : live) EXPECT_TRUE(MemHeapPtr(heaps.mOther)->Owns(p));
        for (void *p : live) nodes.CustFree(p);
        // The chunks go back as soon as their last node is freed, while the pool object is still
        // alive.
        EXPECT_EQ(nodes.NumChunks(), 0);
        EXPECT_EQ(nodes.NumChunkBlocks(), 0);
        int now;
        MemFreeBlockStats(heaps.mOther, n, now, biggest);
        EXPECT_EQ(now, before) << "every chunk went back to the heap";

        void *again;
        {
            PushedHeap push(heaps.mOther);
            // A pool that has given everything back can start again, and a request smaller than
            // the node size is served with a whole node.
            again = nodes.CustAlloc(64);
        }
        EXPECT_EQ(nodes.NumChunks(), 1);
        // The limit is the node size, kept in 4-byte words: 20 words make 80 bytes, so 81 is
        // refused.
        EXPECT_FAILS_WITH(nodes.CustAlloc(81), "bytes <= mAllocSizeWords * 4");
        nodes.CustFree(again);
    }
    int after;
    MemFreeBlockStats(heaps.mOther, n, after, biggest);
    EXPECT_EQ(after, before);
}

TEST(PoolTest, PlainPoolNeverGrows) {
    // Room for exactly three nodes of 88 bytes, so the fourth request must find the pool empty.
    alignas(8) char mem[88 * 3];
    Pool pool(88, mem, sizeof(mem));
    void *nodes[3];
    for (void *&p : nodes) {
        p = pool.Alloc();
        ASSERT_NE(p, nullptr);
    }
    EXPECT_EQ(nodes[1], mem + 88);
    EXPECT_EQ(pool.Alloc(), nullptr);
    pool.Free(nodes[1]);
    // The freed node is the only one available, so it must come back, and the request after it
    // gets null again.
    EXPECT_EQ(pool.Alloc(), nodes[1]);
    EXPECT_EQ(pool.Alloc(), nullptr);

    // Memory too small for one node gives an empty pool rather than a node that overruns.
    Pool tiny(88, mem, 40);
    EXPECT_EQ(tiny.Alloc(), nullptr);
}

TEST(PoolTest, ContainersAllocateThroughThePools) {
    const TestHeaps &heaps = EnsureTestHeaps();
    StlNodeAlloc<int> alloc;
    int *small;
    int *large;
    {
        PushedHeap push(heaps.mOther);
        // Four ints are 16 bytes and come from the pools; a hundred are 400 bytes, above the
        // 128-byte limit, and come from the pushed heap.
        small = alloc.allocate(4);
        large = alloc.allocate(100);
    }
    EXPECT_FALSE(MemHeapPtr(heaps.mOther)->Owns(small));
    EXPECT_TRUE(MemHeapPtr(heaps.mOther)->Owns(large));
    // The count must match the allocation, because the size decides whether the block returns to a
    // pool or to a heap.
    alloc.deallocate(small, 4);
    alloc.deallocate(large, 100);

    // Growing to 1000 ints takes the storage from pool-sized blocks to heap-sized ones, and the
    // sum shows that no element was lost on the way.
    std::vector<int, StlNodeAlloc<int>> v;
    for (int i = 0; i < 1000; i++) v.push_back(i);
    long sum = 0;
    for (int i : v) sum += i;
    EXPECT_EQ(sum, 499500);
}

// Hunks are process state, so this runs in a fresh copy of the test program.
TEST(PoolTest, FirstHunkWithHeapsIsTheBigOne) {
    InFreshProcess([]() -> std::string {
                // The pools' own records and first hunk come before the heaps, as at start-up.
                PoolFree(16, PoolAlloc(16, 16, "warm"));
                AddHeap("main", 1 << 20, false, Heap::kFirstFit, 0);
                DataArray *pool = DataReadString("(big_hunk 100000)");
                PoolAllocInit(pool);
                // The setup has been read by now, so the reference that came with the parsed array
                // is dropped.
                pool->Release();
                CaptureDebug out;
                std::vector<int> drops;
                std::vector<bool> warned;
                int n, bytes, biggest;
                MemFreeBlockStats(0, n, bytes, biggest);
                // A hunk of 100000 bytes holds at most 195 nodes of 512, so 1000 rounds are plenty
                // to reach the second one. The bound ends the loop if no hunk is ever taken.
                for (int i = 0; i < 1000 && drops.size() < 2; i++) {
                    // Comparing the length of the debug text before and after tells whether this
                    // very allocation printed something.
                    size_t said = out.Text().size();
                    PoolAlloc(512, 512, "test");
                    int now;
                    MemFreeBlockStats(0, n, now, biggest);
                    // Most rounds are served from a hunk already taken and leave the heap alone; a
                    // change in its free bytes marks a new hunk.
                    if (now != bytes) {
                        drops.push_back(bytes - now);
                        warned.push_back(out.Text().size() != said);
                    }
                    bytes = now;
                }
                if (drops.size() != 2) return "hunks taken: " + std::to_string(drops.size());
                // Each hunk is a heap block: 12 bytes of alignment pad and the header word more.
                if (drops[0] != 100016 || warned[0]) return "first hunk " + std::to_string(drops[0]);
                // The configured size counts for the first hunk only: 100000 + 16 bytes, without a
                // warning. The next is 51200 + 16 bytes and must warn.
                if (drops[1] != 51216 || !warned[1]) return "second hunk " + std::to_string(drops[1]);
                if (out.Text().find("PoolAlloc warning: Allocating small pool chunk\n") ==
                    std::string::npos)
                    return "warning: " + out.Text();
                return "";
    });
}

} // namespace
