// The configuration each processor keeps: the main program's filled by its synth, the sound
// module's by the first message.
#include "audio/ControlLink.h"

ORV_SHARED_BEGIN

SynthConfig TheSynthConfig;

ORV_SHARED_END
