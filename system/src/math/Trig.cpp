#include "math/Trig.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

namespace {
const int kDefaultSteps = 32;
const float kPi = 3.1415927f;
const float kHalfPi = 1.5707964f;
const float kTwoOverPi = 0.63661975f;
const float kBigStep = 0.024543693f;    // 2 pi / 256
const float kBigPerRadian = 40.743664f; // 256 / (2 pi)
// Beyond this the quarter-turn count no longer fits an int; such angles are reduced first.
const float kReduceLimit = 1.0e8f;
}

int gSinTableSize = kDefaultSteps;
float *gSinTable = nullptr;
float *gSinGradients = nullptr;
float gSinTableConversion = (kDefaultSteps + kDefaultSteps) / kPi;
float gBigSinTable[256];

void TrigTableInitSize(int steps) {
    // A table needs at least one step; Sine would index outside a smaller one.
    if (steps < 1) {
        DebugFail(MakeString("sin_table_size %d must be at least 1", steps));
        return;
    }
    TrigTableTerminate();
    gSinTableSize = steps;
    gSinTableConversion = (float)(steps + steps) / kPi;
    gSinTable = new float[steps + 1];
    gSinGradients = new float[steps + 1];
    float step = kHalfPi / (float)steps;
    for (int i = 0; i < steps; i++) gSinTable[i] = sinf((float)i * step);
    gSinTable[steps] = 1.0f;
    for (int i = 0; i <= steps - 2; i++) gSinGradients[i] = gSinTable[i + 1] - gSinTable[i];
    // The last step is flat: peaks and troughs hold within one step of them.
    gSinGradients[steps] = 0.0f;
    if (steps >= 1) gSinGradients[steps - 1] = 0.0f;
    for (int i = 0; i < 256; i++) gBigSinTable[i] = sinf((float)i * kBigStep);
}

void TrigTableTerminate() {
    delete[] gSinTable;
    delete[] gSinGradients;
    gSinTable = nullptr;
    gSinGradients = nullptr;
}

float Lookup(float steps) {
    // Rounding at a quadrant edge can land a hair outside 0..N; stay inside the table.
    if (!(steps >= 0.0f)) steps = 0.0f;
    if (steps > (float)gSinTableSize) steps = (float)gSinTableSize;
    int i = (int)steps;
    return gSinTable[i] + (steps - (float)i) * gSinGradients[i];
}

float Sine(float x) {
    if (!(x > -kReduceLimit && x < kReduceLimit)) {
        if (std::isnan(x) || std::isinf(x)) return NAN;
        x = fmodf(x, kPi + kPi);
    }
    int k = (int)(x * kTwoOverPi);
    float r = x - (float)k * kHalfPi;
    if (r < 0.0f) {
        r += kHalfPi;
        k -= 1;
    }
    float f = r * gSinTableConversion;
    float n = (float)gSinTableSize;
    switch (k & 3) {
    case 0: return Lookup(f);
    case 1: return Lookup(n - f);
    case 2: return -Lookup(f);
    default: return -Lookup(n - f);
    }
}

float Cosine(float x) { return Sine(x + kHalfPi); }

float FastSin(float x) {
    if (x < 0.0f) return -FastSin(-x);
    if (!(x < kReduceLimit)) {
        if (std::isnan(x) || std::isinf(x)) return NAN;
        x = fmodf(x, kPi + kPi);
    }
    // Below the reduce limit the step count can pass an int's range.
    return gBigSinTable[(long long)(x * kBigPerRadian + 0.49999f) & 255];
}

float FastCos(float x) { return FastSin(x + kHalfPi); }
