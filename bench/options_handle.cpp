// The options object sees every message the UI gets before anything else: a stream of the
// UI's usual traffic (presses and releases from a plain pad, which pass through, and the UI's
// own messages) through Options::Handle, against a handler that only passes each on.
#include "BenchSystem.h"
#include "game/flow/Options.h"
#include "obj/Msg.h"
#include "os/Joypad.h"
#include "os/JoypadMsgs.h"
#include "platform/pad/PadDevice.h"
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const char kConfig[] = "(system (main_dir 100 4000) (multitap (disable 0)) (keyboard (disable 0))) (objects (Object (types)) (ObjectDir (types)))"
                       "(joypad (disable 0) (deadzone 20) (threshold 0.5) (hold_ms 500) (repeat_ms 100) (ignore)"
                       " (controllers (zb_guitar (detect (type 2) (stick 0 X -1.0))) (dualshock2 (detect (type 3)))))"
                       "(sound (options_screen (slider -40 -30 -24 -20 -16 -12 -9 -6 -4 -2 -1 0))"
                       " (master_volume 0) (master_volume_mono -3))";

// Passes every message on: what the UI's first handler costs at the least.
class PassThrough : public Orv::Object {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        benchmark::DoNotOptimize(msg->Sym(1));
        return DataNode(kDataUnhandled, 0);
    }
};

void Start() {
    static bool sInit = [] {
        BenchObjectSystem();
        DataArray *config = DataReadString(kConfig);
        SetSystemConfig(config);
        config->Release();
        PadReset();
        MtapInit();
        JoypadInit();
        OptionsInit();
        return true;
    }();
    (void)sInit;
}

std::vector<Message> Stream() {
    std::vector<Message> msgs;
    for (int i = 0; i < 16; i++) {
        msgs.push_back(ButtonDownMsg(i % 16, 0));
        msgs.push_back(ButtonUpMsg(i % 16, 0));
        msgs.push_back(Message(Symbol("component_focus"), DataNode(i)));
    }
    return msgs;
}

void Run(benchmark::State &state, Orv::Object *handler) {
    std::vector<Message> msgs = Stream();
    for (auto _ : state) {
        for (Message &m : msgs) benchmark::DoNotOptimize(handler->Handle(m, false));
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)msgs.size());
}

void BM_OptionsHandle(benchmark::State &state) {
    Start();
    Run(state, TheOptions);
}

void BM_PassThroughHandle(benchmark::State &state) {
    Start();
    PassThrough pass;
    Run(state, &pass);
}

} // namespace

BENCHMARK(BM_OptionsHandle);
BENCHMARK(BM_PassThroughHandle);
