#include "math/Decibels.h"
#include "utl/Fail.h"
#include <cmath>

namespace {
// Silence: the floor of the audio engine's gain range.
const float kSilenceDb = -96.0f;
}

float DbToRatio(float db) {
    if (db <= kSilenceDb) return 0.0f;
    return powf(10.0f, db / 20.0f);
}

float RatioToDb(float ratio) {
    ORV_ASSERT(ratio >= 0.0f);
    if (!(ratio > 0.0f)) return kSilenceDb;
    return 20.0f * log10f(ratio);
}
