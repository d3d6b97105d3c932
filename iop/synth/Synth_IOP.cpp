/*
 * Ties the synth module together: it takes the main program's control messages, hands them on to
 * the mic, stream, sample, effect and bank code, and drives the running parts from a single poll.
 * SynthInit readies the sound library and the control link; the init message then brings the
 * configuration and starts the rest through SubInit. From there SynthDispatch handles messages as
 * they come, and SynthPoll advances the work and sends what is queued. A terminate message only
 * sets gQuit; the next SynthPoll shuts down and queues the acknowledgement, after which a new init
 * message is accepted.
 */
#include "iop/synth/Synth_IOP.h"
#include "iop/synth/BankStreamer_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/FX_IOP.h"
#include "iop/synth/Levels_IOP.h"
#include "iop/synth/Mic_IOP.h"
#include "iop/synth/Sample_IOP.h"
#include "iop/synth/StreamMgr_IOP.h"
#include "iop/synth/Timer_IOP.h"
#include "audio/ControlDispatch.h"
#include "platform/iop/IopKernel.h"
#include "platform/spu2/Libsd.h"
#include <cstring>

namespace SynthIop {

// By its own name in the checks' texts.
using Iop::SCESD_OK;

namespace {

const char kSource[] = "Synth_IOP";

bool gInited = false;
bool gQuit = false;
// The terminate acknowledgement could not be queued (the batch was full): it goes with a
// later poll.
bool gAckPending = false;

void SubInit(const SynthConfig &config) {
    IOP_ASSERT(kSource, !gInited);
    // Copied before the calls below because StreamInit and StreamMgrInit size their pools and
    // table from mMaxStreams in TheSynthConfig.
    TheSynthConfig = config;
    Mic::Init();
    MicXferInit();
    SampleInit();
    StreamChannelInit();
    StreamInit();
    StreamMgrInit();
    SetMasterVolume(0x7fff);
    gInited = true;
}

void QueueTerminateAck() {
    // An empty message fits while any room is left.
    if (CtlClientBytesAvail() > 0 && CtlClientCall(kOpEE_TerminateAck)) {
        gAckPending = false;
        return;
    }
    // SynthPoll calls this again on each poll while the module is not initialised, until the
    // message is queued.
    gAckPending = true;
}

// What the module does with each of the main program's messages.
class Dispatcher : public CtlIOPDispatcher {
protected:
    void OnInit(const SynthConfig &arg) override { SubInit(arg); }
    // Shutting down here would free the subsystems in the middle of message handling. With the
    // flag, messages that arrive before the next SynthPoll still find them alive.
    void OnTerminate(const CtlNoPayload &) override { gQuit = true; }
    void OnMasterVolume(const int16_t &arg) override { SetMasterVolume(arg); }
    void OnFXAttr(const sceSdEffectAttr &arg) override {
        // FXSetAttr takes a pointer to non-const, so it gets a copy and the message itself stays
        // unchanged.
        sceSdEffectAttr fx = arg;
        FXSetAttr(&fx);
    }
    void OnFXParams(const sceSdEffectAttr &arg) override {
        sceSdEffectAttr fx = arg;
        FXSetParams(&fx);
    }
    void OnFXChain(const int32_t &arg) override { FXSetChain(arg != 0); }
    void OnInputFX(const InputFXArg &arg) override { FXSetInputFX(arg.mCore, arg.mOn != 0); }
    void OnBankAddr(const int32_t &arg) override { BankStreamerSetAddress(arg); }
    void OnBankData(const CtlBytes &arg) override { BankStreamerSetData(arg.mData, arg.mSize); }
    void OnMicStart(const int32_t &arg) override { Mic::Get(arg)->Start(); }
    void OnMicStop(const int32_t &arg) override { Mic::Get(arg)->Stop(); }
    void OnMicDMA(const MicArg &arg) override { Mic::Get(arg.mMic)->SetDMA(arg.mValue != 0); }
    void OnMicEarpieceVolume(const MicArg &arg) override { Mic::Get(arg.mMic)->SetEarpieceVolume(arg.mValue); }
    void OnMicGain(const MicArg &arg) override { Mic::Get(arg.mMic)->SetGain(arg.mValue); }
    void OnMicCompressor(const MicArg &arg) override { Mic::Get(arg.mMic)->SetCompressor(arg.mValue != 0); }
    void OnMicCompressorParam(const MicParamArg &arg) override { Mic::Get(arg.mMic)->SetCompressorParam(arg.mParam); }
    void OnMicXferVolume(const int32_t &arg) override { MicXferSetVolume(arg); }
    void OnMicSuspend(const CtlNoPayload &) override { MicXferSuspend(); }
    void OnMicResume(const CtlNoPayload &) override { MicXferResume(); }
    void OnMicFX(const int32_t &arg) override { MicXferSetFX(arg != 0); }
    void OnStreamCreate(const StreamInfoArg &arg) override { StreamMgrCreate(arg); }
    void OnStreamFXCore(const StreamFXCoreArg &arg) override {
        StreamMgrSetFXCore(arg.mID, arg.mChannel, ToFXCore(arg.mCore));
    }
    void OnStreamPlay(const int32_t &arg) override { StreamMgrPlay(arg); }
    void OnStreamStop(const int32_t &arg) override { StreamMgrStop(arg); }
    void OnStreamDestroy(const int32_t &arg) override { StreamMgrDestroy(arg); }
    void OnStreamVolumePan(const StreamVolumePanArg &arg) override {
        StreamMgrSetVolumePan(arg.mID, arg.mChannel, arg.mVolPan);
    }
    void OnStreamFX(const StreamFXArg &arg) override { StreamMgrSetFX(arg.mID, arg.mChannel, arg.mOn != 0); }
    void OnStreamSpeed(const StreamSpeedArg &arg) override { StreamMgrSetSpeed(arg.mID, arg.mSpeed); }
    // Stream data arrives as pairs of data info and data, one channel a pair; the end-data message
    // then lets the stream make its next request.
    void OnStreamDataInfo(const StreamDataInfoArg &arg) override { StreamMgrSetDataInfo(arg.mID, arg.mChannel); }
    void OnStreamData(const CtlBytes &arg) override { StreamMgrSetData(arg.mData, arg.mSize); }
    void OnStreamEndData(const int32_t &arg) override { StreamMgrEndDataTrans(arg); }
    void OnStreamSlipOffset(const StreamSlipOffsetArg &arg) override {
        StreamMgrSetSlipOffset(arg.mID, arg.mChannel, arg.mOffset);
    }
    void OnStreamSlipStop(const StreamSlipStopArg &arg) override { StreamMgrSlipStop(arg.mID, arg.mChannel); }
    void OnStreamSlipSpeed(const StreamSlipSpeedArg &arg) override {
        StreamMgrSlipSpeed(arg.mID, arg.mChannel, arg.mSpeed);
    }
    void OnStreamStereoPair(const StreamStereoPairArg &arg) override {
        StreamMgrSetStereoPair(arg.mID, arg.mFirst, arg.mSecond);
    }
    void OnStreamADSR(const StreamADSRArg &arg) override { StreamMgrSetADSR(arg.mID, arg.mChannel, arg.mADSR); }
    void OnLevels(const int32_t &arg) override {
        if (arg) {
            LevelsStart();
        } else {
            LevelsStop();
        }
    }
    void OnSampleCreate(const CreateSampleArg &arg) override { SampleCreate(arg.mID, arg.mAddr, arg.mSampleRate); }
    void OnSampleDestroy(const int32_t &arg) override { SampleDestroy(arg); }
    void OnSampleStart(const int32_t &arg) override { SampleStart(arg); }
    void OnSampleStop(const int32_t &arg) override { SampleStop(arg); }
    void OnSamplePause(const SfxPauseArg &arg) override { SamplePause(arg.mID, arg.mPause != 0); }
    void OnSampleVolPan(const SampleVolPanArg &arg) override { SampleSetVolumePan(arg.mID, arg.mVolPan); }
    void OnSampleSpeed(const SampleSpeedArg &arg) override { SampleSetSpeed(arg.mID, arg.mSpeed); }
    void OnSampleADSR(const SampleADSRArg &arg) override { SampleSetADSR(arg.mID, arg.mADSR); }
    void OnSampleFX(const SampleFXArg &arg) override { SampleSetFX(arg.mID, arg.mCore); }
    void OnSampleStartOffset(const SampleAddrArg &arg) override { SampleSetStartOffset(arg.mID, arg.mOffset); }
    void OnDebug(const CtlNoPayload &) override { Iop::printf("debug\n"); }

    void OnUnknown(int op) override { FAIL("illegal synth opcode %d", op); }
    void OnShort(int op, int size, int need) override {
        FAIL("synth opcode %d: %d bytes of payload, %d expected", op, size, need);
    }
};

Dispatcher gDispatcher;

// Init is the one message taken before SubInit has run, and again after a shutdown. SubInit in
// turn refuses a second init while the module runs.
void Dispatch(int op, const unsigned char *data, int size) {
    IOP_ASSERT(kSource, gInited || op == kOpIOP_Init);
    gDispatcher.Dispatch(op, data, size);
}

} // namespace

bool SynthInited() { return gInited; }

void SetMasterVolume(short volume) {
    // The shift works on the unsigned value, so a zero comes in at the top: 0x7fff becomes 0x3fff
    // and 0x8000 becomes 0x4000. The top bit of an SPU2 volume register selects a sweep instead of
    // a fixed level, so it has to stay clear.
    unsigned short v = (unsigned short)((unsigned short)volume >> 1);
    Iop::sceSdSetParam(Iop::kSdCoreMasterVolL | 0, v);
    Iop::sceSdSetParam(Iop::kSdCoreMasterVolR | 0, v);
    Iop::sceSdSetParam(Iop::kSdCoreMasterVolL | 1, v);
    Iop::sceSdSetParam(Iop::kSdCoreMasterVolR | 1, v);
}

void SynthInit() {
    int ret = Iop::sceSdInit(0);
    IOP_ASSERT(kSource, ret == SCESD_OK);
    Iop::sceSdSetCoreAttr(Iop::kSdAttrSpdifMode, 0);
    CtlClientInit(kRpcIdEE);
}

void SynthPoll() {
    // SynthTerminate clears gInited, so this same poll skips the subsystems it has just closed and
    // goes on to the acknowledgement if that is still pending.
    if (gQuit) SynthTerminate();
    if (gInited) {
        Mic::Poll();
        MicXferPoll();
        StreamMgrPoll();
        BankStreamerPoll();
        SamplePoll();
        VoicePoll();
        LevelsPoll();
    } else if (gAckPending) {
        QueueTerminateAck();
    }
    // Also while not initialised: whatever was queued (an acknowledgement the shutdown's own
    // send could not deliver) leaves with the next poll whose previous send has completed.
    CtlClientPoll();
}

void SynthTerminate() {
    Iop::printf("SynthTerminate()\n");
    // The order matters: deleting the streams returns their channels and pointer arrays to pools
    // that the next two calls destroy.
    StreamMgrTerminate();
    StreamTerminate();
    StreamChannelTerminate();
    SampleTerminate();
    MicXferTerminate();
    Mic::Terminate();
    LevelsStop();
    // Resets the chip, which silences it.
    int ret = Iop::sceSdInit(0);
    IOP_ASSERT(kSource, ret == SCESD_OK);
    gInited = false;
    gQuit = false;
    QueueTerminateAck();
    // The first wait gives a send in progress time to complete, so that the poll can send the
    // acknowledgement; the second gives that send time to leave. If the time is too short, a later
    // SynthPoll sends it.
    Timer::Sleep(10);
    CtlClientPoll();
    Timer::Sleep(10);
}

void SynthDispatch(int op, const unsigned char *data, int size) {
    // A halted module drops messages silently; ModuleHaltReset, called from SynthReset, is what
    // lets them through again.
    if (ModuleHalted()) return;
    try {
        Dispatch(op, data, size);
    } catch (const ModuleHalt &) {
        // Stopped: every later message finds the module halted.
    }
}

// Unlike SynthTerminate, this does not delete the streams one by one, does not call sceSdInit and
// queues no acknowledgement. The configuration is zeroed, so a new init message has to supply it.
void SynthReset() {
    LevelsStop();
    StreamChannelReset();
    StreamMgrReset();
    StreamReset();
    SampleReset();
    BankStreamerReset();
    FXReset();
    VoiceTableInit();
    memset(&TheSynthConfig, 0, sizeof(TheSynthConfig));
    gInited = gQuit = gAckPending = false;
    ModuleHaltReset();
}

} // namespace SynthIop
