#include "iop/synth/Synth_IOP.h"
#include "iop/synth/BankStreamer_IOP.h"
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/FX_IOP.h"
#include "iop/synth/Levels_IOP.h"
#include "iop/synth/Mic_IOP.h"
#include "iop/synth/Sample_IOP.h"
#include "iop/synth/StreamMgr_IOP.h"
#include "iop/synth/Timer_IOP.h"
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

// The payload as a record of the main program's; a shorter one stops the module.
template <class T> T Arg(int op, const unsigned char *data, int size, int need = (int)sizeof(T)) {
    if (size < need) FAIL("synth opcode %d: %d bytes of payload, %d expected", op, size, need);
    T value = T();
    memcpy((void *)&value, data, (size_t)need < sizeof(T) ? (size_t)need : sizeof(T));
    return value;
}

int32_t Int(int op, const unsigned char *data, int size, int offset = 0) {
    if (size < offset + 4) FAIL("synth opcode %d: %d bytes of payload, %d expected", op, size, offset + 4);
    int32_t v;
    memcpy(&v, data + offset, 4);
    return v;
}

int16_t Short(int op, const unsigned char *data, int size, int offset = 0) {
    if (size < offset + 2) FAIL("synth opcode %d: %d bytes of payload, %d expected", op, size, offset + 2);
    int16_t v;
    memcpy(&v, data + offset, 2);
    return v;
}

void SubInit(const SynthConfig &config) {
    IOP_ASSERT(kSource, !gInited);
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
    gAckPending = true;
}

void Dispatch(int op, const unsigned char *data, int size) {
    IOP_ASSERT(kSource, gInited || op == kOpIOP_Init);
    switch (op) {
    case kOpIOP_Init: SubInit(Arg<SynthConfig>(op, data, size)); break;
    case kOpIOP_Terminate: gQuit = true; break;
    case kOpIOP_MasterVolume: SetMasterVolume(Short(op, data, size)); break;
    case kOpIOP_FXAttr: {
        sceSdEffectAttr fx = Arg<sceSdEffectAttr>(op, data, size);
        FXSetAttr(&fx);
        break;
    }
    case kOpIOP_FXParams: {
        sceSdEffectAttr fx = Arg<sceSdEffectAttr>(op, data, size);
        FXSetParams(&fx);
        break;
    }
    case kOpIOP_FXChain: FXSetChain(Int(op, data, size) != 0); break;
    case kOpIOP_InputFX: {
        InputFXArg arg = Arg<InputFXArg>(op, data, size);
        FXSetInputFX(arg.mCore, arg.mOn != 0);
        break;
    }
    case kOpIOP_BankAddr: BankStreamerSetAddress(Int(op, data, size)); break;
    case kOpIOP_BankData: BankStreamerSetData(data, size); break;
    case kOpIOP_MicStart: Mic::Get(Int(op, data, size))->Start(); break;
    case kOpIOP_MicStop: Mic::Get(Int(op, data, size))->Stop(); break;
    case kOpIOP_MicDMA: Mic::Get(Int(op, data, size))->SetDMA(Int(op, data, size, 4) != 0); break;
    case kOpIOP_MicEarpieceVolume: Mic::Get(Int(op, data, size))->SetEarpieceVolume(Int(op, data, size, 4)); break;
    case kOpIOP_MicGain: Mic::Get(Int(op, data, size))->SetGain(Int(op, data, size, 4)); break;
    case kOpIOP_MicCompressor: Mic::Get(Int(op, data, size))->SetCompressor(Int(op, data, size, 4) != 0); break;
    case kOpIOP_MicCompressorParam:
        Mic::Get(Int(op, data, size))->SetCompressorParam(Short(op, data, size, 4));
        break;
    case kOpIOP_MicXferVolume: MicXferSetVolume(Int(op, data, size)); break;
    case kOpIOP_MicSuspend: MicXferSuspend(); break;
    case kOpIOP_MicResume: MicXferResume(); break;
    case kOpIOP_MicFX: MicXferSetFX(Int(op, data, size) != 0); break;
    case kOpIOP_StreamCreate: StreamMgrCreate(Arg<StreamInfoArg>(op, data, size)); break;
    case kOpIOP_StreamFXCore: {
        StreamFXCoreArg arg = Arg<StreamFXCoreArg>(op, data, size);
        StreamMgrSetFXCore(arg.mID, arg.mChannel, ToFXCore(arg.mCore));
        break;
    }
    case kOpIOP_StreamPlay: StreamMgrPlay(Int(op, data, size)); break;
    case kOpIOP_StreamStop: StreamMgrStop(Int(op, data, size)); break;
    case kOpIOP_StreamDestroy: StreamMgrDestroy(Int(op, data, size)); break;
    case kOpIOP_StreamVolumePan: {
        StreamVolumePanArg arg = Arg<StreamVolumePanArg>(op, data, size);
        StreamMgrSetVolumePan(arg.mID, arg.mChannel, arg.mVolPan);
        break;
    }
    case kOpIOP_StreamFX: {
        StreamFXArg arg = Arg<StreamFXArg>(op, data, size);
        StreamMgrSetFX(arg.mID, arg.mChannel, arg.mOn != 0);
        break;
    }
    case kOpIOP_StreamSpeed: {
        StreamSpeedArg arg = Arg<StreamSpeedArg>(op, data, size);
        StreamMgrSetSpeed(arg.mID, arg.mSpeed);
        break;
    }
    case kOpIOP_StreamDataInfo: {
        StreamDataInfoArg arg = Arg<StreamDataInfoArg>(op, data, size);
        StreamMgrSetDataInfo(arg.mID, arg.mChannel);
        break;
    }
    case kOpIOP_StreamData: StreamMgrSetData(data, size); break;
    case kOpIOP_StreamEndData: StreamMgrEndDataTrans(Int(op, data, size)); break;
    case kOpIOP_StreamSlipOffset: {
        StreamSlipOffsetArg arg = Arg<StreamSlipOffsetArg>(op, data, size);
        StreamMgrSetSlipOffset(arg.mID, arg.mChannel, arg.mOffset);
        break;
    }
    case kOpIOP_StreamSlipStop: {
        StreamSlipStopArg arg = Arg<StreamSlipStopArg>(op, data, size);
        StreamMgrSlipStop(arg.mID, arg.mChannel);
        break;
    }
    case kOpIOP_StreamSlipSpeed: {
        StreamSlipSpeedArg arg = Arg<StreamSlipSpeedArg>(op, data, size);
        StreamMgrSlipSpeed(arg.mID, arg.mChannel, arg.mSpeed);
        break;
    }
    case kOpIOP_StreamStereoPair: {
        StreamStereoPairArg arg = Arg<StreamStereoPairArg>(op, data, size);
        StreamMgrSetStereoPair(arg.mID, arg.mFirst, arg.mSecond);
        break;
    }
    case kOpIOP_StreamADSR: {
        StreamADSRArg arg = Arg<StreamADSRArg>(op, data, size);
        StreamMgrSetADSR(arg.mID, arg.mChannel, arg.mADSR);
        break;
    }
    case kOpIOP_Levels:
        if (Int(op, data, size)) {
            LevelsStart();
        } else {
            LevelsStop();
        }
        break;
    case kOpIOP_SampleCreate: {
        CreateSampleArg arg = Arg<CreateSampleArg>(op, data, size);
        SampleCreate(arg.mID, arg.mAddr, arg.mSampleRate);
        break;
    }
    case kOpIOP_SampleDestroy: SampleDestroy(Int(op, data, size)); break;
    case kOpIOP_SampleStart: SampleStart(Int(op, data, size)); break;
    case kOpIOP_SampleStop: SampleStop(Int(op, data, size)); break;
    case kOpIOP_SamplePause: {
        SfxPauseArg arg = Arg<SfxPauseArg>(op, data, size);
        SamplePause(arg.mID, arg.mPause != 0);
        break;
    }
    case kOpIOP_SampleVolPan: {
        SampleVolPanArg arg = Arg<SampleVolPanArg>(op, data, size);
        SampleSetVolumePan(arg.mID, arg.mVolPan);
        break;
    }
    case kOpIOP_SampleSpeed: {
        SampleSpeedArg arg = Arg<SampleSpeedArg>(op, data, size);
        SampleSetSpeed(arg.mID, arg.mSpeed);
        break;
    }
    case kOpIOP_SampleADSR: {
        SampleADSRArg arg = Arg<SampleADSRArg>(op, data, size);
        SampleSetADSR(arg.mID, arg.mADSR);
        break;
    }
    case kOpIOP_SampleFX: {
        SampleFXArg arg = Arg<SampleFXArg>(op, data, size);
        SampleSetFX(arg.mID, arg.mCore);
        break;
    }
    case kOpIOP_SampleStartOffset: {
        SampleAddrArg arg = Arg<SampleAddrArg>(op, data, size);
        SampleSetStartOffset(arg.mID, arg.mOffset);
        break;
    }
    case kOpIOP_Debug: Iop::printf("debug\n"); break;
    default: FAIL("illegal synth opcode %d", op);
    }
}

} // namespace

bool SynthInited() { return gInited; }

void SetMasterVolume(short volume) {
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
    Timer::Sleep(10);
    CtlClientPoll();
    Timer::Sleep(10);
}

void SynthDispatch(int op, const unsigned char *data, int size) {
    if (ModuleHalted()) return;
    try {
        Dispatch(op, data, size);
    } catch (const ModuleHalt &) {
        // Stopped: every later message finds the module halted.
    }
}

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
