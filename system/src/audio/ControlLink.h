#pragma once
// The control link between the audio engine on the main processor and the sound module on the
// sound processor: the only channel between the two. Each side runs one client, which collects
// its messages into one batch and sends the batch with one remote call, and one server, which
// receives the other side's batches on its own thread and hands each message to a dispatch
// callback inside the program's critical section. This file is the protocol: the framing, the
// operations both ways with their payloads, and every payload record byte for byte. Both
// programs build it (see utl/Shared.h).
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
#include <type_traits>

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

// A microphone and a setting for it (to the module), or whether it is plugged in (from it).
struct MicArg {
    int32_t mMic;
    int32_t mValue;
};

struct MicParamArg {
    int32_t mMic;
    int16_t mParam;
};

// A message that carries nothing: whatever payload comes with it is ignored.
struct CtlNoPayload {};

// A payload of any length, handed on where it lies in the received batch (stream, bank and
// microphone data, error text).
struct CtlBytes {
    const unsigned char *mData;
    int mSize;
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
ORV_CTL_LAYOUT(MicArg, 8);
ORV_CTL_LAYOUT(MicParamArg, 8);
#undef ORV_CTL_LAYOUT
static_assert(offsetof(StreamInfoArg, mSampleRates) == 8 && offsetof(StreamInfoArg, mSlipEnabled) == 68,
              "StreamInfoArg's rates lie at 8, its slip flags at 68");
static_assert(offsetof(StreamVolumePanArg, mVolPan) == 6 && offsetof(StreamADSRArg, mADSR) == 6,
              "a stream channel's volume and envelope lie at 6");
static_assert(offsetof(StreamSlipOffsetArg, mOffset) == 8, "a slip offset lies at 8");

// The operations each way: name, opcode, payload. The payload is one of the records above or a
// word sent alone, read whole, or CtlNoPayload or CtlBytes. The opcode enums below, the sizes a
// receiver checks and the sound module's dispatcher (ControlDispatch.h) all come from these two
// lists, so an operation is added, or its payload changed, here alone.

// Main program to sound module.
#define ORV_CTL_IOP_OPS(X)                        \
    X(Init, 0, SynthConfig)                       \
    X(Terminate, 1, CtlNoPayload)                 \
    X(MasterVolume, 2, int16_t)                   \
    X(FXAttr, 3, sceSdEffectAttr)                 \
    X(FXParams, 4, sceSdEffectAttr)               \
    X(FXChain, 5, int32_t)                        \
    X(InputFX, 6, InputFXArg)                     \
    X(BankAddr, 200, int32_t)                     \
    X(BankData, 201, CtlBytes)                    \
    X(MicStart, 300, int32_t)                     \
    X(MicStop, 301, int32_t)                      \
    X(MicDMA, 302, MicArg)                        \
    X(MicEarpieceVolume, 303, MicArg)             \
    X(MicGain, 304, MicArg)                       \
    X(MicCompressor, 305, MicArg)                 \
    X(MicCompressorParam, 306, MicParamArg)       \
    X(MicXferVolume, 307, int32_t)                \
    X(MicSuspend, 308, CtlNoPayload)              \
    X(MicResume, 309, CtlNoPayload)               \
    X(MicFX, 310, int32_t)                        \
    X(StreamCreate, 400, StreamInfoArg)           \
    X(StreamFXCore, 401, StreamFXCoreArg)         \
    X(StreamPlay, 402, int32_t)                   \
    X(StreamStop, 403, int32_t)                   \
    X(StreamDestroy, 404, int32_t)                \
    X(StreamVolumePan, 405, StreamVolumePanArg)   \
    X(StreamFX, 406, StreamFXArg)                 \
    X(StreamSpeed, 407, StreamSpeedArg)           \
    X(StreamDataInfo, 408, StreamDataInfoArg)     \
    X(StreamData, 409, CtlBytes)                  \
    X(StreamEndData, 410, int32_t)                \
    X(StreamSlipOffset, 411, StreamSlipOffsetArg) \
    X(StreamSlipStop, 412, StreamSlipStopArg)     \
    X(StreamSlipSpeed, 413, StreamSlipSpeedArg)   \
    X(StreamStereoPair, 414, StreamStereoPairArg) \
    X(StreamADSR, 415, StreamADSRArg)             \
    X(Levels, 600, int32_t)                       \
    X(SampleCreate, 700, CreateSampleArg)         \
    X(SampleDestroy, 701, int32_t)                \
    X(SampleStart, 702, int32_t)                  \
    X(SampleStop, 703, int32_t)                   \
    X(SamplePause, 704, SfxPauseArg)              \
    X(SampleVolPan, 705, SampleVolPanArg)         \
    X(SampleSpeed, 706, SampleSpeedArg)           \
    X(SampleADSR, 707, SampleADSRArg)             \
    X(SampleFX, 708, SampleFXArg)                 \
    X(SampleStartOffset, 709, SampleAddrArg)      \
    X(Debug, 1000, CtlNoPayload)

// Sound module to main program.
#define ORV_CTL_EE_OPS(X)                       \
    X(StreamData, 0, StreamDataArg)             \
    X(StreamDone, 1, int32_t)                   \
    X(StreamReady, 2, int32_t)                  \
    X(StreamBlocks, 3, StreamBlocksArg)         \
    X(StreamSlipOffset, 4, StreamSlipOffsetArg) \
    X(MicSelect, 5, int32_t)                    \
    X(MicData, 6, CtlBytes)                     \
    X(MicConnected, 7, MicArg)                  \
    X(NumMics, 8, int32_t)                      \
    X(SampleAddr, 9, SampleAddrArg)             \
    X(Levels, 10, LevelsArg)                    \
    X(SampleDone, 11, int32_t)                  \
    X(Error, 12, CtlBytes)                      \
    X(BankSendDone, 13, CtlNoPayload)           \
    X(TerminateAck, 14, CtlNoPayload)

#define ORV_CTL_IOP_ENUM(name, code, Arg) kOpIOP_##name = code,
#define ORV_CTL_EE_ENUM(name, code, Arg) kOpEE_##name = code,
enum IOPOp { ORV_CTL_IOP_OPS(ORV_CTL_IOP_ENUM) };
enum EEOp { ORV_CTL_EE_OPS(ORV_CTL_EE_ENUM) };
#undef ORV_CTL_IOP_ENUM
#undef ORV_CTL_EE_ENUM

#define ORV_CTL_COUNT(name, code, Arg) +1
const int kNumEEOps = 0 ORV_CTL_EE_OPS(ORV_CTL_COUNT);
#undef ORV_CTL_COUNT

// The bytes a receiver reads of a payload: a record or a word whole, none of CtlNoPayload,
// all there are of CtlBytes (-1).
template <class T> struct CtlPayload {
    static const int kBytes = (int)sizeof(T);
};
template <> struct CtlPayload<CtlNoPayload> {
    static const int kBytes = 0;
};
template <> struct CtlPayload<CtlBytes> {
    static const int kBytes = -1;
};

#define ORV_CTL_PLAIN(name, code, Arg) \
    static_assert(std::is_trivially_copyable<Arg>::value, #Arg " crosses the link as its bytes");
ORV_CTL_IOP_OPS(ORV_CTL_PLAIN)
ORV_CTL_EE_OPS(ORV_CTL_PLAIN)
#undef ORV_CTL_PLAIN

// The payload of each operation to the sound module by its opcode.
template <int Op> struct CtlIOPArg;
#define ORV_CTL_ARG(name, code, Arg)             \
    template <> struct CtlIOPArg<kOpIOP_##name> { \
        typedef Arg Type;                         \
    };
ORV_CTL_IOP_OPS(ORV_CTL_ARG)
#undef ORV_CTL_ARG

struct CtlOpInfo {
    int mOp;
    // CtlPayload<>::kBytes of its payload.
    int mBytes;
    const char *mName;
};

// Every operation to the sound module, in the list's order.
#define ORV_CTL_INFO(name, code, Arg) {kOpIOP_##name, CtlPayload<Arg>::kBytes, #name},
constexpr CtlOpInfo kCtlIOPOps[] = {ORV_CTL_IOP_OPS(ORV_CTL_INFO)};
#undef ORV_CTL_INFO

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
