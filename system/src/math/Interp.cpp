/*
 * Evaluates straight and arctangent curves from coefficients that Reset works out, so Eval does no
 * division. The arctangent curve first maps x through its own line.
 */
#include "math/Interp.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <cmath>

void LinearInterpolator::Reset(float y0, float y1, float x0, float x1) {
    mY0 = y0;
    mY1 = y1;
    mX0 = x0;
    mX1 = x1;
    // Nearly equal x ends would divide by about 0; a slope of 0 makes Eval return y0 everywhere.
    mSlope = std::fabs(x1 - x0) < 1e-6f ? 0.0f : (y1 - y0) / (x1 - x0);
    mIntercept = y0 - x0 * mSlope;
}

float LinearInterpolator::Eval(float x) { return mSlope * x + mIntercept; }

ATanInterpolator::ATanInterpolator(float y0, float y1, float x0, float x1, float severity)
    : mLinear(0, 0, 0, 0), mScale(0), mOffset(0), mSeverity(0) {
    Reset(y0, y1, x0, x1, severity);
}

void ATanInterpolator::Reset(float y0, float y1, float x0, float x1, float severity) {
    mLinear.Reset(-severity, severity, x0, x1);
    mY0 = y0;
    mY1 = y1;
    mX0 = x0;
    mX1 = x1;
    mSeverity = severity;
#ifdef ORV_DEBUG
    if (severity <= 0.001f) DebugFail(MakeString("ATanInterpolator: severity (%f) too small.", severity));
#endif
    // The arctangent spans 2 * atan(severity) over the range, so this scale and the midpoint
    // offset land the ends on y0 and y1.
    mScale = (y1 - y0) / (2 * std::atan(severity));
    mOffset = y0 + (y1 - y0) / 2;
}

float ATanInterpolator::Eval(float x) { return std::atan(mLinear.Eval(x)) * mScale + mOffset; }
