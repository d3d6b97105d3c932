#pragma once
#include "platform/gs/DmaDump.h"
#include <string>

// Which transfer is saved, for the machine set-up and tests, and the DMA controller's side of
// the saving.

// "-dma_dump FILE[@N]": saves the N-th VIF1 chain (the first without @N). False with the
// reason for a bad option. An empty one turns saving off.
bool DmaDumpRequest(const char *option, std::string &error);

// For the DMA controller: a VIF1 chain starts; the recorder to fill, or null when this one is
// not to be saved. Finished (written out) when the transfer stops, however it stops.
DmaDump *DmaDumpChainStarted();
void DmaDumpChainStopped(DmaDump *dump);
