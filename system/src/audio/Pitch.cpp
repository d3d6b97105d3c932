#include "audio/Pitch.h"
#include <cmath>
#include <cstdint>

ORV_SHARED_BEGIN

float CalcSpeedFromTranspose(float semitones) { return powf(2.0f, semitones / 12.0f); }

int CalcPitch(int sampleRate) {
    // In 64 bits: a rate above 524 kHz would overflow the product, and never plays anyway.
    return (int)((int64_t)sampleRate * 4096 / 48000);
}

int CalcPitchFromSpeed(int sampleRate, int speedPerMille) {
    return (int)((int64_t)CalcPitch(sampleRate) * speedPerMille / 1000);
}

ORV_SHARED_END
