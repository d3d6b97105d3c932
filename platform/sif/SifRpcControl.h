#pragma once
#include "platform/sif/SifRpc.h"

// The link seen from the machine set-up, the devices and tests (SifRpc.h has the calls).

// How long a transfer of `bytes` takes, in main-processor cycles: a fixed latency and then
// 16 bytes each 128 cycles (about 37 MB/s).
unsigned long long SifRpcTransferCycles(int bytes);
// Binds and calls in flight.
int SifRpcPending();
// Where a fault of the link's users goes (a call refused on receipt, a loop on the wrong
// thread). The default prints the text and aborts.
typedef void SifFaultFunc(const char *text);
void SifSetFaultHandler(SifFaultFunc *func);
// Reports a fault of the link's users (its transfers too) to that handler.
void SifReportFault(const char *text);
