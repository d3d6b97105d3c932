#pragma once
// Included first by every file of the sound module: the control link's names go into the
// module's namespace, SynthIop, and its SIF calls are the sound processor's. The module shares
// names with the main program (SystemInit, Timer, Stream, Mic, FAIL, Voice); the namespace
// keeps the two programs apart in one process. No header of the main program's synth may be
// included before this one.
#ifdef ORV_CTL_NAMESPACE
#error "the sound module's files include iop/synth/IopBuild.h first"
#endif
#define ORV_CTL_NAMESPACE SynthIop
#define ORV_CTL_HOST "iop/synth/IopHost.h"
