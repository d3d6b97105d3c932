// The heaps against the platform allocator on one size mix, handle-heap compaction per call,
// and the tracker's cost per allocation.
#include "os/System.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include "utl/MemTrack.h"
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {

const int kLive = 256;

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

int StrategyHeap(Heap::Strategy strategy) {
    static int heaps[4] = {-1, -1, -1, -1};
    if (heaps[strategy] < 0) {
        static const char *names[4] = {"bench_first", "bench_best", "bench_lru", "bench_last"};
        heaps[strategy] = MemNumHeaps();
        AddHeap(names[strategy], 4 << 20, false, strategy, 0);
    }
    return heaps[strategy];
}

// Each step frees the block made kLive steps before and makes a new one.
template <class Alloc, class Free> void Churn(benchmark::State &state, Alloc alloc, Free free) {
    const std::vector<int> &sizes = SizeMix();
    void *live[kLive] = {};
    size_t step = 0;
    for (auto _ : state) {
        void *&slot = live[step % kLive];
        free(slot);
        slot = alloc(sizes[step % sizes.size()]);
        benchmark::DoNotOptimize(slot);
        step++;
    }
    for (void *p : live) free(p);
}

void BM_MemAlloc(benchmark::State &state) {
    int heap = StrategyHeap((Heap::Strategy)state.range(0));
    MemPushHeap(heap);
    Churn(state, [](int n) { return MemAlloc(n, "bench"); }, [](void *p) { MemFree(p); });
    MemPopHeap();
}
BENCHMARK(BM_MemAlloc)->ArgName("strategy")->DenseRange(0, 3);

void BM_Malloc(benchmark::State &state) {
    Churn(state, [](int n) { return malloc(n); }, [](void *p) { free(p); });
}
BENCHMARK(BM_Malloc);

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

// The same churn with the tracker recording every block.
void BM_MemAllocTracked(benchmark::State &state) {
#ifdef ORV_DEBUG
    bool tracked = state.range(0) != 0;
    bool wasTool = gUsingTool;
    if (tracked) {
        gUsingTool = true;
        MemTrackInit();
    }
    int heap = StrategyHeap(Heap::kFirstFit);
    MemPushHeap(heap);
    Churn(state, [](int n) { return MemAlloc(n, "bench"); }, [](void *p) { MemFree(p); });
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
