// Any VIF1 chain run through the DMA, VIF, VU, GIF and GS stand-ins: they report what is wrong
// and read nothing outside the memory the DMA reaches.
#include "platform/ee/Arena.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "platform/vu1/Vu1.h"
#include <cstring>

namespace {

const int kBufferBytes = 1 << 16;
uint8_t *gBuffer = nullptr;

int gFaults = 0;
void Count(const char *) { gFaults++; }

// Microprograms for the chains to start: one that sends a GIF packet from VU memory, one that
// never ends.
int Kicker(VuUnit &vu) {
    vu.Kick(vu.Top());
    return 50;
}
int Forever(VuUnit &) { return kVuNeverEnds; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!gBuffer) {
        ArenaInit(8 << 20);
        gBuffer = (uint8_t *)ArenaTake(kBufferBytes);
        DeviceSetFaultHandler(Count);
        VuRegisterProgram(1, 0x000, "kicker", Kicker);
        VuRegisterProgram(1, 0x010, "forever", Forever);
        DmacSetChainLimit(1 << 14);
        RegSetWaitLimit(1);
    }
    if (size < 1) return 0;
    GraphicsPowerOn();
    DmacSetDrainMode(data[0] & 1 ? kDmacDrainLazy : kDmacDrainEager);
    bool tte = data[0] & 2;
    memset(gBuffer, 0, kBufferBytes);
    size_t n = size - 1 < (size_t)kBufferBytes ? size - 1 : kBufferBytes;
    memcpy(gBuffer, data + 1, n);
    RegWrite(D1_QWC, 0);
    RegWrite(D1_TADR, DmaPhysical(gBuffer));
    RegWrite(D1_CHCR, D_CHCR_STR | D_CHCR_MOD_CHAIN | D_CHCR_DIR | (tte ? (uint32_t)D_CHCR_TTE : 0u));
    // As a program waits: until the chain ends, or a fault (the wait's own after 1 ms) ends it.
    int faults = gFaults;
    while (gFaults == faults && (RegRead(D1_CHCR) & D_CHCR_STR)) {
    }
    return 0;
}
