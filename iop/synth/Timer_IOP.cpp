#include "iop/synth/Timer_IOP.h"
#include "platform/ee/Clock.h"
#include "platform/iop/IopKernel.h"

namespace SynthIop {

unsigned int Timer::Cycle() { return Iop::GetSystemTimeLow(); }

unsigned int Timer::Cycles2Us(unsigned int cycles) {
    Iop::iop_sys_clock clock = {cycles, 0};
    unsigned int sec = 0, usec = 0;
    Iop::SysClock2USec(&clock, &sec, &usec);
    return sec * 1000000 + usec;
}

void Timer::SleepUs(int us) {
    if (us <= 0) return;
    Iop::iop_sys_clock clock;
    Iop::USec2SysClock((unsigned int)us, &clock);
    unsigned int start = Iop::GetSystemTimeLow();
    unsigned int target = start + clock.lo;
    // Each pass of the loop lets the machine's clock move on, as spinning takes time.
    if (target < start) {
        // The target lies past the counter's wrap: wait for the wrap first.
        while (Iop::GetSystemTimeLow() >= start) ClockSpin();
    }
    while (Iop::GetSystemTimeLow() < target) ClockSpin();
}

} // namespace SynthIop
