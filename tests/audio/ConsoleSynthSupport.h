#pragma once
// Shared by the console synth's tests: the synth configuration with the console synth chosen,
// the test sound module registered under the sound module's name, frames that let the sound
// processor run while the main thread waits, and helpers for stream files.
#include "ConsoleSynthConfig.h"
#include "SynthTestSupport.h"
#include "obj/TaskMgr.h"
#include "os/CritSec.h"
#include "os/Frame.h"
#include "platform/ClockTestSupport.h"
#include "audio/FakeSoundModule.h"
#include "audio/SynthEE.h"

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
    // audio server thread run meanwhile, then the frame polls the synth.
    void Frame() {
        EeSleepCycles(kEeClockHz / 60);
        RunFrame();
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
