// DMA packets, the register shadow and the ring.
#include "PsRndTestSupport.h"
#include "platform/ee/Arena.h"
#include "platform/gs/DmaDumpControl.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/DmaMemory.h"
#include "render_ps2/DmaDebugDump.h"
#include <unistd.h>

namespace {

class DmaPacketTest : public PsRndTest {
protected:
    void SetUp() override {
        PsRndTest::SetUp();
        // The frame's last half copied out, so the halves are free to write.
        DmaPacket::Sync(kDmaFromSpr);
        Drain();
        // A packet of its own in the scratchpad's first half, with VIF wrapping.
        mPacket.Set(PsRnd::HalfA(), PsRnd::kHalfQWords, true);
    }
    uint64_t Lo(const QWord *q) const { return q->d[0]; }
    int Nloop(const QWord *tag) const { return (int)(tag->d[0] & 0x7FFF); }
    int DirectCount(const QWord *d) const { return (int)(d->w[3] & 0xFFFF); }
    DmaPacket mPacket;
};
PS_RND_TEST_P(DmaPacketTest);

TEST_P(DmaPacketTest, AnEmptyCntTagIsTakenBackAndAnEmptyFlushSendsNothing) {
    mPacket.OpenDmaTag();
    EXPECT_EQ(mPacket.Written(), 1);
    mPacket.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
    EXPECT_EQ(mPacket.Written(), 0);
    EXPECT_EQ(mPacket.OpenDma(), nullptr);
    // With data after it the tag stays and counts it.
    mPacket.OpenDmaTag();
    mPacket.Put(1, 2);
    mPacket.Put(3, 4);
    mPacket.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
    EXPECT_EQ(Lo(mPacket.Start()), 2u | 1u << 28);
    // The frame's flush of an empty half: nothing into the ring, a tag open in the other half.
    DmaPacket &frame = ThePsRnd.Packet();
    frame.Set(PsRnd::HalfA(), PsRnd::kHalfQWords, true);
    frame.OpenDmaTag();
    uint32_t write = (uint32_t)RegRead(D8_MADR);
    ThePsRnd.FlushPacket();
    EXPECT_EQ((uint32_t)RegRead(D8_MADR), write);
    EXPECT_EQ(frame.Start(), PsRnd::HalfB());
    EXPECT_EQ(frame.Written(), 1);
    EXPECT_NE(frame.OpenDma(), nullptr);
}

TEST_P(DmaPacketTest, TheShadowSendsOnlyChangedBitsAndWritesShareOneTag) {
    DmaPacket &frame = ThePsRnd.Packet();
    frame.Set(PsRnd::HalfA(), PsRnd::kHalfQWords, true);
    ThePsRnd.SetRegister(GS_TEST_1, 0x30000, 0);
    ThePsRnd.SetRegister(GS_ALPHA_1, 0x44, 0);
    // DIRECT, one A+D tag, two entries.
    ASSERT_EQ(frame.Written(), 4);
    const QWord *tag = frame.Start() + 1;
    EXPECT_EQ(tag->d[1], 0xEu);
    frame.CloseGifTag(true, 0);
    EXPECT_EQ(Nloop(tag), 2);
    EXPECT_EQ(DirectCount(frame.Start()), 3);
    EXPECT_EQ(frame.Start()[2].d[0], 0x30000u);
    EXPECT_EQ(frame.Start()[2].d[1], (uint64_t)GS_TEST_1);
    // A mask over unchanged bits sends nothing; mask 0 always sends.
    int before = frame.Written();
    ThePsRnd.SetRegister(GS_TEST_1, 0x30000 | 1, 0x60000);
    EXPECT_EQ(frame.Written(), before);
    EXPECT_EQ(ThePsRnd.Shadow(GS_TEST_1), 0x30000u);
    ThePsRnd.SetRegister(GS_TEST_1, 0x30000, 0);
    EXPECT_GT(frame.Written(), before);
    // A changed field under the mask goes, and only those bits change in the shadow.
    ThePsRnd.SetRegister(GS_TEST_1, 0x40001, 0x60000);
    EXPECT_EQ(ThePsRnd.Shadow(GS_TEST_1), 0x50000u);
    EXPECT_EQ(frame.Pos()[-1].d[0], 0x50000u);
}

TEST_P(DmaPacketTest, GifLoopCountsFromTheDataOrTheCount) {
    struct Case {
        DmaPacket::Format format;
        int nreg;
        int qwords;
        int nloop;
    };
    // A REGLIST of two registers in five quadwords is five loops; NREG 0 is sixteen; an odd
    // REGLIST count pads the last quadword.
    const Case cases[] = {
        {DmaPacket::REGLIST, 2, 5, 5}, {DmaPacket::PACKED, 1, 2, 2}, {DmaPacket::PACKED, 3, 6, 2},
        {DmaPacket::PACKED, 0, 32, 2}, {DmaPacket::REGLIST, 0, 16, 2}, {DmaPacket::REGLIST, 3, 3, 2},
        {DmaPacket::REGLIST, 1, 2, 4},
    };
    for (const Case &c : cases) {
        mPacket.Reset();
        mPacket.OpenGifTag(c.format, c.nreg, 0x1234, 0);
        const QWord *tag = mPacket.Pos() - 1;
        for (int i = 0; i < c.qwords; i++) mPacket.Put(0, 0);
        mPacket.CloseGifTag(true, 0);
        EXPECT_EQ(Nloop(tag), c.nloop) << "FLG " << c.format << " NREG " << c.nreg << " in " << c.qwords;
        EXPECT_TRUE(tag->d[0] & 0x8000);
        EXPECT_EQ(DirectCount(mPacket.Start()), c.qwords + 1);
    }
    // An explicit count adds count + 1 to the DIRECT; without one, what was written.
    mPacket.Reset();
    mPacket.OpenGifTag(DmaPacket::IMAGE, 0, 0, 0);
    mPacket.CloseGifTag(false, 100);
    mPacket.OpenGifTag(DmaPacket::PACKED, 1, 0xE, 0x16);
    mPacket.Put(0, 0);
    mPacket.CloseGifTag(true, 0);
    EXPECT_EQ(Nloop(mPacket.Start() + 1), 100);
    EXPECT_EQ(DirectCount(mPacket.Start()), 101 + 2);
    // PRE and PRIM with a primitive.
    EXPECT_EQ((mPacket.Start()[2].d[0] >> 46) & 1, 1u);
    EXPECT_EQ((mPacket.Start()[2].d[0] >> 47) & 0x7FF, 0x16u);
}

TEST_P(DmaPacketTest, ACountOf32768AndWritingPastTheHalfFail) {
    mPacket.OpenGifTag(DmaPacket::IMAGE, 0, 0, 0);
    std::string text = FailureText([this] { mPacket.CloseGifTag(true, 32768); });
    EXPECT_NE(text.find("NLOOP 32768"), std::string::npos) << text;
    // Half A ends where half B starts: the write that would reach it fails instead.
    QWord *b = PsRnd::HalfB();
    b->d[0] = 0x1111;
    mPacket.Set(PsRnd::HalfA(), PsRnd::kHalfQWords, true);
    for (int i = 0; i < PsRnd::kHalfQWords; i++) mPacket.Put(7, 7);
    text = FailureText([this] { mPacket.Put(9, 9); });
    EXPECT_NE(text.find("past the end"), std::string::npos) << text;
    EXPECT_EQ(b->d[0], 0x1111u);
    EXPECT_EQ((uint8_t *)PsRnd::HalfB() + PsRnd::kHalfQWords * 16, (uint8_t *)ScratchpadAddress() + kScratchpadSize);
}

TEST_P(DmaPacketTest, TheRingIsEmptyWhenBothPositionsMeetAndFullWaitsEndWhenNothingDrains) {
    ThePsRnd.BeginDrawing();
    ThePsRnd.EndDrawing();
    Drain();
    // Equal positions: a whole half goes at once.
    EXPECT_EQ(RegRead(D1_TADR), RegRead(D8_MADR));
    DmaPacket &frame = ThePsRnd.Packet();
    frame.Set(PsRnd::HalfA(), PsRnd::kHalfQWords, true);
    frame.OpenDmaTag();
    for (int i = 0; i < 500; i++) frame.Put(0, 0);
    uint32_t write = (uint32_t)RegRead(D8_MADR);
    ThePsRnd.FlushPacket();
    DmaPacket::Sync(kDmaFromSpr);
    EXPECT_EQ((uint32_t)RegRead(D8_MADR), write + 501 * 16);
    // VIF1 is stopped: the ring fills, and the flush that finds no room gives up.
    std::string text = FailureText([&] {
        for (int n = 0; n < 80; n++) {
            for (int i = 0; i < 500; i++) frame.Put(0, 0);
            ThePsRnd.FlushPacket();
        }
    });
    EXPECT_EQ(text, "ring full, VIF1 stopped");
    ThePsRnd.Reset(640, 448, 32, false, false);
}

TEST_P(DmaPacketTest, AFramesChainListsCleanlyInTheDebugger) {
    std::string dump = testing::TempDir() + "/frame_" + std::to_string(getpid()) + (GetParam() ? "_lazy" : "_eager") + ".dmad";
    std::string error;
    // The next VIF1 chain after the request: this frame.
    ASSERT_TRUE(DmaDumpRequest((dump + "@1").c_str(), error)) << error;
    ThePsRnd.BeginDrawing();
    ThePsRnd.SetRegister(GS_ALPHA_1, 0x44, 0);
    ThePsRnd.SetRegister(GS_PRIM, 6, 0);
    ThePsRnd.EndDrawing();
    Drain();
    sceGsSyncPath(0, 0);
    DmaDump saved;
    ASSERT_TRUE(DmaDumpRead(dump.c_str(), saved, error)) << error;
    EXPECT_TRUE(saved.Ring());
    std::string listing, errors;
    EXPECT_EQ(DmaDebugListDump(saved, "", listing, errors), 0u) << errors;
    EXPECT_TRUE(errors.empty()) << errors;
    EXPECT_NE(listing.find("ALPHA_1"), std::string::npos) << listing;
    EXPECT_NE(listing.find("END"), std::string::npos) << listing;
    std::string none;
    DmaDumpRequest("", none);
    unlink(dump.c_str());
}

}
