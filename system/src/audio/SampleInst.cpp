/*
 * Keeps the layers of volume, pan and speed for a voice and hands their combination to the
 * platform's Impl methods on each change.
 */
#include "audio/SampleInst.h"
#include "math/Decibels.h"

SampleInst::SampleInst()
    : mVolume(1), mBankVolume(1), mFaderVolume(1), mPan(0), mBankPan(0), mSpeed(1), mBankSpeed(1) {}

void SampleInst::Start() {
    Stop();
    StartImpl();
}

void SampleInst::Stop() {
    // StopImpl is reached only while the voice plays, so stopping twice is harmless.
    if (IsPlaying()) StopImpl();
}

void SampleInst::SetVolume(float db) {
    mVolume = DbToRatio(db);
    UpdateVolume();
}

void SampleInst::SetBankVolume(float db) {
    mBankVolume = DbToRatio(db);
    UpdateVolume();
}

void SampleInst::SetFaderVolume(float db) {
    mFaderVolume = DbToRatio(db);
    UpdateVolume();
}

// Ratios of 0.5, 0.5 and 1 give 0.25; one silent layer silences the voice.
void SampleInst::UpdateVolume() { SetVolumeImpl(mVolume * mBankVolume * mFaderVolume); }

void SampleInst::SetPan(float pan) {
    mPan = pan;
    // The sum is not limited here.
    SetPanImpl(mPan + mBankPan);
}

void SampleInst::SetBankPan(float pan) {
    mBankPan = pan;
    SetPanImpl(mPan + mBankPan);
}

void SampleInst::SetSpeed(float speed) {
    mSpeed = speed;
    SetSpeedImpl(mSpeed * mBankSpeed);
}

void SampleInst::SetBankSpeed(float speed) {
    mBankSpeed = speed;
    SetSpeedImpl(mSpeed * mBankSpeed);
}
