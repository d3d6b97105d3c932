#pragma once
// The sound module's own parts driven directly from a test: a fresh chip and module, the
// module initialised from a configuration, what the sound processor prints kept, and the
// module's failures caught. Only the module's headers may stand beside this one (the control
// link's names are the module's here).
#include "iop/synth/BankStreamer_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/FX_IOP.h"
#include "iop/synth/Levels_IOP.h"
#include "iop/synth/Sample_IOP.h"
#include "iop/synth/StreamMgr_IOP.h"
#include "iop/synth/Synth_IOP.h"
#include "iop/synth/Voice_IOP.h"
#include "platform/ee/ClockControl.h"
#include "platform/iop/IopKernelControl.h"
#include "platform/spu2/Libsd.h"
#include "platform/spu2/Spu2.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

// The failure text the statement stopped the module with ("" for none), thrown out of it or
// caught by the dispatch; the module is ready to be used again afterwards.
template <class F> std::string HaltOf(F f) {
    std::string text;
    try {
        f();
    } catch (const SynthIop::ModuleHalt &h) {
        text = h.text;
    }
    if (SynthIop::ModuleHalted()) text = SynthIop::ModuleHaltText();
    SynthIop::ModuleHaltReset();
    return text;
}

#define EXPECT_HALTS_WITH(stmt, text) EXPECT_NE(HaltOf([&] { stmt; }).find(text), std::string::npos) << #stmt

class ModuleTest : public testing::Test {
protected:
    void SetUp() override {
        Iop::sceSdInit(0);
        SynthIop::SynthReset();
        IopConsoleCapture(&mConsole);
        Init(mConfig);
    }
    void TearDown() override {
        SynthIop::SynthReset();
        Iop::sceSdInit(0);
        IopConsoleCapture(nullptr);
    }
    // Opcode 0 with the configuration.
    void Init(const SynthIop::SynthConfig &config) { Dispatch(SynthIop::kOpIOP_Init, &config, sizeof(config)); }
    void Dispatch(int op, const void *data = nullptr, int size = 0) {
        memcpy(mPayload, data, size > 0 ? size : 0);
        SynthIop::SynthDispatch(op, size > 0 ? mPayload : nullptr, size);
    }
    template <class T> void Send(int op, const T &arg) { Dispatch(op, &arg, (int)sizeof(arg)); }
    void SendInt(int op, int32_t v) { Send(op, v); }
    // One poll of the module, then 5 ms of the clock.
    void Poll(int n = 1) {
        for (int i = 0; i < n; i++) {
            SynthIop::SynthPoll();
            ClockAdvance(kEeClockHz / 200);
        }
    }

    // Word 0 and 4 as the main program sends them.
    SynthIop::SynthConfig mConfig = {2, 8, 4, 24, 0, 250};
    std::string mConsole;
    alignas(16) unsigned char mPayload[65536];
};
