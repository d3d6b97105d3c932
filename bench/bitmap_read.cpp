// Reading a 512 x 512 BMP file held in memory, 24 and 8 bits a pixel, against SDL2's
// SDL_LoadBMP_RW over the same bytes: both parse the headers and palette and copy the rows
// bottom-up into a picture of the file's own format.
#include "BenchRatio.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Takes the failure callback's place and prints nothing, so output holds only the results.
void Quiet(bool &, char *) {}

// The file SaveBmp writes for a 512 x 512 picture of the depth.
const std::vector<uint8_t> &File(int bpp) {
    // Indexed directly by depth, so 33 slots reach 32 bits a pixel. An empty slot means not built
    // yet; the array is static, so returned references stay valid.
    static std::vector<uint8_t> files[33];
    std::vector<uint8_t> &f = files[bpp];
    if (!f.empty()) return f;
    static bool sInit = [] {
        Symbol::PreInit(112000, 16000);
        Symbol::Init();
        TheDebug.SetModalCallback(Quiet);
        return true;
    }();
    (void)sInit;
    RndBitmap bm;
    bm.Create(512, 512, 0, bpp, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    // Only depths up to 8 have a palette. Green wraps at a byte: entry 100 gets 300 - 256 = 44.
    for (int i = 0; bpp <= 8 && i < 1 << bpp; i++) bm.SetPaletteColor(i, (uint8_t)i, (uint8_t)(i * 3), 9, 255);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            // The cast keeps the low eight bits, so at depth 8 every index has a palette entry: x
            // = 300, y = 5 gives 297, stored as 41.
            if (bpp <= 8) bm.SetPixelIndex(x, y, (uint8_t)(x ^ y));
            else bm.SetPixelColor(x, y, (uint8_t)x, (uint8_t)y, (uint8_t)(x + y), 255);
        }
    // The process id keeps benchmarks running at the same time off each other's file.
    std::string path = "/tmp/bench_bitmap_" + std::to_string(getpid()) + ".bmp";
    bm.SaveBmp(path.c_str());
    FILE *in = fopen(path.c_str(), "rb");
    if (in) {
        fseek(in, 0, SEEK_END);
        f.resize((size_t)ftell(in));
        fseek(in, 0, SEEK_SET);
        // A short read leaves the slot empty, so the next call builds the file again.
        if (fread(f.data(), 1, f.size(), in) != f.size()) f.clear();
        fclose(in);
    }
    unlink(path.c_str());
    return f;
}

void BM_LoadBmp(benchmark::State &state) {
    const std::vector<uint8_t> &file = File((int)state.range(0));
    for (auto _ : state) {
        BufStream s((void *)file.data(), (int)file.size(), true);
        // Made and destroyed inside the loop, so the picture's memory is part of the time, as the
        // surface's is in BM_SdlLoadBmp.
        RndBitmap bm;
        if (!bm.LoadBmp(&s)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(bm.Pixels());
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}
BENCHMARK(BM_LoadBmp)->ArgName("bpp")->Arg(24)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_SdlLoadBmp(benchmark::State &state) {
    const std::vector<uint8_t> &file = File((int)state.range(0));
    for (auto _ : state) {
        // The final 1 has SDL close the memory stream itself.
        SDL_Surface *s = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), (int)file.size()), 1);
        if (!s) state.SkipWithError("not read");
        benchmark::DoNotOptimize(s);
        SDL_FreeSurface(s);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)file.size());
}
BENCHMARK(BM_SdlLoadBmp)->ArgName("bpp")->Arg(24)->Arg(8)->Unit(benchmark::kMicrosecond);

}

// The names must match the reporter's, function then "/bpp:24", or the pair is left out of the
// table. A ratio of exactly 1.5 still meets the goal.
ORV_BENCH_RATIO_MAIN({"BM_LoadBmp/bpp:24", "BM_SdlLoadBmp/bpp:24", 1.5}, {"BM_LoadBmp/bpp:8", "BM_SdlLoadBmp/bpp:8", 1.5})
