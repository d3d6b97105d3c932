#pragma once
#include "audio/FXCore.h"

class ADSR;

// One voice playing one sample. Three layers meet here: the instance's own values, the bank
// values of the mapping that made it, and the fader volume of its sound; the platform form
// receives only their combination (volumes multiplied, pans added, speeds multiplied).
class SampleInst {
public:
    SampleInst();
    virtual ~SampleInst() {}
    virtual bool IsPlaying() = 0;
    virtual void Pause(bool pause) = 0;
    virtual void SetADSR(const ADSR &adsr) = 0;
    virtual void SetFXCore(FXCore core) = 0;
    // The played fraction of the sample, 0 to 1.
    virtual float GetProgress() { return 0; }
    // Where the next start begins, as a fraction of the sample.
    virtual void SetStartProgress(float progress) {}

    // Restarts a voice that still plays.
    void Start();
    void Stop();
    // In dB, kept as ratios (-96 dB and below is silence).
    void SetVolume(float db);
    void SetBankVolume(float db);
    void SetFaderVolume(float db);
    void UpdateVolume();
    void SetPan(float pan);
    void SetBankPan(float pan);
    void SetSpeed(float speed);
    void SetBankSpeed(float speed);

protected:
    virtual void StartImpl() = 0;
    virtual void StopImpl() = 0;
    virtual void SetVolumeImpl(float ratio) = 0;
    virtual void SetPanImpl(float pan) = 0;
    virtual void SetSpeedImpl(float speed) = 0;

private:
    float mVolume;
    float mBankVolume;
    float mFaderVolume;
    float mPan;
    float mBankPan;
    float mSpeed;
    float mBankSpeed;
};
