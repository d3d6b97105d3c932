// Any GS register writes with the primitives they kick: the rasteriser ends every primitive and
// reads and writes nothing outside local memory (and its texture cache); and the same writes in
// one batch, drawn in tiles on three threads, leave local memory exactly as they do drawn one by
// one. Each record of the input is one write: a register number and a 64-bit value,
// little-endian.
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

void Ignore(const char *) {}

// A budget of pixels per input keeps a run quick whatever the coordinates ask for; copies
// inside local memory (up to 4095 x 4095 pixels each) count against it too.
const uint64_t kPixelBudget = 1 << 20;

// Plays the input's writes, all of them up to the budget, or the first `records` when asked;
// the records it played.
size_t Play(const uint8_t *data, size_t size, bool batch, size_t records) {
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    gs.Drawing().SetThreads(batch ? 3 : 1);
    std::unique_ptr<GsBatch> scope(batch ? new GsBatch : nullptr);
    uint64_t area = 0, copied = 0;
    size_t played = 0;
    for (size_t at = 0; at + 9 <= size && played < records; at += 9) {
        uint64_t value;
        memcpy(&value, data + at + 1, 8);
        int reg = data[at] & 0x7F;
        if (reg == GS_TRXREG) area = (value & 0xFFF) * ((value >> 32) & 0xFFF);
        if (reg == GS_TRXDIR && (value & 3) == 2 && (copied += area) > kPixelBudget) break;
        gs.WriteReg(reg, value);
        played++;
        DeviceRaisePending();
        if (!batch && gs.Drawing().Pixels() > kPixelBudget) break;
    }
    scope.reset();
    DeviceRaisePending();
    return played;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sStarted = false;
    if (!sStarted) {
        sStarted = true;
        DeviceSetFaultHandler(Ignore);
    }
    size_t played = Play(data, size, false, (size_t)-1);
    const uint32_t *words = TheGs().Mem().Words();
    std::vector<uint32_t> one(words, words + kGsMemWords);
    Play(data, size, true, played);
    if (memcmp(one.data(), TheGs().Mem().Words(), one.size() * 4) != 0) abort();
    TheGs().Drawing().SetThreads(0);
    return 0;
}
