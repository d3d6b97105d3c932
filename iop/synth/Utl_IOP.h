#pragma once
// What the module builds of the main program's sources, in its own namespace: the fixed-size
// pool, the streaming byte ring and the pitch functions (so both processors compute the same
// pitch from a rate and a speed). Nothing else of the main program comes with them.
#include "iop/synth/IopBuild.h"
#include <cstdint>

namespace SynthIop {
#include "audio/Pitch.h"
#include "utl/Pool.h"
#include "utl/StreamingBuffer.h"
} // namespace SynthIop
