// A scene file loaded frame by frame under the loader budget: the longest single Poll against
// the period, in real time.
#include "BenchSystem.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/DirLoader.h"
#include "obj/ObjectDir.h"
#include "os/BufFile.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "utl/ChunkStream.h"
#include "obj/LoadMgr.h"
#include "utl/MakeString.h"
#include "utl/MemStream.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <string>

namespace {

// A scene file of `count` plain objects, as bytes.
std::string &SceneBytes(int count) {
    // Remembers only the latest size, and -1 matches no real count. Repeated runs with the same
    // argument reuse the bytes; a different count overwrites the string that earlier callers hold
    // a reference to.
    static std::string sFile;
    static int sCount = -1;
    if (sCount == count) return sFile;
    BenchObjectSystem();
    ObjectDir *dir = new ObjectDir;
    dir->SetName("bench", dir);
    for (int i = 0; i < count; i++) {
        Orv::Object *obj = new Orv::Object;
        obj->SetName(MakeString("object_%d", i), dir);
    }
    // A plain image: no chunk header, read as one chunk.
    MemStream s;
    DirLoader::SaveObjects(s, dir);
    delete dir;
    // The length is passed explicitly because the image is binary and may contain zero bytes.
    sFile.assign(s.Buffer(), s.BufferSize());
    sCount = count;
    return sFile;
}

void BM_LongestPollStep(benchmark::State &state) {
    std::string &file = SceneBytes((int)state.range(0));
    float period = 1.0f;
    // SetPeriod hands back the previous period, which is restored after the loop so that this
    // budget does not stay in the shared manager.
    float old = TheLoadMgr.SetPeriod(period);
    double longest = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        // Declared outside the polling loop because the loader reads from it across many polls.
        ChunkStream cs(new BufFile(file.data(), (int)file.size()), "bench.kr", ChunkStream::kRead, 0x10000, true, true);
        DirLoader *loader = new DirLoader(FilePath("bench.kr"), true, nullptr, &cs, nullptr);
        while (!loader->IsLoaded()) {
            auto start = std::chrono::steady_clock::now();
            TheLoadMgr.Poll();
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // The maximum runs over all polls of all loads in this run, so a single slow step
            // decides it.
            longest = std::max(longest, ms);
            frames++;
        }
        // Deleting the directory falls within the benchmark's own time but outside the per-poll
        // measurement.
        delete loader->Dir();
    }
    TheLoadMgr.SetPeriod(old);
    state.counters["budget_ms"] = period;
    state.counters["longest_poll_ms"] = longest;
    // Average polls per load: 30 polls over 10 loads would give 3.
    state.counters["frames_per_load"] = benchmark::Counter((double)frames / state.iterations());
}
BENCHMARK(BM_LongestPollStep)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}
