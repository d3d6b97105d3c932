#include "platform/cdvd/DeviceWait.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Scheduler.h"

void DeviceWaitUntil(uint64_t cycle) {
    uint64_t now = ClockCycles();
    if (now >= cycle) return;
    // A kernel wait lets the other threads run; a caller that cannot wait there (an interrupt)
    // spins the clock instead.
    if (Sched::Delay(kCpuEE, cycle - now) == kSchedOk) return;
    while (ClockCycles() < cycle) ClockSpin();
}
