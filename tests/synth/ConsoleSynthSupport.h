#pragma once
// Shared by the console synth's tests: the synth configuration with the console synth chosen,
// the test sound module registered under the sound module's name, frames that let the sound
// processor run while the main thread waits, and helpers for stream files.
#include "SynthTestSupport.h"
#include "obj/TaskMgr.h"
#include "os/CritSec.h"
#include "platform/ClockTestSupport.h"
#include "synth/FakeSoundModule.h"
#include "synth/SynthEE.h"
#include "synth/VgsFile.h"
#include <cmath>
#include <string>
#include <vector>

// The audio tests' configuration with the console synth, the sound module in the module list
// and the streams' settings.
inline std::string ConsoleSynthConfig(const char *extra = "") {
    std::string text = kSynthTestConfig;
    std::string from = "(use_null_synth 1)";
    std::string to = std::string("(use_null_synth 0) (iop_modules (\"iop/libsd.irx\") (\"iop/ORV_synth_%.irx\"))"
                                 " (stream_buf_size 1) (stream_readahead 2) ") +
                     extra;
    text.replace(text.find(from), from.size(), to);
    // The module's stream buffers: two for each stream at least.
    std::string buffers = "(spu_buffers 8)";
    text.replace(text.find(buffers), buffers.size(), "(spu_buffers 24)");
    return text;
}

// A mono tone of `ms` at `rate`.
inline VgsChannel ToneChannel(double hz, int ms, int rate = 22050, double level = 8000) {
    VgsChannel c;
    c.mRate = rate;
    c.mPcm.resize((size_t)((int64_t)rate * ms / 1000));
    for (size_t i = 0; i < c.mPcm.size(); i++) c.mPcm[i] = (int16_t)(level * sin(2 * M_PI * hz * i / rate));
    return c;
}

inline std::vector<char> ToneVgs(int channels, int ms, int rate = 22050) {
    std::vector<VgsChannel> parts;
    for (int c = 0; c < channels; c++) parts.push_back(ToneChannel(220.0 * (c + 1), ms, rate));
    std::vector<char> image;
    std::string err;
    EXPECT_TRUE(VgsImage(parts, image, err)) << err;
    return image;
}

class ConsoleSynthTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        UseConfig(ConsoleSynthConfig().c_str());
        ObjectDir::sMainDir->Reserve(512, 16384);
        TheTaskMgr.Init();
        TheTaskMgr.SetSecondsBeat(0, 0);
        TheTaskMgr.SetUISeconds(0);
        CritSecInit();
        FakeSoundModule::Register();
    }
    void TearDown() override {
        if (TheSynth) SynthTerminate();
        FakeSoundModule::Stop();
        CritSecTerminate();
        TheTaskMgr.ClearTasks();
        TheTaskMgr.Terminate();
        SynthTest::TearDown();
    }

    // The console synth brought up against the test module.
    void Start() {
        SynthInit();
        ASSERT_TRUE(ThePs2Synth);
    }
    FakeSoundModule &Module() { return FakeSoundModule::Get(); }

    // One 60 Hz frame: the main thread waits for the display, the sound processor and the
    // audio server thread run meanwhile, then the synth polls.
    void Frame() {
        EeSleepCycles(kEeClockHz / 60);
        TheSynth->Poll();
    }
    void Frames(int n) {
        for (int i = 0; i < n; i++) Frame();
    }
    // Frames until `done` holds, at most `most`; false when it never did.
    template <class F> bool FramesUntil(F done, int most = 600) {
        for (int i = 0; i < most; i++) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
};
