#pragma once
#include "platform/sif/SifDma.h"

// The link's transfers and heap blocks seen from the machine set-up and tests (SifDma.h has
// the calls).

// Transfers still in progress, and heap blocks the main processor holds.
int SifDmaPending();
int SifIopHeapBlocks();
// Transfers forgotten; the heap blocks stay the program's.
void SifDmaPowerOn();
