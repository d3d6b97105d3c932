#pragma once
// The sound of a tool that plays audio as the game does (the song player): through the console
// synth and the sound module ORV_synth_r on the software sound chip.
//   ToolAudioInit()        before SystemInit: registers the sound module, so the configuration's
//                          `use_null_synth` picks the console synth and SynthInit loads it.
//   SystemInit             reads -audio_out FILE.wav (the chip's output to a WAV file, put in
//                          place when the program ends) and -audio sdl (the host's sound
//                          device, when a display exists).
//   ToolAudioStartClock()  after SystemInit: real time when the output plays aloud, so it is
//                          heard at its speed; otherwise the clock stays virtual.
// A tool that links this links orv_iop_synth.
#include "iop/synth/SoundModule.h"
#include "platform/ee/ClockControl.h"
#include "platform/iop/IopModulesControl.h"
#include "platform/spu2/Spu2.h"

inline void ToolAudioInit() { IopRegisterModule(kSoundModuleName, SoundModuleStart); }

inline void ToolAudioStartClock() {
    if (Spu2OutputLive()) ClockSetMode(kClockReal);
}
