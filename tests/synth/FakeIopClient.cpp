// The control link's client, built for the test module as the sound module builds it.
#include "synth/FakeIopBuild.h"
#include "synth/ControlClient.cpp"
