// Any GS register writes with the primitives they kick: the rasteriser ends every primitive and
// reads and writes nothing outside local memory (and its texture cache). Each record of the
// input is one write: a register number and a 64-bit value, little-endian.
#include "platform/gs/DeviceFault.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include <cstring>

namespace {

void Ignore(const char *) {}

// A budget of pixels per input keeps a run quick whatever the coordinates ask for; copies
// inside local memory (up to 4095 x 4095 pixels each) count against it too.
const uint64_t kPixelBudget = 1 << 20;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sStarted = false;
    if (!sStarted) {
        sStarted = true;
        DeviceSetFaultHandler(Ignore);
    }
    GraphicsPowerOn();
    DeviceCall call;
    GsDevice &gs = TheGs();
    uint64_t area = 0, copied = 0;
    for (size_t at = 0; at + 9 <= size; at += 9) {
        uint64_t value;
        memcpy(&value, data + at + 1, 8);
        int reg = data[at] & 0x7F;
        if (reg == GS_TRXREG) area = (value & 0xFFF) * ((value >> 32) & 0xFFF);
        if (reg == GS_TRXDIR && (value & 3) == 2 && (copied += area) > kPixelBudget) break;
        gs.WriteReg(reg, value);
        DeviceRaisePending();
        if (gs.Drawing().Pixels() > kPixelBudget) break;
    }
    return 0;
}
