// Reading a chunked scene stream (in-place inflation, chunk by chunk) against raw zlib inflating
// the same chunks into a separate buffer; and loading a scene file of 50,000 objects beside the
// raw inflation of its chunks.
#include "BenchMemFile.h"
#include "BenchRatio.h"
#include "BenchSystem.h"
#include "obj/DirLoader.h"
#include "os/BufFile.h"
#include "utl/MakeString.h"
#include "os/Debug.h"
#include "utl/ChunkStream.h"
#include "utl/Compress.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Record-like data: names, numbers and some noise, as scene records are.
std::string SceneLikeBytes(size_t n) {
    // The fixed seed makes the generator give the same sequence on each run, so the compressed
    // sizes stay comparable between runs.
    std::mt19937 gen(42);
    std::string s;
    // Each record takes 56 to 58 bytes: 7 for the prefix, 1 to 3 digits and 48 for the numbers.
    // The last one may pass n, and the resize below cuts it off.
    while (s.size() < n) {
        s += "object_";
        s += std::to_string(gen() % 1000);
        for (int i = 0; i < 12; i++) {
            // About one number in seven is a full 32-bit random value; the others are below 16, so
            // three of their four bytes are zero and compress well.
            unsigned v = gen() % 7 == 0 ? gen() : gen() % 16;
            s.append((const char *)&v, 4);
        }
    }
    s.resize(n);
    return s;
}

// The default initializers fill data and create file before the constructor body runs, which then
// compresses the first into the second.
struct Fixture {
    std::string data = SceneLikeBytes(4 << 20);
    std::string file;
    Fixture() {
        ChunkStream cs(new BenchMemFile(&file), "bench", ChunkStream::kWrite, 0x20000, true, true);
        // Writes 1,000 bytes at a time with a mark after each, so marks fall between records and
        // not inside one. The 4,194,304 bytes end with a short write of 304.
        for (size_t at = 0; at < data.size(); at += 1000) {
            cs.Write(data.data() + at, (int)std::min<size_t>(1000, data.size() - at));
            MarkChunk(cs);
        }
        cs.Close();
    }
};

// Built on first use and shared by the stream, raw zlib and compression benchmarks, each of which
// fetches it before its timed loop.
Fixture &F() {
    static Fixture f;
    return f;
}

void BM_ChunkStreamRead(benchmark::State &state) {
    Fixture &f = F();
    std::vector<char> out(0x30000);
    for (auto _ : state) {
        ChunkStream cs(new BufFile(f.file.data(), (int)f.file.size()), "bench", ChunkStream::kRead, 0x10000, true, true);
        for (;;) {
            // Eof alone does not finish the read: only when Ended is true as well is the stream
            // done. Otherwise the loop asks again until more data is ready.
            if (cs.Eof()) {
                if (cs.Ended()) break;
                continue;
            }
            // Takes all that is left of the chunk in one Read. The buffer starts at 196,608 bytes,
            // above the 131,072 the writer was given, and grows if a chunk is longer.
            int n = cs.ChunkBytesLeft();
            if (n > (int)out.size()) out.resize(n);
            cs.Read(out.data(), n);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Counts inflated bytes, as BM_RawZlibInflate does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)f.data.size());
}
BENCHMARK(BM_ChunkStreamRead)->Unit(benchmark::kMillisecond);

// Every chunk of a chunk-stream file inflated on its own into one buffer.
void InflateChunks(const std::string &file, std::vector<char> &out) {
    // The header is read in place at the start of the file. The chunks follow at kChunkInfoSize,
    // back to back, so each one is found by adding up the compressed sizes before it.
    const ChunkStream::ChunkInfo *info = (const ChunkStream::ChunkInfo *)file.data();
    // Each chunk overwrites the one before it. Callers keep the buffer between passes, so it is
    // only grown on the first.
    if (out.size() < (size_t)info->mMaxChunkSize) out.resize(info->mMaxChunkSize);
    const char *at = file.data() + ChunkStream::kChunkInfoSize;
    for (int i = 0; i < info->mNumChunks; i++) {
        z_stream s;
        // Zeroed allocator fields make zlib use its default allocation functions.
        memset(&s, 0, sizeof(s));
        // Negative window bits select raw deflate data, with no zlib header or checksum around it.
        inflateInit2(&s, -MAX_WBITS);
        s.next_in = (Bytef *)at;
        s.avail_in = info->mChunks[i];
        s.next_out = (Bytef *)out.data();
        s.avail_out = (uInt)out.size();
        // Z_FINISH inflates the chunk in a single call, which requires the output buffer to hold
        // the whole result.
        inflate(&s, Z_FINISH);
        inflateEnd(&s);
        at += info->mChunks[i];
    }
    benchmark::DoNotOptimize(out.data());
}

void BM_RawZlibInflate(benchmark::State &state) {
    Fixture &f = F();
    std::vector<char> out;
    for (auto _ : state) InflateChunks(f.file, out);
    state.SetBytesProcessed(state.iterations() * (int64_t)f.data.size());
}
BENCHMARK(BM_RawZlibInflate)->Unit(benchmark::kMillisecond);

const int kSceneObjects = 50000;

// A scene file of plain objects, written as the engine saves one: chunked and compressed.
const std::string &SceneFile() {
    static std::string sFile = [] {
        BenchObjectSystem();
        ObjectDir *dir = new ObjectDir;
        dir->SetName("bench", dir);
        for (int i = 0; i < kSceneObjects; i++) {
            Orv::Object *obj = new Orv::Object;
            obj->SetName(MakeString("object_%d", i), dir);
        }
        std::string file;
        {
            ChunkStream cs(new BenchMemFile(&file), "bench.kr", ChunkStream::kWrite, 0x20000, true, true);
            DirLoader::SaveObjects(cs, dir);
            cs.Close();
        }
        delete dir;
        return file;
    }();
    return sFile;
}

// The whole load: inflating, reading the records, making and naming every object.
void BM_SceneLoad(benchmark::State &state) {
    const std::string &file = SceneFile();
    for (auto _ : state) {
        // The stream is made anew for each load, since a load reads it through; its setup is part
        // of the measured time.
        ChunkStream cs(new BufFile(file.data(), (int)file.size()), "bench.kr", ChunkStream::kRead, 0x10000, true, true);
        ObjectDir *dir = DirLoader::LoadObjects(FilePath("bench.kr"), nullptr, &cs);
        if (!dir) {
            state.SkipWithError("the scene did not load");
            return;
        }
        state.PauseTiming();
        delete dir;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSceneObjects);
    state.counters["file_bytes"] = (double)file.size();
}
BENCHMARK(BM_SceneLoad)->Unit(benchmark::kMillisecond);

// The same file's chunks inflated and nothing more: what the load cannot do without.
void BM_SceneInflate(benchmark::State &state) {
    const std::string &file = SceneFile();
    std::vector<char> out;
    for (auto _ : state) InflateChunks(file, out);
    // No objects are made here; counting them anyway gives a rate per object that lines up with
    // BM_SceneLoad's.
    state.SetItemsProcessed(state.iterations() * kSceneObjects);
}
BENCHMARK(BM_SceneInflate)->Unit(benchmark::kMillisecond);

void BM_CompressChunk(benchmark::State &state) {
    Fixture &f = F();
    // Sized for the worst case, as data that does not compress can come out longer than it went
    // in.
    std::vector<char> out(CompressBound(0x20000));
    for (auto _ : state) {
        // Set again from the capacity on every pass, so nothing a previous call left in it carries
        // over.
        int len = (int)out.size();
        CompressMem(f.data.data(), 0x20000, out.data(), len);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * 0x20000);
}
BENCHMARK(BM_CompressChunk)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_SceneLoad", "BM_SceneInflate", 4.0})
