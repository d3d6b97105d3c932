#pragma once
#include <cstdint>

// The one clock of the machine: the main processor's cycle counter at 294.912 MHz, read from
// the host's clock (real time) or kept by the program (virtual time). Devices and alarms put
// their timed events in one queue ordered by cycle. In virtual time the clock moves only when
// every thread waits (to the next event), or when it is advanced explicitly, so a run takes no
// real time and repeats exactly. This is what a program reads; the machine set-up and tests
// choose the mode and schedule on it through ClockControl.h.

const uint64_t kEeClockHz = 294912000;
// The sound processor counts at an eighth of the main clock.
const uint64_t kIopClockDivider = 8;

// Cycles since the machine started.
uint64_t ClockCycles();
// The 32-bit counter register: the low bits of the count, wrapping every 14.56 s.
unsigned int ClockCount();
// One pass of a busy-wait loop. A thread of a processor waits for a short while, so the other
// threads run and the clock moves on (in virtual time once every thread waits), running what
// falls due; elsewhere virtual time moves on a little, real time runs the events already due.
void ClockSpin();
// The clock follows the host's time (real time): a read then costs a read of the host's clock,
// and a loop that only wants to know whether some time has gone may ask the host's cheaper
// counter first. In virtual time the host's time says nothing about the machine's.
bool ClockFollowsHost();

// The calling thread's own work in cycles of this clock: the processor time it has used, in
// real and virtual time alike (virtual time does not move while a thread computes), for
// measuring what a piece of the program costs rather than how long it took.
uint64_t ClockWorkCycles();

inline uint64_t ClockMsToCycles(uint64_t ms) { return ms * (kEeClockHz / 1000); }
inline uint64_t ClockUsToCycles(uint64_t us) { return us * kEeClockHz / 1000000; }
