#pragma once
// A small sound module for the console synth's tests, on the sound processor's threads: its
// server thread (priority 13) serves the control link's id 0x75433178 and its poll thread
// (priority 14) polls every 5 ms, both on the sound processor's build of the control link, the
// one the real module links. It keeps every
// message it receives; plays streams by the protocol's rules (asks for data while a channel's
// 16 KB ring holds 8,191 bytes or less, reports ready once every channel has filled two 2 KB
// buffers, counts played blocks in virtual time, reports done after the last block); copies
// bank data into its sound memory and acknowledges each chunk; plays samples to their end
// block; and acknowledges the shutdown. Switches let a test keep parts of it quiet.
//
// This header speaks only plain types, so tests of the main program's side include it beside
// the synth's headers.
#include <cstdint>
#include <string>
#include <vector>

struct FakeMessage {
    int mOp;
    std::vector<uint8_t> mData;
    // When it arrived, and whether its handler was given no payload pointer.
    uint64_t mCycle;
    bool mNullData;

    int32_t Int(int offset) const;
    int16_t Short(int offset) const;
};

struct FakeChannel {
    int mRate = 0;
    bool mSlip = false;
    // Every byte that arrived for it, in order.
    std::vector<uint8_t> mReceived;
    // Bytes in its 16 KB ring and in its two sound-memory buffers.
    int mRing = 0;
    int mBuffered = 0;
    // Its last block has arrived; it has played out.
    bool mEnded = false;
    bool mDone = false;
    // Bytes of each StreamData message, in order.
    std::vector<int> mChunks;
};

struct FakeStream {
    int mID = 0;
    std::vector<FakeChannel> mChannels;
    enum State { kPreparing, kReady, kPlaying, kStopped, kFinished } mState = kPreparing;
    // Asked for data and not yet told the round is over.
    bool mWaiting = false;
    int mSelected = -1;
    // Blocks channel 0 has played; -1 before the first play.
    int64_t mPlayedBlocks = -1;
    double mBlockCarry = 0;
};

struct FakeSample {
    int mID = 0;
    uint32_t mAddr = 0;
    int mRate = 0;
    int mStartOffset = 0;
    bool mPlaying = false;
    double mPos = 0;
    int mLength = 0;
    int mStarts = 0;
};

class FakeSoundModule {
public:
    static const int kRingBytes = 16384;
    static const int kBufferBytes = 4096;
    static const int kSoundRam = 0x200000;

    // Registers the module as "ORV_synth_r", starting afresh.
    static void Register();
    // Ends its threads and its server; the next load starts a new one.
    static void Stop();
    static FakeSoundModule &Get();

    // Switches, all on at first.
    bool mAnswerStreams = true;
    bool mAckTerminate = true;
    bool mAckBank = true;
    bool mServe = true;

    // What arrived, in order, and the failures the module would stop with.
    std::vector<FakeMessage> mMessages;
    std::vector<std::string> mFailures;
    std::vector<std::string> mNotices;
    // The configuration of the last kOpIOP_Init.
    int32_t mConfig[6] = {};
    bool mInited = false;
    int mInits = 0;
    int mTerminates = 0;
    std::vector<FakeStream> mStreams;
    std::vector<FakeSample> mSamples;
    std::vector<uint8_t> mSoundRam;
    // Bank chunks: their destination and size.
    std::vector<std::pair<int, int>> mBankChunks;
    // Sent with kOpEE_Levels every poll while metering is on.
    uint32_t mLevels[4] = {};
    bool mMetering = false;

    std::vector<FakeMessage> Of(int op) const;
    int Count(int op) const { return (int)Of(op).size(); }
    FakeStream *FindStream(int id);
    FakeSample *FindSample(int id);
    // Queues a message for the main program, sent with the next poll's batch.
    void Send(int op, const void *data, int size);
    void Clear() { mMessages.clear(); }

    // The module's side, run on its threads.
    void Dispatch(int op, const unsigned char *data, int size);
    void Poll();

private:
    // Its handlers of the main program's operations.
    friend class FakeDispatcher;

    void Reset();
    void PollStream(FakeStream &s, double ms);
    void PollSample(FakeSample &s, double ms);
    std::vector<FakeMessage> mOutbox;
    int mBankDest = 0;
    int mAcksDue = 0;
    uint64_t mLastPoll = 0;
    bool mQuit = false;
};
