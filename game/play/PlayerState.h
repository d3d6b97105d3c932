#pragma once

// A player's star-phrase state.
enum PhraseState {
    kPhraseNone = 0,
    kPhraseMissed = 1,
    kPhraseCapturing = 2,
    kPhraseCaptured = 3,
};

// What a performer's track shows of it each frame: six 32-bit fields, zeroed by the caller
// before a performer fills it.
struct PlayerState {
    int mCrowdWarning;
    int mStarPowerReady;
    // The whammy bar, from -1 (fully pressed) to 0.
    float mWhammy;
    // Whammying a star-phrase sustain recharges star power.
    int mWhammyRecharging;
    int mPhraseState;
    int mBaseMultiplier;
};

static_assert(sizeof(PlayerState) == 24, "the player state is six 32-bit fields");
