#include "utl/VarTimer.h"

void VarTimer::Start() {
    if (!Running()) mRawTimer.Start();
}

void VarTimer::Stop() {
    if (Running()) mRawTimer.Stop();
    mAccumMs += mRawTimer.Ms() * mSpeed;
    mRawTimer.Reset();
}

float VarTimer::Ms() {
    float raw = Running() ? mRawTimer.SplitMs() : mRawTimer.Ms();
    return mAccumMs + raw * mSpeed;
}

void VarTimer::Reset(float ms) {
    bool running = Running();
    mRawTimer.Reset();
    mAccumMs = ms;
    if (running) mRawTimer.Start();
}

void VarTimer::SetSpeed(float speed) {
    if (Running()) {
        Stop();
        mSpeed = speed;
        Start();
    } else {
        mSpeed = speed;
    }
}
