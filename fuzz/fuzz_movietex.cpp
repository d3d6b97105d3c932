// Any IPU movie file as a movie texture takes it: SetFile from its loaded buffer or streamed
// from the file (either sizes the texture), then a few frames asked for, each decoded by the
// image processing unit into the texture's pixels. A bad header leaves the movie empty; every
// decode ends, and nothing is written outside the pixels.
#include "FuzzSupport.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "os/MemConfig.h"
#include "os/System.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/gs/RegsControl.h"
#include "render/Tex.h"
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMovieDecode.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const int kPixelBytes = 2046 * 512;
uint8_t *gPixels = nullptr;
std::string gPath;

// A texture whose movie kind lends the fuzzer's pixels, as the console's keeps its own.
class MovieTex : public RndTex {
public:
    void SyncBitmap() override {
        mBitmap.Reset();
        if (mType != kMovie || mWidth <= 0 || mHeight <= 0 || mWidth * mHeight * 2 > kPixelBytes) return;
        mBitmap.Create(mWidth, mHeight, 0, 16, RndBitmap::kABGR_GS, nullptr, gPixels, nullptr);
    }
    // The texture's size is the movie's: the unit must not write past it.
    int Bytes() const { return mBitmap.Pixels() ? mWidth * mHeight * 2 : 0; }
};

int gFaults = 0;
void Count(const char *) { gFaults++; }

void Init() {
    fuzz::Init(false);
    DataInit();
    // The heaps in the arena, as the game has them: the movie's buffers must be memory the
    // DMA reaches.
    DataArray *config = DataReadString("(system (main_dir 100 4000)) (rnd (movie_readahead 2))"
                                       "(mem (check_consistency 0) (enable_tracking 0) (disable_mgr 0) (ps2_clamp_32 0)"
                                       " (track_stl 0) (pool (big_hunk 262144)) (arena_size 33554432)"
                                       " (heaps (main (size 24000000))))");
    SetSystemConfig(config);
    config->Release();
    MemInit();
    TheLoadMgr.Init();
    gPixels = (uint8_t *)ArenaTake(kPixelBytes + 4096);
    DeviceSetFaultHandler(Count);
    RegSetWaitLimit(1);
    gPath = fuzz::ScratchFolder("fuzz_movietex") + "/movie.ipu";
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    GraphicsPowerOn();
    DmacSetDrainMode(data[0] & 1 ? kDmacDrainLazy : kDmacDrainEager);
    PsMovie::Terminate();
    PsMovie::Init();
    FILE *f = fopen(gPath.c_str(), "wb");
    if (!f) return 0;
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    memset(gPixels, 0xA5, kPixelBytes + 4096);
    int bytes = 0;
    fuzz::Run([&] {
        MovieTex tex;
        PsMovie movie;
        movie.SetLoop((data[0] & 2) != 0);
        movie.SetTex(&tex);
        // Loaded whole, or streamed from the file through the ring.
        bool stream = (data[0] & 4) != 0;
        if (!stream) TheLoadMgr.PollUntilLoaded(new FileLoader(FilePath(gPath.c_str()), gPath.c_str(), false));
        movie.SetFile(FilePath(gPath.c_str()), stream);
        bytes = tex.Bytes();
        for (int k = 0; k < 4 && movie.Decode().Loaded(); k++) {
            movie.SetFrame((float)(data[0] >> 4) + k, 0);
            for (int i = 0; i < 20000 && movie.Decode().Pending(); i++) RegRead(D3_CHCR);
        }
    });
    // Compared whole, not byte by byte: the fuzzer's tracing of a megabyte of compares would
    // be most of each run.
    static std::vector<uint8_t> sFill(kPixelBytes + 4096, 0xA5);
    if (memcmp(gPixels + bytes, sFill.data(), (size_t)(kPixelBytes + 4096 - bytes))) __builtin_trap();
    return 0;
}
