// The control link's client, built for the test module as the sound module builds it.
#include "audio/FakeIopBuild.h"
#include "audio/ControlClient.cpp"
