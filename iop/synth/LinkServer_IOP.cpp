// The control link's server, built from the main program's source for the sound processor.
#include "iop/synth/IopBuild.h"
#include "audio/ControlServer.cpp"
