/*
 * Moves sample data from main memory to sound memory and makes voices that play from there. Sync
 * undoes any earlier placement, gets the data, reserves space, marks the loop and starts polling;
 * SynthPoll then sends the data once the queue is free and drops the main copy when the send is
 * over. Until that point IsLoaded is false, so NewInst gives null and LengthMs 0.
 */
#include "audio/SynthSamplePs.h"
#include "os/Debug.h"
#include "audio/Adpcm.h"
#include "audio/SPUAlloc.h"
#include "audio/SampleInstEE.h"
#include "utl/Mem.h"

namespace {

void *TempSampleAlloc(int size) { return MemAllocTemp(size, "Sample Data"); }

} // namespace

void SynthSamplePs::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    SampleData::SetAllocator(TempSampleAlloc, MemFree);
    SPUAllocReset();
}

SynthSamplePs::SynthSamplePs() : mSPUAddr(0), mSending(false) {}

SynthSamplePs::~SynthSamplePs() {
    SPUFree(mSPUAddr);
    mSPUAddr = 0;
    // The send reads from mData, which the base class destroys after this body, so it must not
    // still be running then.
    if (mSending) SPUCancelSend();
}

SampleInst *SynthSamplePs::NewInst() const {
    if (!IsLoaded()) return nullptr;
    return new SampleInstEE(this);
}

// 1750 is 28 samples * 1000 ms / 16 bytes: 16000 bytes at 28000 Hz last 1000 ms. The byte size is
// needed here after the data itself has been freed.
float SynthSamplePs::LengthMs() const {
    if (!IsLoaded() || mData.SampleRate() <= 0) return 0;
    // 16 bytes hold 28 samples.
    return (float)((double)mData.SizeBytes() * 1750.0 / mData.SampleRate());
}

// The address is set as soon as space is reserved, so it takes the missing main copy as well to
// show that the upload has finished.
bool SynthSamplePs::IsLoaded() const { return mSPUAddr != 0 && !mData.Data(); }

void SynthSamplePs::Sync(SyncType type) {
    // All earlier state is undone first, so that each early return below leaves a sample that is
    // unplaced and not polled.
    SPUFree(mSPUAddr);
    mSPUAddr = 0;
    CancelPolling();
    if (mSending) {
        SPUCancelSend();
        mSending = false;
    }
    // A loop change reloads the file too: the flags sit inside the data, and the main copy is gone
    // once uploaded.
    if (type != kSyncData) SynthSample::Sync(kSyncFile);
    if (!mData.Data()) return;
    int size = mData.SizeBytes();
    ORV_ASSERT_MSG(mData.SizeBytes() % 16 == 0, "mSampleData.SizeBytes()%16 == 0");
    // The size comes from a file: blocks are written below, so it must hold whole ones.
    if (size < kAdpcmBlockBytes || size % kAdpcmBlockBytes != 0) {
        TheDebug.Notify(MakeString("%s: %d bytes of sample data are no whole ADPCM blocks", mFile.c_str(), size));
        return;
    }
    mSPUAddr = SPUAlloc(size);
    if (!mSPUAddr) return;
    // The flags must be in the data before the send starts. Polling once right away lets an idle
    // queue begin without waiting for the next frame.
    SetLoopFlags();
    StartPolling();
    SynthPoll();
}

void SynthSamplePs::SetLoopFlags() {
    uint8_t *data = (uint8_t *)mData.Data();
    int blocks = mData.SizeBytes() / kAdpcmBlockBytes;
    // Byte 1 of the last block: with three 16-byte blocks that is byte 33.
    uint8_t *last = data + (blocks - 1) * kAdpcmBlockBytes + 1;
    if (!mIsLooped) {
        *last = kAdpcmLoopEnd;
        return;
    }
    // The chip jumps back only from an end block that also repeats, and stops at any other
    // end block on the way: the encoder marked where the sound ends.
    for (int b = 0; b < blocks - 1; b++) data[b * kAdpcmBlockBytes + 1] &= ~(kAdpcmLoopEnd | kAdpcmLoopRepeat);
    *last |= kAdpcmLoopEnd | kAdpcmLoopRepeat;
    // The loop start is rounded down to a whole block: at 28 frames a block, frame 100 gives block
    // 3, which begins at frame 84. A frame of -5 would divide to block 0, hence the separate test
    // for negatives.
    int loop = mLoopStartSamp / kAdpcmBlockFrames;
    if (mLoopStartSamp < 0 || loop >= blocks) {
        TheDebug.Notify(MakeString("%s: the loop starts at frame %d, outside its %d blocks; it loops from the start",
                                   mFile.c_str(), mLoopStartSamp, blocks));
        loop = 0;
    }
    data[loop * kAdpcmBlockBytes + 1] |= kAdpcmLoopStart;
}

void SynthSamplePs::SynthPoll() {
    ORV_ASSERT_MSG(mData.Data(), "mSampleData.Data()");
    if (!mData.Data()) {
        CancelPolling();
        return;
    }
    // Another sample's send may hold the queue; this one then stays in the poll list and tries
    // again next time.
    if (!mSending && !SPUSendBusy()) {
        SPUStartSend(mData.Data(), mData.SizeBytes(), mSPUAddr);
        mSending = true;
    }
    // Tested again rather than in an else, so a send that is already over finishes in the same
    // call. The data may be freed only now, as the send was reading it.
    if (mSending && !SPUSendBusy()) {
        mData.Dealloc();
        CancelPolling();
        mSending = false;
    }
}
