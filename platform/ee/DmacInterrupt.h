#pragma once
#include "platform/ee/DmacHandlers.h"

// The DMA interrupt seen from the register bus, the DMA controller and the machine set-up
// (DmacHandlers.h has the kernel's calls).

// The register as the processor reads it, and a write: status bits clear where a 1 is written,
// mask bits flip where a 1 is written (the console's rule).
uint32_t DmacStatusRead();
void DmacStatusWrite(uint32_t value);
// For the controller: a channel finished (call it from a clock event), or other status bits
// (stall, MFIFO empty, bus error) came up.
void DmacChannelDone(int channel);
void DmacStatusRaise(uint32_t bits);
// No handlers, everything masked and clear (tests).
void DmacHandlersReset();
