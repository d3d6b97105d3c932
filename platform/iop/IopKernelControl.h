#pragma once
#include "platform/iop/IopKernel.h"
#include <string>

// The sound processor's kernel seen from the host: its console's output, and the threads it
// holds (IopKernel.h has the calls).

namespace Iop {

// The sound processor's threads that exist now.
int NumThreads();

} // namespace Iop

// The host's side of the sound processor's console: while a capture is set, everything printed
// is appended to it; with echo off it is not also written to standard error.
void IopConsoleCapture(std::string *into, bool echo = false);
