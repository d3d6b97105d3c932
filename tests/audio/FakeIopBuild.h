#pragma once
// Included first by the test module's files: the control link's names go into FakeIop, its SIF
// calls are the sound processor's. Nothing of the main program's synth may be included with it.
#define ORV_CTL_NAMESPACE FakeIop
#define ORV_CTL_HOST "audio/FakeIopHost.h"
