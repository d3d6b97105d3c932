#pragma once
#include <cstdint>

// The one clock of the machine: the main processor's cycle counter at 294.912 MHz, read from
// the host's clock (real time) or kept by the program (virtual time). Devices and alarms put
// their timed events in one queue ordered by cycle. In virtual time the clock moves only when
// every thread waits (to the next event), or when it is advanced explicitly, so a run takes no
// real time and repeats exactly.

const uint64_t kEeClockHz = 294912000;
// The sound processor counts at an eighth of the main clock.
const uint64_t kIopClockDivider = 8;

enum ClockMode { kClockVirtual = 0, kClockReal = 1 };

// Virtual time is the default; the game chooses real time before anything runs. Switching
// keeps the count going from where it is.
void ClockSetMode(ClockMode mode);
ClockMode ClockGetMode();

// Cycles since the machine started.
uint64_t ClockCycles();
// The 32-bit counter register: the low bits of the count, wrapping every 14.56 s.
unsigned int ClockCount();

typedef void ClockEventFunc(void *arg);
// Runs func(arg) once the clock reaches `cycle`, as an interrupt: no thread runs meanwhile and
// it must not block. Events of the same cycle run in the order they were scheduled. The id
// (above 0) cancels it.
int ClockSchedule(uint64_t cycle, ClockEventFunc *func, void *arg);
// False when the event has run or does not exist.
bool ClockCancel(int id);
// The cycle of the earliest event, or UINT64_MAX when none is waiting.
uint64_t ClockNextEvent();
// Virtual time: moves the clock on by `cycles`, running the events that fall due on the way.
// Call it from the running thread. False (and nothing happens) in real time.
bool ClockAdvance(uint64_t cycles);
// One pass of a busy-wait loop. A thread of a processor waits for a short while, so the other
// threads run and the clock moves on (in virtual time once every thread waits), running what
// falls due; elsewhere virtual time moves on a little, real time runs the events already due.
void ClockSpin();

inline uint64_t ClockMsToCycles(uint64_t ms) { return ms * (kEeClockHz / 1000); }
inline uint64_t ClockUsToCycles(uint64_t us) { return us * kEeClockHz / 1000000; }
