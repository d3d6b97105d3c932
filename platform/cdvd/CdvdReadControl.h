#pragma once
#include "platform/cdvd/CdvdRead.h"

// The drive's faults and speed, for the machine set-up and tests (CdvdRead.h has the calls).

// The stand-in's controls. The next `count` reads (sector reads, and stream reads) end with
// `code` (count -1: every read).
void CdvdInjectReadErrors(int count, int code);
// Every read (and streaming) takes `factor` times its usual time (a slow drive); 1 is the
// default.
void CdvdSetSlowness(int factor);
int CdvdReadCount();
// Forgets the layout and the faults; a read in flight is dropped.
void CdvdResetDrive();
