// Interning texts as symbols against a hash set of owned strings.
#include "os/Debug.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const int kNewTexts = 1 << 18;
const int kKnownTexts = 4096;

// Texts in the shape of script names, made before timing starts.
std::vector<std::string> MakeTexts(const char *prefix, int n) {
    std::vector<std::string> texts;
    texts.reserve(n);
    char buf[64];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof(buf), "%s_%d_name", prefix, i);
        texts.push_back(buf);
    }
    return texts;
}

void IgnoreNotice(bool &, char *) {}

// The tables grow while new texts are interned; their notices are no part of the timing.
void Quiet() {
    static bool sDone = false;
    if (sDone) return;
    sDone = true;
    Symbol::PreInit(112000, 16000);
    TheDebug.SetModalCallback(IgnoreNotice);
}

void BM_SymbolNew(benchmark::State &state) {
    Quiet();
    static std::vector<std::string> texts = MakeTexts("sym_new", kNewTexts);
    size_t i = 0;
    for (auto _ : state) {
        Symbol s(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SymbolNew)->Iterations(kNewTexts);

void BM_UnorderedSetNew(benchmark::State &state) {
    Quiet();
    static std::vector<std::string> texts = MakeTexts("set_new", kNewTexts);
    static std::unordered_set<std::string> set;
    size_t i = 0;
    for (auto _ : state) {
        auto it = set.insert(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_UnorderedSetNew)->Iterations(kNewTexts);

void BM_SymbolKnown(benchmark::State &state) {
    Quiet();
    std::vector<std::string> texts = MakeTexts("sym_known", kKnownTexts);
    for (const std::string &t : texts) Symbol s(t.c_str());
    size_t i = 0;
    for (auto _ : state) {
        Symbol s(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_SymbolKnown);

void BM_UnorderedSetKnown(benchmark::State &state) {
    Quiet();
    std::vector<std::string> texts = MakeTexts("set_known", kKnownTexts);
    std::unordered_set<std::string> set(texts.begin(), texts.end());
    size_t i = 0;
    for (auto _ : state) {
        // A lookup from a C text, as symbols are made.
        auto it = set.find(texts[i++ % texts.size()].c_str());
        benchmark::DoNotOptimize(it);
    }
}
BENCHMARK(BM_UnorderedSetKnown);

// Equality is the common use once a symbol exists.
void BM_SymbolCompare(benchmark::State &state) {
    Quiet();
    Symbol a("compare_a"), b("compare_b");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SymbolCompare);

void BM_StringCompare(benchmark::State &state) {
    Quiet();
    std::string a("compare_a"), b("compare_b");
    for (auto _ : state) {
        benchmark::DoNotOptimize(a == b);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StringCompare);

} // namespace
