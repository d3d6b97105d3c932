#pragma once
#include "iop/synth/IopBuild.h"
#include "audio/ControlLink.h"

namespace SynthIop {

// The synth layer: the sound library brought up and the main program's server bound (on the
// poll thread, once), the pools made by the first message, the poll every 5 ms, the dispatch
// of each received message, and the shutdown.
void SynthInit();
void SynthPoll();
void SynthTerminate();
void SynthDispatch(int op, const unsigned char *data, int size);
// Writes (volume as unsigned 16 bits) >> 1 to both cores' master volumes.
void SetMasterVolume(short volume);
bool SynthInited();

// Not on the console: everything the module holds given back and its state as at load, so
// that it can be loaded afresh (tests, the fuzz target); safe after a failure stopped it.
void SynthReset();

} // namespace SynthIop
