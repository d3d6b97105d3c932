// What the sources shared with the main program need of the module: their failures stop the
// module, their notices are printed, their blocks come from the sound processor's heap, their
// waits give up the processor, and each received batch is handled in the module's lock.
#include "iop/synth/IopBuild.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "platform/iop/IopKernel.h"
#include "utl/SharedHost.h"
#include <cstring>

namespace SynthIop {

void SharedHost::Fail(const char *text) { FAIL("%s", text); }

// By the module's own convention: the source file's name without its folder or extension.
bool SharedHost::CheckFailed(const char *file, int line, const char *cond) {
    const char *name = file;
    for (const char *c = file; *c; c++)
        if (*c == '/' || *c == '\\') name = c + 1;
    const char *dot = strrchr(name, '.');
    int length = dot ? (int)(dot - name) : (int)strlen(name);
    FAIL("File: %.*s Line: %d Error: %s\n", length, name, line, cond);
}

void SharedHost::Notify(const char *text) { Iop::printf("%s\n", text); }

void *SharedHost::Alloc(int bytes, const char *, int) { return IopAlloc(bytes); }

void SharedHost::Free(void *mem) { IopFree(mem); }

void SharedHost::SleepUs(int us) { Iop::DelayThread(us); }

void SharedHost::Enter() { CritSecEnter(); }

void SharedHost::Exit() { CritSecExit(); }

unsigned int SharedHost::Time() { return Iop::GetSystemTimeLow(); }

} // namespace SynthIop
