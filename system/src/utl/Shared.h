#pragma once

// The sources both processors build: the control link and its records, the pitch, the envelope
// registers, the effect cores, the ring and the pool. The game compiles them into its libraries
// as they are; the sound module compiles the same files once more with ORV_IOP defined, which
// puts every name they declare into the module's namespace, SynthIop, so the two copies never
// meet in one program. What they need of the program around them is in SharedHost.h.
#ifdef ORV_IOP
#define ORV_SHARED_BEGIN namespace SynthIop {
#define ORV_SHARED_END }
#else
#define ORV_SHARED_BEGIN
#define ORV_SHARED_END
#endif
