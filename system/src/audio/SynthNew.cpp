#include "audio/SynthEE.h"

// The console synth; SynthInit makes the silent one instead when the configuration asks.
Synth *Synth::New() { return new SynthEE; }
