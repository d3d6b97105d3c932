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

// Any operation of the link's list, mostly with its payload's size; stream and bank data take
// theirs from the input.
const int kNumOps = (int)(sizeof(kCtlIOPOps) / sizeof(kCtlIOPOps[0]));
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
        const CtlOpInfo &op = kCtlIOPOps[pick % kNumOps];
        uint8_t length = in.Byte();
        // Mostly the size the record has; now and then any size, a short one included.
        int bytes = op.mBytes;
        if (bytes < 0) {
            // Of any length: bank data in odd sizes, the rest in whole blocks.
            bytes = op.mOp == kOpIOP_BankData ? length * 129 : length * 16;
        } else if (length >= 0xf0) {
            bytes = length - 0xf0;
        }
        size_t take = in.n < (size_t)bytes ? in.n : (size_t)bytes;
        memcpy(gPayload, in.p, take);
        memset(gPayload + take, 0, (size_t)bytes - take);
        in.p += take;
        in.n -= take;
        SynthDispatch(op.mOp, bytes > 0 ? gPayload : nullptr, bytes);
    }
    Poll(4);
    // What the module printed, when a seed is being checked.
    if (getenv("FUZZ_VERBOSE")) fputs(sConsole.c_str(), stderr);
    SynthReset();
    sConsole.clear();
    return 0;
}
