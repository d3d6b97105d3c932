// Frames while the career saves to a slow memory card: the main loop's frame (the worker's
// results polled, then a wait for the next field) with saves of the data's career running one
// after another on the worker, a card ten times slower than a card's usual pace, against the
// same frames of an idle front end. The save takes none of the main thread's frames: each
// frame's time should be the idle frame's (counter late_frames, frames that took more than one
// and a half fields, should be 0).
#include "BenchSystem.h"
#include "game/meta/Campaign.h"
#include "game/meta/MemcardMgr.h"
#include "obj/Locale.h"
#include "obj/SystemConfig.h"
#include "os/MemCard.h"
#include "os/ThreadCall.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "platform/mc/McDevice.h"
#include "ui/UIManager.h"
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const int kSlowness = 10;

class Results : public Orv::Object {
public:
    virtual DataNode Handle(DataArray *msg, bool) {
        if (msg->Sym(1) != MemcardResultMsg::Type()) return DataNode(kDataUnhandled, 0);
        mDone++;
        return DataNode(0);
    }
    int mDone = 0;
};

Results gResults;
std::unique_ptr<Campaign> gCampaign;

void Woken(int, unsigned short, void *arg) { iWakeupThread((int)(intptr_t)arg); }

// One frame of the loop: the worker's finished call handed over, then the wait for the field.
void Frame() {
    ThreadCallPoll();
    SetAlarm(263, Woken, (void *)(intptr_t)GetThreadId());
    SleepThread();
}

void StartUp() {
    static bool sInit = [] {
        BenchObjectSystem();
        std::string root = "/tmp/orv_bench_memcard_" + std::to_string(getpid());
        fs::remove_all(root);
        fs::create_directories(root + "/mc");
        fs::create_directories(root + "/cards/card");
        std::ofstream(root + "/mc/bench.ico", std::ios::binary) << std::string(33000, 'i');
        if (chdir(root.c_str()) != 0) abort();
        std::string dir = ORV_DATA_DIR "/config/";
        std::string text = "(locale \"" + dir + "eng/career.dta\") (mc (base_dir \"BENCH\") (ps2_icon (file \"bench.ico\") "
                           "(bg_transparency 0) (bg_colors (0 0 0) (0 0 0) (0 0 0) (0 0 0)) (lit_dirs (0 0 1) (0 1 0) "
                           "(1 0 0)) (lit_colors (1 1 1) (1 1 1) (1 1 1)) (ambient 0.5 0.5 0.5)) (testing 0))";
        DataArray *config = DataReadString(text.c_str());
        for (const char *file : {"campaign.dta", "career_songs.dta", "game.dta"}) {
            DataArray *part = DataReadFile((dir + file).c_str());
            DataMergeTags(config, part);
            part->Release();
        }
        SetSystemConfig(config);
        config->Release();
        TheLocale.Init();
        gCampaign.reset(new Campaign);
        for (int slot = 0; slot < Campaign::kNumProfiles; slot++)
            gCampaign->SetProfileName(("Player " + std::to_string(slot)).c_str(), slot);
        McSetRoot((root + "/cards").c_str());
        McInsertCard(0, 0, "card");
        MCInit();
        ThreadCallInit();
        KTMCInit();
        TheUI.SetFirstHandler(&gResults);
        return true;
    }();
    (void)sInit;
}

void Run(benchmark::State &state, bool saving) {
    StartUp();
    McSetSlowness(0, 0, saving ? kSlowness : 1);
    const uint64_t field = ClockMsToCycles(1000.0 / 60.0);
    int late = 0, saves = 0;
    for (auto _ : state) {
        if (saving && !KTMCRequestPending()) {
            KTMCSaveData(&gResults, true);
            saves++;
        }
        uint64_t start = ClockCycles();
        Frame();
        if (ClockCycles() - start > field * 3 / 2) late++;
    }
    while (KTMCRequestPending()) Frame();
    state.counters["late_frames"] = late;
    state.counters["saves_started"] = saves;
}

void BM_FramesIdleFrontEnd(benchmark::State &state) { Run(state, false); }
void BM_FramesWhileASlowCardSaves(benchmark::State &state) { Run(state, true); }

} // namespace

BENCHMARK(BM_FramesIdleFrontEnd)->Iterations(240)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesWhileASlowCardSaves)->Iterations(240)->Unit(benchmark::kMillisecond);
