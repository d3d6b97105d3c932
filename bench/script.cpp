// Script files: parsing the text form against loading the cached form, and the interpreter's
// speed on a counting loop.
#include "obj/Data.h"
#include "obj/DataDtb.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Start() {
    static bool sStarted = false;
    if (sStarted) return;
    sStarted = true;
    Symbol::PreInit(112000, 16000);
    DataInit();
}

// About a megabyte of configuration-shaped text: nested sections of keys, numbers and texts.
const std::string &Text() {
    static std::string sText;
    if (!sText.empty()) return sText;
    char buf[256];
    for (int i = 0; sText.size() < (1 << 20); i++) {
        snprintf(buf, sizeof(buf),
                 "(section_%d ; a comment\n   (size %d) (scale %d.5) (color 0x%06x)\n"
                 "   (name \"entry number %d\") (flags (a b c))\n   {set $x {+ $x %d}})\n",
                 i % 512, i, i % 97, i * 2654435 & 0xffffff, i, i % 13);
        sText += buf;
    }
    return sText;
}

class NamedStream : public BufStream {
public:
    NamedStream(std::vector<char> &bytes, const char *name)
        : BufStream(bytes.data(), (int)bytes.size(), true), mName(name) {}
    virtual const char *Name() const { return mName; }

private:
    const char *mName;
};

void ParseText(benchmark::State &state) {
    Start();
    const std::string &text = Text();
    for (auto _ : state) {
        DataArray *a = DataReadString(text.c_str());
        benchmark::DoNotOptimize(a);
        a->Release();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(ParseText)->Unit(benchmark::kMillisecond);

// Bytes are counted as the text's, so the two rates compare the same content.
void LoadCached(benchmark::State &state) {
    Start();
    const std::string &text = Text();
    DataArray *a = DataReadStringForCache(text.c_str());
    MemStream ms;
    WriteCacheStream(ms, a, 1);
    a->Release();
    std::vector<char> bytes(ms.Buffer(), ms.Buffer() + ms.BufferSize());
    for (auto _ : state) {
        NamedStream stream(bytes, "gen/bench.dtb");
        DataArray *loaded = ReadCacheStream(stream);
        benchmark::DoNotOptimize(loaded);
        loaded->Release();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["dtb_bytes"] = (double)bytes.size();
}
BENCHMARK(LoadCached)->Unit(benchmark::kMillisecond);

// Each pass of the loop executes two commands: the comparison and the addition.
void ScriptLoop(benchmark::State &state) {
    Start();
    const int kPasses = 100000;
    char text[128];
    snprintf(text, sizeof(text), "{set $bench_i 0} {while {< $bench_i %d} {+= $bench_i 1}}", kPasses);
    DataArray *script = DataReadString(text);
    for (auto _ : state) script->RunCommands(0);
    script->Release();
    state.SetItemsProcessed((int64_t)state.iterations() * kPasses * 2);
    state.SetLabel("items are commands");
}
BENCHMARK(ScriptLoop)->Unit(benchmark::kMillisecond);

}
