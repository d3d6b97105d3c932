#pragma once
#include "platform/iop/IopBoot.h"

// The processor reset stand-in seen from tests (IopBoot.h has the calls).

// What the stand-in did, for tests.
int IopRebootCount();
const char *IopRebootImage();
// The next `reboot` reboot requests and `sync` sync requests answer 0 (busy).
void IopSetBusyAnswers(int reboot, int sync);
