/*
 * Turns one play of an effect into a set of voices and sends every later control to all of them.
 * The constructor makes the voices and gives them their bank values. Pan and speed are also kept
 * here, and Start applies them again before any voice starts. Volumes go straight to the voices
 * and are not kept.
 */
#include "audio/SfxInst.h"
#include "audio/Pitch.h"
#include "audio/SampleInst.h"
#include "audio/Sfx.h"
#include "audio/SynthSample.h"
#include "utl/Mem.h"

void *SfxInst::operator new(size_t bytes) { return MemOrPoolAlloc((int)bytes, "SfxInst"); }

void SfxInst::operator delete(void *mem, size_t bytes) { MemOrPoolFree((int)bytes, mem); }

SfxInst::SfxInst(Sfx *sfx) : mSfx(sfx), mPan(0), mSpeed(1) {
    for (SfxMap &map : sfx->Maps()) {
        SynthSample *sample = map.mSample;
        // A mapping without a sample or a voice is skipped, so voice indexes need not match
        // mapping indexes.
        if (!sample) continue;
        SampleInst *voice = sample->NewInst();
        if (!voice) continue;
        voice->SetBankVolume(map.mVolume);
        voice->SetBankPan(map.mPan);
        voice->SetBankSpeed(CalcSpeedFromTranspose(map.mTranspose));
        voice->SetFXCore(map.mFXCore);
        map.mADSR.SyncPacked();
        voice->SetADSR(map.mADSR);
        mSampleInsts.push_back(voice);
    }
}

SfxInst::~SfxInst() {
    // The instance owns its voices.
    for (SampleInst *voice : mSampleInsts) delete voice;
}

void SfxInst::Start() {
    SetPan(mPan);
    SetSpeed(mSpeed);
    for (SampleInst *voice : mSampleInsts) {
        voice->SetStartProgress(0);
        voice->Start();
    }
}

void SfxInst::Stop() {
    for (SampleInst *voice : mSampleInsts) voice->Stop();
}

void SfxInst::Pause(bool pause) {
    for (SampleInst *voice : mSampleInsts) voice->Pause(pause);
}

bool SfxInst::IsRunning() const {
    for (SampleInst *voice : mSampleInsts) {
        if (voice->IsPlaying()) return true;
    }
    // An instance without voices counts as ended at once.
    return false;
}

void SfxInst::SetVolume(float db) {
    for (SampleInst *voice : mSampleInsts) voice->SetVolume(db);
}

void SfxInst::SetFaderVolume(float db) {
    for (SampleInst *voice : mSampleInsts) voice->SetFaderVolume(db);
}

void SfxInst::SetPan(float pan) {
    mPan = pan;
    for (SampleInst *voice : mSampleInsts) voice->SetPan(pan);
}

void SfxInst::SetSpeed(float speed) {
    mSpeed = speed;
    for (SampleInst *voice : mSampleInsts) voice->SetSpeed(speed);
}

// Replaces the stored speed rather than multiplying it, so the last of SetSpeed and SetTranspose
// wins.
void SfxInst::SetTranspose(float semitones) { SetSpeed(CalcSpeedFromTranspose(semitones)); }
