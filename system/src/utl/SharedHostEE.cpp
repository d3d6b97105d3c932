// The game's side of what the sources it shares with the sound module ask of their program:
// failures and notices through the failure entry, blocks of the engine's heaps, the counter
// register, and waits that block on the clock. The lock, the global critical section, is os's
// (os/SharedHostLockEE.cpp).
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include "utl/SharedHost.h"
#include "utl/Timer.h"
#include <cstdint>

namespace {

void Wake(void *arg) { iSignalSema((int)(intptr_t)arg); }

} // namespace

void SharedHost::Fail(const char *text) { DebugFail(text); }

bool SharedHost::CheckFailed(const char *file, int line, const char *cond) { return ::CheckFailed(file, line, cond); }

void SharedHost::Notify(const char *text) { DebugNotify(text); }

void *SharedHost::Alloc(int bytes, const char *name, int align) { return MemAlloc(bytes, name, align); }

void SharedHost::Free(void *mem) { MemFree(mem); }

void SharedHost::SleepUs(int us) {
    if (us <= 0) return;
    // Blocks rather than spinning, so that the sound processor's threads run meanwhile.
    SemaParam p = {};
    p.maxCount = 1;
    int sema = CreateSema(&p);
    if (sema < 0) {
        Timer::Sleep((us + 999) / 1000);
        return;
    }
    // Woken on the clock itself rather than by the kernel's alarms, which count whole lines of
    // 63.6 us: the shutdown handshake's 10 ms polls would last 10.04 ms and move every later
    // event, the end of the recorded mix among them.
    ClockSchedule(ClockCycles() + ClockUsToCycles((uint64_t)us), Wake, (void *)(intptr_t)sema);
    WaitSema(sema);
    DeleteSema(sema);
}

unsigned int SharedHost::Time() { return ClockCount(); }
