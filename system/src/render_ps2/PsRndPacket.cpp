// The frame packet: the scratchpad's halves into the ring, and GS registers through the
// shadow.
#include "os/Debug.h"
#include "platform/ee/Clock.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsRnd.h"

int PsRnd::PacketQWords() const { return kHalfQWords - mPacket.Written(); }

void PsRnd::FlushPacket() {
    mPacket.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
    if (mPacket.Written() > 0) {
        DmaPacket::Sync(kDmaFromSpr);
        uint32_t size = (uint32_t)mPacket.Written() * 16;
        // Copy only into strictly more free space than the copy, so the write position never
        // catches the read position (equal positions mean an empty ring).
        uint64_t start = ClockCycles();
        for (;;) {
            uint32_t read = (uint32_t)RegRead(D1_TADR), write = (uint32_t)RegRead(D8_MADR);
            uint32_t free = read == write ? (uint32_t)kRingBytes : (read - write + kRingBytes) & 0x7FFF0;
            if (size < free) break;
            if (ClockCycles() - start > RegWaitLimitCycles() / 2) {
                TheDebug.Fail("ring full, VIF1 stopped");
                break;
            }
        }
        mPacket.Send(kDmaFromSpr, DmaPacket::kNormal, nullptr);
    }
    bool wasA = mPacket.Start() == HalfA();
    mPacket.Set(wasA ? HalfB() : HalfA(), kHalfQWords, true);
    mPacket.OpenDmaTag();
}

void PsRnd::SetRegister(int reg, uint64_t value, uint64_t mask) {
    reg &= 0x7F;
    if (mask) {
        if ((mShadow[reg] & mask) == (value & mask)) return;
        mShadow[reg] = (mShadow[reg] & ~mask) | (value & mask);
    } else {
        mShadow[reg] = value;
    }
    // A nearly full half of the frame packet goes to the ring first.
    bool frame = mPacket.Start() == HalfA() || mPacket.Start() == HalfB();
    if (frame && PacketQWords() < 4) FlushPacket();
    const QWord *g = mPacket.OpenGif();
    bool adTag = g && g->d[1] == 0xE && (g->d[0] >> 60) == 1 && ((g->d[0] >> 58) & 3) == DmaPacket::PACKED;
    if (!adTag) mPacket.OpenGifTag(DmaPacket::PACKED, 1, 0xE, 0);
    mPacket.Put(mShadow[reg], (uint64_t)reg);
}
