#include "iop/synth/StreamChannel_IOP.h"
#include "iop/synth/BankStreamer_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "platform/iop/IopKernel.h"
#include "platform/spu2/Libsd.h"
#include "audio/ControlLink.h"
#include <algorithm>
#include <cstring>

namespace SynthIop {

namespace {

const char kSource[] = "StreamChannel_IOP";
const int kBlocksPerBuffer = kSPUBufSize / (int)sizeof(VAGBlock);
// Below this much staged, the channel asks for more.
const int kLowWater = 8192;

IopPool *gPool = nullptr;
int32_t *gSPUBufs = nullptr;
int gNumSlots = 0;
alignas(64) unsigned char sDMABuffer[kSPUBufSize];

int Pitch(int rate, int64_t speed) {
    if (speed > INT32_MAX) speed = INT32_MAX;
    return CalcPitchFromSpeed(rate, (int)speed);
}

} // namespace

StreamChannel *StreamChannel::sSending = nullptr;

void StreamChannelInit() {
    gPool = IopPool::Make((int)sizeof(StreamChannel), TheSynthConfig.mMaxStreams, kSource);
    IOP_ASSERT(kSource, gPool);
    gNumSlots = TheSynthConfig.mSPUStreamBuffers > 0 ? TheSynthConfig.mSPUStreamBuffers : 0;
    int64_t bytes = (int64_t)gNumSlots * (int64_t)sizeof(int32_t);
    gSPUBufs = (int32_t *)(bytes <= INT32_MAX ? IopAlloc((int)bytes) : nullptr);
    IOP_ASSERT(kSource, gSPUBufs);
    memset(gSPUBufs, 0, (size_t)bytes);
}

void StreamChannelTerminate() {
    IopPool::Destroy(gPool);
    gPool = nullptr;
    IopFree(gSPUBufs);
    gSPUBufs = nullptr;
    gNumSlots = 0;
    StreamChannel::sSending = nullptr;
}

void StreamChannelReset() { StreamChannelTerminate(); }

void StreamChannelSlotPattern(char *out, int size) {
    int n = 0;
    for (int s = 0; s < gNumSlots && n + 1 < size; s++) out[n++] = gSPUBufs[s] ? '*' : '.';
    if (size > 0) out[n] = 0;
}

unsigned int SPUAlloc(int buffers) {
    IOP_ASSERT(kSource, buffers>0);
    for (int start = 0; start + buffers <= gNumSlots; start++) {
        int run = 0;
        while (run < buffers && gSPUBufs[start + run] == 0) run++;
        if (run == buffers) {
            gSPUBufs[start] = buffers;
            for (int s = 1; s < buffers; s++) gSPUBufs[start + s] = -1;
            return kSPUStreamBase + (unsigned int)start * kSPUBufSize;
        }
        start += run;
    }
    Iop::printf("SPU allocation failure: %i blocks requested\n", buffers);
    Iop::printf("Free buffer pattern: ");
    for (int s = 0; s < gNumSlots; s++) Iop::printf("%s", gSPUBufs[s] ? "*" : ".");
    Iop::printf("\n");
    FAIL("no available SPU buffers");
}

void SPUFree(unsigned int addr) {
    int slot = (int)((addr - kSPUStreamBase) / kSPUBufSize);
    IOP_ASSERT(kSource, addr >= kSPUStreamBase && slot < gNumSlots);
    int size = gSPUBufs[slot];
    IOP_ASSERT(kSource, size);
    for (int s = 0; s < size && slot + s < gNumSlots; s++) gSPUBufs[slot + s] = 0;
}

void *StreamChannel::operator new(size_t size) {
    IOP_ASSERT(kSource, size == sizeof(StreamChannel));
    void *block = gPool ? gPool->Alloc() : nullptr;
    // The main program keeps the channels of all streams within the configuration.
    if (!block) FAIL("stream channel pool exhausted: %d channels at most", TheSynthConfig.mMaxStreams);
    return block;
}

void StreamChannel::operator delete(void *mem) {
    if (gPool) gPool->Free(mem);
}

int StreamChannel::NumBuffersFor(int sampleRate, bool slip, int maxSlipMs) {
    if (!slip) return 2;
    int64_t samples = (int64_t)sampleRate * maxSlipMs / 1000;
    int64_t n = ((samples >> 9) / 7) * 2 + 4;
    return n > INT32_MAX ? INT32_MAX : n < 0 ? 0 : (int)n;
}

StreamChannel::StreamChannel(int sampleRate, bool slip)
    : mSampleRate(sampleRate), mFillPending(false), mVoice(nullptr), mClockVoice(nullptr), mNextBuf(0),
      mSPUBaseAddr(0), mNumBuffers(NumBuffersFor(sampleRate, slip, TheSynthConfig.mMaxSlip)), mLaps(0),
      mStaging(mBufferData, kStagingBytes), mState(kBuffering), mJustStarted(false), mFX(false),
      mFXCore(kFXCoreNone), mSpeed(1000), mPlayAddr(0), mEndOfData(false), mPadBuffers(0), mSlipEnabled(slip),
      mSlipOffset(0), mSlipSpeed(1000), mParent(nullptr), mSlipAddr(0), mSlipPlacedIn(-1) {
    mVolPan.mVolume = 0x7fff;
    mVolPan.mPan = 0;
    mSPUBaseAddr = SPUAlloc(mNumBuffers);
}

StreamChannel::~StreamChannel() {
    // A transfer in flight is abandoned.
    if (sSending == this) sSending = nullptr;
    SPUFree(mSPUBaseAddr);
    if (mVoice) {
        mVoice->Stop();
        mVoice->Release();
    }
    if (mSlipEnabled && mClockVoice) {
        mClockVoice->Stop();
        mClockVoice->Release();
    }
    mVoice = mClockVoice = nullptr;
}

void StreamChannel::SetData(const unsigned char *data, int bytes) {
    if (bytes <= 0) return;
    // The bytes are the receive buffer's, rewritten where they lie.
    SetLoops(const_cast<unsigned char *>(data), bytes);
    mStaging.WriteFrom(data, bytes, true);
}

void StreamChannel::SetLoops(unsigned char *data, int bytes) {
    IOP_ASSERT(kSource, bytes % sizeof(VAGBlock) == 0);
    for (int at = 0; at + (int)sizeof(VAGBlock) <= bytes; at += (int)sizeof(VAGBlock)) {
        unsigned char &flags = data[at + 1];
        if (flags & kVAGEndOfStream) mEndOfData = true;
        flags = kVAGRepeat;
    }
}

bool StreamChannel::NeedsData() const { return mStaging.BytesReadable() < kLowWater && mState != kFinished; }

int StreamChannel::BytesNeeded() const { return mState == kFinished ? 0 : mStaging.BytesWriteable(); }

Voice *StreamChannel::InitVoice(unsigned int addr) {
    Voice *v = mFXCore == kFXCoreNone ? Voice::Acquire() : Voice::Acquire(mFXCore);
    if (!v) return nullptr;
    v->SetVolumePan(mVolPan);
    v->SetPitch((unsigned short)Pitch(mSampleRate, mSpeed));
    v->SetADSR(mADSR);
    v->SetStartAddr(addr);
    v->SetFX(mFX);
    return v;
}

void StreamChannel::Play() {
    IOP_ASSERT(kSource, mState == kReady || mState == kStopped || mState == kFinished);
    if (mState == kFinished) return;
    if (mState == kReady) {
        mState = kPlaying;
        mJustStarted = true;
        IOP_ASSERT(kSource, !mVoice);
        if (!mSlipEnabled) {
            mVoice = mClockVoice = InitVoice(mSPUBaseAddr);
        } else {
            mClockVoice = InitVoice(mSPUBaseAddr);
            if (mClockVoice) {
                VolumePan silent = {0, 0};
                mClockVoice->SetVolumePan(silent);
            }
        }
        mPlayAddr = mSPUBaseAddr;
        if (mClockVoice) mClockVoice->Start();
        return;
    }
    mState = kPlaying;
    if (mVoice) {
        mVoice->SetVolumePan(mVolPan);
        mVoice->SetPitch((unsigned short)Pitch(mSampleRate, (int64_t)mSpeed * mSlipSpeed / 1000));
        mVoice->SetFX(mFX);
        mVoice->Pause(false);
    }
    if (mSlipEnabled && mClockVoice) {
        mClockVoice->SetPitch((unsigned short)Pitch(mSampleRate, mSpeed));
        mClockVoice->Pause(false);
    }
}

void StreamChannel::Stop() {
    if (mState != kPlaying && mState != kSuspended) return;
    mState = kStopped;
    if (mVoice) mVoice->Pause(true);
    if (mSlipEnabled && mClockVoice) mClockVoice->Pause(true);
}

void StreamChannel::SetSpeed(int speed) {
    mSpeed = speed;
    IOP_ASSERT(kSource, speed >= 0);
    if (mState != kPlaying) return;
    if (mVoice) mVoice->SetPitch((unsigned short)Pitch(mSampleRate, (int64_t)mSpeed * mSlipSpeed / 1000));
    if (mSlipEnabled && mClockVoice) mClockVoice->SetPitch((unsigned short)Pitch(mSampleRate, mSpeed));
}

void StreamChannel::SetSlipSpeed(int speed) {
    IOP_ASSERT(kSource, speed >= 0);
    mSlipSpeed = speed;
    SetSpeed(mSpeed);
}

void StreamChannel::SetVolumePan(const VolumePan &volPan) {
    mVolPan = volPan;
    if (mState == kPlaying && mVoice) mVoice->SetVolumePan(volPan);
}

void StreamChannel::SetFX(bool fx) {
    IOP_ASSERT(kSource, !fx || mFXCore != kFXCoreNone);
    mFX = fx;
    if (mState == kPlaying && mVoice) mVoice->SetFX(fx);
}

void StreamChannel::SetFXCore(FXCore core) {
    IOP_ASSERT(kSource, mState != kPlaying && mState != kStopped);
    mFXCore = core;
}

void StreamChannel::SetADSR(const Ps2ADSR &adsr) {
    mADSR = adsr;
    if (mVoice) mVoice->SetADSR(adsr);
}

void StreamChannel::SlipStop() {
    IOP_ASSERT(kSource, mSlipEnabled);
    mSlipPlacedIn = -1;
    if (!mVoice) return;
    mVoice->Stop();
    mVoice->Release();
    mVoice = nullptr;
}

void StreamChannel::SetSlipOffset(int samples) {
    IOP_ASSERT(kSource, mSlipEnabled);
    if (mState != kPlaying) return;
    SlipStop();
    unsigned int cur = mPlayAddr & ~0xfu;
    // Not yet playing from the ring: the part stays silent.
    if (!IsInBuffer(cur)) return;
    unsigned int ring = RingBytes();
    unsigned int newAddr = cur + (unsigned int)((samples / 28) * 16);
    if (newAddr < mSPUBaseAddr) newAddr += ring;
    if (newAddr >= mSPUBaseAddr + ring) newAddr -= ring;
    // The two channels of a stereo pair slip to the same place in their rings, as long as the
    // parent was placed in this poll (its key-on has not reached the chip: both start
    // together) and its ring is laid out as this one's; otherwise each goes by its own offset.
    const StreamChannel *p = mParent;
    if (p && p->mSlipPlacedIn == (int64_t)VoicePollCount() && p->mNumBuffers == mNumBuffers)
        newAddr = p->mSlipAddr - p->mSPUBaseAddr + mSPUBaseAddr;
    IOP_ASSERT(kSource, newAddr >= mSPUBaseAddr && newAddr < mSPUBaseAddr+mNumBuffers*kSPUBufSize);
    mSlipAddr = newAddr;
    mSlipPlacedIn = VoicePollCount();
    mVoice = InitVoice(newAddr);
    if (!mVoice) return;
    mVoice->SetLoopAddr(mSPUBaseAddr);
    mVoice->Start();
}

int StreamChannel::PlayedBlocks() const {
    int64_t inRing = (int64_t)(uint32_t)(mPlayAddr - mSPUBaseAddr) / 16;
    int64_t ringBlocks = (int64_t)mNumBuffers * kBlocksPerBuffer;
    if (inRing > ringBlocks) inRing = 0;
    return (int)((int64_t)mLaps * ringBlocks + inRing);
}

bool StreamChannel::IsInBuffer(unsigned int addr) const {
    return addr >= mSPUBaseAddr && addr < mSPUBaseAddr + RingBytes();
}

void StreamChannel::Poll() {
    if (mClockVoice) {
        unsigned int addr = mClockVoice->GetAddr();
        // Before the key-on reaches the chip the voice's address is not the ring's yet.
        if (!mJustStarted && IsInBuffer(addr)) {
            // The clock voice only moves forward round the ring (at most a fraction of a lap
            // between polls): a smaller address than the last one is a new lap. Counted here,
            // from the address itself, the played blocks never run backwards, whatever the
            // state of the fills.
            if (addr < mPlayAddr) mLaps++;
            mPlayAddr = addr;
            if (mSlipEnabled && mVoice) {
                unsigned int audible = mVoice->GetAddr();
                if (IsInBuffer(audible)) {
                    int64_t r = RingBytes(), h = (int64_t)mNumBuffers * 1024;
                    int64_t d = (int64_t)audible - (int64_t)mPlayAddr;
                    int64_t m = (d + h) % (r + 1);
                    if (m < 0) m += r + 1;
                    d = m - h;
                    mSlipOffset = (int)(d * 28 / 16);
                }
            }
            IOP_ASSERT(kSource, IsInBuffer(addr));
            if (!mFillPending) {
                // The writer stays within `half` buffers ahead of the clock voice.
                int cur = (int)((mPlayAddr - mSPUBaseAddr) / kSPUBufSize);
                int half = mNumBuffers / 2;
                int ahead = (cur - mNextBuf + mNumBuffers) % mNumBuffers;
                if (ahead >= half) mFillPending = true;
            }
        }
        mJustStarted = false;
    }
    // A stream's last data may be shorter than a buffer: it is padded, and fills the ring.
    if (mState == kBuffering && (mStaging.BytesReadable() >= kSPUBufSize || mEndOfData)) mFillPending = true;
    if (sSending == this) {
        if (!IsVoiceTransBusy()) SendToSPUDone();
    } else if (mFillPending && !sSending) {
        TrySendToSPU();
    }
}

void StreamChannel::TrySendToSPU() {
    if (mStaging.BytesReadable() < kSPUBufSize && !mEndOfData) {
        // Starved: the voices hold where they are until data comes.
        Suspend(true);
        return;
    }
    if (mState == kSuspended) Suspend(false);
    if (IsVoiceTransBusy()) return;
    int n = mStaging.BytesReadable();
    if (n > kSPUBufSize) n = kSPUBufSize;
    if (n > 0) mStaging.ReadTo(sDMABuffer, n, true);
    if (mEndOfData && mStaging.BytesReadable() == 0 && n < kSPUBufSize) {
        VAGZeroPad(sDMABuffer + n, kSPUBufSize - n);
        mPadBuffers++;
        // The writer fills the buffer the clock voice left `half` buffers ago, so the voice
        // plays a buffer mNumBuffers - half buffers after it is written: once that many padded
        // buffers and two more are written, it has left the last one with audio. For a ring of
        // 4 or more buffers the ring's own count is as many or more; a ring of 2 needs 3.
        // A stream shorter than the ring pads it during the first pass: that pass still ends
        // ready, and the channel finishes once enough silence has followed while it plays.
        int silent = std::max(mNumBuffers, mNumBuffers - mNumBuffers / 2 + 2);
        if (mPadBuffers >= silent && mState != kBuffering) mState = kFinished;
    }
    if (mNextBuf == mNumBuffers - 1) {
        sDMABuffer[kSPUBufSize - (int)sizeof(VAGBlock) + 1] |= kVAGLoopEnd;
    } else if (mNextBuf == 0) {
        sDMABuffer[1] |= kVAGLoopStart;
    }
    sSending = this;
    int ret = Iop::sceSdVoiceTrans(1, Iop::SD_TRANS_MODE_WRITE, sDMABuffer,
                                   mSPUBaseAddr + (unsigned int)mNextBuf * kSPUBufSize, kSPUBufSize);
    IOP_ASSERT(kSource, ret >= 0);
}

void StreamChannel::SendToSPUDone() {
    sSending = nullptr;
    mFillPending = false;
    if (++mNextBuf == mNumBuffers) {
        mNextBuf = 0;
        if (mState == kBuffering) mState = kReady;
    }
}

void StreamChannel::VAGZeroPad(unsigned char *data, int bytes) {
    IOP_ASSERT(kSource, bytes % sizeof(VAGBlock) == 0);
    for (int at = 0; at + (int)sizeof(VAGBlock) <= bytes; at += (int)sizeof(VAGBlock)) {
        memset(data + at, 0, sizeof(VAGBlock));
        data[at + 1] = kVAGRepeat;
    }
}

void StreamChannel::Suspend(bool suspend) {
    if (mState != kPlaying && mState != kSuspended) return;
    if (suspend) {
        if (mState != kPlaying) return;
        mState = kSuspended;
        if (mVoice) mVoice->SetPitch(0);
        if (mSlipEnabled && mClockVoice) mClockVoice->SetPitch(0);
        return;
    }
    IOP_ASSERT(kSource, IsSuspended());
    mState = kPlaying;
    SetSpeed(mSpeed);
    SetVolumePan(mVolPan);
}

} // namespace SynthIop
