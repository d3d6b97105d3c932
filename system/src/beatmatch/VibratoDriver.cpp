#include "beatmatch/VibratoDriver.h"
#include "beatmatch/BeatMatchAudio.h"
#include "math/Trig.h"
#include <cmath>

namespace {
const float kNoPoll = -99999.0f;
const float kTwoPi = 6.2831855f;
// A longer gap is a jump, not time played.
const float kMaxStepMs = 1000.0f;
} // namespace

VibratoDriver::VibratoDriver(int track, BeatMatchAudio *audio)
    : mTrack(track), mLastPollMs(kNoPoll), mPeriod(250.0f), mPhase(0), mAmplitude(0), mAudio(audio) {}

void VibratoDriver::SetFrequency(float hz) { mPeriod = 1000.0f / hz; }

void VibratoDriver::Poll(float ms) {
    float dt = ms - mLastPollMs;
    if (mLastPollMs == kNoPoll || dt > kMaxStepMs) dt = 0;
    mLastPollMs = ms;
    mPhase += dt * kTwoPi / mPeriod;
    // One remainder rather than a loop of subtractions, which a huge step would never end.
    if (mPhase > kTwoPi) mPhase = std::fmod(mPhase, kTwoPi);
    float speed = FastSin(mPhase) * mAmplitude + 1.0f;
    if (mAudio) mAudio->SetSpeed(mTrack, speed);
}
