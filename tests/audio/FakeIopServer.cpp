// The control link's server, built for the test module as the sound module builds it.
#include "audio/FakeIopBuild.h"
#include "audio/ControlServer.cpp"
