// Building messages with MakeString against snprintf into a buffer of the same size.
#include "utl/MakeString.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Three MakeString benchmarks, two of them paired with an snprintf one that formats the same text:
// mixed arguments and a lone integer. The integers count up so the text changes between
// iterations, and each result is handed to DoNotOptimize to keep the call alive.
void BM_MakeStringMixed(benchmark::State &state) {
    Symbol sym("bench_symbol");
    int i = 0;
    for (auto _ : state) {
        const char *s = MakeString("File: %s Line: %d Error: %s value %.2f\n", "system/src/utl/Str", i++,
                                   sym, 1.5f);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_MakeStringMixed);

void BM_SnprintfMixed(benchmark::State &state) {
    static char buf[2048];
    Symbol sym("bench_symbol");
    int i = 0;
    for (auto _ : state) {
        // snprintf is variadic, so it needs the symbol's characters rather than the object;
        // MakeString is given the Symbol itself.
        snprintf(buf, sizeof(buf), "File: %s Line: %d Error: %s value %.2f\n", "system/src/utl/Str", i++,
                 sym.Str(), 1.5);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_SnprintfMixed);

void BM_MakeStringInt(benchmark::State &state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(MakeString("%d", i++));
}
BENCHMARK(BM_MakeStringInt);

void BM_SnprintfInt(benchmark::State &state) {
    static char buf[2048];
    int i = 0;
    for (auto _ : state) {
        snprintf(buf, sizeof(buf), "%d", i++);
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_SnprintfInt);

// With no arguments to convert, this shows the fixed cost of a call, and it has no snprintf
// partner.
void BM_MakeStringLiteral(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(MakeString("a message with no conversion at all"));
}
BENCHMARK(BM_MakeStringLiteral);

} // namespace
