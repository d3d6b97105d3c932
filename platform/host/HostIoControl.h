#pragma once
#include "platform/host/HostIo.h"

// The file devices' places on this host, for the machine set-up, tools and tests (HostIo.h has
// the calls).

// Where the devices live on this host: "host0:" names resolve under the host root (the working
// folder when empty), "cdrom0:" names under the disc root. Absolute host names stay as they are.
void HostIoSetHostRoot(const char *dir);
void HostIoSetDiscRoot(const char *dir);
// The number of handles open now (tests check nothing leaks).
int HostIoOpenHandles();
