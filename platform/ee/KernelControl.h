#pragma once
#include "platform/ee/Kernel.h"

// The kernel stand-in seen from the machine set-up, the devices and tests (Kernel.h has the
// calls).

// The clock cycles of that many horizontal-sync periods.
unsigned long long AlarmCycles(unsigned short time);

// What to do when every thread waits in virtual time and nothing is scheduled (the blocking
// call then returns -1). The default prints the text and aborts.
void KernelSetFaultHandler(void (*handler)(const char *text));
