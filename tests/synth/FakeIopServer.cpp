// The control link's server, built for the test module as the sound module builds it.
#include "synth/FakeIopBuild.h"
#include "synth/ControlServer.cpp"
