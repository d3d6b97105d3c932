// Reads any bytes as an old text sound bank, as load_bta does: effects with their samples and
// envelopes, loops and sequences. A bad bank is refused (a notice, or a failure caught as the
// loader's caller catches it); no value becomes an envelope mode it is not, and every object
// made belongs to the bank.
#include "FuzzSupport.h"
#include "audio/Synth.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/host/HostIoControl.h"
#include "tests/support/BeatMatchConfig.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gBank;

const char kConfig[] = ORV_FUZZ_OBJECTS R"(
(objects (SynFader (types)) (Sfx (types)) (SynthSample (types)) (SfxSeq (types)) (WaitSeq (types))
   (RandomGroupSeq (types)) (SerialGroupSeq (types)) (ParallelGroupSeq (types)) (SynthEmitter (types)))
(synth
   (use_null_synth 1) (mics 0) (bank_slots 1) (mute 0) (level_analysis 0)
   (mic (gain 0) (dma 1) (compressor 0 0.5) (fx 0) (volume 0))
   (fx (chain 0) (core_0 (mode 0) (volume -96) (delay 0) (feedback -96))
      (core_1 (mode 0) (volume -96) (delay 0) (feedback -96)))
   (iop (max_sfx 48) (max_streams 12) (spu_buffers 8) (max_slip 250))
   (sfx (distance_scale 1) (listener_radius 1) (sound_speed 340) (max_angle_delta 0.1))
   (metamusic (fade_rate 2) (volume -6) (play_from_memory 1) (use_rnd_heap 0))))";

void Init() {
    fuzz::Init(true);
    FileInit();
    DataArray *config = DataReadString(kConfig);
    SetSystemConfig(config);
    config->Release();
    ObjectDir::Init();
    TheLoadMgr.Init();
    SynthInit();
    // The bank lies in a folder of its own, the data root; its samples are never there.
    std::string dir = fuzz::ScratchFolder("orv_fuzz_bta");
    HostIoSetHostRoot(dir.c_str());
    if (mkdir((dir + "/sfx").c_str(), 0777) != 0) abort();
    gBank = dir + "/sfx/fuzz.dta";
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    FILE *f = fopen(gBank.c_str(), "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    fuzz::Run([] { TheSynth->LoadBtaBank(0, "sfx/fuzz.dta"); });
    TheSynth->UnloadBank(0);
    return 0;
}
