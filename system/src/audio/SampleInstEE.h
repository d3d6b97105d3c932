#pragma once
#include "audio/ControlLink.h"
#include "audio/SampleInst.h"
#include <cstddef>

class SynthSamplePs;

// One voice of a sample whose data is in sound memory. It mirrors itself on the sound module
// as a sample record under an id of its own (never reused) and sends every change there. The
// module's answers (the play offset while it sounds, a done report when it stops by itself)
// arrive on the audio server thread, are stored in tables reserved for the configured number
// of voices and applied once a frame, so IsPlaying and GetProgress never wait.
class SampleInstEE : public SampleInst {
public:
    explicit SampleInstEE(const SynthSamplePs *sample);
    virtual ~SampleInstEE();
    static void *operator new(size_t bytes);
    static void operator delete(void *mem, size_t bytes);

    // True from the start until the first look after the module's done report.
    virtual bool IsPlaying();
    virtual void Pause(bool pause);
    virtual void SetADSR(const ADSR &adsr);
    // For the starts that follow.
    virtual void SetFXCore(FXCore core);
    virtual float GetProgress();
    virtual void SetStartProgress(float progress);

    int ID() const { return mID; }

    // Reserves the tables for the configuration's sample voices.
    static void Init();
    // Once a frame inside the critical section: done reports become visible, reports of
    // instances that are gone are forgotten.
    static void PollAll();
    // From the audio server thread, inside the critical section.
    static void UpdateAddr(int id, int offset);
    static void SetDone(int id);

protected:
    virtual void StartImpl();
    virtual void StopImpl();
    virtual void SetVolumeImpl(float ratio);
    virtual void SetPanImpl(float pan);
    virtual void SetSpeedImpl(float speed);

private:
    void SendVolPan();

    int mID;
    bool mPlaying;
    float mProgress;
    int mSize;
    int mRate;
    // Kept so pan changes stay continuous.
    VolumePan mVolPan;
};
