#include "platform/ee/Clock.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/Regs.h"
#include "platform/ipu/Ipu.h"

void sceIpuInit() {
    RegWrite(IPU_CTRL, IPU_CTRL_RST);
    sceIpuSync(0, 0);
    RegWrite(IPU_CMD, (uint64_t)IPU_BCLR << 28);
    sceIpuSync(0, 0);
}

int sceIpuSync(int mode, unsigned short) {
    if (mode != 0) return (RegRead(IPU_CTRL) & IPU_CTRL_BUSY) ? 1 : 0;
    // A wait that can never end fails in the register read, naming what the unit waits for;
    // the call then gives up.
    uint64_t start = ClockCycles();
    while (RegRead(IPU_CTRL) & IPU_CTRL_BUSY) {
        if (ClockCycles() - start > 2 * RegWaitLimitCycles()) return -1;
    }
    return 0;
}

void sceIpuStopDMA(sceIpuDmaEnv *env) {
    uint32_t d4chcr = (uint32_t)RegRead(D4_CHCR), d3chcr = (uint32_t)RegRead(D3_CHCR);
    // A channel with nothing more to move is saved as finished, though STR holds until its end.
    bool feeding = DmacChannelFeeding(kDmaToIpu);
    RegWrite(D4_CHCR, d4chcr & ~D_CHCR_STR);
    if (!feeding) d4chcr &= ~D_CHCR_STR;
    RegWrite(D3_CHCR, d3chcr & ~D_CHCR_STR);
    env->d4chcr = d4chcr;
    env->d4madr = (uint32_t)RegRead(D4_MADR);
    env->d4qwc = (uint32_t)RegRead(D4_QWC);
    env->d4tadr = (uint32_t)RegRead(D4_TADR);
    env->d3chcr = d3chcr;
    env->d3madr = (uint32_t)RegRead(D3_MADR);
    env->d3qwc = (uint32_t)RegRead(D3_QWC);
    env->ipubp = (uint32_t)RegRead(IPU_BP);
    env->ipuctrl = (uint32_t)RegRead(IPU_CTRL);
}

void sceIpuRestartDMA(sceIpuDmaEnv *env) {
    uint32_t k = ((env->ipubp >> IPU_BP_IFC_SHIFT) & 0xF) + ((env->ipubp >> IPU_BP_FP_SHIFT) & 3);
    RegWrite(IPU_CMD, (uint64_t)IPU_BCLR << 28 | (env->ipubp & IPU_BP_BP_MASK));
    sceIpuSync(0, 0);
    RegWrite(IPU_CTRL, env->ipuctrl & 0x07FF0000u);
    uint32_t qwc = env->d4qwc + k;
    bool chain = (env->d4chcr & D_CHCR_MOD_CHAIN) != 0;
    // A channel that had finished before the stop sends only the quadwords given back.
    bool ended = (env->d4chcr & D_CHCR_STR) == 0;
    if (!ended || qwc) {
        uint32_t chcr = env->d4chcr | D_CHCR_STR;
        if (chain && ended) chcr &= ~(uint32_t)D_CHCR_MOD_CHAIN;
        RegWrite(D4_MADR, env->d4madr - 16 * k);
        RegWrite(D4_QWC, qwc);
        RegWrite(D4_TADR, env->d4tadr);
        RegWrite(D4_CHCR, chcr);
    }
    if (env->d3qwc && (env->d3chcr & D_CHCR_STR)) {
        RegWrite(D3_MADR, env->d3madr);
        RegWrite(D3_QWC, env->d3qwc);
        RegWrite(D3_CHCR, env->d3chcr | D_CHCR_STR);
    }
}
