/*
 * Steps a paused song's time by the stick each poll; half deflection moves it 31.25 ms.
 */
#include "game/play/Shuttle.h"
#include "os/Joypad.h"
#include <algorithm>

float Shuttle::Poll() {
    if (!mActive) return mMs;
    JoypadData *pad = JoypadGetData(mPlayer);
    if (!pad) return mMs;
    float x = pad->mSticks[0][0];
    float x5 = x * x * x * x * x;
    mMs = std::min(mEndMs, std::max(0.0f, mMs + x5 * 1000.0f));
    return mMs;
}
