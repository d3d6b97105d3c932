// Any IPU movie file as a movie texture takes it: SetFile from its loaded buffer, then a few
// frames asked for, each decoded by the image processing unit into the texture's pixels. A bad
// header leaves the movie empty; every decode ends, and nothing is written outside the pixels.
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
#include "render_ps2/PsMovie.h"
#include "render_ps2/PsMovieDecode.h"
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const int kPixelBytes = 2046 * 512;
uint8_t *gPixels = nullptr;
std::string gPath;

class Pixels : public PsMovieDecode::Target {
public:
    void *LockPixels(int width, int height) override {
        // The texture's size is the movie's: the unit must not write past it.
        mBytes = width * height * 2;
        return mBytes > 0 && mBytes <= kPixelBytes ? gPixels : nullptr;
    }
    void UnlockPixels() override {}
    int mBytes = 0;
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
    gPath = "/tmp/fuzz_movietex_" + std::to_string(getpid()) + ".ipu";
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
    Pixels px;
    fuzz::Run([&] {
        PsMovieDecode movie(&px);
        TheLoadMgr.PollUntilLoaded(new FileLoader(FilePath(gPath.c_str()), gPath.c_str(), false));
        movie.SetFile(FilePath(gPath.c_str()), false);
        for (int k = 0; k < 4 && movie.Loaded(); k++) {
            movie.SetFrame((float)(data[0] >> 4) + k, (data[0] & 2) != 0);
            for (int i = 0; i < 20000 && movie.Pending(); i++) RegRead(D3_CHCR);
        }
    });
    for (int i = px.mBytes; i < kPixelBytes + 4096; i++)
        if (gPixels[i] != 0xA5) __builtin_trap();
    return 0;
}
