// The heaps against the platform allocator on one recorded sequence, handle-heap compaction per call,
// and the tracker's cost per allocation.
#include "BenchRatio.h"
#include "os/System.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include "utl/MemTrack.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

// Mostly small blocks with a tail of larger ones, the same sequence every run.
const std::vector<int> &SizeMix() {
    static std::vector<int> sizes = [] {
        std::vector<int> v(4096);
        unsigned seed = 12345;
        for (int &s : v) {
            seed = seed * 1103515245 + 12345;
            int r = (seed >> 16) & 1023;
            s = r < 700 ? 16 + (r % 112) : r < 950 ? 128 + r : 2048 + r * 4;
        }
        return v;
    }();
    return sizes;
}

// The recorded sequence: 512 live blocks of 16 bytes to 64 KB (log-uniform), each step frees
// one picked at random and makes a new one in its place; at the end everything is freed, so each
// replay starts from the same empty state.
struct Step {
    int mSlot;
    int mBytes;
};

const int kReplayLive = 512;

const std::vector<Step> &Recorded() {
    static std::vector<Step> steps = [] {
        std::vector<Step> v;
        unsigned seed = 2024;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto size = [&] {
            // 2^(4 + 12 * u): 16 bytes to 64 KB.
            double u = (double)(next() & 0xFFFF) / 65536.0;
            return (int)std::exp2(4.0 + 12.0 * u);
        };
        for (int i = 0; i < kReplayLive; i++) v.push_back({i, size()});
        for (int i = 0; i < 20000; i++) v.push_back({(int)(next() % kReplayLive), size()});
        return v;
    }();
    return steps;
}

template <class Alloc, class Free> void Replay(Alloc alloc, Free free) {
    void *live[kReplayLive] = {};
    for (const Step &s : Recorded()) {
        void *&slot = live[s.mSlot];
        free(slot);
        slot = alloc(s.mBytes);
        benchmark::DoNotOptimize(slot);
    }
    for (void *&p : live) {
        free(p);
        p = nullptr;
    }
}

// One heap serves every strategy: after a replay it is one free block again.
int ReplayHeap() {
    static int heap = -1;
    if (heap < 0) {
        heap = MemNumHeaps();
        AddHeap("bench_replay", 16 << 20, false, Heap::kFirstFit, 0);
    }
    return heap;
}

void BM_MemAlloc(benchmark::State &state) {
    int heap = ReplayHeap();
    // Last fit keeps the index of the strategy before it: first fit first, so that every run of
    // last fit measures a heap that fits by address alone, whichever strategy ran last.
    MemHeapPtr(heap)->SetStrategy(Heap::kFirstFit);
    MemHeapPtr(heap)->SetStrategy((Heap::Strategy)state.range(0));
    MemPushHeap(heap);
    for (auto _ : state)
        Replay([](int n) { return MemAlloc(n, "bench"); }, [](void *p) { MemFree(p); });
    MemPopHeap();
    state.SetItemsProcessed(state.iterations() * (int64_t)Recorded().size());
    state.SetLabel("items are alloc and free pairs");
}
// 0 first fit, 1 best fit, 2 least recently freed, 3 last fit.
BENCHMARK(BM_MemAlloc)->ArgName("strategy")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_Malloc(benchmark::State &state) {
    // The heaps never hand memory back to the system: nor may malloc, between replays, or it
    // would fault its pages in again on every run.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    for (auto _ : state) Replay([](int n) { return malloc(n); }, [](void *p) { free(p); });
    state.SetItemsProcessed(state.iterations() * (int64_t)Recorded().size());
    state.SetLabel("items are alloc and free pairs");
}
BENCHMARK(BM_Malloc)->Unit(benchmark::kMicrosecond);

// A handle heap with a gap every 100 blocks, so every call moves a full budget's worth.
void BM_MemCompact(benchmark::State &state) {
    static int heap = -1;
    if (heap < 0) {
        heap = MemNumHeaps();
        AddHeap("bench_handle", 4 << 20, true, Heap::kFirstFit, 0);
    }
    const std::vector<int> &sizes = SizeMix();
    std::vector<MemHandle *> handles;
    auto fragment = [&] {
        for (MemHandle *h : handles) MemFreeH(h);
        handles.clear();
        handles.resize(3000);
        // Nothing but handle blocks may come from the handle heap.
        MemPushHeap(heap);
        for (int i = 0; i < 3000; i++) handles[i] = MemAllocH(sizes[i], "bench");
        MemPopHeap();
        for (size_t i = 0; i < handles.size(); i += 100) {
            MemFreeH(handles[i]);
            handles[i] = nullptr;
        }
        handles.erase(std::remove(handles.begin(), handles.end(), nullptr), handles.end());
    };
    fragment();
    long moved = 0;
    for (auto _ : state) {
        int blocks, bytes, biggest;
        MemFreeBlockStats(heap, blocks, bytes, biggest);
        if (blocks == 1) {
            state.PauseTiming();
            fragment();
            state.ResumeTiming();
        }
        MemCompact(heap, (int)state.range(0), false);
        moved += state.range(0);
    }
    state.SetBytesProcessed(moved);
    for (MemHandle *h : handles) MemFreeH(h);
}
BENCHMARK(BM_MemCompact)->ArgName("budget")->Arg(40000)->Arg(4000);

// The same replay with the tracker recording every block.
void BM_MemAllocTracked(benchmark::State &state) {
#ifdef ORV_DEBUG
    bool tracked = state.range(0) != 0;
    bool wasTool = gUsingTool;
    if (tracked) {
        gUsingTool = true;
        MemTrackInit();
    }
    int heap = ReplayHeap();
    MemHeapPtr(heap)->SetStrategy(Heap::kFirstFit);
    MemPushHeap(heap);
    for (auto _ : state)
        Replay([](int n) { return MemAlloc(n, "bench"); }, [](void *p) { MemFree(p); });
    MemPopHeap();
    if (tracked) {
        MemTrackTerminate();
        gUsingTool = wasTool;
    }
#else
    state.SkipWithError("tracking exists in the debug configuration only");
#endif
}
BENCHMARK(BM_MemAllocTracked)->ArgName("tracked")->Arg(0)->Arg(1);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_MemAlloc/strategy:0", "BM_Malloc", 1.0}, {"BM_MemAlloc/strategy:1", "BM_Malloc", 1.0},
                     {"BM_MemAlloc/strategy:2", "BM_Malloc", 1.0}, {"BM_MemAlloc/strategy:3", "BM_Malloc", 1.0})
