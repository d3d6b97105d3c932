#pragma once
#include "utl/Timer.h"

// Sets the conversion factors; they hold the counter's rate from the start anyway.
void TimerPreInit();
// The script functions and the named timers of the `timer` configuration.
void TimerInit();
void TimerTerminate();
