#pragma once
#include "iop/synth/IopBuild.h"

namespace SynthIop {

// Time on the sound processor's system clock.
class Timer {
public:
    // The low 32 bits of the clock.
    static unsigned int Cycle();
    static unsigned int Cycles2Us(unsigned int cycles);
    // Busy waits: they do not give up the processor.
    static void SleepUs(int us);
    static void Sleep(int ms) { SleepUs(ms * 1000); }
};

} // namespace SynthIop
