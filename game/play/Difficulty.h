#pragma once

// A player's difficulty, the easiest first; the crowd settings and star thresholds of the
// scoring are keyed by its integer value.
enum Difficulty {
    kDifficultyEasy = 0,
    kDifficultyMedium = 1,
    kDifficultyHard = 2,
    kDifficultyExpert = 3,
};

const int kNumDifficulties = 4;
