#pragma once
#include "utl/Symbol.h"

// One practice section of a song: the song database builds them from the song's section
// events, the end of each at the start of the next.
struct PracticeSection {
    Symbol mName;
    int mStartTick;
    int mEndTick;
    float mStartMs;
    float mEndMs;
    // 1 when built; cleared for the sections that hold a gem of the player's part.
    int mEmpty;
};
