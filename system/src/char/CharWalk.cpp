#include "char/CharWalk.h"

namespace {

// A stage walk's start and stop, and a stride, as the walk clips take them.
const float kWalkFixedSeconds = 1.0f;
const float kWalkSecondsPerUnit = 0.02f;

} // namespace

void CharWalk::Start(const std::vector<Waypoint *> &path, int, int, int, int) {
    mPath = path;
    mState = path.empty() ? kIdle : kWalking;
}

float CharWalk::Estimator(float &perUnit) {
    perUnit = kWalkSecondsPerUnit;
    return kWalkFixedSeconds;
}
