// Transfers into the sound processor's memory, its heap as the main processor holds it, and the
// sound library called from the main processor playing that memory into core 0's input.
#include "Spu2TestSupport.h"
#include "platform/sif/SifDmaControl.h"
#include "platform/sif/SifRpcControl.h"
#include "platform/spu2/SdRemote.h"
#include <cstring>
#include <string>

namespace {

std::vector<std::string> gFaults;
void Record(const char *text) { gFaults.push_back(text); }

class SifDmaTest : public Spu2Fixture {
protected:
    void SetUp() override {
        Spu2Fixture::SetUp();
        gFaults.clear();
        SifSetFaultHandler(Record);
        SifDmaPowerOn();
    }
    void TearDown() override {
        SifSetFaultHandler(nullptr);
        Spu2Fixture::TearDown();
    }
    // Sends `bytes` to IOP memory and waits as the movie player does.
    void Send(void *iop, const void *ee, unsigned int bytes) {
        sceSifDmaData t = {(uintptr_t)ee, (uintptr_t)iop, bytes, 0};
        unsigned int id = sceSifSetDma(&t, 1);
        ASSERT_NE(id, 0u);
        while (sceSifDmaStat(id) >= 0) ClockSpin();
    }
};

TEST_F(SifDmaTest, ATransferTakesItsTimeIntoAHeapBlockOnly) {
    int blocks = SifIopHeapBlocks();
    uint8_t *iop = (uint8_t *)sceSifAllocIopHeap(4096);
    ASSERT_NE(iop, nullptr);
    EXPECT_EQ(SifIopHeapBlocks(), blocks + 1);
    std::vector<uint8_t> ee(4096);
    for (size_t i = 0; i < ee.size(); i++) ee[i] = (uint8_t)(i * 7);
    sceSifDmaData t = {(uintptr_t)ee.data(), (uintptr_t)iop, 4096, 0};
    uint64_t before = ClockCycles();
    unsigned int id = sceSifSetDma(&t, 1);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(sceSifDmaStat(id), 1);
    EXPECT_EQ(SifDmaPending(), 1);
    while (sceSifDmaStat(id) >= 0) ClockSpin();
    EXPECT_GE(ClockCycles() - before, SifRpcTransferCycles(4096));
    EXPECT_EQ(memcmp(iop, ee.data(), 4096), 0);

    struct Case {
        const char *what;
        uintptr_t addr;
        unsigned int size;
    } bad[] = {{"past the block's end", (uintptr_t)iop + 4000, 200},
               {"memory no block holds", (uintptr_t)ee.data(), 16}};
    for (const Case &c : bad) {
        SCOPED_TRACE(c.what);
        gFaults.clear();
        sceSifDmaData b = {(uintptr_t)ee.data(), c.addr, c.size, 0};
        EXPECT_EQ(sceSifSetDma(&b, 1), 0u);
        ASSERT_EQ(gFaults.size(), 1u);
        EXPECT_NE(gFaults[0].find("no sound processor heap block holds"), std::string::npos) << gFaults[0];
    }
    EXPECT_EQ(sceSifFreeIopHeap(iop), 0);
    EXPECT_EQ(sceSifFreeIopHeap(iop), -1);
    EXPECT_EQ(SifIopHeapBlocks(), blocks);
    // More than the sound processor has.
    EXPECT_EQ(sceSifAllocIopHeap(0x400000), nullptr);
}

TEST_F(SifDmaTest, TheRemoteBlockTransferPlaysTheRingIntoCore0sInput) {
    // The movie player's ring: 512-byte halves, left then right, a level each block.
    const unsigned int kRing = 4096;
    uint8_t *ring = (uint8_t *)sceSifAllocIopHeap(kRing);
    ASSERT_NE(ring, nullptr);
    std::vector<uint8_t> pcm(kRing);
    for (unsigned int block = 0; block < kRing / 1024; block++) {
        for (int j = 0; j < 256; j++) {
            int16_t l = (int16_t)(1000 * (block + 1)), r = (int16_t)-l;
            memcpy(&pcm[block * 1024 + 2 * j], &l, 2);
            memcpy(&pcm[block * 1024 + 512 + 2 * j], &r, 2);
        }
    }
    Send(ring, pcm.data(), kRing);
    ASSERT_EQ(sceSdRemoteInit(), 0);
    sceSdRemote(1, rSdSetParam, Iop::kSdCoreDataVolL, 0x7fff);
    sceSdRemote(1, rSdSetParam, Iop::kSdCoreDataVolR, 0x7fff);
    ASSERT_EQ(sceSdRemote(1, rSdBlockTrans, 0, Iop::SD_BLOCK_LOOP | Iop::SD_TRANS_MODE_WRITE_FROM, (void *)ring, kRing,
                          (void *)(ring + 1024)),
              0);
    auto position = [&] { return ((unsigned int)sceSdRemote(1, rSdBlockTransStatus, 0, 0) - (uintptr_t)ring) & 0xFFFFFF; };
    EXPECT_EQ(position(), 1024u);
    size_t from = Now();
    Run(512);
    // From the second block on, 256 samples of each; the position counts 4 bytes a sample.
    for (size_t i = from; i < from + 256; i++) ASSERT_NEAR(mOut.L(i), 2000, 8) << i;
    for (size_t i = from + 256; i < from + 512; i++) ASSERT_NEAR(mOut.R(i), -3000, 8) << i;
    EXPECT_EQ(position(), 3072u);
    // What is sent while it plays changes what comes, never what was heard: block 0 made quiet
    // while block 3 plays.
    std::vector<uint8_t> quiet(1024, 0);
    size_t sent = Now();
    Send(ring, quiet.data(), 1024);
    Run(1024);
    size_t zero = sent;
    while (zero < Now() && mOut.L(zero) != 0) ASSERT_NEAR(mOut.L(zero++), 4000, 8);
    ASSERT_LE(zero, sent + 256);
    for (size_t i = zero; i < zero + 256; i++) ASSERT_EQ(mOut.L(i), 0) << i;
    ASSERT_NEAR(mOut.L(zero + 256), 2000, 8);
    // The input volume silences it; the stop answers where it was.
    sceSdRemote(1, rSdSetParam, Iop::kSdCoreDataVolL, 0);
    from = Now();
    Run(64);
    for (size_t i = from; i < Now(); i++) ASSERT_EQ(mOut.L(i), 0) << i;
    unsigned int at = position();
    unsigned int stopped = (unsigned int)sceSdRemote(1, rSdBlockTrans, 0, Iop::SD_TRANS_MODE_STOP, (void *)nullptr, 0u,
                                                     (void *)nullptr);
    EXPECT_EQ((stopped - (uintptr_t)ring) & 0xFFFFFF, at);
    EXPECT_EQ(sceSdRemote(1, 0x1234), -1);
    sceSifFreeIopHeap(ring);
}

} // namespace
