#pragma once
// Included first by every file of the sound module: the sources it shares with the main program
// are the sound processor's build of them here (ORV_IOP, which the module's libraries also get
// on their compile line), their names in the module's namespace, SynthIop. The module shares
// names with the main program (SystemInit, Timer, Stream, Mic, FAIL, Voice); the namespace
// keeps the two programs apart in one process. No header of the main program's may be included
// before this one.
#if defined(ORV_SHARED_BEGIN) && !defined(ORV_IOP)
#error "the sound module's files include iop/synth/IopBuild.h first"
#endif
#ifndef ORV_IOP
#define ORV_IOP 1
#endif
#include "utl/Shared.h"
