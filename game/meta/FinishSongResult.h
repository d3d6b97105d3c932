#pragma once
#include "utl/Symbol.h"

// What a finished career song earned, for the scripts; the states of each difficulty played
// add to one record.
struct FinishSongResult {
    FinishSongResult() : mChanged(0), mNewStatus(0), mStatusCash(0), mStarCash(0) {}
    // Non-zero when a new high score or a gold song was recorded.
    int mChanged;
    Symbol mUnlockedVenue;
    // 0 when the status did not rise.
    int mNewStatus;
    int mStatusCash;
    int mStarCash;
    Symbol mAward;
};
