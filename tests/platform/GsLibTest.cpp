/*
 * Checks the library's default environments against numbers worked out from mode and size, and the
 * reset calls against the state they leave. The environments are filled in as structures and
 * compared field by field, without being sent. The DMA test drives the registers instead: it holds
 * a transfer, resets, then runs a fresh one to its end.
 */
#include "GraphicsTestSupport.h"
#include "platform/gs/GsLib.h"
#include "platform/gs/DmacControl.h"

namespace {

class GsLibTest : public GraphicsTest {};
GRAPHICS_TEST_P(GsLibTest);

TEST_P(GsLibTest, TheDefaultEnvironmentsFollowTheModeAndSize) {
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
    struct Case {
        int psm, w, h, zpsm;
        // FBW is the width over 64. 640 * 4 and 512 * 5 both come to 2560, so DW is 2559 in either
        // case.
        int fbw, mag, dthe;
    } cases[] = {{SCE_GS_PSMCT16, 640, 448, SCE_GS_PSMZ16, 10, 4, 1}, {SCE_GS_PSMCT32, 512, 512, SCE_GS_PSMZ16S, 8, 5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        sceGsDrawEnv1 draw;
        EXPECT_EQ(sceGsSetDefDrawEnv(&draw, c.psm, c.w, c.h, SCE_GS_ZGREATER, c.zpsm), 8);
        EXPECT_EQ(draw.frame1.FBW, (uint64_t)c.fbw);
        EXPECT_EQ(draw.frame1.PSM, (uint64_t)c.psm);
        EXPECT_EQ(draw.frame1addr, (uint64_t)GS_FRAME_1);
        EXPECT_EQ(draw.zbuf1.PSM, (uint64_t)(c.zpsm & 0xF));
        // Puts the picture's centre at 2048 in 12.4 fixed point: for a width of 640, (2048 - 320)
        // * 16 = 27648.
        EXPECT_EQ(draw.xyoffset1.OFX, (uint64_t)(2048 - c.w / 2) * 16);
        EXPECT_EQ(draw.xyoffset1.OFY, (uint64_t)(2048 - c.h / 2) * 16);
        EXPECT_EQ(draw.scissor1.SCAX1, (uint64_t)c.w - 1);
        EXPECT_EQ(draw.scissor1.SCAY1, (uint64_t)c.h - 1);
        EXPECT_EQ(draw.dthe.DTHE, (uint64_t)c.dthe);
        EXPECT_EQ(draw.test1.ZTE, 1u);
        EXPECT_EQ(draw.test1.ZTST, (uint64_t)SCE_GS_ZGREATER);
        EXPECT_EQ(draw.test1addr, (uint64_t)GS_TEST_1);
        sceGsDispEnv disp;
        sceGsSetDefDispEnv(&disp, c.psm, c.w, c.h, 0, 0);
        EXPECT_EQ(disp.pmode.EN2, 1u);
        EXPECT_EQ(disp.dispfb.FBW, (uint64_t)c.fbw);
        EXPECT_EQ(disp.display.MAGH, (uint64_t)c.mag - 1);
        EXPECT_EQ(disp.display.DW, (uint64_t)(c.w * c.mag - 1));
        EXPECT_EQ(disp.display.DH, (uint64_t)c.h - 1);
        EXPECT_EQ(disp.smode2.INT, 1u);
        EXPECT_EQ(disp.smode2.FFMD, 1u);
    }
    EXPECT_EQ(sceGsResetGraph(0, SCE_GS_INTERLACE, 7, SCE_GS_FIELD), -1);
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_EQ(Faults()[0], "sceGsResetGraph: video mode 7 is not NTSC, PAL or DTV 480p");
}

TEST_P(GsLibTest, DmaResetStopsEveryChannelAndTurnsTheFifoOff) {
    Quads q(4);
    q.Tag(kTagEnd, 2);
    RegWrite(D_CTRL, D_CTRL_DMAE | D_CTRL_MFD_VIF1);
    // Bit 16 holds DMA, so the chain started next stays busy and the reset has something to stop.
    RegWrite(D_ENABLEW, 1 << 16);
    StartChain(kDmaVif1, q.Addr(0));
    EXPECT_TRUE(RegRead(D1_CHCR) & D_CHCR_STR);
    EXPECT_NE(DmacDescribeBusy().find("DMA is held (D_ENABLEW)"), std::string::npos) << DmacDescribeBusy();
    EXPECT_EQ(sceDmaReset(1), 0);
    EXPECT_FALSE(RegRead(D1_CHCR) & D_CHCR_STR);
    EXPECT_EQ(RegRead(D_CTRL), (uint64_t)D_CTRL_DMAE);
    EXPECT_EQ(RegRead(D_ENABLER) & (1 << 16), 0u);
    // A fresh chain can finish only if the reset also released the hold.
    StartChain(kDmaVif1, q.Addr(0));
    EXPECT_TRUE(Wait(kDmaVif1));
}

}
