#pragma once
#include "iop/synth/System_IOP.h"
#include "iop/synth/Voice_IOP.h"
#include <cstddef>

namespace SynthIop {

// One playing instance of a sound already in sound RAM, under the main program's id. It owns
// a voice only while it plays; every poll it reports where the voice is (opcode 9), and once,
// when the sound has ended, that it has (opcode 11).
class Sample {
public:
    static void *operator new(size_t size);
    static void operator delete(void *mem);
    static void Init();
    static void Terminate();

    Sample(int id, unsigned int addr, int sampleRate);
    ~Sample();

    // A restart stops what plays first.
    void Start();
    void Stop();
    void Pause(bool pause);
    void SetVolumePan(const VolumePan &volPan);
    void SetSpeed(int speed);
    void SetADSR(const Ps2ADSR &adsr);
    // Both take effect at the next start.
    void SetFXCore(FXCore core);
    void SetStartOffset(int bytes);
    void Poll();

    int ID() const { return mID; }
    int StartOffset() const { return mStartOffset; }
    bool Started() const { return mStarted; }
    Voice *GetVoice() const { return mVoice; }

    static IopPool *sSamplePool;

private:
    int32_t mID;
    uint32_t mAddr;
    int32_t mStartOffset;
    int32_t mSampleRate;
    bool mStarted;
    VolumePan mVolPan;
    int32_t mSpeed;
    Ps2ADSR mADSR;
    FXCore mFXCore;
    Voice *mVoice;
};

void SampleInit();
void SampleTerminate();
// Not on the console: the table and pool given back without looking at what was live.
void SampleReset();
void SampleCreate(int id, unsigned int addr, int sampleRate);
void SampleDestroy(int id);
void SampleStart(int id);
void SampleStop(int id);
void SamplePause(int id, bool pause);
void SampleSetVolumePan(int id, const VolumePan &volPan);
void SampleSetSpeed(int id, int speed);
void SampleSetADSR(int id, const Ps2ADSR &adsr);
void SampleSetFX(int id, int core);
void SampleSetStartOffset(int id, int bytes);
void SamplePoll();
// The first sample with that id, or null.
Sample *SampleFind(int id);

} // namespace SynthIop
