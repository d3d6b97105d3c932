// The control link's client, built from the main program's source for the sound processor.
#include "iop/synth/IopBuild.h"
#include "audio/ControlClient.cpp"
