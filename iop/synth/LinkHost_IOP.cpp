// What the control link needs of the module: its failures stop the module, its notices are
// printed, its waits give up the processor, and each received batch is handled in the lock.
#include "iop/synth/IopBuild.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "platform/iop/IopKernel.h"
#include "audio/ControlLink.h"

namespace SynthIop {

void CtlHostFail(const char *text) { FAIL("%s", text); }

void CtlHostNotify(const char *text) { Iop::printf("%s\n", text); }

void CtlHostSleepUs(int us) { Iop::DelayThread(us); }

void CtlHostEnter() { CritSecEnter(); }

void CtlHostExit() { CritSecExit(); }

unsigned int CtlHostTime() { return Iop::GetSystemTimeLow(); }

} // namespace SynthIop
