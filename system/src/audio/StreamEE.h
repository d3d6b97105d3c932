#pragma once
#include "audio/ADSR.h"
#include "audio/ControlLink.h"
#include "audio/FaderGroup.h"
#include "audio/Stream.h"
#include "audio/VAGReaderFactory.h"
#include "utl/Str.h"
#include "utl/VarTimer.h"
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class StreamingBuffer;
class VAGFileReader;

// The console's stream: a multichannel ADPCM file (or a memory image of one) read on the main
// processor and fed in chunks over the control link to the sound module, which plays every
// channel on a voice of its own. Beside the base interface it keeps per-channel parameters
// (fader groups, pan, effect send and core, envelope), virtual channels that play a copy of a
// file channel, stereo pairs, slip channels, jumps and loops and the speed. Its clock runs
// here and is pulled back into step with the play position the module reports.
//
// The module's messages arrive on the audio server thread inside the critical section and only
// queue here (in space reserved up front); the stream applies them at its next poll, which the
// synth runs once a frame inside the same section.
class StreamEE : public Stream {
public:
    enum State {
        // No source: new, destroyed, or played out.
        kIdle = 0,
        // Waiting for the file's header; virtual channels may still be added.
        kReadingHeader = 1,
        // Reader and rings exist; the module's stream is made and filled.
        kPreparing = 2,
        kReady = 3,
        kPlaying = 4,
        // Paused by Stop; Play resumes.
        kStopped = 5,
    };

    // A module event queued for the next poll.
    struct StreamOp {
        int32_t mOp;
        int32_t mArg;
    };

    struct ChannelParams {
        ChannelParams();
        ChannelParams(const ChannelParams &) = delete;
        ChannelParams &operator=(const ChannelParams &) = delete;
        float mPan;
        bool mFX;
        FXCore mFXCore;
        bool mSlipEnabled;
        // Samples, as last reported.
        int mSlipOffset;
        ADSR mADSR;
        // "_default" (the channel's own level) and "_parent" (the stream's) at first.
        FaderGroup mFaders;
    };

    // At most this much of one channel goes to the module in one round.
    static constexpr int kMaxSendBytes = 4096;
    // Rings are whole multiples of the readers' 8 KB reads.
    static constexpr int kRingUnit = 8192;
    // The clock is pulled to the reported position when it is further off.
    static constexpr int kResyncMs = 100;

    // "file" names the stream without ".vgs"; a positive `bufSecs` replaces `synth`
    // `stream_buf_size`.
    StreamEE(const char *file, float startMs, float bufSecs);
    // Over the caller's memory, which must outlive the stream.
    StreamEE(const void *buf, int bytes, float startMs);
    virtual ~StreamEE();

    virtual bool IsReady() const override;
    virtual int GetNumChannels() const override;
    virtual void Play() override;
    virtual void Stop() override;
    virtual bool IsPlaying() const override { return mState == kPlaying; }
    virtual bool IsPaused() const override { return mState == kStopped; }
    virtual void Resync(float ms) override;
    virtual void Fill() override {}
    virtual bool FillDone() const override;
    virtual void EnableReads(bool enable) override;
    virtual float GetTime() override;
    virtual float GetFilePos() const override;
    virtual float GetFileLength() const override;
    virtual void SetVolume(int channel, float db) override;
    virtual float GetVolume(int channel) const override;
    virtual void SetPan(int channel, float pan) override;
    virtual float GetPan(int channel) const override;
    virtual void SetFX(int channel, bool on) override;
    virtual bool GetFX(int channel) const override;
    virtual void SetFXCore(int channel, FXCore core) override;
    virtual FXCore GetFXCore(int channel) const override;
    virtual void SetADSR(int channel, const ADSR &adsr) override;
    virtual void SetSpeed(float speed) override;
    virtual float GetSpeed() const override { return mSpeed; }
    virtual void SetJump(float fromMs, float toMs, const char *file) override;
    virtual void ClearJump() override;
    virtual void EnableSlipStreaming(int channel) override;
    virtual void SetSlipOffset(int channel, float ms) override;
    virtual void SlipStop(int channel) override;
    virtual float GetSlipOffset(int channel) override;
    virtual void SetSlipSpeed(int channel, float speed) override;
    virtual void SetStereoPair(int first, int second) override;
    virtual FaderGroup *ChannelFaders(int channel) override;
    virtual void AddVirtualChannels(int n) override;
    virtual void RemapChannel(int source, int dest) override;

    using Stream::SetADSR;
    using Stream::SetVolume;

    // The file channel whose audio `channel` plays (itself for a file channel).
    int GetSourceChannel(int channel) const;
    int GetSampleFreq(int channel) const;
    State GetState() const { return mState; }
    int ID() const { return mID; }
    const VAGFileReader *Reader() const { return mRdr; }

    // Every stream, in creation order, once a frame inside the critical section.
    static void PollAll();
    // From the audio server thread, inside the critical section: messages for an id no stream
    // has (any more) are ignored.
    static void Dispatch(int id, int op, unsigned int arg);
    static void DispatchStreamData(const StreamDataArg &arg);
    static void DispatchSlipOffset(const StreamSlipOffsetArg &arg);

private:
    void Init();
    void Prepare(float ms);
    void Prepare(const char *file, float ms);
    void Prepare(const void *buf, int bytes, float ms);
    void Destroy();
    void Poll();
    // Takes the reader once the header is in, checks the channels and makes the rings.
    void StartReading();
    void CreateOnIOP();
    // Answers one round of the module's data requests.
    void SendToIOP();
    void UpdateSpeed();
    void UpdateVolumes();
    bool SendVolumePan(int channel);
    void SendFX(int channel);
    void SendFXCore(int channel);
    void SendADSR(int channel);
    // The channel's parameters; null (after a failure) outside the table.
    ChannelParams *Chan(int channel) const;
    // The reader's, or the stream's, name for messages.
    const char *Name() const;

    std::vector<ChannelParams *> mChanParams;
    std::vector<std::pair<int, int>> mStereoPairs;
    int mID;
    std::vector<StreamOp> mEvents;
    std::vector<StreamDataArg> mDataRequests;
    State mState;
    String mFileName;
    const void *mBuf;
    int mBufSize;
    VAGFileReader *mRdr;
    VAGReaderFactory mFactory;
    float mBufSecs;
    std::vector<StreamingBuffer *> mStreamBuffers;
    float mStartMs;
    bool mCreated;
    bool mStartTimer;
    VarTimer mClock;
    float mLastTime;
    float mSpeed;
    // The last block report not yet applied; -1 for none.
    int mReportedBlocks;
    int mNumVirtualChannels;
    std::map<int, std::vector<int>> mVirtualChannels;
    bool mPendingReads;
    bool mPendingReadsValue;
    bool mPendingJump;
    float mPendingJumpFrom;
    float mPendingJumpTo;
    String mPendingJumpFile;
    // When this stream last sent the module something it answers (its creation, the end of a
    // data round), and when the module last sent anything for it: a module silent for
    // kCtlWaitMs while the stream prepares is a failure, not a wait for ever.
    uint64_t mLastAsked;
    uint64_t mLastAnswered;
};
