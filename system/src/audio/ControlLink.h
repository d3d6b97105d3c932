#pragma once
// The control link between the audio engine on the main processor and the sound module on the
// sound processor: the only channel between the two. Each side runs one client, which collects
// its messages into one batch and sends the batch with one remote call, and one server, which
// receives the other side's batches on its own thread and hands each message to a dispatch
// callback inside the program's critical section. This file is the protocol: the framing, the
// opcodes both ways and every payload record byte for byte. Both programs build it (see
// utl/Shared.h).
//
// A batch is messages back to back: int32 opcode, int32 payload size (unpadded), the payload,
// padding to the next multiple of 4. Records are plain structures with natural alignment,
// sent whole (their sizes include tail padding); the static assertions below hold them to the
// wire layout.
#include "platform/spu2/Libsd.h"
#include "audio/Ps2ADSR.h"
#include "utl/Shared.h"
#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the link's records cross as they lie in memory: both consoles' processors are little-endian");

ORV_SHARED_BEGIN

// The servers' ids: the sound module's, and the main program's audio server's.
const unsigned int kRpcIdIOP = 0x75433178;
const unsigned int kRpcIdEE = 0x75433179;
// Each side's send batch and receive buffer.
const int kRpcBufferSize = 65536;
// How long a wait for the other side (a bind, the shutdown handshake) lasts before it fails.
const int kCtlWaitMs = 10000;

// Main program to sound module.
enum IOPOp {
    kOpIOP_Init = 0,
    kOpIOP_Terminate = 1,
    kOpIOP_MasterVolume = 2,
    kOpIOP_FXAttr = 3,
    kOpIOP_FXParams = 4,
    kOpIOP_FXChain = 5,
    kOpIOP_InputFX = 6,
    kOpIOP_BankAddr = 200,
    kOpIOP_BankData = 201,
    kOpIOP_MicStart = 300,
    kOpIOP_MicStop = 301,
    kOpIOP_MicDMA = 302,
    kOpIOP_MicEarpieceVolume = 303,
    kOpIOP_MicGain = 304,
    kOpIOP_MicCompressor = 305,
    kOpIOP_MicCompressorParam = 306,
    kOpIOP_MicXferVolume = 307,
    kOpIOP_MicSuspend = 308,
    kOpIOP_MicResume = 309,
    kOpIOP_MicFX = 310,
    kOpIOP_StreamCreate = 400,
    kOpIOP_StreamFXCore = 401,
    kOpIOP_StreamPlay = 402,
    kOpIOP_StreamStop = 403,
    kOpIOP_StreamDestroy = 404,
    kOpIOP_StreamVolumePan = 405,
    kOpIOP_StreamFX = 406,
    kOpIOP_StreamSpeed = 407,
    kOpIOP_StreamDataInfo = 408,
    kOpIOP_StreamData = 409,
    kOpIOP_StreamEndData = 410,
    kOpIOP_StreamSlipOffset = 411,
    kOpIOP_StreamSlipStop = 412,
    kOpIOP_StreamSlipSpeed = 413,
    kOpIOP_StreamStereoPair = 414,
    kOpIOP_StreamADSR = 415,
    kOpIOP_Levels = 600,
    kOpIOP_SampleCreate = 700,
    kOpIOP_SampleDestroy = 701,
    kOpIOP_SampleStart = 702,
    kOpIOP_SampleStop = 703,
    kOpIOP_SamplePause = 704,
    kOpIOP_SampleVolPan = 705,
    kOpIOP_SampleSpeed = 706,
    kOpIOP_SampleADSR = 707,
    kOpIOP_SampleFX = 708,
    kOpIOP_SampleStartOffset = 709,
    kOpIOP_Debug = 1000,
};

// Sound module to main program.
enum EEOp {
    kOpEE_StreamData = 0,
    kOpEE_StreamDone = 1,
    kOpEE_StreamReady = 2,
    kOpEE_StreamBlocks = 3,
    kOpEE_StreamSlipOffset = 4,
    kOpEE_MicSelect = 5,
    kOpEE_MicData = 6,
    kOpEE_MicConnected = 7,
    kOpEE_NumMics = 8,
    kOpEE_SampleAddr = 9,
    kOpEE_Levels = 10,
    kOpEE_SampleDone = 11,
    kOpEE_Error = 12,
    kOpEE_BankSendDone = 13,
    kOpEE_TerminateAck = 14,
    kNumEEOps = 15,
};

// Most channels one stream can describe.
const int kMaxStreamChannels = 15;
// Stream data travels in 16-byte ADPCM blocks of 28 samples.
const int kVagBlockBytes = 16;
const int kVagBlockSamples = 28;

// A volume and a direction. The volume is linear, 0 to 32767; the pan an angle round the
// listener in 1/127 of a quarter turn: 0 centre front, +127 hard right, -127 hard left,
// +-254 behind, values beyond going on round the circle.
struct VolumePan {
    int16_t mVolume;
    int16_t mPan;

    // From the engine's pan (a circle of 8 units: 0 front, -1 and +1 the sides, +-4 behind),
    // kept continuous with the pan stored now, so a sweep across the rear does not jump from
    // +254 to -254.
    void SetFloatPan(float pan);
    // The sound chip's left and right voice volumes, constant power round the circle and
    // negative (phase-inverted) on the far side; only the sound module defines them.
    int16_t Left() const;
    int16_t Right() const;
};

// The configuration the main program sends first. Words 0 and 4 are always 2 and 0.
struct SynthConfig {
    int32_t mFormat;
    // Sample voices alive at once.
    int32_t mMaxSamples;
    // Streams alive at once, and channels in one stream.
    int32_t mMaxStreams;
    // 2,048-byte stream buffers in sound memory; at least twice mMaxStreams.
    int32_t mSPUStreamBuffers;
    int32_t mReserved;
    // The largest slip offset in milliseconds.
    int32_t mMaxSlip;
};

// Each processor's own copy (ControlLink.cpp): the main program's filled by its synth, the
// sound module's by the first message.
extern SynthConfig TheSynthConfig;

struct InputFXArg {
    int32_t mCore;
    int32_t mOn;
};

struct CreateSampleArg {
    int32_t mID;
    uint32_t mAddr;
    int32_t mSampleRate;
};

struct SfxPauseArg {
    int32_t mID;
    int32_t mPause;
};

struct SampleVolPanArg {
    int32_t mID;
    VolumePan mVolPan;
};

struct SampleSpeedArg {
    int32_t mID;
    // x 1000: 1000 plays at the sample's own pitch.
    int32_t mSpeed;
};

struct SampleADSRArg {
    int32_t mID;
    Ps2ADSR mADSR;
};

struct SampleFXArg {
    int32_t mID;
    // -1 no effect send, a voice from either core; 0 or 1 a voice of that core sending to its
    // effect.
    int32_t mCore;
};

// A sample's start offset (to the module) or its play offset (from it), bytes from its start.
struct SampleAddrArg {
    int32_t mID;
    int32_t mOffset;
};

struct StreamInfoArg {
    int32_t mID;
    int16_t mNumChannels;
    int32_t mSampleRates[kMaxStreamChannels];
    uint8_t mSlipEnabled[kMaxStreamChannels];
};

struct StreamFXCoreArg {
    int32_t mID;
    int16_t mChannel;
    int16_t mCore;
};

struct StreamVolumePanArg {
    int32_t mID;
    int16_t mChannel;
    VolumePan mVolPan;
};

struct StreamFXArg {
    int32_t mID;
    int16_t mChannel;
    int16_t mOn;
};

struct StreamSpeedArg {
    int32_t mID;
    // x 1000.
    int16_t mSpeed;
};

struct StreamDataInfoArg {
    int32_t mID;
    int16_t mChannel;
};

// An offset to apply (to the module), or the offset heard (from it, which writes the channel
// as an int32: its low 16 bits are this field). Negative is behind the stream's position.
struct StreamSlipOffsetArg {
    int32_t mID;
    int16_t mChannel;
    int32_t mOffset;
};

struct StreamSlipStopArg {
    int32_t mID;
    int32_t mChannel;
};

struct StreamSlipSpeedArg {
    int32_t mID;
    int32_t mChannel;
    // x 1000, relative to the stream.
    int32_t mSpeed;
};

// The second channel follows the first.
struct StreamStereoPairArg {
    int32_t mID;
    int32_t mFirst;
    int32_t mSecond;
};

struct StreamADSRArg {
    int32_t mID;
    int16_t mChannel;
    Ps2ADSR mADSR;
};

// The module asks for data: the free space of that channel's ring.
struct StreamDataArg {
    int32_t mID;
    int32_t mChannel;
    int32_t mBytes;
};

// Blocks channel 0's voice has played since the stream started playing (negative before).
struct StreamBlocksArg {
    int32_t mID;
    int32_t mBlocks;
};

// Two analysis windows of 512 output samples: their mean levels, then their peaks.
struct LevelsArg {
    uint32_t mLevels[4];
};

#define ORV_CTL_LAYOUT(T, bytes) static_assert(sizeof(T) == bytes, #T " crosses the link in " #bytes " bytes")
ORV_CTL_LAYOUT(VolumePan, 4);
ORV_CTL_LAYOUT(SynthConfig, 24);
ORV_CTL_LAYOUT(sceSdEffectAttr, 20);
ORV_CTL_LAYOUT(InputFXArg, 8);
ORV_CTL_LAYOUT(CreateSampleArg, 12);
ORV_CTL_LAYOUT(SfxPauseArg, 8);
ORV_CTL_LAYOUT(SampleVolPanArg, 8);
ORV_CTL_LAYOUT(SampleSpeedArg, 8);
ORV_CTL_LAYOUT(SampleADSRArg, 8);
ORV_CTL_LAYOUT(SampleFXArg, 8);
ORV_CTL_LAYOUT(SampleAddrArg, 8);
ORV_CTL_LAYOUT(StreamInfoArg, 84);
ORV_CTL_LAYOUT(StreamFXCoreArg, 8);
ORV_CTL_LAYOUT(StreamVolumePanArg, 12);
ORV_CTL_LAYOUT(StreamFXArg, 8);
ORV_CTL_LAYOUT(StreamSpeedArg, 8);
ORV_CTL_LAYOUT(StreamDataInfoArg, 8);
ORV_CTL_LAYOUT(StreamSlipOffsetArg, 12);
ORV_CTL_LAYOUT(StreamSlipStopArg, 8);
ORV_CTL_LAYOUT(StreamSlipSpeedArg, 12);
ORV_CTL_LAYOUT(StreamStereoPairArg, 12);
ORV_CTL_LAYOUT(StreamADSRArg, 12);
ORV_CTL_LAYOUT(StreamDataArg, 12);
ORV_CTL_LAYOUT(StreamBlocksArg, 8);
ORV_CTL_LAYOUT(LevelsArg, 16);
#undef ORV_CTL_LAYOUT
static_assert(offsetof(StreamInfoArg, mSampleRates) == 8 && offsetof(StreamInfoArg, mSlipEnabled) == 68,
              "StreamInfoArg's rates lie at 8, its slip flags at 68");
static_assert(offsetof(StreamVolumePanArg, mVolPan) == 6 && offsetof(StreamADSRArg, mADSR) == 6,
              "a stream channel's volume and envelope lie at 6");
static_assert(offsetof(StreamSlipOffsetArg, mOffset) == 8, "a slip offset lies at 8");

// The client.

// Binds the other side's server, retrying every millisecond until it has registered; after
// `waitMs` without it, or when the bind itself fails, the failure "could not bind rpc". Then
// the batch is empty and messages queue.
void CtlClientInit(int rpcId, int waitMs = kCtlWaitMs);
// Appends one message to the batch; false when it was not queued: before CtlClientInit, or
// when it does not fit (those are counted and reported at the next poll).
bool CtlClientCall(int op);
bool CtlClientCall(int op, const void *data, int bytes);
template <class T> bool CtlClientCall(int op, const T &arg) { return CtlClientCall(op, &arg, (int)sizeof(T)); }
// A flag crosses as a 4-byte 0 or 1.
inline bool CtlClientCall(int op, const bool &on) {
    int32_t value = on ? 1 : 0;
    return CtlClientCall(op, &value, 4);
}
// Sends the batch when it holds something and the previous call has completed: one call a
// poll, one in flight.
void CtlClientPoll();
// The bytes a message of `payload` bytes takes in a batch.
inline int CtlMessageBytes(int payload) { return 8 + ((payload + 3) & ~3); }
// True when messages taking `bytes` in all (the sum of their CtlMessageBytes) fit in the batch
// now: what must not be dropped (stream and bank data) waits for the next poll instead.
bool CtlClientRoomFor(int bytes);
// 65,528 minus the bytes queued: a payload fits while it is smaller.
int CtlClientBytesAvail();
// Messages dropped because the batch was full, since the client started.
int CtlClientDropped();

// The server.

typedef void CtlDispatchFunc(int op, const unsigned char *data, int size);

// On the server's own thread: registers server `rpcId` with its 64 KB receive buffer; every
// batch received is walked in order inside the critical section, each message handed to
// `func` (payload null for a size of 0). A second init is a failure ("!gFunc").
void CtlServerInit(int threadId, int rpcId, CtlDispatchFunc *func);
// Serves the batches on the calling thread. The console's never returns; here it returns
// once CtlServerStop has removed the server.
void CtlServerLoop();
// Not on the console, whose servers live for ever: removes the server and its queue, so that
// its loop returns and a new CtlServerInit may follow (a new synth, a test's module).
void CtlServerStop();
// The clock when the last batch arrived.
unsigned int CtlServerDispatchTime();

ORV_SHARED_END
