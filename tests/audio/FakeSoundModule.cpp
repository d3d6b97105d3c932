// The sound processor's build of the link (ORV_IOP, on this file's compile line).
#include "audio/FakeSoundModule.h"
#include "platform/ClockTestSupport.h"
#include "platform/ee/Clock.h"
#include "platform/iop/IopKernel.h"
#include "platform/iop/IopModulesControl.h"
#include "audio/ControlDispatch.h"
#include "utl/SharedHost.h"
#include <cmath>
#include <cstdio>
#include <cstring>

#ifndef ORV_IOP
#error "the test module is built for the sound processor"
#endif

namespace {

// Set by Register and cleared by Stop. A message or notice that comes after Stop is dropped, and
// the poll thread takes null as its signal to end.
FakeSoundModule *gModule = nullptr;
int gLock = -1;
int gPollThread = 0;
int gServerThread = 0;

const int kPollUs = 5000;

} // namespace

// What the link's sound-processor build asks of the test module.
namespace SynthIop {

void SharedHost::Fail(const char *text) {
    fprintf(stderr, "fake sound module: %s\n", text);
    if (gModule) gModule->mFailures.push_back(text);
}

bool SharedHost::CheckFailed(const char *file, int line, const char *cond) {
    char text[256];
    snprintf(text, sizeof(text), "File: %s Line: %d Error: %s\n", file, line, cond);
    Fail(text);
    return false;
}

void SharedHost::Notify(const char *text) {
    if (gModule) gModule->mNotices.push_back(text);
}

void *SharedHost::Alloc(int bytes, const char *, int) {
    return bytes < 0 ? nullptr : Iop::AllocSysMemory(0, (unsigned int)bytes, nullptr);
}

void SharedHost::Free(void *mem) { Iop::FreeSysMemory(mem); }

void SharedHost::SleepUs(int us) { Iop::DelayThread(us); }

void SharedHost::Enter() { Iop::WaitSema(gLock); }

void SharedHost::Exit() { Iop::SignalSema(gLock); }

unsigned int SharedHost::Time() { return (unsigned int)Iop::GetSystemTime(); }

} // namespace SynthIop

using namespace SynthIop;

// A payload too short for the read gives 0, which looks like a real 0 to the test. With 8 bytes,
// offsets 0 to 4 are read and 5 gives 0.
int32_t FakeMessage::Int(int offset) const {
    int32_t v = 0;
    if (offset >= 0 && offset + 4 <= (int)mData.size()) memcpy(&v, mData.data() + offset, 4);
    return v;
}

int16_t FakeMessage::Short(int offset) const {
    int16_t v = 0;
    if (offset >= 0 && offset + 2 <= (int)mData.size()) memcpy(&v, mData.data() + offset, 2);
    return v;
}

namespace {

void Dispatch(int op, const unsigned char *data, int size) {
    if (gModule) gModule->Dispatch(op, data, size);
}

void ServerEntry(void *) {
    CtlServerInit(Iop::GetThreadId(), kRpcIdIOP, Dispatch);
    CtlServerLoop();
}

void PollEntry(void *) {
    CtlClientInit(kRpcIdEE);
    for (;;) {
        uint64_t start = ClockCycles();
        SharedHost::Enter();
        bool quit = !gModule;
        if (!quit) gModule->Poll();
        SharedHost::Exit();
        if (quit) return;
        // The poll's own time comes off the sleep, which keeps the period near 5 ms: after a poll
        // of 1,200 us the thread sleeps 3,800, and after one of 5,000 or more it sleeps 0.
        int took = (int)((ClockCycles() - start) * 1000000 / kEeClockHz);
        Iop::DelayThread(took < kPollUs ? kPollUs - took : 0);
    }
}

int Start(int, char **) {
    // Loaded again (a second synth of the same test): the module is resident already.
    if (gServerThread > 0) return 0;
    // One binary semaphore serves Enter and Exit. It must exist before the threads start, since
    // PollEntry enters it on its first round.
    Iop::IopSemaParam sp = {};
    sp.initial = 1;
    sp.max = 1;
    gLock = Iop::CreateSema(&sp);
    gServerThread = StartIopThread(ServerEntry, nullptr, 13);
    gPollThread = StartIopThread(PollEntry, nullptr, 14);
    return gLock > 0 && gServerThread > 0 && gPollThread > 0 ? 0 : -1;
}

// Lets a sound-processor thread run to its end (a bind may be waiting out its time limit).
void Join(int &thread) {
    if (thread <= 0) return;
    // DeleteThread fails until the thread has ended, so this retries once a millisecond, up to
    // 20,000 times or about 20 s. The sleep between tries lets the thread run on.
    for (int i = 0; i < 20000 && Iop::DeleteThread(thread) != Iop::KE_OK; i++) EeSleepCycles(ClockMsToCycles(1));
    thread = 0;
}

} // namespace

FakeSoundModule &FakeSoundModule::Get() {
    static FakeSoundModule *sModule = new FakeSoundModule;
    return *sModule;
}

// The old threads must be gone before the object is overwritten. The assignment puts every field
// back to its default, switches included, so a test sets its switches after this call.
void FakeSoundModule::Register() {
    Stop();
    FakeSoundModule &m = Get();
    m = FakeSoundModule();
    m.mSoundRam.assign(kSoundRam, 0);
    gModule = &m;
    IopRegisterModule("ORV_synth_r", Start);
}

// The order matters: with gModule null the poll thread ends by itself, and the semaphore goes last
// because that thread may still be using it. The object keeps its records, so a test can read them
// after the stop.
void FakeSoundModule::Stop() {
    IopUnregisterModule("ORV_synth_r");
    if (!gModule) return;
    CtlServerStop();
    gModule = nullptr;
    Join(gServerThread);
    Join(gPollThread);
    if (gLock > 0) Iop::DeleteSema(gLock);
    gLock = -1;
}

std::vector<FakeMessage> FakeSoundModule::Of(int op) const {
    std::vector<FakeMessage> out;
    for (const FakeMessage &m : mMessages)
        if (m.mOp == op) out.push_back(m);
    return out;
}

FakeStream *FakeSoundModule::FindStream(int id) {
    for (FakeStream &s : mStreams)
        if (s.mID == id) return &s;
    return nullptr;
}

FakeSample *FakeSoundModule::FindSample(int id) {
    for (FakeSample &s : mSamples)
        if (s.mID == id) return &s;
    return nullptr;
}

void FakeSoundModule::Send(int op, const void *data, int size) {
    FakeMessage m;
    m.mOp = op;
    m.mData.assign((const uint8_t *)data, (const uint8_t *)data + size);
    m.mCycle = 0;
    m.mNullData = !data;
    mOutbox.push_back(m);
}

// Ends the session but not the record: messages, failures, counts and sound memory stay for the
// test to read.
void FakeSoundModule::Reset() {
    mStreams.clear();
    mSamples.clear();
    mMetering = false;
    mInited = false;
}

// What the stand-in does with the main program's operations: it follows streams, samples, bank
// data and the shutdown; every other operation is only kept in mMessages.
class FakeDispatcher : public CtlIOPDispatcher {
public:
    explicit FakeDispatcher(FakeSoundModule &m) : m(m) {}

protected:
// Builds the handler's name and its argument type from one word: MicGain gives OnMicGain with the
// payload type of kOpIOP_MicGain. With override, a name or type the base class lacks does not
// compile.
#define FAKE_IGNORES(name) \
    void On##name(const CtlIOPArg<kOpIOP_##name>::Type &) override {}
    FAKE_IGNORES(MasterVolume)
    FAKE_IGNORES(FXAttr)
    FAKE_IGNORES(FXParams)
    FAKE_IGNORES(FXChain)
    FAKE_IGNORES(InputFX)
    FAKE_IGNORES(MicStart)
    FAKE_IGNORES(MicStop)
    FAKE_IGNORES(MicDMA)
    FAKE_IGNORES(MicEarpieceVolume)
    FAKE_IGNORES(MicGain)
    FAKE_IGNORES(MicCompressor)
    FAKE_IGNORES(MicCompressorParam)
    FAKE_IGNORES(MicXferVolume)
    FAKE_IGNORES(MicSuspend)
    FAKE_IGNORES(MicResume)
    FAKE_IGNORES(MicFX)
    FAKE_IGNORES(StreamFXCore)
    FAKE_IGNORES(StreamVolumePan)
    FAKE_IGNORES(StreamFX)
    FAKE_IGNORES(StreamSpeed)
    FAKE_IGNORES(StreamSlipOffset)
    FAKE_IGNORES(StreamSlipStop)
    FAKE_IGNORES(StreamSlipSpeed)
    FAKE_IGNORES(StreamStereoPair)
    FAKE_IGNORES(StreamADSR)
    FAKE_IGNORES(SamplePause)
    FAKE_IGNORES(SampleVolPan)
    FAKE_IGNORES(SampleSpeed)
    FAKE_IGNORES(SampleADSR)
    FAKE_IGNORES(SampleFX)
#undef FAKE_IGNORES

    void OnInit(const SynthConfig &arg) override {
        if (m.mInited) m.mFailures.push_back("!gInited");
        memcpy(m.mConfig, &arg, sizeof(m.mConfig));
        m.mInited = true;
        m.mInits++;
    }
    // Only raises a flag. The poll thread does the reset and the acknowledgement, so streams and
    // samples live until the next poll.
    void OnTerminate(const CtlNoPayload &) override { m.mQuit = true; }
    void OnBankAddr(const int32_t &addr) override { m.mBankDest = addr; }
    void OnBankData(const CtlBytes &arg) override {
        // A chunk may end exactly at the top of memory: 0x4000 bytes at 0x1FC000 pass. A refused
        // chunk earns no acknowledgement. The address does not move on after a copy, so
        // consecutive chunks need an OnBankAddr each.
        if (m.mBankDest < 0 || arg.mSize > 32768 || m.mBankDest + arg.mSize > FakeSoundModule::kSoundRam) {
            m.mFailures.push_back("bank data outside sound memory");
            return;
        }
        memcpy(m.mSoundRam.data() + m.mBankDest, arg.mData, arg.mSize);
        m.mBankChunks.push_back({m.mBankDest, arg.mSize});
        m.mAcksDue++;
    }
    void OnStreamCreate(const StreamInfoArg &info) override {
        if ((int)m.mStreams.size() >= m.mConfig[2]) m.mFailures.push_back("too many streams");
        FakeStream fs;
        fs.mID = info.mID;
        for (int c = 0; c < info.mNumChannels && c < kMaxStreamChannels; c++) {
            FakeChannel ch;
            ch.mRate = info.mSampleRates[c];
            ch.mSlip = info.mSlipEnabled[c] != 0;
            fs.mChannels.push_back(ch);
        }
        m.mStreams.push_back(fs);
    }
    void OnStreamPlay(const int32_t &id) override {
        FakeStream *s = m.FindStream(id);
        if (!s) return;
        // A first play starts the block count at 0, while a play after a stop resumes and keeps
        // the count. In the other states nothing changes and a failure is noted.
        if (s->mState == FakeStream::kReady) {
            s->mState = FakeStream::kPlaying;
            s->mPlayedBlocks = 0;
        } else if (s->mState == FakeStream::kStopped) {
            s->mState = FakeStream::kPlaying;
        } else {
            m.mFailures.push_back("StreamPlay in a state that cannot play");
        }
    }
    void OnStreamStop(const int32_t &id) override {
        FakeStream *s = m.FindStream(id);
        if (s && (s->mState == FakeStream::kPlaying || s->mState == FakeStream::kFinished))
            s->mState = FakeStream::kStopped;
    }
    void OnStreamDestroy(const int32_t &id) override {
        for (size_t i = 0; i < m.mStreams.size(); i++) {
            if (m.mStreams[i].mID == id) {
                m.mStreams.erase(m.mStreams.begin() + i);
                return;
            }
        }
    }
    void OnStreamDataInfo(const StreamDataInfoArg &arg) override {
        if (FakeStream *s = m.FindStream(arg.mID)) s->mSelected = arg.mChannel;
    }
    // Its channel is the one the message just before named.
    void OnStreamData(const CtlBytes &arg) override {
        // Dispatch has already stored the message being handled, so the one before it is second
        // from the end. If it is the sole entry, its own opcode fails the test below.
        const FakeMessage &info = m.mMessages.size() >= 2 ? m.mMessages[m.mMessages.size() - 2] : m.mMessages.back();
        if (info.mOp != kOpIOP_StreamDataInfo) {
            m.mFailures.push_back("StreamData without its StreamDataInfo");
            return;
        }
        FakeStream *s = m.FindStream(info.Int(0));
        if (!s || s->mSelected < 0 || s->mSelected >= (int)s->mChannels.size()) return;
        FakeChannel &c = s->mChannels[s->mSelected];
        // Data comes in 16-byte blocks and has to fit the room in the ring: with 12,288 bytes
        // held, at most 4,096 more. Data that breaks this is noted but still taken in.
        if (arg.mSize % 16 != 0 || arg.mSize > FakeSoundModule::kRingBytes - c.mRing)
            m.mFailures.push_back("StreamData beyond what was asked");
        c.mReceived.insert(c.mReceived.end(), arg.mData, arg.mData + arg.mSize);
        c.mChunks.push_back(arg.mSize);
        c.mRing += arg.mSize;
        // The second byte of a block holds its flags. The top bit there marks the channel as
        // ended, and nothing clears mEnded again, so PollStream stops asking for this channel.
        for (int b = 0; b + 16 <= arg.mSize; b += 16)
            if (arg.mData[b + 1] & 0x80) c.mEnded = true;
    }
    void OnStreamEndData(const int32_t &id) override {
        if (FakeStream *s = m.FindStream(id)) {
            s->mWaiting = false;
        } else {
            m.mFailures.push_back("StreamEndData for no stream");
        }
    }
    void OnLevels(const int32_t &on) override { m.mMetering = on != 0; }
    void OnSampleCreate(const CreateSampleArg &arg) override {
        FakeSample fs;
        fs.mID = arg.mID;
        fs.mAddr = arg.mAddr;
        fs.mRate = arg.mSampleRate;
        m.mSamples.push_back(fs);
    }
    void OnSampleDestroy(const int32_t &id) override {
        for (size_t i = 0; i < m.mSamples.size(); i++) {
            if (m.mSamples[i].mID == id) {
                m.mSamples.erase(m.mSamples.begin() + i);
                return;
            }
        }
    }
    void OnSampleStart(const int32_t &id) override {
        FakeSample *sample = m.FindSample(id);
        if (!sample) return;
        sample->mPlaying = true;
        sample->mStarts++;
        sample->mPos = sample->mStartOffset;
        // To the end of the block that ends the voice.
        sample->mLength = 0;
        // The length is a byte count from mAddr: an end bit in the third block gives 32 + 16 = 48.
        // If no block has it, the length stays 0 and the next served poll reports the sample done.
        for (uint32_t at = sample->mAddr; at + 16 <= (uint32_t)FakeSoundModule::kSoundRam; at += 16) {
            if (m.mSoundRam[at + 1] & 1) {
                sample->mLength = (int)(at + 16 - sample->mAddr);
                break;
            }
        }
    }
    void OnSampleStop(const int32_t &id) override {
        if (FakeSample *sample = m.FindSample(id)) sample->mPlaying = false;
    }
    // Rounded down to a 16-byte block, so 100 becomes 96. It takes effect at the next start; a
    // playing voice keeps its position.
    void OnSampleStartOffset(const SampleAddrArg &arg) override {
        if (FakeSample *sample = m.FindSample(arg.mID)) sample->mStartOffset = arg.mOffset & ~15;
    }
    void OnDebug(const CtlNoPayload &) override { printf("debug\n"); }

    void OnUnknown(int op) override { m.mFailures.push_back("illegal synth opcode " + std::to_string(op)); }
    void OnShort(int op, int size, int need) override {
        m.mFailures.push_back("synth opcode " + std::to_string(op) + ": " + std::to_string(size) +
                              " bytes of payload, " + std::to_string(need) + " expected");
    }

private:
    FakeSoundModule &m;
};

// The message is stored before any check, so refused ones show up in mMessages too, and
// OnStreamData can look back at its predecessor. Until Init has arrived, other operations are
// noted as failures and go no further.
void FakeSoundModule::Dispatch(int op, const unsigned char *data, int size) {
    FakeMessage m;
    m.mOp = op;
    if (size > 0) m.mData.assign(data, data + size);
    m.mCycle = ClockCycles();
    m.mNullData = !data;
    mMessages.push_back(m);
    if (!mInited && op != kOpIOP_Init) {
        mFailures.push_back("gInited || op == kOpIOP_Init");
        return;
    }
    FakeDispatcher(*this).Dispatch(op, data, size);
}

// Works in a fixed order: refill the buffers from the ring, report ready, play, ask for data,
// report blocks. Refilling first lets blocks moved in this poll be played in it.
void FakeSoundModule::PollStream(FakeStream &s, double ms) {
    for (FakeChannel &c : s.mChannels) {
        int move = std::min(c.mRing, kBufferBytes - c.mBuffered);
        c.mRing -= move;
        c.mBuffered += move;
    }
    if (s.mState == FakeStream::kPreparing) {
        bool full = true;
        // A channel shorter than its buffers never fills them, so it also counts once its end has
        // arrived and its ring is empty.
        for (FakeChannel &c : s.mChannels) full = full && (c.mBuffered == kBufferBytes || (c.mEnded && c.mRing == 0));
        if (full) {
            Send(kOpEE_StreamReady, &s.mID, 4);
            s.mState = FakeStream::kReady;
        }
    }
    if (s.mState == FakeStream::kPlaying && !s.mChannels.empty()) {
        // A block holds 28 samples. At 48,000 Hz a 5 ms poll is 240 samples or 8.57 blocks: 8 are
        // played and 0.57 is carried, so the next poll gets 9.14 and plays 9. Channel 0's rate
        // times all channels.
        double blocks = ms * s.mChannels[0].mRate / 1000.0 / 28.0 + s.mBlockCarry;
        int whole = (int)blocks;
        s.mBlockCarry = blocks - whole;
        bool allDone = true;
        for (size_t i = 0; i < s.mChannels.size(); i++) {
            FakeChannel &c = s.mChannels[i];
            // Plays whole blocks and no more than are buffered: 8 due with 100 bytes held gives 6.
            // The missed blocks are not made up later, as the carry keeps just the fraction.
            int played = std::min(whole * 16, c.mBuffered) / 16;
            c.mBuffered -= played * 16;
            if (i == 0) s.mPlayedBlocks += played;
            if (c.mEnded && c.mRing == 0 && c.mBuffered == 0) c.mDone = true;
            allDone = allDone && c.mDone;
        }
        if (allDone) {
            Send(kOpEE_StreamDone, &s.mID, 4);
            s.mState = FakeStream::kFinished;
        }
    }
    if (!s.mWaiting && s.mState != FakeStream::kFinished) {
        bool ask = false;
        for (FakeChannel &c : s.mChannels) ask = ask || (!c.mEnded && c.mRing <= 8191);
        if (ask) {
            // One channel at 8,191 bytes or less starts a round for all that have room and have
            // not ended; one holding 12,288 is asked for 4,096. mWaiting then blocks further
            // rounds until StreamEndData, so the same room is not asked for twice.
            for (size_t i = 0; i < s.mChannels.size(); i++) {
                FakeChannel &c = s.mChannels[i];
                if (c.mEnded || c.mRing >= kRingBytes) continue;
                StreamDataArg arg = {s.mID, (int32_t)i, kRingBytes - c.mRing};
                Send(kOpEE_StreamData, &arg, sizeof(arg));
            }
            s.mWaiting = true;
        }
    }
    if (s.mState == FakeStream::kReady || s.mState == FakeStream::kPlaying || s.mState == FakeStream::kStopped) {
        StreamBlocksArg arg = {s.mID, (int32_t)s.mPlayedBlocks};
        Send(kOpEE_StreamBlocks, &arg, sizeof(arg));
    }
}

void FakeSoundModule::PollSample(FakeSample &s, double ms) {
    if (!s.mPlaying) return;
    // Position in bytes: 44,100 Hz for 5 ms is 220.5 samples, 7.875 blocks or 126 bytes. The
    // fraction stays in mPos though the message carries a whole number.
    s.mPos += ms * s.mRate * 16.0 / 28.0 / 1000.0;
    if (s.mPos >= s.mLength) {
        s.mPlaying = false;
        Send(kOpEE_SampleDone, &s.mID, 4);
        return;
    }
    SampleAddrArg arg = {s.mID, (int32_t)s.mPos};
    Send(kOpEE_SampleAddr, &arg, sizeof(arg));
}

void FakeSoundModule::Poll() {
    uint64_t now = ClockCycles();
    // The first poll has no earlier time to measure from, so it counts as 0 ms. mLastPoll moves on
    // even when mServe is off, so that time is not played in one leap later.
    double ms = mLastPoll ? (double)(now - mLastPoll) * 1000.0 / kEeClockHz : 0;
    mLastPoll = now;
    // Clearing mQuit makes one request count once, acknowledged or not. Returning here leaves
    // queued messages in mOutbox for the next poll.
    if (mQuit) {
        mQuit = false;
        Reset();
        mTerminates++;
        if (mAckTerminate) CtlClientCall(kOpEE_TerminateAck);
        CtlClientPoll();
        return;
    }
    if (mInited && mServe) {
        if (mAnswerStreams)
            for (FakeStream &s : mStreams) PollStream(s, ms);
        for (FakeSample &s : mSamples) PollSample(s, ms);
        if (mAckBank) {
            // With mAckBank off the count builds up, and switching it on sends one BankSendDone
            // for each chunk owed.
            for (; mAcksDue > 0; mAcksDue--) CtlClientCall(kOpEE_BankSendDone);
        }
        if (mMetering) {
            LevelsArg arg;
            memcpy(arg.mLevels, mLevels, sizeof(arg.mLevels));
            CtlClientCall(kOpEE_Levels, arg);
        }
    }
    for (const FakeMessage &m : mOutbox) CtlClientCall(m.mOp, m.mData.data(), (int)m.mData.size());
    mOutbox.clear();
    CtlClientPoll();
}
