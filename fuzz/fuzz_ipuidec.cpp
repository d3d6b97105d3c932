// Any IPU movie file through the image processing unit's stand-in, frame by frame as a movie
// texture decodes it: the flags byte, IDEC into the texture's pixels, the start code skipped.
// The unit reports what is wrong, ends every frame it starts and writes nothing outside the
// transfer it was given.
#include "platform/ee/Arena.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/Regs.h"
#include "platform/gs/RegsControl.h"
#include "platform/ipu/Ipu.h"
#include <cstring>

namespace {

const int kStreamBytes = 1 << 16;
const int kMostMacroblocks = 256;
uint8_t *gStream = nullptr;
uint8_t *gOut = nullptr;

int gFaults = 0;
void Count(const char *) { gFaults++; }

int Get16(const uint8_t *p) { return p[0] | p[1] << 8; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!gStream) {
        ArenaInit(8 << 20);
        gStream = (uint8_t *)ArenaTake(kStreamBytes + 16);
        // Room past the transfer: a write beyond it shows as a changed guard.
        gOut = (uint8_t *)ArenaTake(kMostMacroblocks * 1024 + 1024);
        DeviceSetFaultHandler(Count);
        RegSetWaitLimit(1);
    }
    if (size < 17) return 0;
    GraphicsPowerOn();
    DmacSetDrainMode(data[0] & 1 ? kDmacDrainLazy : kDmacDrainEager);
    bool rgb16 = data[0] & 2;
    const uint8_t *file = data + 1;
    size_t fileSize = size - 1;
    int w = Get16(file + 8), h = Get16(file + 10), frames = file[12];
    int mbs = (w / 16) * (h / 16);
    if (mbs <= 0 || mbs > kMostMacroblocks) mbs = 1 + (w & 63);
    if (frames > 4) frames = 4;
    size_t n = fileSize - 16 < (size_t)kStreamBytes ? fileSize - 16 : kStreamBytes;
    memset(gStream, 0, kStreamBytes + 16);
    memcpy(gStream, file + 16, n);
    int qwords = rgb16 ? 32 : 64;
    memset(gOut, 0xA5, kMostMacroblocks * 1024 + 1024);
    RegWrite(IPU_CTRL, IPU_CTRL_RST);
    RegWrite(IPU_CMD, 0);
    RegWrite(IPU_CMD, 0x91000001);
    RegWrite(D4_MADR, DmaPhysical(gStream));
    RegWrite(D4_QWC, (uint32_t)(n + 15) / 16);
    RegWrite(D4_CHCR, D_CHCR_STR | D_CHCR_DIR);
    for (int f = 0; f < frames; f++) {
        int faults = gFaults;
        RegWrite(D3_MADR, DmaPhysical(gOut));
        RegWrite(D3_QWC, (uint32_t)(mbs * qwords));
        RegWrite(D3_CHCR, D_CHCR_STR);
        RegWrite(IPU_CMD, 0x40000000);
        sceIpuSync(0, 0);
        uint8_t flags = (uint8_t)(RegRead(IPU_CMD) >> 24);
        RegWrite(IPU_CMD, 0x40000008);
        sceIpuSync(0, 0);
        RegWrite(IPU_CTRL, (uint32_t)(flags & ~4) << 16);
        RegWrite(IPU_CMD, 0x10010000u | (uint32_t)(flags & 4) << 22 | (rgb16 ? 1u << 27 : 0));
        while (gFaults == faults && (RegRead(D3_CHCR) & D_CHCR_STR)) {
        }
        sceIpuSync(0, 0);
        RegWrite(IPU_CMD, 0x40000020);
        sceIpuSync(0, 0);
        if (gFaults != faults) break;
    }
    for (int i = mbs * qwords * 16; i < kMostMacroblocks * 1024 + 1024; i++)
        if (gOut[i] != 0xA5) __builtin_trap();
    return 0;
}
