/*
 * The three hooks start null, so BeatMatchSoundsAvailable says no at first.
 */
#include "beatmatch/BeatMatchSounds.h"

BeatMatchSoundHooks gBeatMatchSoundHooks = {nullptr, nullptr, nullptr};
