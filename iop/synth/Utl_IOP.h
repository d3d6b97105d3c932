#pragma once
// What the module builds of the main program's sources, the sound processor's build of them: the
// fixed-size pool, the streaming byte ring and the pitch functions (so both processors compute
// the same pitch from a rate and a speed). Nothing else of the main program comes with them.
#include "iop/synth/IopBuild.h"
#include "audio/Pitch.h"
#include "utl/Pool.h"
#include "utl/StreamingBuffer.h"
#include <cstdint>
