// The sound processor's build of the link (ORV_IOP, on this file's compile line).
#include "audio/FakeSoundModule.h"
#include "platform/ClockTestSupport.h"
#include "platform/ee/Clock.h"
#include "platform/iop/IopKernel.h"
#include "platform/iop/IopModulesControl.h"
#include "audio/ControlLink.h"
#include "utl/SharedHost.h"
#include <cmath>
#include <cstdio>
#include <cstring>

#ifndef ORV_IOP
#error "the test module is built for the sound processor"
#endif

namespace {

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
        int took = (int)((ClockCycles() - start) * 1000000 / kEeClockHz);
        Iop::DelayThread(took < kPollUs ? kPollUs - took : 0);
    }
}

int Start(int, char **) {
    // Loaded again (a second synth of the same test): the module is resident already.
    if (gServerThread > 0) return 0;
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
    for (int i = 0; i < 20000 && Iop::DeleteThread(thread) != Iop::KE_OK; i++) EeSleepCycles(ClockMsToCycles(1));
    thread = 0;
}

} // namespace

FakeSoundModule &FakeSoundModule::Get() {
    static FakeSoundModule *sModule = new FakeSoundModule;
    return *sModule;
}

void FakeSoundModule::Register() {
    Stop();
    FakeSoundModule &m = Get();
    m = FakeSoundModule();
    m.mSoundRam.assign(kSoundRam, 0);
    gModule = &m;
    IopRegisterModule("ORV_synth_r", Start);
}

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

void FakeSoundModule::Reset() {
    mStreams.clear();
    mSamples.clear();
    mMetering = false;
    mInited = false;
}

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
    int32_t id = m.Int(0);
    FakeStream *s = nullptr;
    FakeSample *sample = nullptr;
    switch (op) {
    case kOpIOP_Init:
        if (mInited) mFailures.push_back("!gInited");
        memcpy(mConfig, data, std::min(size, (int)sizeof(mConfig)));
        mInited = true;
        mInits++;
        break;
    case kOpIOP_Terminate:
        mQuit = true;
        break;
    case kOpIOP_MasterVolume:
    case kOpIOP_FXAttr:
    case kOpIOP_FXParams:
    case kOpIOP_FXChain:
    case kOpIOP_InputFX:
    case kOpIOP_MicStart:
    case kOpIOP_MicStop:
    case kOpIOP_MicDMA:
    case kOpIOP_MicEarpieceVolume:
    case kOpIOP_MicGain:
    case kOpIOP_MicCompressor:
    case kOpIOP_MicCompressorParam:
    case kOpIOP_MicXferVolume:
    case kOpIOP_MicSuspend:
    case kOpIOP_MicResume:
    case kOpIOP_MicFX:
    case kOpIOP_StreamFXCore:
    case kOpIOP_StreamVolumePan:
    case kOpIOP_StreamFX:
    case kOpIOP_StreamSpeed:
    case kOpIOP_StreamSlipOffset:
    case kOpIOP_StreamSlipStop:
    case kOpIOP_StreamSlipSpeed:
    case kOpIOP_StreamStereoPair:
    case kOpIOP_StreamADSR:
    case kOpIOP_SamplePause:
    case kOpIOP_SampleVolPan:
    case kOpIOP_SampleSpeed:
    case kOpIOP_SampleADSR:
    case kOpIOP_SampleFX:
        break;
    case kOpIOP_BankAddr:
        mBankDest = id;
        break;
    case kOpIOP_BankData:
        if (mBankDest < 0 || size > 32768 || mBankDest + size > kSoundRam) {
            mFailures.push_back("bank data outside sound memory");
            break;
        }
        memcpy(mSoundRam.data() + mBankDest, data, size);
        mBankChunks.push_back({mBankDest, size});
        mAcksDue++;
        break;
    case kOpIOP_StreamCreate: {
        StreamInfoArg info;
        memcpy(&info, data, std::min(size, (int)sizeof(info)));
        if ((int)mStreams.size() >= mConfig[2]) mFailures.push_back("too many streams");
        FakeStream fs;
        fs.mID = info.mID;
        for (int c = 0; c < info.mNumChannels && c < kMaxStreamChannels; c++) {
            FakeChannel ch;
            ch.mRate = info.mSampleRates[c];
            ch.mSlip = info.mSlipEnabled[c] != 0;
            fs.mChannels.push_back(ch);
        }
        mStreams.push_back(fs);
        break;
    }
    case kOpIOP_StreamPlay:
        if (!(s = FindStream(id))) break;
        if (s->mState == FakeStream::kReady) {
            s->mState = FakeStream::kPlaying;
            s->mPlayedBlocks = 0;
        } else if (s->mState == FakeStream::kStopped) {
            s->mState = FakeStream::kPlaying;
        } else {
            mFailures.push_back("StreamPlay in a state that cannot play");
        }
        break;
    case kOpIOP_StreamStop:
        if ((s = FindStream(id)) && (s->mState == FakeStream::kPlaying || s->mState == FakeStream::kFinished))
            s->mState = FakeStream::kStopped;
        break;
    case kOpIOP_StreamDestroy:
        for (size_t i = 0; i < mStreams.size(); i++) {
            if (mStreams[i].mID == id) {
                mStreams.erase(mStreams.begin() + i);
                break;
            }
        }
        break;
    case kOpIOP_StreamDataInfo:
        if ((s = FindStream(id))) s->mSelected = m.Short(4);
        break;
    case kOpIOP_StreamData: {
        const FakeMessage &info = mMessages.size() >= 2 ? mMessages[mMessages.size() - 2] : m;
        if (info.mOp != kOpIOP_StreamDataInfo) {
            mFailures.push_back("StreamData without its StreamDataInfo");
            break;
        }
        s = FindStream(info.Int(0));
        if (!s || s->mSelected < 0 || s->mSelected >= (int)s->mChannels.size()) break;
        FakeChannel &c = s->mChannels[s->mSelected];
        if (size % 16 != 0 || size > kRingBytes - c.mRing) mFailures.push_back("StreamData beyond what was asked");
        c.mReceived.insert(c.mReceived.end(), data, data + size);
        c.mChunks.push_back(size);
        c.mRing += size;
        for (int b = 0; b + 16 <= size; b += 16)
            if (data[b + 1] & 0x80) c.mEnded = true;
        break;
    }
    case kOpIOP_StreamEndData:
        if ((s = FindStream(id))) {
            s->mWaiting = false;
        } else {
            mFailures.push_back("StreamEndData for no stream");
        }
        break;
    case kOpIOP_Levels:
        mMetering = id != 0;
        break;
    case kOpIOP_SampleCreate: {
        FakeSample fs;
        fs.mID = id;
        fs.mAddr = (uint32_t)m.Int(4);
        fs.mRate = m.Int(8);
        mSamples.push_back(fs);
        break;
    }
    case kOpIOP_SampleDestroy:
        for (size_t i = 0; i < mSamples.size(); i++) {
            if (mSamples[i].mID == id) {
                mSamples.erase(mSamples.begin() + i);
                break;
            }
        }
        break;
    case kOpIOP_SampleStart:
        if (!(sample = FindSample(id))) break;
        sample->mPlaying = true;
        sample->mStarts++;
        sample->mPos = sample->mStartOffset;
        // To the end of the block that ends the voice.
        sample->mLength = 0;
        for (uint32_t at = sample->mAddr; at + 16 <= (uint32_t)kSoundRam; at += 16) {
            if (mSoundRam[at + 1] & 1) {
                sample->mLength = (int)(at + 16 - sample->mAddr);
                break;
            }
        }
        break;
    case kOpIOP_SampleStop:
        if ((sample = FindSample(id))) sample->mPlaying = false;
        break;
    case kOpIOP_SampleStartOffset:
        if ((sample = FindSample(id))) sample->mStartOffset = m.Int(4) & ~15;
        break;
    case kOpIOP_Debug:
        printf("debug\n");
        break;
    default:
        mFailures.push_back("illegal synth opcode " + std::to_string(op));
        break;
    }
}

void FakeSoundModule::PollStream(FakeStream &s, double ms) {
    for (FakeChannel &c : s.mChannels) {
        int move = std::min(c.mRing, kBufferBytes - c.mBuffered);
        c.mRing -= move;
        c.mBuffered += move;
    }
    if (s.mState == FakeStream::kPreparing) {
        bool full = true;
        for (FakeChannel &c : s.mChannels) full = full && (c.mBuffered == kBufferBytes || (c.mEnded && c.mRing == 0));
        if (full) {
            Send(kOpEE_StreamReady, &s.mID, 4);
            s.mState = FakeStream::kReady;
        }
    }
    if (s.mState == FakeStream::kPlaying && !s.mChannels.empty()) {
        double blocks = ms * s.mChannels[0].mRate / 1000.0 / 28.0 + s.mBlockCarry;
        int whole = (int)blocks;
        s.mBlockCarry = blocks - whole;
        bool allDone = true;
        for (size_t i = 0; i < s.mChannels.size(); i++) {
            FakeChannel &c = s.mChannels[i];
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
    double ms = mLastPoll ? (double)(now - mLastPoll) * 1000.0 / kEeClockHz : 0;
    mLastPoll = now;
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
