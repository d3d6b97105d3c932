// A frame's cost beside the console's 16.7 ms frame, and frames that must not allocate.
#pragma once
#include "utl/Mem.h"
#include <benchmark/benchmark.h>

// "frame_share": the milliseconds of the console's frame one iteration takes on this CPU.
inline void BenchFrameShare(benchmark::State &state) {
    state.counters["frame_share"] =
        benchmark::Counter(state.iterations() / (1000.0 / 16.7), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One `frame` an iteration, its blocks counted ("allocs"): a frame that allocates is an error.
template <class F> void BenchUnallocatedFrames(benchmark::State &state, F frame) {
    int before = MemAllocCount();
    for (auto _ : state) frame();
    int allocs = MemAllocCount() - before;
    state.counters["allocs"] = allocs;
    if (allocs) state.SkipWithError("a frame allocated");
}
