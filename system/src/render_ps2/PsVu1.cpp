#include "render_ps2/PsVu1.h"
#include "os/Debug.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DmaMemory.h"
#include "render_ps2/PsVif.h"
#include <cstring>
#include <vector>

namespace {

// Quadwords the DMA reaches, from the arena (so the heaps' state never matters to them).
QWord *Chain(int qwords) {
    if (!ArenaMapped()) ArenaInit(kArenaDefaultSize);
    QWord *q = (QWord *)ArenaTake(qwords * 16);
    if (!q) TheDebug.Fail("PsVu1: no memory the DMA reaches for the microcode chains");
    else memset(q, 0, qwords * 16);
    return q;
}

// The words after the `cnt` tag's low half: its upper half, then the data.
std::vector<uint32_t> LoadVu1Words() {
    std::vector<uint32_t> w;
    // MPG data sits on 64-bit boundaries: every MPG code stands at an odd word of the chain,
    // the tag's third word being w[0].
    for (int i = 0; i < kVu1CodeRangeCount; i++) {
        const Vu1CodeRange &r = kVu1CodeRanges[i];
        if (w.size() % 2 == 0) w.push_back(0);
        w.push_back(VifCode(0x4A, r.count, r.addr));
        for (int k = 0; k < r.count; k++) {
            uint64_t word = Vu1CodeWord(r.addr + k);
            w.push_back((uint32_t)word);
            w.push_back((uint32_t)(word >> 32));
        }
    }
    const int total = 2 + kPsLoadVu1Qwords * 4;
    while ((int)w.size() + 4 < total) w.push_back(0);
    w.push_back(VifCode(0x03, 0, 0));
    w.push_back(VifCode(0x02, 0, kVu1BatchQwords));
    w.push_back(VifCode(0x01, 0, 1 | 1 << 8));
    w.push_back(0);
    return w;
}

}

void PsVu1Init() {
    int qwords;
    PsLoadVu0(qwords);
    PsLoadVu1(qwords);
}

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
    qwords = kPsLoadVu1Qwords + 2;
    if (!sChain && (sChain = Chain(qwords))) {
        std::vector<uint32_t> words = LoadVu1Words();
        if ((int)words.size() != 2 + kPsLoadVu1Qwords * 4) {
            TheDebug.Fail("PsVu1: the microcode image does not fit its load chain");
            return sChain;
        }
        sChain[0].w[0] = kPsLoadVu1Qwords | 1u << 28;
        memcpy(&sChain[0].w[2], words.data(), words.size() * 4);
        sChain[kPsLoadVu1Qwords + 1].w[0] = 7u << 28;
    }
    return sChain;
}
