#pragma once
// Shared by the audio tests: the script core and the object system with a synth
// configuration, virtual-time frames, and small recording stand-ins for what the synth drives.
#include "obj/ObjectDir.h"
#include "obj/ScriptTestSupport.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include "audio/FaderTask.h"
#include "audio/Synth.h"
#include "obj/LoadMgr.h"
#include <gtest/gtest.h>
#include <string>

// The configuration every audio test starts from: the silent synth.
inline const char *kSynthTestConfig = R"(
(system (main_dir 64 2048))
(objects (Object (types)) (ObjectDir (types)) (SynFader (types (quiet (volume -20))))
   (Sfx (types)) (SynthSample (types)) (SfxSeq (types)) (WaitSeq (types)) (RandomGroupSeq (types))
   (SerialGroupSeq (types)) (ParallelGroupSeq (types)) (SynthEmitter (types)))
(synth
   (use_null_synth 1)
   (mics 2)
   (bank_slots 3)
   (mute 0)
   (level_analysis 0)
   (mic (gain 2.5) (dma 1) (compressor 1 0.25) (fx 1) (volume -3))
   (fx (chain 1)
      (core_0 (mode 0) (volume -6) (delay 0.5) (feedback -12))
      (core_1 (mode 4) (volume -9) (delay 0.25) (feedback -18)))
   (iop (max_sfx 48) (max_streams 12) (spu_buffers 8) (max_slip 250))
   (sfx (distance_scale 1) (listener_radius 1) (sound_speed 340) (max_angle_delta 0.1))
   (metamusic (fade_rate 2) (volume -6) (play_from_memory 1) (use_rnd_heap 0)))
)";

// Moves the virtual clock on by a number of milliseconds.
inline void AdvanceMs(double ms) { ClockAdvance((uint64_t)(ms * (double)kEeClockHz / 1000.0 + 0.5)); }

// One frame of a 60 Hz display.
inline void AdvanceFrame() { ClockAdvance(kEeClockHz / 60); }

class SynthTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        UseConfig(kSynthTestConfig);
        ObjectDir::Init();
        TheLoadMgr.Init();
    }
    void TearDown() override {
        if (TheSynth) SynthTerminate();
        // Done fades are freed at the next poll; the others belong to faders a test left.
        FaderTask::PollAll();
        ObjectDir::sMainDir->DeleteObjects();
        DataSetThis(ObjectDir::sMainDir);
        ScriptTest::TearDown();
    }

    void UseConfig(const char *text) {
        DataArray *config = DataReadString(text);
        SetSystemConfig(config);
        config->Release();
    }
};
