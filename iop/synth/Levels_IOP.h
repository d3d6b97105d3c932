#pragma once
#include "iop/synth/IopBuild.h"

namespace SynthIop {

// The output level meters: the chip's output captured continuously into a ring of six rounds
// of six 1,024-byte areas; once per pass over the ring the last round's levels go to the main
// program (opcode 10).
void LevelsStart();
void LevelsStop();
bool LevelsRunning();
void LevelsPoll();
// Over 512 pairs: the mean and the peak of |a + b|.
void LevelsAnalyze(const short *a, const short *b, unsigned int &average, unsigned int &peak);

} // namespace SynthIop
