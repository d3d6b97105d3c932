#include "render_ps2/PsVu1.h"
#include "os/Debug.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DmaMemory.h"
#include "platform/vu1/Vu1.h"
#include <cstring>

namespace {

const int kOutputBufferA = 0x2c0, kOutputBufferB = 0x351;

int OutputSetup(VuUnit &vu) {
    const int32_t buffers[4] = {kOutputBufferA, kOutputBufferB, kOutputBufferA, kOutputBufferB};
    memcpy(vu.vf[2], buffers, sizeof(buffers));
    return 6;
}

uint32_t VifCode(int cmd, int num, int imm) { return (uint32_t)cmd << 24 | (uint32_t)num << 16 | (uint32_t)imm; }

// Quadwords the DMA reaches, from the arena (so the heaps' state never matters to them).
QWord *Chain(int qwords) {
    if (!ArenaMapped()) ArenaInit(kArenaDefaultSize);
    QWord *q = (QWord *)ArenaTake(qwords * 16);
    if (!q) TheDebug.Fail("PsVu1: no memory the DMA reaches for the microcode chains");
    else memset(q, 0, qwords * 16);
    return q;
}

}

void PsVu1Init() { VuRegisterProgram(1, kPsVu1OutputSetup, "output-buffer set-up", OutputSetup); }

QWord *PsLoadVu0(int &qwords) {
    static QWord *sChain = nullptr;
    qwords = 2;
    if (!sChain && (sChain = Chain(2))) {
        // A CNT tag without data, then END; both upper halves are NOPs.
        sChain[0].w[0] = 1u << 28;
        sChain[1].w[0] = 7u << 28;
    }
    return sChain;
}

QWord *PsLoadVu1(int &qwords) {
    static QWord *sChain = nullptr;
    qwords = 3;
    if (!sChain && (sChain = Chain(3))) {
        sChain[0].w[0] = 1 | 1u << 28;
        sChain[1].w[0] = VifCode(0x03, 0, 0);
        sChain[1].w[1] = VifCode(0x02, 0, 330);
        sChain[1].w[2] = VifCode(0x01, 0, 1 | 1 << 8);
        sChain[1].w[3] = 0;
        sChain[2].w[0] = 7u << 28;
    }
    return sChain;
}
