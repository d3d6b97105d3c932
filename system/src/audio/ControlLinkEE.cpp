// The main program's side of the control link's hooks: failures and notices through the debug
// service, the global critical section, and waits that block on the clock.
#include "os/CritSec.h"
#include "os/Debug.h"
#include "os/Timer.h"
#include "platform/ee/ClockControl.h"
#include "platform/ee/Kernel.h"
#include "audio/ControlLink.h"

namespace {

void Wake(void *arg) { iSignalSema((int)(intptr_t)arg); }

} // namespace

void CtlHostFail(const char *text) { TheDebug.Fail(text); }

void CtlHostNotify(const char *text) { TheDebug.Notify(text); }

void CtlHostSleepUs(int us) {
    if (us <= 0) return;
    // Blocks rather than spinning, so that the sound processor's threads run meanwhile.
    SemaParam p = {};
    p.maxCount = 1;
    int sema = CreateSema(&p);
    if (sema < 0) {
        Timer::Sleep((us + 999) / 1000);
        return;
    }
    ClockSchedule(ClockCycles() + ClockUsToCycles((uint64_t)us), Wake, (void *)(intptr_t)sema);
    WaitSema(sema);
    DeleteSema(sema);
}

void CtlHostEnter() { CritSecEnter(); }

void CtlHostExit() { CritSecExit(); }

unsigned int CtlHostTime() { return ClockCount(); }
