#pragma once
#include "utl/Shared.h"

ORV_SHARED_BEGIN

// Transposition to speed, and speed to the sound chip's pitch register (4096 plays at the
// output rate of 48 kHz). The sound module compiles this file too, so both processors agree on
// every pitch value.

// 2^(semitones / 12).
float CalcSpeedFromTranspose(float semitones);
// sampleRate x 4096 / 48000, truncated toward zero.
int CalcPitch(int sampleRate);
// CalcPitch(sampleRate) x speedPerMille / 1000, truncated toward zero; the pitch comes first so
// the product stays within 32 bits.
int CalcPitchFromSpeed(int sampleRate, int speedPerMille);

ORV_SHARED_END
