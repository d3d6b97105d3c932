// A heap on its own, over local memory: block choice, splitting, merging, fills, shrinking,
// exhaustion and the heap listing.
#include "MemTestHeaps.h"
#include "support/Failure.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

typedef LocalHeap<1024> Heap1K;

// Holes of 12 words (freed second), 30 words (freed last) and 16 words (freed first) between
// live blocks, and the rest of the heap as one free block that is older than all of them.
void MakeHoles(Heap1K &h) {
    int *a = h.Alloc(12);
    h.Alloc(10);
    int *c = h.Alloc(30);
    h.Alloc(10);
    int *e = h.Alloc(16);
    h.Alloc(10);
    h.mHeap.Free(e);
    h.mHeap.Free(a);
    h.mHeap.Free(c);
}

struct FitCase {
    Heap::Strategy mStrategy;
    int mOffset;         // of the caller's pointer, in words
    const char *mChain;  // the free chain afterwards
};

TEST(HeapTest, EachStrategyPicksItsBlock) {
    const FitCase cases[] = {
        // The first hole that fits, split with its tail left free.
        {Heap::kFirstFit, 23, "0:12 36:16 62:16 88:936"},
        // The smallest that fits; 2 spare words are too few to split off.
        {Heap::kBestFit, 63, "0:12 22:30 88:936"},
        // The longest free: the heap's original block.
        {Heap::kLRUFit, 89, "0:12 22:30 62:16 102:922"},
        // The top of the highest block; the space below stays one free block.
        {Heap::kLastFit, 1010, "0:12 22:30 62:16 88:921"},
    };
    for (const FitCase &c : cases) {
        auto h = std::make_unique<Heap1K>();
        MakeHoles(*h);
        ASSERT_EQ(h->Chain(), "0:12 22:30 62:16 88:936");
        h->mHeap.SetStrategy(c.mStrategy);
        int *p = h->Alloc(14);
        EXPECT_EQ(h->Offset(p), c.mOffset) << "strategy " << c.mStrategy;
        EXPECT_EQ(h->Chain(), c.mChain) << "strategy " << c.mStrategy;
    }
}

// The reference for every strategy's choice: a plain walk of the free chain in address order.
struct WalkPick {
    FreeBlock *mBlock = nullptr;
    int mPad = 0;
};

ORV_NO_ASAN WalkPick WalkChain(const Heap &heap, Heap::Strategy strategy, int words, int alignShift) {
    WalkPick pick;
    int bestSize = 0x7FFFFFFF;
    uintptr_t alignMask = ((uintptr_t)4 << alignShift) - 1;
    for (FreeBlock *b = heap.FirstFreeBlock(); b; b = b->Next()) {
        uintptr_t w = (uintptr_t)b >> 2;
        int pad = int((((w >> alignShift) + 1) << alignShift) - w - 1);
        bool fits = b->mSizeWords >= words + pad;
        switch (strategy) {
        case Heap::kFirstFit:
            if (fits) return {b, pad};
            break;
        case Heap::kBestFit:
            if (fits && b->mSizeWords < bestSize) {
                pick = {b, pad};
                bestSize = b->mSizeWords;
            }
            break;
        case Heap::kLRUFit:
            if (fits && (!pick.mBlock || b->mTimeStamp < pick.mBlock->mTimeStamp)) pick = {b, pad};
            break;
        case Heap::kLastFit: {
            uintptr_t start = (uintptr_t)b, end = (uintptr_t)b->End();
            if (end - start < (uintptr_t)words * 4) break;
            uintptr_t u = (end - (uintptr_t)words * 4) & ~alignMask;
            if (u >= start + 4) pick = {b, int((u - 4 - start) / 4)};
            break;
        }
        }
    }
    return pick;
}

struct SequenceCase {
    Heap::Strategy mStrategy;
    unsigned mSeed;
    int mMaxWords;              // of a request
    std::vector<int> mAligns;   // alignment shifts the requests use
    int mHeapWords = 16384;     // of at most kSequenceWords
    int mDebug = 0;             // the heap's debug level: freed words are overwritten
    int mThen = -1;             // the strategy the heap keeps from halfway on, when set
};

// Room for a heap whose free blocks lie across more than one word of each level of the
// address index's summaries (more than 64 * 64 chunks of 64 words).
const int kSequenceWords = 300000;

// Random allocations, frees, shrinks and short switches to last fit (as temporary allocations
// make): every block a heap hands out is the one the chain walk picks, in every strategy.
TEST(HeapTest, ChosenBlocksMatchAWalkOfTheChain) {
    const SequenceCase cases[] = {
        {Heap::kFirstFit, 1, 120, {2}},
        {Heap::kFirstFit, 2, 1500, {0, 2, 3, 4, 6}},
        {Heap::kBestFit, 3, 120, {2}},
        {Heap::kBestFit, 4, 1500, {0, 2, 3, 4, 6}},
        {Heap::kLRUFit, 5, 120, {2}},
        {Heap::kLRUFit, 6, 1500, {0, 2, 3, 4, 6}},
        {Heap::kLastFit, 7, 120, {2}},
        {Heap::kLastFit, 8, 1500, {0, 2, 3, 4, 6}},
        // A heap that ends inside a chunk, where the last block's end is the heap's last word.
        {Heap::kFirstFit, 9, 400, {0, 2}, 16384 - 37},
        {Heap::kLastFit, 10, 400, {0, 2}, 16384 - 37},
        // Free blocks far apart, across the summaries' words.
        {Heap::kBestFit, 11, 40000, {2, 4}, kSequenceWords},
        {Heap::kLRUFit, 12, 40000, {2, 4}, kSequenceWords},
        // A join overwrites the joined block's header only once the indexes let go of it.
        {Heap::kFirstFit, 13, 1500, {0, 2}, 16384, 1},
        {Heap::kLRUFit, 14, 1500, {0, 2}, 16384, 1},
        // Searches by address after a long spell without any, in which the address tree's
        // bounds only rose.
        {Heap::kBestFit, 15, 40000, {0, 2}, kSequenceWords, 0, Heap::kFirstFit},
        {Heap::kLRUFit, 16, 1500, {0, 2, 4}, 16384, 0, Heap::kLastFit},
        {Heap::kLRUFit, 17, 40000, {2}, kSequenceWords, 0, Heap::kFirstFit},
        {Heap::kBestFit, 18, 1500, {0, 2}, 16384, 0, Heap::kLastFit},
        // The stamp order built at once from a fragmented heap, more blocks than its first room.
        {Heap::kFirstFit, 19, 120, {0, 2, 4}, 16384, 0, Heap::kLRUFit},
        // The summary of occupied chunks built at once from a heap that kept none, and a heap
        // that drops it with loose bounds left on chunks that have emptied.
        {Heap::kFirstFit, 20, 40000, {2}, kSequenceWords, 0, Heap::kLRUFit},
        {Heap::kLRUFit, 21, 40000, {2, 4}, kSequenceWords, 0, Heap::kBestFit},
    };
    for (const SequenceCase &c : cases) {
        auto h = std::make_unique<LocalHeap<kSequenceWords>>(c.mStrategy, c.mDebug);
        if (c.mHeapWords != kSequenceWords)
            h->mHeap.Init("test", 0, h->mWords, c.mHeapWords, false, c.mStrategy, c.mDebug);
        unsigned seed = c.mSeed;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        std::vector<int *> live;
        Heap::Strategy own = c.mStrategy;
        for (int step = 0; step < 4000; step++) {
            if (step == 2000 && c.mThen >= 0) {
                own = (Heap::Strategy)c.mThen;
                h->mHeap.SetStrategy(own);
            }
            unsigned r = next();
            if (live.size() > 8 && r % 3 == 0) {
                size_t i = next() % live.size();
                h->mHeap.Free(live[i]);
                live.erase(live.begin() + i);
                continue;
            }
            if (!live.empty() && r % 23 == 0) {
                int *p = live[next() % live.size()];
                int header = HeapWord(p, -1), total;
                int callerWords = (header & 0xFFFFFF) - ((unsigned)header >> 24) - 1;
                h->mHeap.Truncate(p, (int)(next() % (callerWords + 1)), total);
                continue;
            }
            bool temporary = r % 17 == 0;
            if (temporary) h->mHeap.SetStrategy(Heap::kLastFit);
            int words = 3 + (int)(next() % (r % 5 == 0 ? c.mMaxWords : 40));
            int align = c.mAligns[next() % c.mAligns.size()];
            WalkPick want = WalkChain(h->mHeap, h->mHeap.GetStrategy(), words, align);
            if (want.mBlock) {
                int total;
                int *got = h->mHeap.Alloc(words, align, total);
                ASSERT_EQ(h->Offset(got), h->Offset(want.mBlock) + want.mPad + 1)
                    << "strategy " << h->mHeap.GetStrategy() << " seed " << c.mSeed << " step " << step
                    << " words " << words << " align " << align;
                live.push_back(got);
            } else if (!live.empty()) {
                h->mHeap.Free(live.back());
                live.pop_back();
            }
            if (temporary) h->mHeap.SetStrategy(own);
        }
        for (int *p : live) h->mHeap.Free(p);
        EXPECT_EQ(h->Chain(), "0:" + std::to_string(c.mHeapWords)) << "seed " << c.mSeed;
    }
}

TEST(HeapTest, LeastRecentlyFreedPrefersTheOldestStamp) {
    auto h = std::make_unique<Heap1K>(Heap::kLRUFit);
    int *a = h->Alloc(20);
    h->Alloc(10);
    int *c = h->Alloc(20);
    h->Alloc(10);
    h->mHeap.Free(c);
    h->mHeap.Free(a);
    // The tail is older than both holes: use it up first.
    h->Alloc(1024 - 60 - 3);
    int *p = h->Alloc(10);
    EXPECT_EQ(h->Offset(p), 31);
}

TEST(HeapTest, SmallRemaindersStayInsideTheBlock) {
    struct Case {
        int mWords;
        int mTotal;
        const char *mChain;
    } cases[] = {
        {56, 64, ""},   // 8 spare words: the whole block
        {55, 55, "55:9"}, // 9 spare words: split
        {3, 3, "3:61"},
    };
    for (const Case &c : cases) {
        LocalHeap<64> h;
        int stamp = BlockStamp(h.mHeap.FirstFreeBlock());
        int total;
        int *p = h.mHeap.Alloc(c.mWords, 0, total);
        EXPECT_EQ(total, c.mTotal) << c.mWords;
        EXPECT_EQ(HeapWord(p, -1), c.mTotal) << c.mWords;
        EXPECT_EQ(h.Chain(), c.mChain) << c.mWords;
        if (FreeBlock *tail = h.mHeap.FirstFreeBlock()) {
            EXPECT_EQ(BlockStamp(tail), stamp) << "the tail keeps the old stamp";
        }
    }
}

TEST(HeapTest, AlignmentPadsStayInTheHeaderOrGoBackToTheFreeList) {
    // 64-byte alignment at the start of the heap: 15 pad words are split off as a free block.
    {
        Heap1K h;
        int *p = h.Alloc(26, 4);
        EXPECT_EQ((uintptr_t)p % 64, 0u);
        EXPECT_EQ(h.Offset(p), 16);
        EXPECT_EQ(HeapWord(p, -1), 26);
        EXPECT_EQ(h.Chain(), "0:15 41:983");
    }
    // 32-byte alignment after a 4-word block: 3 pad words stay in front of the header.
    {
        Heap1K h;
        h.Alloc(4);
        int *p = h.Alloc(26, 3);
        EXPECT_EQ((uintptr_t)p % 32, 0u);
        EXPECT_EQ(h.Offset(p), 8);
        EXPECT_EQ(HeapWord(p, -1), 29 | (3 << 24));
        EXPECT_EQ(h.Word(4) | h.Word(5) | h.Word(6), 0);
        EXPECT_EQ(h.Chain(), "33:991");
        // Freeing gives the pad back with the block.
        h.mHeap.Free(p);
        EXPECT_EQ(h.Chain(), "4:1020");
    }
}

TEST(HeapTest, RequestSizesInWords) {
    struct Case {
        int mBytes;
        int mWords;
    } cases[] = {{0, 3}, {1, 3}, {8, 3}, {9, 4}, {100, 26}, {101, 27}};
    for (const Case &c : cases) EXPECT_EQ(Heap::WordsFor(c.mBytes), c.mWords) << c.mBytes;
    struct Align {
        int mAlign;
        int mShift;
    } aligns[] = {{0, 2},       {1, 0},  {4, 0},  {8, 1},
                  {12, 2},      {16, 2}, {64, 4}, {1 << 30, 28},
                  // Beyond 2^30: a shift that Alloc refuses, rather than a shift overflow.
                  {(1 << 30) + 1, 29}, {0x7FFFFFFF, 29}};
    for (const Align &a : aligns) EXPECT_EQ(Heap::AlignShift(a.mAlign), a.mShift) << a.mAlign;
}

TEST(HeapTest, AdjacentFreesMergeIntoTheNewestStamp) {
    int orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto &order : orders) {
        LocalHeap<256> h;
        int *blocks[3] = {h.Alloc(10), h.Alloc(10), h.Alloc(10)};
        h.Alloc(10); // keeps the three apart from the rest of the heap
        int newest = 0;
        for (int i : order) {
            h.mHeap.Free(blocks[i]);
            newest = gTimeStamp - 1;
        }
        EXPECT_EQ(h.Chain(), "0:30 40:216");
        EXPECT_EQ(BlockStamp(h.mHeap.FirstFreeBlock()), newest);
        // Everything after the free block's three words, absorbed headers included.
        for (int w = 3; w < 30; w++) ASSERT_EQ(h.Word(w), kDeadFill) << "word " << w;
    }
}

TEST(HeapTest, FillPatternsFollowTheDebugLevel) {
    for (int debug : {0, 1}) {
        auto h = std::make_unique<LocalHeap<64>>(Heap::kFirstFit, -1);
        // Plain memory again before it is filled: the first Init marked it free.
        MemUnpoison(h->mWords, sizeof(h->mWords));
        for (int &w : h->mWords) w = 0x11111111;
        h->mHeap.Init("test", 0, h->mWords, 64, false, Heap::kFirstFit, debug);
        int expectFree = debug ? kDeadFill : 0x11111111;
        EXPECT_EQ(h->Word(3), expectFree);
        EXPECT_EQ(h->Word(63), expectFree);
        int *p = h->Alloc(10);
        // Without fills the caller's first words still hold the free block's stamp and link.
        for (int i = debug ? 0 : 2; i < 9; i++)
            EXPECT_EQ(p[i], debug ? kAllocFill : 0x11111111) << "debug " << debug << " word " << i;
        p[0] = p[8] = 7;
        h->mHeap.Free(p);
        EXPECT_EQ(h->Word(3), expectFree) << "debug " << debug;
        EXPECT_EQ(h->Word(9), debug ? kDeadFill : 7) << "debug " << debug;
    }
}

TEST(HeapTest, TruncateShrinksInPlace) {
    LocalHeap<256> h;
    int *p = h.Alloc(40);
    int *q = h.Alloc(20);
    int total;
    // 7 spare words stay in the block.
    EXPECT_EQ(h.mHeap.Truncate(p, 32, total), p);
    EXPECT_EQ(total, 40);
    // 9 spare words become a free block of their own.
    EXPECT_EQ(h.mHeap.Truncate(p, 30, total), p);
    EXPECT_EQ(total, 31);
    EXPECT_EQ(h.Chain(), "31:9 60:196");
    // A tail next to free space joins it.
    EXPECT_EQ(h.mHeap.Truncate(q, 5, total), q);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(h.Chain(), "31:9 46:210");
    // A region keeps room for a free block's three words.
    EXPECT_EQ(h.mHeap.Truncate(q, 0, total), q);
    EXPECT_EQ(total, 6);
    h.mHeap.Free(q);
    h.mHeap.Free(p);
    EXPECT_EQ(h.Chain(), "0:256");

    int outside[4];
    EXPECT_EQ(h.mHeap.Truncate(outside + 1, 1, total), nullptr);
    EXPECT_FALSE(h.mHeap.Free(outside + 1));
}

TEST(HeapTest, TruncateNeverGrowsABlock) {
    LocalHeap<256> h;
    int *p = h.Alloc(10);
    int total;
    EXPECT_FAILS_WITH(h.mHeap.Truncate(p, 100, total), "truncWords >= 0");
    EXPECT_EQ(HeapWord(p, -1), 10);
}

TEST(HeapTest, ExhaustionIsReportedWithTheFreeList) {
    LocalHeap<64> h;
    h.Alloc(20);
    CaptureDebug out;
    std::string text = FailureText([&] { h.Alloc(100); });
    EXPECT_EQ(text, "Allocation failure, heap \"test\", size 400 bytes\n"
                    "   Free Blocks=         1\n"
                    "   Biggest Block=     176\n"
                    "   Free Bytes=        176\n");
    EXPECT_EQ(out.Text(), "Allocation failure, heap \"test\", want 400 bytes\n");
    EXPECT_EQ(h.Chain(), "20:44") << "nothing changed";
}

TEST(HeapTest, TinyHeapHasNoFreeBlock) {
    LocalHeap<4> h;
    h.mHeap.Init("tiny", 0, h.mWords, 2, false, Heap::kFirstFit, 1);
    EXPECT_EQ(h.Chain(), "");
    CaptureDebug out;
    EXPECT_NE(FailureText([&] { h.Alloc(3); }), "");
}

// A heap that was never set up has no words and no index tables: every strategy's search finds
// nothing rather than reading past an index.
TEST(HeapTest, AHeapNeverSetUpFitsNothing) {
    for (Heap::Strategy s : {Heap::kFirstFit, Heap::kBestFit, Heap::kLRUFit, Heap::kLastFit}) {
        SCOPED_TRACE(testing::Message() << "strategy " << s);
        Heap heap;
        heap.SetStrategy(s);
        int total = -1;
        CaptureDebug out;
        EXPECT_FAILS_WITH(heap.Alloc(4, 2, total), "Allocation failure");
        EXPECT_EQ(heap.FirstFreeBlock(), nullptr);
    }
}

std::string Ptr(const void *p) { return MakeString("%p", (void *)p); }

TEST(HeapTest, PrintListsRegionsAndCollapsesRuns) {
    auto h = std::make_unique<Heap1K>(Heap::kFirstFit, 0);
    int *a = h->Alloc(10);
    for (int i = 0; i < 3; i++) h->Alloc(10);
    int *e = h->Alloc(20);
    int *f = h->Alloc(10);
    h->mHeap.Free(f);
    FreeBlock *tail = h->mHeap.FirstFreeBlock();
    std::string head = ";---------------------------------------\n"
                       "; HEAP: 0 (test), starts " + Ptr(h->mWords) + ", 4096 bytes\n\n";
    std::string freeLine = "(" + Ptr(tail) + " FREE  (size   3856) (time " +
                           MakeString("%5d", BlockStamp(tail)) + "))\n";
    std::string foot = "\n;   Num Free Blocks =         1\n;   Total Free Bytes=      3856\n\n\n";

    TextCapture all;
    h->mHeap.Print(all, false);
    EXPECT_EQ(all.mText, head + "(" + Ptr(a) + " ALLOC (size     40 4))\n" + "(" + Ptr(e) +
                             " ALLOC (size     80))\n" + freeLine + foot);

    TextCapture freeOnly;
    h->mHeap.Print(freeOnly, true);
    EXPECT_EQ(freeOnly.mText, head + freeLine + foot);
}

TEST(HeapTest, PrintMarksBigFreeBlocks) {
    auto h = std::make_unique<LocalHeap<32768>>(Heap::kFirstFit, 0);
    TextCapture out;
    h->mHeap.Print(out, false);
    EXPECT_NE(out.mText.find("(size 131072) (time"), std::string::npos) << out.mText;
    EXPECT_NE(out.mText.find(")) ; **** big free block!\n"), std::string::npos) << out.mText;
}

TEST(HeapTest, FreeBlockStatsCountTheChain) {
    auto h = std::make_unique<Heap1K>();
    MakeHoles(*h);
    int n, bytes, biggest;
    h->mHeap.FreeBlockStats(n, bytes, biggest);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(bytes, (12 + 30 + 16 + 936) * 4);
    EXPECT_EQ(biggest, 936 * 4);
}

// A big heap's index tables are mapped apart from the host allocator's: setting the heap up
// again over a region of another size must give it tables that cover the whole new region.
TEST(HeapTest, ABigHeapSetUpAgainIndexesItsWholeRegion) {
    typedef LocalHeap<1 << 20> BigHeap;
    auto h = std::make_unique<BigHeap>(Heap::kLastFit, 0);
    for (int words : {1 << 19, 1 << 20}) {
        h->mHeap.Init("big", 0, h->mWords, words, false, Heap::kLastFit, 0);
        int *top = h->Alloc(10);
        ASSERT_NE(top, nullptr);
        EXPECT_GE(h->Offset(top), words - 16) << "last fit takes the end of the region";
        h->mHeap.Free(top);
        EXPECT_EQ(h->Chain(), "0:" + std::to_string(words));
    }
}

} // namespace
