// Decoding a 512 x 512 DXT1 and DXT5 picture into 32-bit pixels: the bitmap's converted copy
// against libsquish's DecompressImage of the same blocks into an RGBA buffer.
#include "BenchRatio.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "utl/Symbol.h"
#include <benchmark/benchmark.h>
#include <random>
#include <squish.h>
#include <vector>

namespace {

const int kSide = 512;

void Quiet(bool &, char *) {}

// Blocks of random colours and codes, the alpha blocks with both orders of their ends.
const std::vector<uint8_t> &Blocks(bool dxt5) {
    // One cache per format, indexed by the bool: the first call for a format fills its slot, and
    // later calls return the same bytes.
    static std::vector<uint8_t> blocks[2];
    std::vector<uint8_t> &b = blocks[dxt5];
    if (!b.empty()) return b;
    static bool sInit = [] {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(Quiet);
        return true;
    }();
    (void)sInit;
    // The fixed seed restarts for each format, so runs repeat exactly and the DXT1 bytes equal the
    // first half of the DXT5 ones.
    std::mt19937 gen(7);
    // 128 x 128 blocks of 4 x 4 pixels: 131,072 bytes for DXT1, 262,144 for DXT5.
    b.resize((size_t)(kSide / 4) * (kSide / 4) * (dxt5 ? 16 : 8));
    for (uint8_t &byte : b) byte = (uint8_t)gen();
    return b;
}

void BM_BitmapDxt(benchmark::State &state) {
    bool dxt5 = state.range(0) == 5;
    // Copied so that nothing done through the pointer given to Create can alter the blocks the
    // other benchmark shares.
    std::vector<uint8_t> blocks = Blocks(dxt5);
    RndBitmap src;
    // Bits per pixel follow from the block size: 8 bytes over 16 pixels is 4, 16 bytes is 8.
    src.Create(kSide, kSide, 0, dxt5 ? 8 : 4, dxt5 ? RndBitmap::kDXT5 : RndBitmap::kDXT1, nullptr, blocks.data(), nullptr);
    for (auto _ : state) {
        // Built inside the loop, so its construction and destruction are timed too, whereas the
        // squish buffer is allocated once beforehand.
        RndBitmap out;
        out.Create(src, 32, RndBitmap::kABGR, nullptr);
        benchmark::DoNotOptimize(out.Pixels());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
// ArgName puts "dxt:1" and "dxt:5" into the names that the ratio list at the end spells out.
BENCHMARK(BM_BitmapDxt)->ArgName("dxt")->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_SquishDxt(benchmark::State &state) {
    bool dxt5 = state.range(0) == 5;
    const std::vector<uint8_t> &blocks = Blocks(dxt5);
    std::vector<squish::u8> rgba((size_t)kSide * kSide * 4);
    for (auto _ : state) {
        squish::DecompressImage(rgba.data(), kSide, kSide, blocks.data(), dxt5 ? squish::kDxt5 : squish::kDxt1);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_SquishDxt)->ArgName("dxt")->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

}

ORV_BENCH_RATIO_MAIN({"BM_BitmapDxt/dxt:1", "BM_SquishDxt/dxt:1", 2.0}, {"BM_BitmapDxt/dxt:5", "BM_SquishDxt/dxt:5", 2.0})
