/*
 * Drives the emulated DMA controller as a program would: a test lays tags and data out in a
 * quadword buffer, starts a channel, waits for it, and then judges the run by the registers, the
 * recorded faults or a dump of the memory read. VIF1's MARK register serves as a probe, since its
 * value tells which MARK code the VIF reached last. The tests take the drain policy as their
 * parameter, which decides whether memory is read at the start or later. The ring tests add a
 * second channel, fromSPR, whose write position limits how far VIF1 may read.
 */
#include "GraphicsTestSupport.h"
#include "platform/ee/Arena.h"
#include "platform/ee/DmacInterrupt.h"
#include "platform/ee/Scheduler.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/Vif.h"
#include "platform/vu1/Vu1.h"
#include "platform/gs/RegsControl.h"
#include "platform/gs/DmacControl.h"
#include <array>
#include <unistd.h>

namespace {

// The process id keeps test processes that run side by side from writing the same file.
std::string TempPath(const char *name) { return testing::TempDir() + "/dmac_" + std::to_string(getpid()) + "_" + name; }

class DmacTest : public GraphicsTest {};
GRAPHICS_TEST_P(DmacTest);

struct Range {
    int from, to; // quadwords of the buffer, end exclusive
};

// One chain and the reads it must cause, in transfer order. Reads that adjoin count as one range:
// a CNT at 0 with one quadword of data, then an END at 2, give the single range 0 to 3.
struct ChainCase {
    const char *name;
    // Tags: position, id, qwc, target position (-1 none).
    struct T {
        int at, id, qwc, target;
    } tags[6];
    int numTags;
    Range reads[6];
    int numReads;
};

// In "CALL and RET" the CALL at 0 carries one quadword, so 0 to 2 is read and 2 is the return
// address; the RET at 30 reads 30 to 32 and goes back to 2. In the last case the END at 3 must
// stay unread, because a RET with nothing to return to ends the chain.
const ChainCase kChains[] = {
    {"END with data", {{0, kTagEnd, 2, -1}}, 1, {{0, 3}}, 1},
    {"CNT then END", {{0, kTagCnt, 1, -1}, {2, kTagEnd, 0, -1}}, 2, {{0, 3}}, 1},
    {"NEXT", {{0, kTagNext, 1, 10}, {10, kTagEnd, 0, -1}}, 2, {{0, 2}, {10, 11}}, 2},
    {"REF", {{0, kTagRef, 2, 20}, {1, kTagEnd, 0, -1}}, 2, {{0, 1}, {20, 22}, {1, 2}}, 3},
    {"REFS", {{0, kTagRefs, 2, 20}, {1, kTagEnd, 0, -1}}, 2, {{0, 1}, {20, 22}, {1, 2}}, 3},
    {"REFE ends", {{0, kTagRefe, 2, 20}, {1, kTagEnd, 0, -1}}, 2, {{0, 1}, {20, 22}}, 2},
    {"CALL and RET", {{0, kTagCall, 1, 30}, {30, kTagRet, 1, -1}, {2, kTagEnd, 0, -1}}, 3, {{0, 2}, {30, 32}, {2, 3}}, 3},
    {"two CALL levels",
     {{0, kTagCall, 0, 10}, {10, kTagCall, 0, 20}, {20, kTagRet, 0, -1}, {11, kTagRet, 0, -1}, {1, kTagEnd, 0, -1}},
     5,
     {{0, 1}, {10, 11}, {20, 21}, {11, 12}, {1, 2}},
     5},
    {"RET without CALL ends", {{0, kTagCnt, 0, -1}, {1, kTagRet, 1, -1}, {3, kTagEnd, 0, -1}}, 3, {{0, 3}}, 1},
};

TEST_P(DmacTest, EachTagReadsWhatItNamesAndGoesWhereItSays) {
    std::string path = TempPath("tags.dmad");
    for (const ChainCase &c : kChains) {
        SCOPED_TRACE(c.name);
        Quads q(64);
        for (int i = 0; i < c.numTags; i++) {
            q.Seek(c.tags[i].at);
            // A target of -1 becomes the address 0, for the tags that take no address.
            q.Tag(c.tags[i].id, c.tags[i].qwc, c.tags[i].target >= 0 ? q.Addr(c.tags[i].target) : 0);
        }
        std::string error;
        // The request takes the path with "@1" added, while the dump is read back from the bare
        // path, so the suffix is no part of the file's name. It is made anew for each case, before
        // the chain starts.
        ASSERT_TRUE(DmaDumpRequest((path + "@1").c_str(), error)) << error;
        StartChain(kDmaVif1, q.Addr(0));
        ASSERT_TRUE(Wait(kDmaVif1)) << AllFaults();
        DmaDump dump;
        ASSERT_TRUE(DmaDumpRead(path.c_str(), dump, error)) << error;
        ASSERT_EQ(dump.ranges.size(), (size_t)c.numReads);
        for (int i = 0; i < c.numReads; i++) {
            EXPECT_EQ(dump.ranges[i].address, q.Addr(c.reads[i].from)) << "read " << i;
            EXPECT_EQ(dump.ranges[i].bytes.size(), (size_t)(c.reads[i].to - c.reads[i].from) * 16) << "read " << i;
        }
        EXPECT_TRUE(Faults().empty()) << AllFaults();
    }
    std::string none;
    DmaDumpRequest("", none);
    unlink(path.c_str());
}

// With TTE the VIF also gets the two upper words of each tag, so it meets the marks 0x1111, 0x2222
// and 0x3333 and ends on the last. Without it the one MARK in the data, 0x2222, is what remains.
TEST_P(DmacTest, TagTransferGivesTheTagsUpperHalfToTheVif) {
    for (bool tte : {false, true}) {
        Quads q(8);
        q.Tag(kTagCnt, 1, 0, VifCode(kVifMark, 0, 0x1111), 0);
        q.Put(VifCode(kVifMark, 0, 0x2222), 0, 0, 0);
        q.Tag(kTagEnd, 0, 0, VifCode(kVifMark, 0, 0x3333), 0);
        StartChain(kDmaVif1, q.Addr(0), tte);
        ASSERT_TRUE(Wait(kDmaVif1)) << AllFaults();
        EXPECT_EQ(RegRead(VIF1_MARK), tte ? 0x3333u : 0x2222u) << "TTE " << tte;
    }
}

// Two levels are the most the channel can hold, so the CALL at 20 faults and no tag is needed at
// 30. The channel must also drop STR, or a program polling it would wait for ever.
TEST_P(DmacTest, AThirdCallLevelStopsTheChain) {
    Quads q(32);
    q.Seek(0);
    q.Tag(kTagCall, 0, q.Addr(10));
    q.Seek(10);
    q.Tag(kTagCall, 0, q.Addr(20));
    q.Seek(20);
    q.Tag(kTagCall, 0, q.Addr(30));
    StartChain(kDmaVif1, q.Addr(0));
    Wait(kDmaVif1);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("DMA VIF1: CALL tag at"), std::string::npos) << Faults()[0];
    EXPECT_NE(Faults()[0].find("call stack full"), std::string::npos);
    EXPECT_FALSE(RegRead(D1_CHCR) & D_CHCR_STR);
}

TEST_P(DmacTest, AddressesOutsideTheArenaFailInsteadOfBeingCutTo28Bits) {
    Quads q(4);
    // 0x18000000 cut to 28 bits would be 0x08000000, inside the arena.
    const uint32_t kFar = kArenaBase + 0x10000000;
    struct Case {
        const char *what;
        int id, qwc;
        uint32_t addr;
    } cases[] = {{"REF data", kTagRef, 1, kFar}, {"NEXT tag", kTagNext, 0, kFar}, {"scratchpad past its end", kTagRef, 1, 0x80004000u}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects exactly one fault, so those of the case before must go.
        Faults().clear();
        q.Seek(0);
        q.Tag(c.id, c.qwc, c.addr);
        q.Tag(kTagEnd, 0);
        StartChain(kDmaVif1, q.Addr(0));
        Wait(kDmaVif1);
        ASSERT_EQ(Faults().size(), 1u);
        EXPECT_NE(Faults()[0].find("outside main memory and the scratchpad"), std::string::npos) << Faults()[0];
        EXPECT_NE(Faults()[0].find(DeviceFormat("0x%08x", c.addr)), std::string::npos) << Faults()[0];
        EXPECT_TRUE(DmacStatusRead() & D_STAT_BEIS);
        // Writing the bit back clears it; left set, it would let the next case's check pass
        // without a new bus error.
        DmacStatusWrite(D_STAT_BEIS);
    }
}

// Eight quadwords are 128 bytes, or the 32 words filled here. They go out to offset 0x100 of the
// scratchpad and come back into a second buffer, so a fault in either direction shows.
TEST_P(DmacTest, NormalModeCopiesBetweenMemoryAndTheScratchpad) {
    Quads src(8), dst(8);
    for (int i = 0; i < 32; i++) src.Word(0)[i] = 0xA000 + i;
    StartNormal(kDmaToSpr, src.Addr(0), 8, 0x100);
    ASSERT_TRUE(Wait(kDmaToSpr));
    EXPECT_EQ(memcmp((uint8_t *)ScratchpadAddress() + 0x100, src.Word(0), 128), 0);
    StartNormal(kDmaFromSpr, dst.Addr(0), 8, 0x100);
    ASSERT_TRUE(Wait(kDmaFromSpr));
    EXPECT_EQ(memcmp(dst.Word(0), src.Word(0), 128), 0);
    // A finished transfer leaves MADR just past the last quadword moved and QWC at zero.
    EXPECT_EQ(RegRead(D8_MADR), dst.Addr(8));
    EXPECT_EQ(RegRead(D8_QWC), 0u);
}

// Handlers receive just the channel number, so they leave their results in globals. The tests
// reset the channel to -1, which then means that no handler has run, and empty the order list
// before they add a handler.
int gDoneChannel = -1;
uint64_t gDoneAt = 0;
bool gDoneInInterrupt = false;
std::vector<int> gHandlerOrder;
int FirstHandler(int ch) {
    gHandlerOrder.push_back(1);
    gDoneChannel = ch;
    gDoneAt = ClockCycles();
    gDoneInInterrupt = Sched::InInterrupt();
    return 0;
}
int SecondHandler(int) {
    gHandlerOrder.push_back(2);
    return 0;
}

// One END tag with 4000 quadwords makes 4001 to move, or 8002 cycles. The eager policy reads the
// memory at the start, yet its completion still has to come at exactly that time and not before.
TEST_P(DmacTest, StrStaysSetUntilTheTransferTimeAndTheHandlersRunAsAnInterrupt) {
    const int kQwc = 4000;
    Quads q(kQwc + 2);
    q.Tag(kTagEnd, kQwc);
    gDoneChannel = -1;
    gHandlerOrder.clear();
    // The second handler is added first on purpose: -1 puts a handler at the tail and 0 at the
    // head, so the later call must still run first.
    int second = AddDmacHandler(kDmaVif1, SecondHandler, -1);
    int first = AddDmacHandler(kDmaVif1, FirstHandler, 0);
    EnableDmac(kDmaVif1);
    uint64_t start = ClockCycles();
    StartChain(kDmaVif1, q.Addr(0));
    EXPECT_TRUE(RegRead(D1_CHCR) & D_CHCR_STR);
    ASSERT_TRUE(Wait(kDmaVif1));
    EXPECT_EQ(gDoneChannel, kDmaVif1);
    EXPECT_TRUE(gDoneInInterrupt);
    EXPECT_EQ(gHandlerOrder, (std::vector<int>{1, 2}));
    // Two cycles a quadword, tag included, from the start (or, lazily, from the first wait).
    EXPECT_GE(gDoneAt, start + (kQwc + 1) * 2);
    if (GetParam() == kDmacDrainEager) {
        EXPECT_EQ(gDoneAt, start + (kQwc + 1) * 2);
    }
    EXPECT_EQ(RemoveDmacHandler(kDmaVif1, first), first);
    EXPECT_EQ(RemoveDmacHandler(kDmaVif1, second), second);
}

// The transfer ends normally while the channel's interrupt is disabled: the wait succeeds, no
// handler runs and the status bit stays pending. EnableDmac then delivers it before it returns,
// still as an interrupt, and the bit is cleared.
TEST_P(DmacTest, ACompletionWhileDisabledArrivesAtTheEnable) {
    Quads q(4);
    q.Tag(kTagEnd, 1);
    gDoneChannel = -1;
    gHandlerOrder.clear();
    int id = AddDmacHandler(kDmaVif1, FirstHandler, 0);
    StartChain(kDmaVif1, q.Addr(0));
    ASSERT_TRUE(Wait(kDmaVif1));
    EXPECT_EQ(gDoneChannel, -1);
    EXPECT_TRUE(DmacStatusRead() & (1 << kDmaVif1));
    EXPECT_EQ(EnableDmac(kDmaVif1), 1);
    EXPECT_EQ(gDoneChannel, kDmaVif1);
    EXPECT_TRUE(gDoneInInterrupt);
    EXPECT_FALSE(DmacStatusRead() & (1 << kDmaVif1));
    RemoveDmacHandler(kDmaVif1, id);
}

// The MARK's value shows which version of the quadword was read. The eager policy has taken 1
// before StartChain returns; otherwise the read comes with the wait and finds 2. Any wait placed
// before the rewrite would hide the difference.
TEST_P(DmacTest, TheDrainPolicyDecidesWhetherARewriteBeforeTheWaitIsSeen) {
    Quads q(4);
    q.Tag(kTagEnd, 1);
    q.Put(VifCode(kVifMark, 0, 1), 0, 0, 0);
    StartChain(kDmaVif1, q.Addr(0));
    // The program rewrites memory the DMA may not have read yet.
    q.Word(1)[0] = VifCode(kVifMark, 0, 2);
    ASSERT_TRUE(Wait(kDmaVif1));
    EXPECT_EQ(RegRead(VIF1_MARK), GetParam() == kDmacDrainEager ? 1u : 2u);
}

// A NEXT tag that names its own address goes round for ever without moving data. The limit turns
// that into a fault, and must be set before the chain starts.
TEST_P(DmacTest, AChainWithoutEndFails) {
    DmacSetChainLimit(1000);
    Quads q(2);
    q.Tag(kTagNext, 0, q.Addr(0));
    StartChain(kDmaVif1, q.Addr(0));
    Wait(kDmaVif1);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("without reaching its END"), std::string::npos) << Faults()[0];
}

// The memory FIFO: a 4 KB ring VIF1 drains while fromSPR fills it.
class RingTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        mRing = (uint32_t *)DmaAlloc(kRingBytes, kRingBytes);
        memset(mRing, 0, kRingBytes);
        RegWrite(D_RBOR, Ring(0));
        // RBSR is a mask of the offset within the ring, 4080 for 4096 bytes, so the size has to be
        // a power of two and the ring aligned to it.
        RegWrite(D_RBSR, kRingBytes - 16);
        RegWrite(D_CTRL, D_CTRL_DMAE | D_CTRL_MFD_VIF1);
    }
    void TearDown() override {
        GraphicsTest::TearDown();
        // Freed last, because the registers written in SetUp still point at the ring while the
        // base class tears down.
        DmaFree(mRing);
    }
    uint32_t Ring(int qw) const { return DmaPhysical(mRing) + qw * 16; }
    // Puts quadwords in the scratchpad and has fromSPR copy them to the ring's write position.
    void Feed(const std::vector<std::array<uint32_t, 4>> &qws) {
        uint32_t *spr = (uint32_t *)ScratchpadAddress();
        for (size_t i = 0; i < qws.size(); i++) memcpy(spr + i * 4, qws[i].data(), 16);
        // MADR is left alone, so each copy goes on where the one before ended; StartAt has to set
        // it first.
        RegWrite(D8_SADR, 0);
        RegWrite(D8_QWC, qws.size());
        RegWrite(D8_CHCR, D_CHCR_STR);
        ASSERT_TRUE(Wait(kDmaFromSpr)) << AllFaults();
    }
    // Gives writer and reader the same position, which means an empty ring. MADR goes first, so
    // that the reader never starts against an older write position.
    void StartAt(int qw) {
        RegWrite(D8_MADR, Ring(qw));
        StartChain(kDmaVif1, Ring(qw));
    }
    static const int kRingBytes = 4096;
    uint32_t *mRing = nullptr;
};
GRAPHICS_TEST_P(RingTest);

// One quadword, lowest word first. A tag has its count in the low bits and its id from bit 28, as
// in 20 | kTagCnt << 28.
std::array<uint32_t, 4> Qw(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) { return {a, b, c, d}; }

TEST_P(RingTest, TheReaderStallsAtTheWritePositionAndWrapsAtTheEnd) {
    StartAt(240);
    // Nothing written yet: VIF1 waits, and says so.
    for (int i = 0; i < 5; i++) EXPECT_TRUE(RegRead(D1_CHCR) & D_CHCR_STR);
    EXPECT_TRUE(RegRead(D_STAT) & D_STAT_MEIS);
    EXPECT_NE(DmacDescribeBusy().find("waits for data in the ring"), std::string::npos);
    // A CNT of 20 quadwords from 240 runs past the ring's end; only part of it comes first.
    std::vector<std::array<uint32_t, 4>> first = {Qw(20 | kTagCnt << 28)};
    for (int i = 0; i < 10; i++) first.push_back(Qw(VifCode(kVifMark, 0, 0x10 + i)));
    Feed(first);
    EXPECT_TRUE(RegRead(D1_CHCR) & D_CHCR_STR);
    // The tag and ten marks fill 240 to 250, so VIF1 has run the marks 0x10 to 0x19 and waits at
    // 251.
    EXPECT_EQ(RegRead(VIF1_MARK), 0x19u);
    std::vector<std::array<uint32_t, 4>> rest;
    for (int i = 10; i < 20; i++) rest.push_back(Qw(VifCode(kVifMark, 0, 0x10 + i)));
    rest.push_back(Qw(kTagEnd << 28));
    Feed(rest);
    ASSERT_TRUE(Wait(kDmaVif1)) << AllFaults();
    EXPECT_EQ(RegRead(VIF1_MARK), 0x23u);
    // 240 + 22 quadwords, round the 256 of the ring.
    EXPECT_EQ(RegRead(D8_MADR), Ring(6));
    EXPECT_EQ(RegRead(D1_TADR), Ring(6));
    // The sixteenth mark lies at 240 + 1 + 15 = 256, which is quadword 0 again.
    EXPECT_EQ(mRing[4 * 0], VifCode(kVifMark, 0, 0x10 + 15));
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

// A VU1 microprogram that reports it never finishes, so a FLUSHE after its start holds VIF1 for
// good.
int NeverEnds(VuUnit &) { return kVuNeverEnds; }

TEST_P(RingTest, ACopyThatWouldOverwriteUnreadDataFails) {
    VuRegisterProgram(1, 0x40, "stuck", NeverEnds);
    StartAt(0);
    std::vector<std::array<uint32_t, 4>> qws = {Qw(250 | kTagCnt << 28), Qw(VifCode(kVifMscal, 0, 0x40), VifCode(kVifFlushe))};
    Feed(qws);
    // VIF1 holds at FLUSHE inside the second quadword; 255 of the ring are free, so 254 fit.
    std::vector<std::array<uint32_t, 4>> more(254, Qw(0));
    Feed(more);
    EXPECT_TRUE(Faults().empty()) << AllFaults();
    // The writer now stands at 0 and the reader at 1, so one more quadword would make them equal,
    // which reads as an empty ring. The copy is started by hand because Feed asserts that its wait
    // succeeds.
    uint32_t *spr = (uint32_t *)ScratchpadAddress();
    memset(spr, 0, 16);
    RegWrite(D8_SADR, 0);
    RegWrite(D8_QWC, 1);
    RegWrite(D8_CHCR, D_CHCR_STR);
    Wait(kDmaFromSpr);
    ASSERT_FALSE(Faults().empty());
    EXPECT_NE(Faults()[0].find("DMA fromSPR: a copy of 1 quadwords"), std::string::npos) << Faults()[0];
    EXPECT_NE(Faults()[0].find("VIF1 has not read yet"), std::string::npos) << Faults()[0];
    VuUnregisterProgram(1, 0x40);
}

// Waits that can never end fail, naming what they waited for.
TEST_P(DmacTest, AWaitOnAProgramThatNeverEndsFailsNamingIt) {
    // The limit is in milliseconds, as the fault's text shows, and turns an endless wait into a
    // failed one.
    RegSetWaitLimit(5);
    VuRegisterProgram(1, 0x40, "stuck", NeverEnds);
    Quads q(4);
    q.Tag(kTagEnd, 1);
    q.Put(VifCode(kVifMscal, 0, 0x40), VifCode(kVifFlushe), 0, 0);
    StartChain(kDmaVif1, q.Addr(0));
    EXPECT_FALSE(Wait(kDmaVif1));
    ASSERT_EQ(Faults().size(), 1u);
    const std::string &f = Faults()[0];
    EXPECT_NE(f.find("D1_CHCR: the program waited 5 ms"), std::string::npos) << f;
    EXPECT_NE(f.find("waits at FLUSHE for the VU1 microprogram at 0x040 (stuck), which never ends"), std::string::npos) << f;
    // Cleared so that the count below covers the sceGsSyncPath call alone, which must give up with
    // -1 and name the same stuck program.
    Faults().clear();
    EXPECT_EQ(sceGsSyncPath(0, 0), -1);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("sceGsSyncPath: the paths to the GS are still busy"), std::string::npos) << Faults()[0];
    EXPECT_NE(Faults()[0].find("never ends"), std::string::npos) << Faults()[0];
    VuUnregisterProgram(1, 0x40);
}

TEST_P(RingTest, AWaitForRingSpaceThatNeverComesFails) {
    RegSetWaitLimit(5);
    VuRegisterProgram(1, 0x40, "stuck", NeverEnds);
    StartAt(0);
    Feed({Qw(250 | kTagCnt << 28), Qw(VifCode(kVifMscal, 0, 0x40), VifCode(kVifFlushe))});
    // The producer's free-space loop, as the renderer's flush runs it.
    size_t faults = Faults().size();
    // The body does nothing but read registers, so the wait limit has to be noticed in those
    // reads. The count of 100000 ends the loop if no fault ever comes.
    for (int i = 0; i < 100000 && Faults().size() == faults; i++) {
        uint32_t read = (uint32_t)RegRead(D1_TADR), write = (uint32_t)RegRead(D8_MADR);
        // Equal positions mean an empty ring; otherwise the distance is taken round the ring, so a
        // reader 16 bytes behind the writer leaves 4080 free.
        uint32_t free = read == write ? kRingBytes : ((read - write + kRingBytes) & (kRingBytes - 16));
        // 300 quadwords are 4800 bytes, more than the ring's 4096, so this exit is never taken.
        if (free > 300 * 16) break;
    }
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("the program waited 5 ms"), std::string::npos) << Faults()[0];
    EXPECT_NE(Faults()[0].find("which never ends"), std::string::npos) << Faults()[0];
    VuUnregisterProgram(1, 0x40);
}

// The chain itself is well formed; the fault comes from the VIF, which looks the program up when
// it runs MSCAL.
TEST_P(DmacTest, AStartAtAnAddressWithNoProgramFails) {
    Quads q(4);
    q.Tag(kTagEnd, 1);
    q.Put(VifCode(kVifMscal, 0, 0x123), 0, 0, 0);
    StartChain(kDmaVif1, q.Addr(0));
    Wait(kDmaVif1);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("VIF1: MSCAL: no VU1 microprogram is registered at 0x123"), std::string::npos) << Faults()[0];
}

// Both calls record a fault and return, so the program goes on after an unknown address.
TEST_P(DmacTest, UnknownRegistersFail) {
    RegWrite(0x10001234, 1);
    RegRead(0x10001234);
    ASSERT_EQ(Faults().size(), 2u);
    EXPECT_EQ(Faults()[0], "RegWrite: no device register at 0x10001234 (value 0x1)");
    EXPECT_EQ(Faults()[1], "RegRead: no device register at 0x10001234");
}

}
