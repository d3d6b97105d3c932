#pragma once
#include "platform/ee/Clock.h"
#include <mutex>

// The clock's controls, for the machine set-up, the devices, tools and tests: the mode, and the
// one queue of timed events (Clock.h says how time moves). A program asks for timed events
// through the console's calls (alarms, thread delays, the vertical-blank callback), which put
// theirs here.

enum ClockMode { kClockVirtual = 0, kClockReal = 1 };

// Virtual time is the default; the program chooses real time before anything runs. Switching
// keeps the count going from where it is.
void ClockSetMode(ClockMode mode);
ClockMode ClockGetMode();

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
// A device's step is one act of the hardware: while a thread holds the devices' lock its clock
// reads run no events and never give its processor up, where a thread that took over could
// wait for that lock for ever. Counted per thread; the devices' lock holds it.
void ClockHoldTurn();
void ClockReleaseTurn();

// A device's own lock that holds the turn while it is held: a clock read under it runs no event
// that could want the same lock, and hands over to no thread that could.
class ClockTurnMutex {
public:
    void lock() {
        mMutex.lock();
        ClockHoldTurn();
    }
    void unlock() {
        ClockReleaseTurn();
        mMutex.unlock();
    }

private:
    std::mutex mMutex;
};
