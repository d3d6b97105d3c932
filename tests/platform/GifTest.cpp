#include "GraphicsTestSupport.h"
#include "platform/gs/Gif.h"
#include "platform/gs/Gs.h"
#include "platform/gs/DmacControl.h"

namespace {

class GifTest : public GraphicsTest {
protected:
    // Sends quadwords on path 3 (the GIF channel, normal mode) and waits.
    bool Path3(Quads &q) {
        // Pos() is one past the last quadword put, so it doubles as the transfer's length.
        StartNormal(kDmaGif, q.Addr(0), q.Pos());
        return Wait(kDmaGif);
    }
};
GRAPHICS_TEST_P(GifTest);

uint32_t FloatBits(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

TEST_P(GifTest, PackedStSetsTheQOfRgbaqAndAdcChoosesTheNoKickForm) {
    Quads q(8);
    q.Put64(GifTag(2, true, 0, 3), 0x412); // ST, RGBAQ, XYZF2
    q.Put(FloatBits(0.5f), FloatBits(0.25f), FloatBits(2.0f), 0);
    q.Put(0x11, 0x22, 0x33, 0x44);
    // Packed XYZF2 has Z from bit 4 of the third word, F from bit 4 of the fourth and ADC at its
    // bit 15. ADC sends the vertex to XYZF3, which does not kick, so only the second vertex counts
    // below.
    q.Put(0x100, 0x200, 0x3000 << 4, 0x8000 | 0x7F << 4); // ADC set
    q.Put(FloatBits(1.0f), FloatBits(1.0f), FloatBits(4.0f), 0);
    q.Put(0x55, 0x66, 0x77, 0x88);
    q.Put(0x300, 0x400, 0, 0);
    ASSERT_TRUE(Path3(q)) << AllFaults();
    GsDevice &gs = TheGs();
    EXPECT_EQ(gs.Reg(GS_XYZF3), 0x100u | 0x200ull << 16 | 0x3000ull << 32 | 0x7Full << 56);
    // Packed RGBAQ carries no Q: the upper half is the 4.0 from the ST quadword of the same loop.
    EXPECT_EQ(gs.Reg(GS_RGBAQ), 0x88776655ull | (uint64_t)FloatBits(4.0f) << 32);
    EXPECT_EQ(gs.Reg(GS_XYZF2), 0x300u | 0x400ull << 16);
    EXPECT_EQ(gs.Kicks(), 1u);
}

TEST_P(GifTest, PreSetsPrimAndNregZeroMeansSixteen) {
    Quads q(20);
    q.Put64(GifTag(1, false, 0, 0, true, 0x15), 0xEEEEEEEEEEEEEEEEull);
    for (int i = 0; i < 16; i++) q.Put64(i, GS_TEST_1);
    // Only a 16-register tag leaves this quadword to be the next tag.
    q.Put64(GifTag(1, true, 0, 1), 0xE);
    q.Put64(0x99, GS_FRAME_1);
    ASSERT_TRUE(Path3(q)) << AllFaults();
    EXPECT_EQ(TheGs().Reg(GS_PRIM), 0x15u);
    EXPECT_EQ(TheGs().Reg(GS_TEST_1), 15u);
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x99u);
}

TEST_P(GifTest, ReglistPadsAnOddCount) {
    Quads q(8);
    // The 0xBAD half is padding; if it were written, it would replace the 3 in TEX0_1.
    q.Put64(GifTag(3, false, 1, 1), 0x6); // three TEX0_1 values in two quadwords
    q.Put64(1, 2);
    q.Put64(3, 0xBAD);
    q.Put64(GifTag(1, true, 0, 1), 0xE);
    q.Put64(0x77, GS_FRAME_1);
    ASSERT_TRUE(Path3(q)) << AllFaults();
    EXPECT_EQ(TheGs().Reg(GS_TEX0_1), 3u);
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x77u);
}

TEST_P(GifTest, APathInsideAPacketHoldsTheOthers) {
    Quads q3(8);
    // Path 3 opens an image transfer and stops before its EOP.
    q3.Put64(GifTag(4, false, 0, 1), 0xE);
    q3.Put64(1ull << 48, GS_BITBLTBUF); // DBP 0, DBW 1, PSMCT32
    q3.Put64(0, GS_TRXPOS);
    q3.Put64(4 | 1ull << 32, GS_TRXREG);
    q3.Put64(0, GS_TRXDIR);
    // This tag announces one quadword of image data, exactly the 4 x 1 pixels of 32 bits, but the
    // send ends here, so path 3 stays inside its packet.
    q3.Put64(GifTag(1, false, 2, 0), 0);
    ASSERT_TRUE(Path3(q3)) << AllFaults();
    Quads v(4);
    v.Tag(kTagEnd, 3);
    v.Put(0, 0, 0, VifCode(kVifDirect, 0, 2));
    v.Put64(GifTag(1, true, 0, 1), 0xE);
    v.Put64(0x42, GS_FRAME_1);
    StartChain(kDmaVif1, v.Addr(0));
    for (int i = 0; i < 5; i++) ASSERT_TRUE(RegRead(D1_CHCR) & D_CHCR_STR);
    EXPECT_NE(DmacDescribeBusy().find("busy with a path 3 packet"), std::string::npos) << DmacDescribeBusy();
    // The image data and the packet's end let path 2 through.
    Quads end(4);
    end.Put(0x1, 0x2, 0x3, 0x4);
    end.Put64(GifTag(0, true, 0, 1), 0);
    ASSERT_TRUE(Path3(end)) << AllFaults();
    ASSERT_TRUE(Wait(kDmaVif1)) << AllFaults();
    EXPECT_EQ(TheGs().Reg(GS_FRAME_1), 0x42u);
    EXPECT_EQ(TheGs().Mem().ReadPixel(PSMCT32, 0, 1, 3, 0), 0x4u);
}

TEST_P(GifTest, WritesTheGsCannotTakeFail) {
    struct Case {
        const char *name;
        uint64_t lo, hi;
        uint64_t data[2];
        const char *fault;
    } cases[] = {
        {"a register that does not exist", GifTag(1, true, 0, 1), 0xE, {1, 0x0B}, "GS: register 0x0b does not exist"},
        {"the reserved descriptor", GifTag(1, true, 0, 1), 0xB, {0, 0}, "descriptor 0xb is reserved"},
        {"image data with no transfer", GifTag(1, true, 2, 0), 0, {0, 0}, "image data with no host-to-local transfer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Faults().clear();
        Quads q(2);
        q.Put64(c.lo, c.hi);
        q.Put64(c.data[0], c.data[1]);
        StartNormal(kDmaGif, q.Addr(0), 2);
        Wait(kDmaGif);
        ASSERT_EQ(Faults().size(), 1u) << AllFaults();
        EXPECT_NE(Faults()[0].find(c.fault), std::string::npos) << Faults()[0];
        // A refused packet may stop partway, and the next case's first quadword must be read as a
        // tag.
        TheGif().Reset();
    }
}

}
