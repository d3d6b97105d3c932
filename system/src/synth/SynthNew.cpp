#include "synth/Synth.h"

// The platform back end supplies the synth it plays through. Without one the silent synth
// stands in, so a configuration that asks for sound still starts.
Synth *Synth::New() { return new Synth; }
