/*
 * Builds DMA packets in a caller's quadword buffer and starts a channel on them. The open calls
 * reserve a header quadword and remember it; the close calls fill in its length from how far the
 * write position has moved since, so payload must be written between the two. With VIF wrapping,
 * GIF tags are also gathered under a DIRECT code whose count grows as they close. Send waits for
 * the channel, closes what is still open, programs the registers and starts the transfer.
 */
#include "render_ps2/DmaPacket.h"
#include "os/Debug.h"
#include "platform/ee/Arena.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/Dmac.h"
#include "platform/gs/Regs.h"
#include "render_ps2/PsRnd.h"
#include "utl/MakeString.h"
#include <cstring>

namespace {

const uint32_t kFlushe = 0x10u << 24, kDirect = 0x50u << 24;

// The offsets used below are 0 for CHCR, 0x10 MADR, 0x20 QWC, 0x30 TADR and 0x80 SADR.
uint32_t Reg(int channel, uint32_t offset) { return DmacChannelBase(channel) + offset; }

}

void DmaPacket::Set(QWord *start, int qwords, bool vif) {
    mStart = start;
    mEnd = start + (qwords > 0 ? qwords : 0);
    mVif = vif;
    Reset();
}

// Forgets open tags without filling them in, and the next write goes over the old packet.
void DmaPacket::Reset() {
    mDmaTag = mGifTag = mDirect = nullptr;
    mPos = mStart;
}

QWord &DmaPacket::Next() {
    if (mPos >= mEnd) {
        TheDebug.Fail(MakeString("DmaPacket: a write past the end of its %d-quadword buffer", (int)(mEnd - mStart)));
        // Gives the caller somewhere harmless to write once the failure is reported; the position
        // does not move.
        static QWord sSink;
        return sSink;
    }
    QWord &q = *mPos++;
    // Cleared because callers set just some words: in a DIRECT header the two left at zero are VIF
    // NOPs.
    q.d[0] = q.d[1] = 0;
    return q;
}

void DmaPacket::Skip(int qwords) {
    if (qwords < 0 || qwords > Room()) {
        TheDebug.Fail(MakeString("DmaPacket: %d quadwords do not fit the %d left in its buffer", qwords, Room()));
        return;
    }
    // Unlike Next, leaves the skipped quadwords as they are, so the caller must fill them.
    mPos += qwords;
}

uint32_t DmaPacket::Physical(const void *p) {
    if (!p) return 0;
    uintptr_t a = (uintptr_t)p;
    // The uncached mirror names the same memory.
    if (ArenaMapped() && a >= (uintptr_t)kArenaBase + kUncachedOffset && a < (uintptr_t)kArenaBase + kUncachedOffset + ArenaSize())
        a -= kUncachedOffset;
    uint32_t phys = DmaPhysical((const void *)a);
    if (phys == 0xFFFFFFFFu) TheDebug.Fail(MakeString("DmaPacket: %p is memory the DMA cannot reach", p));
    return phys;
}

void DmaPacket::OpenDmaTag() {
    // A tag still open is closed as CNT, which continues straight into the new one.
    CloseDmaTag(CNT, nullptr, 0);
    mDmaTag = &Next();
}

void DmaPacket::CloseDmaTag(Id id, const void *addr, int qwc) {
    if (!mDmaTag) return;
    // A CNT tag with nothing after it is taken back.
    if (id == CNT && mDmaTag == mPos - 1) {
        mPos = mDmaTag;
        mDmaTag = nullptr;
        return;
    }
    // Must come before mDmaTag is dropped and ends the GIF packet, so a GIF packet does not run on
    // into the next DMA tag.
    CloseGifTag(true, 0);
    // Zero asks for a count: a tag at quadword 3 with the position at 9 covers 5.
    if (qwc == 0) qwc = (int)(mPos - mDmaTag - 1);
    if (qwc < 0 || qwc > 0xFFFF) TheDebug.Fail(MakeString("DmaPacket: a DMA tag of %d quadwords", qwc));
    mDmaTag->d[0] = (uint64_t)(qwc & 0xFFFF) | (uint64_t)id << 28 | (uint64_t)Physical(addr) << 32;
    mDmaTag->d[1] = 0;
    mDmaTag = nullptr;
}

void DmaPacket::OpenGifTag(Format format, int nreg, uint64_t regs, int prim) {
    // Closed without EOP, so the new tag continues the same packet and DIRECT.
    CloseGifTag(false, 0);
    if (mVif && !mDirect) {
        QWord &d = Next();
        d.w[2] = kFlushe;
        // DIRECT goes in the last word so that its data starts on a quadword boundary.
        d.w[3] = kDirect;
        mDirect = &d;
    }
    QWord &g = Next();
    g.d[0] = (uint64_t)format << 58 | (uint64_t)(nreg & 0xF) << 60;
    // A prim of 0 means no PRIM in the tag; otherwise bit 46 enables the value placed from bit 47.
    if (prim) g.d[0] |= 1ull << 46 | (uint64_t)(prim & 0x7FF) << 47;
    g.d[1] = regs;
    mGifTag = &g;
}

void DmaPacket::CloseGifTag(bool eop, int nloop) {
    if (!mGifTag) return;
    int after = (int)(mPos - mGifTag - 1);
    int loops = nloop;
    if (!loops) {
        int format = (int)((mGifTag->d[0] >> 58) & 3);
        // NREG 0 means 16 registers; REGLIST packs two a quadword, an odd count padded.
        int nreg = (int)(mGifTag->d[0] >> 60);
        if (!nreg) nreg = 16;
        // Twelve quadwords with 3 registers make 4 loops.
        if (format == PACKED) loops = after / nreg;
        else if (format == REGLIST) loops = after * 2 / nreg;
        else loops = after;
    }
    if (loops < 0 || loops >= (1 << 15)) {
        TheDebug.Fail(MakeString("DmaPacket: GIF tag NLOOP %d is not below 32768", loops));
        loops = 0;
    }
    mGifTag->d[0] = (mGifTag->d[0] & ~0xFFFFull) | (uint64_t)loops;
    if (mDirect) {
        // Adds this tag and its data to the running count: tags with 4 and then 9 quadwords give
        // 5, then 15. A given nloop is counted as one quadword per loop.
        uint32_t count = (mDirect->w[3] & 0xFFFF) + (uint32_t)(nloop ? nloop + 1 : after + 1);
        if (count > 0xFFFF) TheDebug.Fail(MakeString("DmaPacket: a DIRECT of %u quadwords", count));
        mDirect->w[3] = kDirect | (count & 0xFFFF);
    }
    if (eop) {
        mGifTag->d[0] |= 1ull << 15;
        // The next GIF tag opens a new DIRECT.
        mDirect = nullptr;
    }
    mGifTag = nullptr;
}

// Sets up everything but CHCR and returns the value that starts the channel.
uint32_t DmaPacket::PreSend(int channel, Type type, const void *addr) {
    uint32_t start = Physical(mStart);
    if (type == kNormal) {
        CloseGifTag(true, 0);
        RegWrite(Reg(channel, 0x20), (uint32_t)Written());
        if (channel == kDmaFromSpr) {
            if (addr) RegWrite(Reg(channel, 0x10), Physical(addr));
            // Leaving the scratchpad, the buffer is the source, so it goes in SADR, and addr is
            // the destination in main memory.
            RegWrite(Reg(channel, 0x80), start);
        } else {
            RegWrite(Reg(channel, 0x10), start);
            if (channel == kDmaToSpr) RegWrite(Reg(channel, 0x80), Physical(addr));
        }
        return 0x101;
    }
    CloseDmaTag(END, nullptr, 0);
    // With no quadwords pending, the channel begins by reading the tag at TADR.
    RegWrite(Reg(channel, 0x20), 0);
    RegWrite(Reg(channel, 0x30), start);
    if (channel == kDmaToSpr) RegWrite(Reg(channel, 0x80), Physical(addr));
    return type == kChainTte ? 0x145 : 0x105;
}

void DmaPacket::Send(int channel, Type type, const void *addr) {
    // The previous transfer must end before its registers are overwritten, and CHCR comes last
    // because writing it starts the channel.
    Sync(channel);
    uint32_t chcr = PreSend(channel, type, addr);
    RegWrite(Reg(channel, 0), chcr);
#ifdef ORV_DEBUG
    ThePsStats.mPackets++;
#endif
}

void DmaPacket::Sync(int channel) {
    uint64_t start = ClockCycles();
    while (RegRead(Reg(channel, 0)) & D_CHCR_STR) {
        // The register reads report a channel that hangs; this ends the wait whoever hears it.
        if (ClockCycles() - start > 2 * RegWaitLimitCycles()) {
            TheDebug.Fail(MakeString("DmaPacket: DMA %s never finished", DmacChannelName(channel)));
            return;
        }
    }
}
