#pragma once
// Building DMA chains, VIF codes and GIF packets in DMA-reachable memory, and running the
// graphics stand-ins in either drain policy with their faults collected.
#include "platform/ee/Arena.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmaMemory.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "utl/Mem.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

enum { kTagRefe = 0, kTagCnt = 1, kTagNext = 2, kTagRef = 3, kTagRefs = 4, kTagCall = 5, kTagRet = 6, kTagEnd = 7 };

inline uint32_t VifCode(int cmd, int num = 0, int imm = 0) { return (uint32_t)cmd << 24 | (uint32_t)(num & 0xFF) << 16 | (imm & 0xFFFF); }
enum {
    kVifNop = 0x00, kVifStcycl = 0x01, kVifOffset = 0x02, kVifBase = 0x03, kVifItop = 0x04, kVifStmod = 0x05,
    kVifMskpath3 = 0x06, kVifMark = 0x07, kVifFlushe = 0x10, kVifFlush = 0x11, kVifFlusha = 0x13, kVifMscal = 0x14,
    kVifMscalf = 0x15, kVifMscnt = 0x17, kVifStmask = 0x20, kVifStrow = 0x30, kVifStcol = 0x31, kVifMpg = 0x4A,
    kVifDirect = 0x50, kVifUnpack = 0x60,
};
// UNPACK's command byte: vn 0-3 (S, V2, V3, V4), vl 0-3 (32, 16, 8, 5 bits), masked.
inline int Unpack(int vn, int vl, bool masked = false) { return 0x60 | (masked ? 0x10 : 0) | vn << 2 | vl; }

// GIF tag low and high halves.
inline uint64_t GifTag(uint32_t nloop, bool eop, int flg, int nreg, bool pre = false, int prim = 0) {
    return (uint64_t)nloop | (uint64_t)eop << 15 | (uint64_t)pre << 46 | (uint64_t)prim << 47 | (uint64_t)flg << 58 |
           (uint64_t)nreg << 60;
}

// Memory the DMA reaches: from the heaps, which live in the arena, or, where the heaps are off
// (the sanitiser build), straight from the arena, which is then mapped here and never given
// back.
inline bool &DmaFromHeaps() {
    static bool sFromHeaps = [] {
        void *p = MemAlloc(16, "dma test probe", 16);
        bool reachable = DmaPhysical(p) != 0xFFFFFFFFu;
        MemFree(p);
        if (!reachable && !ArenaMapped()) ArenaInit(kArenaDefaultSize);
        return reachable;
    }();
    return sFromHeaps;
}
inline void *DmaAlloc(int bytes, int align = 16) {
    if (DmaFromHeaps()) return MemAlloc(bytes, "dma test memory", align);
    uintptr_t raw = (uintptr_t)ArenaTake(bytes + align);
    EXPECT_NE(raw, 0u) << "the arena is full";
    return (void *)((raw + align - 1) & ~(uintptr_t)(align - 1));
}
inline void DmaFree(void *p) {
    if (DmaFromHeaps()) MemFree(p);
}

// Quadwords in the arena, written in order.
class Quads {
public:
    explicit Quads(int qwords) : mCount(qwords) {
        mWords = (uint32_t *)DmaAlloc(qwords * 16);
        memset(mWords, 0, qwords * 16);
    }
    ~Quads() { DmaFree(mWords); }
    Quads(const Quads &) = delete;
    Quads &operator=(const Quads &) = delete;

    uint32_t *Word(int qw) { return mWords + qw * 4; }
    uint32_t Addr(int qw) const { return DmaPhysical(mWords + qw * 4); }
    int Pos() const { return mPos; }
    void Seek(int qw) { mPos = qw; }
    int Count() const { return mCount; }

    // Appends a quadword; returns its index.
    int Put(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        uint32_t *w = Word(mPos);
        w[0] = a, w[1] = b, w[2] = c, w[3] = d;
        return mPos++;
    }
    int Put64(uint64_t lo, uint64_t hi) { return Put((uint32_t)lo, (uint32_t)(lo >> 32), (uint32_t)hi, (uint32_t)(hi >> 32)); }
    // A DMA tag with its upper half (VIF codes with TTE).
    int Tag(int id, int qwc, uint32_t addr = 0, uint32_t up0 = 0, uint32_t up1 = 0, bool irq = false) {
        return Put((uint32_t)qwc | (uint32_t)id << 28 | (irq ? 1u << 31 : 0), addr, up0, up1);
    }

private:
    uint32_t *mWords;
    int mCount;
    int mPos = 0;
};

// Every test of the stand-ins runs in both drain policies.
class GraphicsTest : public testing::TestWithParam<DmacDrain> {
protected:
    void SetUp() override {
        GraphicsPowerOn();
        DmacSetDrainMode(GetParam());
        DmacSetChainLimit(kDmacDefaultChainLimit);
        RegSetWaitLimit(1000);
        Faults().clear();
        mOld = DeviceSetFaultHandler(Record);
    }
    void TearDown() override {
        DeviceSetFaultHandler(mOld);
        GraphicsPowerOn();
        RegSetWaitLimit(1000);
    }
    static std::vector<std::string> &Faults() {
        static std::vector<std::string> sFaults;
        return sFaults;
    }
    static void Record(const char *text) { Faults().push_back(text); }
    std::string AllFaults() const {
        std::string s;
        for (const std::string &f : Faults()) s += f + "\n";
        return s;
    }
    // Starts a channel on a chain at `tadr` (tag transfer when asked).
    void StartChain(int channel, uint32_t tadr, bool tte = false) {
        uint32_t base = DmacChannelBase(channel);
        RegWrite(base + 0x20, 0);
        RegWrite(base + 0x30, tadr);
        RegWrite(base, D_CHCR_STR | D_CHCR_MOD_CHAIN | D_CHCR_DIR | (tte ? (uint32_t)D_CHCR_TTE : 0u));
    }
    void StartNormal(int channel, uint32_t madr, int qwc, uint32_t sadr = 0) {
        uint32_t base = DmacChannelBase(channel);
        RegWrite(base + 0x10, madr);
        RegWrite(base + 0x20, qwc);
        if (channel >= kDmaFromSpr) RegWrite(base + 0x80, sadr);
        RegWrite(base, D_CHCR_STR | D_CHCR_DIR);
    }
    // Busy-waits on CHCR.STR as a program does; false when a fault stopped the wait.
    bool Wait(int channel) {
        size_t faults = Faults().size();
        while (RegRead(DmacChannelBase(channel)) & D_CHCR_STR)
            if (Faults().size() != faults) return false;
        return true;
    }

    DeviceFaultFunc *mOld = nullptr;
};

inline std::string DrainName(const testing::TestParamInfo<DmacDrain> &info) {
    return info.param == kDmacDrainEager ? "Eager" : "Lazy";
}

#define GRAPHICS_TEST_P(suite) \
    INSTANTIATE_TEST_SUITE_P(Drain, suite, testing::Values(kDmacDrainEager, kDmacDrainLazy), DrainName)
