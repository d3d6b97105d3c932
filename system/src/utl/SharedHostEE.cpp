// The game's side of what the sources it shares with the sound module ask of their program:
// failures and notices through the failure entry, blocks of the engine's heaps, the counter
// register, and waits that block on the kernel's alarms. The lock, the global critical section, is os's
// (os/SharedHostLockEE.cpp).
#include "platform/ee/Clock.h"
#include "platform/ee/Kernel.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include "utl/SharedHost.h"
#include "utl/Timer.h"
#include <cstdint>

namespace {

void Wake(int, unsigned short, void *arg) { iSignalSema((int)(intptr_t)arg); }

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
    // The kernel's alarms count whole lines (15,734 a second): round up, so the wait is never
    // shorter than asked; a long wait takes several alarms.
    uint64_t lines = ((uint64_t)us * 15734 + 999999) / 1000000;
    while (lines > 0) {
        unsigned short step = lines > 0xffff ? 0xffff : (unsigned short)lines;
        if (SetAlarm(step, Wake, (void *)(intptr_t)sema) < 0) break;
        WaitSema(sema);
        lines -= step;
    }
    DeleteSema(sema);
}

unsigned int SharedHost::Time() { return ClockCount(); }
