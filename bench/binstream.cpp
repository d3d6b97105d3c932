// Binary stream throughput against plain memcpy, for raw blocks and for streams of numbers.
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// The baseline for the block benchmarks below, which use the same three sizes. DoNotOptimize and
// ClobberMemory make the compiler treat the copied bytes as read, or it could drop the copy.
void BM_Memcpy(benchmark::State &state) {
    int bytes = (int)state.range(0);
    std::vector<char> src(bytes, 'a'), dst(bytes);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_BufStreamWriteBlock(benchmark::State &state) {
    int bytes = (int)state.range(0);
    std::vector<char> src(bytes, 'a'), dst(bytes);
    for (auto _ : state) {
        // A new stream each iteration starts again at the buffer's first byte. Its construction is
        // therefore timed as well, which weighs most at 64 bytes.
        BufStream bs(dst.data(), bytes, true);
        bs.Write(src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BufStreamWriteBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);

void BM_BufStreamReadBlock(benchmark::State &state) {
    int bytes = (int)state.range(0);
    std::vector<char> src(bytes, 'a'), dst(bytes);
    for (auto _ : state) {
        BufStream bs(src.data(), bytes, true);
        bs.Read(dst.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_BufStreamReadBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Records are written field by field: this is the cost that matters for Save and Load.
void BM_BufStreamInts(benchmark::State &state) {
    // The argument picks the byte order, 1 for little-endian and 0 for big-endian. Writer and
    // reader must be given the same one, or the values come back with their bytes swapped.
    bool little = state.range(0) != 0;
    const int kCount = 4096;
    std::vector<char> buf(kCount * 4);
    for (auto _ : state) {
        BufStream out(buf.data(), (int)buf.size(), little);
        for (int i = 0; i < kCount; i++) out << i;
        BufStream in(buf.data(), (int)buf.size(), little);
        // Adding up the values keeps the reads in use. The total, 4095 * 4096 / 2 = 8386560, fits
        // an int.
        int sum = 0;
        for (int i = 0; i < kCount; i++) {
            int x;
            in >> x;
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Twice the buffer, since each iteration writes the 4096 ints and reads them back: 32768
    // bytes.
    state.SetBytesProcessed(state.iterations() * kCount * 4 * 2);
    state.SetLabel(little ? "little-endian" : "big-endian");
}
BENCHMARK(BM_BufStreamInts)->Arg(1)->Arg(0);

void BM_MemStreamGrow(benchmark::State &state) {
    const int kCount = 1 << 16;
    for (auto _ : state) {
        // Made inside the loop so that every iteration pays for growing from empty to 65536 ints,
        // 262144 bytes.
        MemStream ms;
        for (int i = 0; i < kCount; i++) ms << i;
        benchmark::DoNotOptimize(ms.Buffer());
    }
    state.SetBytesProcessed(state.iterations() * kCount * 4);
}
BENCHMARK(BM_MemStreamGrow);

void BM_ScrambledRead(benchmark::State &state) {
    const int kBytes = 1 << 16;
    // Four bytes longer than the block read, which leaves room for up to four bytes to be taken
    // from the stream ahead of the block.
    std::vector<char> buf(kBytes + 4, 0x11);
    std::vector<char> dst(kBytes);
    for (auto _ : state) {
        BufStream bs(buf.data(), (int)buf.size(), true);
        // Must come before the read it applies to. The stream is new each iteration, so the same
        // bytes are read from the same start.
        bs.EnableReadEncryption();
        bs.Read(dst.data(), kBytes);
        bs.DisableEncryption();
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ScrambledRead);

} // namespace
