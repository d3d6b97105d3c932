#pragma once
#include "platform/ee/Cdvd.h"

// The disc drive stand-in's settings, for the machine set-up and tests (Cdvd.h has the calls).

// The stand-in's settings. No disc by default: the program runs from the host.
void CdvdSetDiskType(int type);
int CdvdMediaMode();
int CdvdInitCount();
void CdvdSetClockFails(bool fails);
// In virtual time the clock starts at this calendar time (UTC) and runs with the machine's
// clock, so every run reads the same date; in real time it is the host's.
void CdvdSetVirtualStart(time_t utc);
// Back to power-on: no disc, CD media, no start-up calls counted, the clock readable and the
// virtual calendar at its default start.
void CdvdPowerOn();
