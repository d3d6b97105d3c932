#pragma once
#include "platform/gs/Regs.h"
#include <string>

// The register bus's wait limit and what the busy devices wait for, for the machine set-up, the
// devices and tests (Regs.h has the registers).

// How long a program may keep reading an unchanging device register (1000 ms by default).
void RegSetWaitLimit(uint64_t ms);
// What the busy devices wait for, for the messages of waits that fail.
std::string RegDescribeBusy();
