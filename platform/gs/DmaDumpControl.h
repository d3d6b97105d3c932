#pragma once
#include "platform/gs/DmaDump.h"
#include <string>

// Which transfer is saved, for the machine set-up and tests, and the DMA controller's side of
// the saving.

// "-dma_dump FILE[@N]": saves the N-th VIF1 chain (the first without @N), making FILE's folder
// when it is missing. False with the reason for a bad option or a folder that cannot be made.
// An empty one turns saving off.
bool DmaDumpRequest(const char *option, std::string &error);
// Whether the chain asked for is saved: false, with the reason, when it never came (the
// program sent fewer chains), never ended or could not be written. True when none was asked.
bool DmaDumpOutcome(std::string &error);

// For the DMA controller: a VIF1 chain starts; the recorder to fill, or null when this one is
// not to be saved. Finished (written out) when the transfer stops, however it stops.
DmaDump *DmaDumpChainStarted();
void DmaDumpChainStopped(DmaDump *dump);
