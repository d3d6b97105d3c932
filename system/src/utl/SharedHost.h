#pragma once
#include "utl/Shared.h"

ORV_SHARED_BEGIN

// What a source both processors build asks of the program it is built into. Each program
// defines these once: the game in utl/SharedHostEE.cpp (its lock in os/SharedHostLockEE.cpp,
// beside the critical section), the sound module in iop/synth/SharedHost_IOP.cpp (the tests'
// stand-in module has its own).
struct SharedHost {
    // Reports the text and stops the program. In tests the report may come back, so callers
    // return after it.
    static void Fail(const char *text);
    // "File: <name> Line: <line> Error: <cond>\n" through Fail, the name taken from the path
    // by the program's convention; returns false.
    static bool CheckFailed(const char *file, int line, const char *cond);
    // A report that lets the program go on.
    static void Notify(const char *text);
    // A block of the program's heap, null when it does not fit.
    static void *Alloc(int bytes, const char *name, int align);
    static void Free(void *mem);
    // Blocks the calling thread for about `us` microseconds; the other threads (and the other
    // processor) run meanwhile.
    static void SleepUs(int us);
    // The program's one critical section.
    static void Enter();
    static void Exit();
    // The processor's clock counter.
    static unsigned int Time();
};

ORV_SHARED_END

// Checked in every configuration: false, after the failure report, when the condition fails.
#define SHARED_CHECK(cond) ((cond) ? true : SharedHost::CheckFailed(__FILE__, __LINE__, #cond))
