// Script files and the interpreter, each beside what a user would pick instead: loading the
// cached form beside parsing the same text, both from memory and from files read through the
// engine's file layer (the cached file is larger than its text); and three loops beside the same
// loops in Lua 5.4, once with Lua's variables global (as the script's are) and once local (the
// way Lua is written). Every iteration runs a whole loop from its start, so repetitions measure
// the same work.
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/DataDtb.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>
extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

const int kPasses = 1000000;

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

void BM_ParseText(benchmark::State &state) {
    BenchObjectSystem();
    const std::string &text = Text();
    for (auto _ : state) {
        DataArray *a = DataReadString(text.c_str());
        benchmark::DoNotOptimize(a);
        a->Release();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);

// Bytes are counted as the text's, so the two rates compare the same content.
void BM_LoadCached(benchmark::State &state) {
    BenchObjectSystem();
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
BENCHMARK(BM_LoadCached)->Unit(benchmark::kMillisecond);

// The text and its cached form as files in a folder of their own, the working folder from then
// on (the file layer's root); false when they cannot be written.
bool Files() {
    static bool sWritten = [] {
        BenchObjectSystem();
        char dir[] = "/tmp/bench_script.XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) return false;
        const std::string &text = Text();
        std::ofstream("bench.dta", std::ios::binary).write(text.data(), (std::streamsize)text.size());
        DataArray *a = DataReadStringForCache(text.c_str());
        MemStream ms;
        WriteCacheStream(ms, a, 1);
        a->Release();
        std::ofstream("bench.dtb", std::ios::binary).write(ms.Buffer(), ms.BufferSize());
        return true;
    }();
    return sWritten;
}

// Each iteration opens and reads the file through the engine's files, then parses or loads it.
void ReadFile(benchmark::State &state, const char *name) {
    if (!Files()) {
        state.SkipWithError("cannot write the files");
        return;
    }
    for (auto _ : state) {
        DataArray *a = DataReadFile(name);
        if (!a) {
            state.SkipWithError("cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(a);
        a->Release();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)Text().size());
}

void BM_ParseTextFile(benchmark::State &state) { ReadFile(state, "bench.dta"); }
BENCHMARK(BM_ParseTextFile)->Unit(benchmark::kMillisecond);

// Bytes are counted as the text's here too.
void BM_LoadCachedFile(benchmark::State &state) { ReadFile(state, "bench.dtb"); }
BENCHMARK(BM_LoadCachedFile)->Unit(benchmark::kMillisecond);

// The loops, as script text and as Lua with global and with local variables; %d is the number
// of passes.
struct Loop {
    const char *mSetup;
    const char *mScript;
    const char *mLuaSetup;
    const char *mLua;
    const char *mLuaLocal;
};

const Loop kLoops[] = {
    // A counter on a global, compared and added to.
    {"", "{set $bench_i 0} {while {< $bench_i %d} {+= $bench_i 1}}",
     "", "i = 0 while i < %d do i = i + 1 end", "local i = 0 while i < %d do i = i + 1 end"},
    // A function defined in the language, called once a pass.
    {"{func bench_inc ($a) {+ $a 1}}", "{set $bench_i 0} {while {< $bench_i %d} {set $bench_i {bench_inc $bench_i}}}",
     "function inc(a) return a + 1 end", "i = 0 while i < %d do i = inc(i) end",
     "local function inc(a) return a + 1 end local i = 0 while i < %d do i = inc(i) end"},
    // A block with a variable of its own, once a pass.
    {"", "{set $bench_i 0} {while {< $bench_i %d} {do ($bench_x $bench_i) {set $bench_i {+ $bench_x 1}}}}",
     "", "i = 0 while i < %d do do local x = i i = x + 1 end end",
     "local i = 0 while i < %d do do local x = i i = x + 1 end end"},
};

std::string Format(const char *pattern) {
    char buf[512];
    snprintf(buf, sizeof(buf), pattern, kPasses);
    return buf;
}

void BM_Script(benchmark::State &state) {
    BenchObjectSystem();
    const Loop &loop = kLoops[state.range(0)];
    if (*loop.mSetup) {
        DataArray *setup = DataReadString(loop.mSetup);
        setup->RunCommands(0);
        setup->Release();
    }
    DataArray *script = DataReadString(Format(loop.mScript).c_str());
    for (auto _ : state) script->RunCommands(0);
    script->Release();
    state.SetItemsProcessed((int64_t)state.iterations() * kPasses);
    state.SetLabel("items are passes");
}

void Lua(benchmark::State &state, bool locals) {
    const Loop &loop = kLoops[state.range(0)];
    lua_State *L = luaL_newstate();
    if (*loop.mLuaSetup && (luaL_loadstring(L, loop.mLuaSetup) || lua_pcall(L, 0, 0, 0))) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    if (luaL_loadstring(L, Format(locals ? loop.mLuaLocal : loop.mLua).c_str())) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 0);
    }
    lua_close(L);
    state.SetItemsProcessed((int64_t)state.iterations() * kPasses);
    state.SetLabel(locals ? "items are passes; Lua's variables local" : "items are passes; Lua's variables global");
}

void BM_LuaGlobals(benchmark::State &state) { Lua(state, false); }
void BM_LuaLocals(benchmark::State &state) { Lua(state, true); }

// 0: counting loop, 1: function call, 2: block with a variable.
BENCHMARK(BM_Script)->ArgName("loop")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaGlobals)->ArgName("loop")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaLocals)->ArgName("loop")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

ORV_BENCH_RATIO_MAIN({"BM_Script/loop:0", "BM_LuaGlobals/loop:0", 1.0}, {"BM_Script/loop:1", "BM_LuaGlobals/loop:1", 1.0},
                     {"BM_Script/loop:2", "BM_LuaGlobals/loop:2", 1.0}, {"BM_Script/loop:0", "BM_LuaLocals/loop:0", 0},
                     {"BM_Script/loop:1", "BM_LuaLocals/loop:1", 0}, {"BM_Script/loop:2", "BM_LuaLocals/loop:2", 0},
                     {"BM_LoadCached", "BM_ParseText", 0.2}, {"BM_LoadCachedFile", "BM_ParseTextFile", 0})
