#pragma once
// The song position of a time (fractional total tick, measure, beat, tick within the beat,
// beats per measure): the task clocks' record, shared with beat matching.
#include "obj/TaskSongPos.h"
