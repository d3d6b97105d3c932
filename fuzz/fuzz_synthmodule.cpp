// The sound module under any run of the main program's messages: a configuration first (kept
// small, so a run stays quick), then messages of every opcode with payloads of any size and
// content, stream and bank data among them, with polls and time in between. A message the
// module cannot take stops it with a failure text; nothing may read or write outside the
// module's buffers, sound RAM or the payload it was handed.
#include "iop/synth/Debug_IOP.h"
#include "iop/synth/Synth_IOP.h"
#include "platform/ee/ClockControl.h"
#include "platform/iop/IopKernelControl.h"
#include "platform/spu2/Libsd.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace SynthIop;

struct Reader {
    const uint8_t *p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        n--;
        return *p++;
    }
};

// Each opcode with the payload size the main program sends (0 for none). Stream and bank data
// take their size from the input.
struct Op {
    int op;
    int size;
};
const Op kOps[] = {
    {kOpIOP_Init, 24},           {kOpIOP_Terminate, 0},      {kOpIOP_MasterVolume, 4},
    {kOpIOP_FXAttr, 20},         {kOpIOP_FXParams, 20},      {kOpIOP_FXChain, 4},
    {kOpIOP_InputFX, 8},         {kOpIOP_BankAddr, 4},       {kOpIOP_BankData, -1},
    {kOpIOP_MicStart, 4},        {kOpIOP_MicGain, 8},        {kOpIOP_MicCompressorParam, 8},
    {kOpIOP_MicSuspend, 0},      {kOpIOP_StreamCreate, 84},  {kOpIOP_StreamFXCore, 8},
    {kOpIOP_StreamPlay, 4},      {kOpIOP_StreamStop, 4},     {kOpIOP_StreamDestroy, 4},
    {kOpIOP_StreamVolumePan, 12}, {kOpIOP_StreamFX, 8},      {kOpIOP_StreamSpeed, 8},
    {kOpIOP_StreamDataInfo, 8},  {kOpIOP_StreamData, -1},    {kOpIOP_StreamEndData, 4},
    {kOpIOP_StreamSlipOffset, 12}, {kOpIOP_StreamSlipStop, 8}, {kOpIOP_StreamSlipSpeed, 12},
    {kOpIOP_StreamStereoPair, 12}, {kOpIOP_StreamADSR, 12},  {kOpIOP_Levels, 4},
    {kOpIOP_SampleCreate, 12},   {kOpIOP_SampleDestroy, 4},  {kOpIOP_SampleStart, 4},
    {kOpIOP_SampleStop, 4},      {kOpIOP_SamplePause, 8},    {kOpIOP_SampleVolPan, 8},
    {kOpIOP_SampleSpeed, 8},     {kOpIOP_SampleADSR, 8},     {kOpIOP_SampleFX, 8},
    {kOpIOP_SampleStartOffset, 8}, {kOpIOP_Debug, 0},
};
const int kNumOps = (int)(sizeof(kOps) / sizeof(kOps[0]));
const int kMostMessages = 400;

// Where payloads are built; as large as the module's receive buffer.
alignas(16) unsigned char gPayload[65536];

void Poll(int times) {
    for (int i = 0; i < times && !ModuleHalted(); i++) {
        try {
            SynthPoll();
        } catch (const ModuleHalt &) {
        }
        ClockAdvance(kEeClockHz / 200);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string sConsole;
    IopConsoleCapture(&sConsole);
    Iop::sceSdInit(0);
    SynthReset();
    Reader in = {data, size};
    // A configuration within what a run can afford: pools of up to 32 samples and 8 streams,
    // up to 64 SPU buffers, a largest slip of up to about 2 s.
    SynthConfig config = {2, in.Byte() % 32 + 1, in.Byte() % 8 + 1, in.Byte() % 65, 0, in.Byte() * 8};
    SynthDispatch(kOpIOP_Init, (const unsigned char *)&config, (int)sizeof(config));
    for (int m = 0; m < kMostMessages && in.n > 0 && !ModuleHalted(); m++) {
        uint8_t pick = in.Byte();
        if (pick >= 0xf0) {
            Poll(pick - 0xef);
            continue;
        }
        const Op &op = kOps[pick % kNumOps];
        uint8_t length = in.Byte();
        // Mostly the size the record has; now and then any size, a short one included.
        int bytes = op.size;
        if (op.op == kOpIOP_StreamData) {
            bytes = length * 16;
        } else if (op.op == kOpIOP_BankData) {
            bytes = length * 129;
        } else if (length >= 0xf0) {
            bytes = length - 0xf0;
        }
        size_t take = in.n < (size_t)bytes ? in.n : (size_t)bytes;
        memcpy(gPayload, in.p, take);
        memset(gPayload + take, 0, (size_t)bytes - take);
        in.p += take;
        in.n -= take;
        SynthDispatch(op.op, bytes > 0 ? gPayload : nullptr, bytes);
    }
    Poll(4);
    // What the module printed, when a seed is being checked.
    if (getenv("FUZZ_VERBOSE")) fputs(sConsole.c_str(), stderr);
    SynthReset();
    sConsole.clear();
    return 0;
}
