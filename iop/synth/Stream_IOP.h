#pragma once
#include "iop/synth/StreamChannel_IOP.h"

namespace SynthIop {

// The channels of one of the main program's streams, started and stopped together; it asks
// for data when they run low and reports readiness, the end, the position and the slip
// offsets every poll.
class Stream {
public:
    enum State { kBuffering = 0, kReady = 1, kPlaying = 2, kStopped = 3, kFinished = 4 };

    static void *operator new(size_t size);
    static void operator delete(void *mem);

    explicit Stream(const StreamInfoArg &info);
    ~Stream();

    void Play();
    void Stop();
    void SetData(int channel, const unsigned char *data, int bytes);
    void SetSpeed(int speed);
    void SetVolumePan(int channel, const VolumePan &volPan);
    void SetFX(int channel, bool on);
    void SetFXCore(int channel, FXCore core);
    void SetADSR(int channel, const Ps2ADSR &adsr);
    void SetSlipOffset(int channel, int samples);
    void SlipStop(int channel);
    void SetSlipSpeed(int channel, int speed);
    void SetStereoPair(int parent, int child);
    void RequestData();
    void Poll();
    void EndDataTrans() { mWaitingForData = false; }

    int ID() const { return mID; }
    int NumChannels() const { return mNumChans; }
    int GetState() const { return mState; }
    bool WaitingForData() const { return mWaitingForData; }
    // Null for a channel the stream does not have.
    StreamChannel *Channel(int channel) const;

private:
    int32_t mID;
    int32_t mNumChans;
    int32_t mState;
    StreamChannel **mChannels;
    bool mWaitingForData;
};

// The stream and channel-array pools, sized from the configuration.
void StreamInit();
void StreamTerminate();
void StreamReset();

} // namespace SynthIop
