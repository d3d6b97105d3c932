#pragma once
#include "iop/synth/Utl_IOP.h"
#include "iop/synth/Voice_IOP.h"
#include <cstddef>
#include <cstdint>

namespace SynthIop {

// One 16-byte ADPCM block of 28 samples: shift and filter, flags, sample data.
struct VAGBlock {
    uint8_t mShiftFilter;
    uint8_t mFlags;
    uint8_t mData[14];
};

enum VAGFlags {
    kVAGLoopEnd = 0x01,
    kVAGRepeat = 0x02,
    kVAGLoopStart = 0x04,
    // The main program's stream files mark a channel's last block.
    kVAGEndOfStream = 0x80,
};

const int kSPUBufSize = 2048;
const unsigned int kSPUStreamBase = 0x5010;
const int kStagingBytes = 16384;

// One mono channel of a stream: VAG blocks from the main program staged in a 16 KB ring, moved
// 2 KB at a time by DMA into a ring of SPU buffers that a voice loops over. With slip, a
// silent clock voice keeps the stream's true position and an audible voice may play ahead of
// it or behind it.
class StreamChannel {
public:
    enum State { kBuffering = 0, kReady = 1, kPlaying = 2, kStopped = 3, kSuspended = 4, kFinished = 5 };

    static void *operator new(size_t size);
    static void operator delete(void *mem);

    StreamChannel(int sampleRate, bool slip);
    ~StreamChannel();

    void SetParentChannel(StreamChannel *parent) { mParent = parent; }
    StreamChannel *Parent() const { return mParent; }
    void SetData(const unsigned char *data, int bytes);
    // Notes the end of the stream and marks every block to repeat, in place.
    void SetLoops(unsigned char *data, int bytes);
    bool NeedsData() const;
    int BytesNeeded() const;
    void Play();
    void Stop();
    void SetSpeed(int speed);
    void SetSlipSpeed(int speed);
    void SetVolumePan(const VolumePan &volPan);
    void SetFX(bool fx);
    void SetFXCore(FXCore core);
    void SetADSR(const Ps2ADSR &adsr);
    void SlipStop();
    void SetSlipOffset(int samples);
    int PlayedBlocks() const;
    bool IsInBuffer(unsigned int addr) const;
    void Suspend(bool suspend);
    bool IsSuspended() const { return mState == kSuspended; }
    void Poll();
    void TrySendToSPU();
    void SendToSPUDone();
    static void VAGZeroPad(unsigned char *data, int bytes);

    int GetState() const { return mState; }
    bool SlipEnabled() const { return mSlipEnabled; }
    int SlipOffset() const { return mSlipOffset; }
    int NumBuffers() const { return mNumBuffers; }
    unsigned int BaseAddr() const { return mSPUBaseAddr; }
    bool EndOfData() const { return mEndOfData; }
    Voice *AudibleVoice() const { return mVoice; }
    Voice *ClockVoice() const { return mClockVoice; }
    unsigned int PlayAddr() const { return mPlayAddr; }
    int SampleRate() const { return mSampleRate; }
    const StreamingBuffer &Staging() const { return mStaging; }

    // SPU buffers for a channel: 2 without slip; with it, the 3,584-sample buffers in the
    // largest slip, both ways, plus 4.
    static int NumBuffersFor(int sampleRate, bool slip, int maxSlipMs);

    // The channel whose transfer is in flight.
    static StreamChannel *sSending;

private:
    Voice *InitVoice(unsigned int addr);
    unsigned int RingBytes() const { return (unsigned int)mNumBuffers * kSPUBufSize; }

    int32_t mSampleRate;
    bool mFillPending;
    Voice *mVoice;
    Voice *mClockVoice;
    int32_t mNextBuf;
    uint32_t mSPUBaseAddr;
    int32_t mNumBuffers;
    int32_t mLaps;
    alignas(16) unsigned char mBufferData[kStagingBytes];
    StreamingBuffer mStaging;
    int32_t mState;
    bool mJustStarted;
    VolumePan mVolPan;
    bool mFX;
    FXCore mFXCore;
    int32_t mSpeed;
    Ps2ADSR mADSR;
    uint32_t mPlayAddr;
    bool mEndOfData;
    int32_t mPadBuffers;
    bool mSlipEnabled;
    int32_t mSlipOffset;
    int32_t mSlipSpeed;
    StreamChannel *mParent;
    uint32_t mSlipAddr;
    // The VoicePoll window in which the audible voice was last placed at mSlipAddr (a child
    // of a stereo pair copies the place only within that window); -1 when not placed.
    int64_t mSlipPlacedIn;
};

// The channel pool and the SPU slot table, sized from the configuration.
void StreamChannelInit();
void StreamChannelTerminate();
// The SPU slot table as "*" (used) and "." (free), tests.
void StreamChannelSlotPattern(char *out, int size);
// Not on the console: a module loaded afresh; frees without looking at what was live.
void StreamChannelReset();

// The first run of `buffers` free slots: its SPU2 address. None stops the module.
unsigned int SPUAlloc(int buffers);
void SPUFree(unsigned int addr);

} // namespace SynthIop
