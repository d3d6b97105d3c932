/*
 * Runs the channels of a stream as one unit and speaks for them to the main program. Poll drives
 * the whole: it polls the channels, combines their states into the stream's own state and sends
 * readiness, data requests, position and end over the control link. Data comes back through
 * SetData for one channel at a time, and EndDataTrans allows the next request. StreamInit must
 * have made the two pools before a Stream is built, and the streams must be gone before
 * StreamTerminate destroys them.
 */
#include "iop/synth/Stream_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/System_IOP.h"
#include "platform/iop/IopKernel.h"
#include "audio/ControlLink.h"
#include <cstring>

namespace SynthIop {

namespace {

const char kSource[] = "Stream_IOP";

IopPool *gStreamPool = nullptr;
IopPool *gArrayPool = nullptr;

} // namespace

void StreamInit() {
    int n = TheSynthConfig.mMaxStreams > 0 ? TheSynthConfig.mMaxStreams : 0;
    gStreamPool = IopPool::Make((int)sizeof(Stream), n, kSource);
    IOP_ASSERT(kSource, gStreamPool);
    // One array of n channel pointers a stream.
    gArrayPool = IopPool::Make((int)(n * sizeof(StreamChannel *)), n, kSource);
    IOP_ASSERT(kSource, gArrayPool);
}

void StreamTerminate() {
    IopPool::Destroy(gStreamPool);
    IopPool::Destroy(gArrayPool);
    gStreamPool = gArrayPool = nullptr;
}

void StreamReset() { StreamTerminate(); }

void *Stream::operator new(size_t size) {
    IOP_ASSERT(kSource, size == sizeof(Stream));
    void *block = gStreamPool ? gStreamPool->Alloc() : nullptr;
    if (!block) FAIL("too many streams");
    return block;
}

void Stream::operator delete(void *mem) {
    if (gStreamPool) gStreamPool->Free(mem);
}

Stream::Stream(const StreamInfoArg &info)
    : mID(info.mID), mNumChans(info.mNumChannels), mState(kBuffering), mChannels(nullptr), mWaitingForData(false) {
    // The stream limit bounds the channels too, since a pointer array has mMaxStreams entries:
    // with a limit of 4, a stream of 5 channels would write past its array.
    IOP_ASSERT(kSource, mNumChans > 0 && mNumChans <= TheSynthConfig.mMaxStreams);
    // The record describes 15 channels at most.
    IOP_ASSERT(kSource, mNumChans <= kMaxStreamChannels);
    mChannels = (StreamChannel **)gArrayPool->Alloc();
    IOP_ASSERT(kSource, mChannels);
    for (int i = 0; i < TheSynthConfig.mMaxStreams; i++) mChannels[i] = nullptr;
    for (int i = 0; i < mNumChans; i++) mChannels[i] = new StreamChannel(info.mSampleRates[i], info.mSlipEnabled[i] != 0);
}

Stream::~Stream() {
    if (!mChannels) return;
    for (int i = 0; i < mNumChans; i++) delete mChannels[i];
    gArrayPool->Free(mChannels);
}

// The null for a number out of range is what makes the setters below ignore a channel the stream
// lacks.
StreamChannel *Stream::Channel(int channel) const {
    return channel >= 0 && channel < mNumChans ? mChannels[channel] : nullptr;
}

void Stream::Play() {
    // A stream that finished while the main program's stop and play were on their way plays
    // out as finished (its channels are); it has reported its end already.
    if (mState == kFinished) return;
    // Play needs Poll to have reached kReady first, or an earlier Stop; a second Play while
    // playing fails here.
    IOP_ASSERT(kSource, mState == kReady || mState == kStopped);
    for (int i = 0; i < mNumChans; i++) mChannels[i]->Play();
    mState = kPlaying;
}

void Stream::Stop() {
    // kFinished is accepted because Poll sets it on its own, possibly while the stop message is
    // under way.
    IOP_ASSERT(kSource, mState == kPlaying || mState == kFinished);
    for (int i = 0; i < mNumChans; i++) mChannels[i]->Stop();
    mState = kStopped;
}

void Stream::SetData(int channel, const unsigned char *data, int bytes) {
    StreamChannel *c = Channel(channel);
    if (!c) {
        Iop::printf("Stream: %d bytes for channel %d of stream %d, which has %d channels: dropped\n", bytes, channel,
                    mID, mNumChans);
        return;
    }
    c->SetData(data, bytes);
}

void Stream::SetSpeed(int speed) {
    for (int i = 0; i < mNumChans; i++) mChannels[i]->SetSpeed(speed);
}

void Stream::SetVolumePan(int channel, const VolumePan &volPan) {
    if (StreamChannel *c = Channel(channel)) c->SetVolumePan(volPan);
}

void Stream::SetFX(int channel, bool on) {
    if (StreamChannel *c = Channel(channel)) c->SetFX(on);
}

void Stream::SetFXCore(int channel, FXCore core) {
    if (StreamChannel *c = Channel(channel)) c->SetFXCore(core);
}

void Stream::SetADSR(int channel, const Ps2ADSR &adsr) {
    if (StreamChannel *c = Channel(channel)) c->SetADSR(adsr);
}

void Stream::SetSlipOffset(int channel, int samples) {
    if (StreamChannel *c = Channel(channel)) c->SetSlipOffset(samples);
}

void Stream::SlipStop(int channel) {
    if (StreamChannel *c = Channel(channel)) c->SlipStop();
}

void Stream::SetSlipSpeed(int channel, int speed) {
    if (StreamChannel *c = Channel(channel)) c->SetSlipSpeed(speed);
}

void Stream::SetStereoPair(int parent, int child) {
    StreamChannel *p = Channel(parent), *c = Channel(child);
    const char *why = nullptr;
    // The null test has to come first because the later ones dereference p and c; the first test
    // that fails gives the reason.
    if (!p || !c) {
        why = "no such channel";
    } else if (p == c) {
        why = "a channel cannot pair with itself";
    } else if (!p->SlipEnabled() || !c->SlipEnabled()) {
        why = "both channels must slip";
    } else if (p->NumBuffers() != c->NumBuffers()) {
        why = "their rings differ (the sample rates do)";
    }
    if (why) {
        // Unpaired, each channel still slips by its own offset.
        Iop::printf("Stream: stereo pair %d/%d of stream %d refused: %s\n", parent, child, mID, why);
        return;
    }
    c->SetParentChannel(p);
}

void Stream::RequestData() {
    IOP_ASSERT(kSource, !mWaitingForData);
    for (int i = 0; i < mNumChans; i++) {
        // One message goes out for each channel that needs bytes: needs of 4096, 0 and 2048 give
        // requests for channels 0 and 2.
        int bytes = mChannels[i]->BytesNeeded();
        if (!bytes) continue;
        StreamDataArg arg = {mID, i, bytes};
        CtlClientCall(kOpEE_StreamData, arg);
    }
    // One flag covers the requests of all channels. It holds back further requests until
    // EndDataTrans clears it, so the same space is not asked for twice.
    mWaitingForData = true;
}

void Stream::Poll() {
    bool allReady = true, allFinished = true, needsData = false;
    for (int i = 0; i < mNumChans; i++) {
        StreamChannel *c = mChannels[i];
        c->Poll();
        // One channel that lags holds back the whole stream: the states kReady, kReady, kBuffering
        // leave allReady false.
        allReady = allReady && c->GetState() == StreamChannel::kReady;
        allFinished = allFinished && c->GetState() == StreamChannel::kFinished;
        needsData = needsData || c->NeedsData();
    }
    switch (mState) {
    case kBuffering:
        // Readiness goes ahead of a request, so a channel that still wants data gets its request
        // on a later poll, in kReady.
        if (allReady) {
            CtlClientCall(kOpEE_StreamReady, mID);
            mState = kReady;
        } else if (needsData && !mWaitingForData) {
            RequestData();
        }
        break;
    case kReady:
    case kPlaying:
    case kStopped: {
        if (allFinished) {
            // Setting kFinished takes later polls to the default case, which keeps this from being
            // sent on every poll. The position and slip offsets below still go out this time.
            CtlClientCall(kOpEE_StreamDone, mID);
            mState = kFinished;
        } else if (needsData && !mWaitingForData) {
            RequestData();
        }
        // Channel 0 stands for the position of the whole stream; it exists because the constructor
        // asserts mNumChans > 0.
        StreamBlocksArg blocks = {mID, mChannels[0]->PlayedBlocks()};
        CtlClientCall(kOpEE_StreamBlocks, blocks);
        for (int i = 0; i < mNumChans; i++) {
            if (!mChannels[i]->SlipEnabled()) continue;
            StreamSlipOffsetArg arg;
            // Clears padding bytes as well, so none go out with leftover stack contents.
            memset(&arg, 0, sizeof(arg));
            arg.mID = mID;
            arg.mChannel = (int16_t)i;
            arg.mOffset = mChannels[i]->SlipOffset();
            CtlClientCall(kOpEE_StreamSlipOffset, arg);
        }
        break;
    }
    default:
        break;
    }
}

} // namespace SynthIop
