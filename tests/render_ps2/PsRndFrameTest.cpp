// The PS2 renderer's display modes and frame on the stand-ins.
#include "PsRndTestSupport.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/ee/ClockControl.h"
#include "platform/gs/DmacControl.h"
#include "render/Cam.h"
#include "render/Flare.h"
#include "support/Capture.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include "utl/MemHandle.h"
#include <cstdio>
#include <unistd.h>

namespace {

class PsFrameTest : public PsRndTest {};
PS_RND_TEST_P(PsFrameTest);

TEST_P(PsFrameTest, TheBufferLayoutOfEachModeAndDepth) {
    struct Case {
        int w, h, bpp;
        bool dtv;
        int fb1, z;
    };
    const Case cases[] = {
        {640, 448, 16, false, 70, 140}, {512, 448, 16, false, 56, 112}, {640, 512, 16, false, 80, 160},
        {512, 512, 16, false, 64, 128}, {640, 448, 16, true, 70, 140},  {640, 448, 32, false, 140, 280},
        {512, 512, 32, false, 128, 256},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(ThePsRnd.Reset(c.w, c.h, c.bpp, false, c.dtv)) << c.w << "x" << c.h;
        const PsAABuff &b = ThePsRnd.Buffers();
        EXPECT_EQ(b.fbp[0], 0);
        EXPECT_EQ(b.fbp[1], c.fb1) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(b.zbp, c.z) << c.w << "x" << c.h << "x" << c.bpp;
        EXPECT_EQ(b.zpsm, c.bpp == 16 ? PSMZ16 : PSMZ16S);
        EXPECT_EQ(ThePsRnd.BuffersEndWord(), c.z * 2048 + c.w * c.h / 2);
        EXPECT_EQ(PsTex::NumTotalBlocks(), 16384 - (ThePsRnd.BuffersEndWord() + 63) / 64);
        // Each draw set names its own buffer, the shared depth buffer and the screen's offset.
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(Fbp(b.draw[i].frame1), b.fbp[i]);
            EXPECT_EQ((b.draw[i].frame1 >> 16) & 0x3F, (uint64_t)c.w / 64);
            EXPECT_EQ(b.draw[i].zbuf1 & 0x1FF, (uint64_t)c.z);
            EXPECT_EQ(b.draw[i].xyoffset1, (uint64_t)((2048 - c.w / 2) * 16) | (uint64_t)((2048 - c.h / 2) * 16) << 32);
            EXPECT_EQ(b.draw[i].dthe, c.bpp == 16 ? 1u : 0u);
            // Circuit 2 a line lower, half a pixel right and a line shorter than circuit 1.
            sceGsDispfb fb1 = GsReg<sceGsDispfb>(b.disp[i].dispfb1), fb2 = GsReg<sceGsDispfb>(b.disp[i].dispfb2);
            sceGsDisplay d1 = GsReg<sceGsDisplay>(b.disp[i].display1), d2 = GsReg<sceGsDisplay>(b.disp[i].display2);
            EXPECT_EQ(fb2.DBY, fb1.DBY + 1);
            EXPECT_EQ(d2.DX, d1.DX + 2);
            EXPECT_EQ(d2.DH + 1, d1.DH);
            EXPECT_EQ(GsReg<sceGsPmode>(b.disp[i].pmode).ALP, 0x80u);
        }
    }
}

TEST_P(PsFrameTest, AModeNotInTheTableIsRefusedWithANotice) {
    struct Case {
        int w, h, bpp;
        bool movie, dtv;
        const char *text;
    };
    const Case cases[] = {
        {512, 448, 16, false, true, "width == 640 || width == 512 && !dtv"},
        {640, 480, 16, false, false, "height == 448 || height == 512 && !dtv"},
        {640, 512, 16, false, true, "height == 448 || height == 512 && !dtv"},
        {640, 448, 24, false, false, "bpp == 16 || bpp == 32"},
        {640, 448, 32, true, true, "!movieSync || !dtv"},
        {4096, 4096, 32, false, false, "width == 640"},
    };
    for (const Case &c : cases) {
        NoticeCatcher notices;
        EXPECT_FALSE(ThePsRnd.Reset(c.w, c.h, c.bpp, c.movie, c.dtv));
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_NE(notices.Notices()[0].find(c.text), std::string::npos) << notices.Notices()[0];
        // The mode on screen stays.
        EXPECT_EQ(ThePsRnd.ScreenWidth(), 640);
        EXPECT_EQ(ThePsRnd.ScreenHeight(), 448);
        EXPECT_EQ(ThePsRnd.Buffers().zbp, 280);
    }
    // The script message takes the same way.
    NoticeCatcher notices;
    DataArray *msg = DataReadString("(rnd reset 640 600 32 0 0)");
    ThePsRnd.Handle(msg->Array(0), true);
    msg->Release();
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(ThePsRnd.ScreenHeight(), 448);
}

TEST_P(PsFrameTest, TheFirstSwapAfterAResetShowsBufferOneAndDrawsIntoIt) {
    const int b1 = ThePsRnd.Buffers().fbp[1];
    // Init ended with the reset's blank frame.
    Drain();
    EXPECT_EQ(ShownPage(), b1);
    EXPECT_EQ(DrawnPage(), b1);
    const int expected[][2] = {{b1, 0}, {0, b1}, {b1, 0}};
    for (const auto &e : expected) {
        ThePsRnd.BeginDrawing();
        Drain();
        EXPECT_EQ(ShownPage(), e[0]);
        EXPECT_EQ(DrawnPage(), e[1]);
        ThePsRnd.EndDrawing();
    }
    // The frame cleared the buffer it draws, colour and depth.
    Drain();
    GsMemory &m = TheGs().Mem();
    const uint32_t clear = 0x804C4C4C;
    for (int p : {0, 639 + 447 * 640, 320 + 100 * 640}) {
        EXPECT_EQ(m.ReadPixel(PSMCT32, 0, 10, p % 640, p / 640), clear) << p;
        EXPECT_EQ(m.ReadPixel(PSMZ16S, 280 * 32, 10, p % 640, p / 640), 0u) << p;
    }
}

TEST_P(PsFrameTest, TheAntiAliasReadOutShowsOnlyTheBufferOnScreen) {
    // Past each buffer's right edge lies the next page row, and past buffer 1's last row the
    // depth buffer: none of it may show, in either buffer's frames, at either depth. The
    // frames clear both buffers to one colour, so every edge pixel shows the middle's.
    for (int bpp : {32, 16}) {
        ASSERT_TRUE(ThePsRnd.Reset(640, 448, bpp, false, false));
        for (int frame = 0; frame < 4; frame++) {
            Frame();
            Drain();
            if (frame < 2) continue;
            GsFrame f;
            GsReadDisplay(f);
            ASSERT_EQ(f.width, 640);
            uint32_t middle = f.rgba[(size_t)224 * f.width + 320];
            for (int y : {0, 31, 32, 200, 416, 446})
                for (int x : {0, 1, 638, 639})
                    EXPECT_EQ(f.rgba[(size_t)y * f.width + x], middle)
                        << bpp << " bpp, frame " << frame << " at " << x << ", " << y;
        }
    }
}

TEST_P(PsFrameTest, OnlyCircuitTwoWithProgressiveOrMovieSync) {
    auto circuits = [] { return (int)(TheGs().Privileged(GS_PMODE) & 3); };
    Frame();
    EXPECT_EQ(circuits(), 3);
    ASSERT_TRUE(ThePsRnd.Reset(640, 448, 16, false, true));
    Frame();
    EXPECT_EQ(circuits(), 2);
    ASSERT_TRUE(ThePsRnd.Reset(640, 448, 32, true, false));
    Frame();
    EXPECT_EQ(circuits(), 2);
    // A movie's swaps come on field 0.
    Frame();
    EXPECT_EQ(TheGs().Field(), 0);
    ASSERT_TRUE(ThePsRnd.Reset(640, 448, 32, false, false));
    Frame();
    EXPECT_EQ(circuits(), 3);
}

TEST_P(PsFrameTest, SyncWaitsForTheBlankOrForALateFramesScanLine) {
    // Without sync no swap waits.
    Frame();
    uint64_t t0 = ClockCycles();
    ThePsRnd.VSync();
    EXPECT_EQ(ClockCycles(), t0);
    ThePsRnd.SetSync(true);
    // On time: the swap waits for the vertical blank it is due at.
    Frame();
    int target = ThePsRnd.SwapTarget();
    int before = gVCount;
    ThePsRnd.VSync();
    EXPECT_LT(before, target);
    EXPECT_EQ(gVCount, target);
    // Late: the next scan line, then 5255 bus cycles of timer 0.
    ClockAdvance(ClockMsToCycles(40));
    ASSERT_GE(gVCount, ThePsRnd.SwapTarget());
    uint64_t line, den;
    TheGs().LinePeriod(line, den);
    t0 = ClockCycles();
    ThePsRnd.VSync();
    uint64_t waited = ClockCycles() - t0;
    EXPECT_GE(waited, 5255u * 2);
    EXPECT_LE(waited, line / den + 5255u * 2 + ClockUsToCycles(30));
}

TEST_P(PsFrameTest, TheWaitsOfTheFrameEndClearlyAfterTheLimit) {
    ThePsRnd.SetSync(true);
    Frame();
    // No vertical blank ever comes: the frame's wait gives up with a failure.
    sceGsSyncVCallback(nullptr);
    std::string text = FailureText([] { ThePsRnd.VSync(); });
    EXPECT_NE(text.find("vertical blank"), std::string::npos) << text;
    sceGsSyncVCallback(SyncHandler);
}

TEST_P(PsFrameTest, ScreenDumpsAreNumberedFromOneAndShowTheScreen) {
    ScratchDir dir(GetParam() == kDmacDrainLazy ? "psdump_lazy" : "psdump_eager");
    Frame();
    Frame();
    Drain();
    // Mark the buffer on screen and the one drawn.
    GsMemory &m = TheGs().Mem();
    int shown = ShownPage(), drawn = DrawnPage();
    ASSERT_NE(shown, drawn);
    m.WritePixel(PSMCT32, shown * 32, 10, 5, 0, 0x80112233);
    m.WritePixel(PSMCT32, drawn * 32, 10, 6, 0, 0x80445566);
    ThePsRnd.ScreenDump("shot");
    ThePsRnd.ScreenDump("shot");
    EXPECT_EQ(ThePsRnd.ScreenDumpCount(), 3);
    for (const char *name : {"shot_1.bmp", "shot_2.bmp"}) {
        FILE *f = fopen(name, "rb");
        ASSERT_TRUE(f) << name;
        std::vector<uint8_t> bmp(54 + 640 * 448 * 3 + 16);
        size_t got = fread(bmp.data(), 1, bmp.size(), f);
        fclose(f);
        ASSERT_EQ(got, 54u + 640 * 448 * 3) << name;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[28], 24);
        // Row 0 of the screen is the file's last row; pixels are blue, green, red.
        const uint8_t *top = &bmp[54 + 447 * 640 * 3];
        EXPECT_EQ(top[5 * 3 + 0], 0x11);
        EXPECT_EQ(top[5 * 3 + 1], 0x22);
        EXPECT_EQ(top[5 * 3 + 2], 0x33);
        EXPECT_EQ(top[6 * 3 + 2], 0x4C);
    }
    EXPECT_NE(access("shot_0.bmp", F_OK), 0);
}

// A camera at the origin looking along +y whose depths all map to one GS depth.
class FixedDepthCam : public RndCam {
public:
    unsigned int ProjectZ(float) override { return 0x8000; }
};

TEST_P(PsFrameTest, APointTestIsAnsweredTheFrameAfterAndOffScreenReadsNothing) {
    FixedDepthCam cam;
    RndFlare near, far, gone;
    far.SetVisible(true);
    ThePsRnd.BeginDrawing();
    cam.Select();
    ThePsRnd.TestPoint(Vector3(0, 10, 0), &near);
    ThePsRnd.TestPoint(Vector3(0, 10, 0), &far);
    ThePsRnd.EndDrawing();
    Drain();
    // The depth buffer after this frame: nearer than the point behind the second test.
    EXPECT_FALSE(near.Visible());
    EXPECT_TRUE(far.Visible());
    ASSERT_EQ(ThePsRnd.PointTests().size(), 2u);
    ThePsRnd.BeginDrawing();
    // The depth buffer holds 0 (the clear) there: both points are seen.
    EXPECT_TRUE(near.Visible());
    EXPECT_TRUE(far.Visible());
    cam.Select();
    ThePsRnd.TestPoint(Vector3(0, 10, 0), &far);
    ThePsRnd.EndDrawing();
    Drain();
    // Something nearer drawn there hides it.
    TheGs().Mem().WritePixel(PSMZ16S, 280 * 32, 10, 320, 224, 0x9000);
    ThePsRnd.BeginDrawing();
    EXPECT_FALSE(far.Visible());
    cam.Select();
    // A point near the right edge of the 640-pixel screen.
    Vector3 edge(0, 10, 0);
    Vector2 screen;
    for (float x = 0; x < 50; x += 0.05f) {
        edge.x = x;
        cam.WorldToScreen(edge, screen);
        if (screen.x > 0.85f) break;
    }
    ASSERT_GT(screen.x, 0.85f);
    ASSERT_LT(screen.x, 0.99f);
    ThePsRnd.TestPoint(edge, &gone);
    ASSERT_EQ(ThePsRnd.PointTests().size(), 1u);
    ASSERT_GE(ThePsRnd.PointTests().front().x, 512);
    gone.SetVisible(true);
    ThePsRnd.EndDrawing();
    // A narrower screen puts the queued point off it: not seen, and nothing read.
    ASSERT_TRUE(ThePsRnd.Reset(512, 448, 32, false, false));
    EXPECT_FALSE(gone.Visible());
}

TEST_P(PsFrameTest, ABlockGivenToSyncFreeStaysUntilTheNextFrameStarts) {
    int heap = RndHandleHeap();
    ASSERT_GE(heap, 0);
    MemPushHeap(heap);
    MemHandle *block = MemAllocH(64 * 4, "test packet");
    MemPopHeap();
    ASSERT_TRUE(block);
    uint32_t *texels = (uint32_t *)block->Lock();
    for (int i = 0; i < 64; i++) texels[i] = 0x80000000u | (uint32_t)(i * 0x010203);
    // An 8 x 8 image sent by a REF tag to the block, which the DMA reads when it gets there.
    ThePsRnd.BeginDrawing();
    ThePsRnd.SetRegister(GS_BITBLTBUF, (uint64_t)(400 * 32) << 32 | 1ull << 48, 0);
    ThePsRnd.SetRegister(GS_TRXPOS, 0, 0);
    ThePsRnd.SetRegister(GS_TRXREG, 8 | 8ull << 32, 0);
    ThePsRnd.SetRegister(GS_TRXDIR, 0, 0);
    DmaPacket &p = ThePsRnd.Packet();
    p.OpenGifTag(DmaPacket::IMAGE, 0, 0, 0);
    p.CloseGifTag(true, 16);
    p.CloseDmaTag(DmaPacket::CNT, nullptr, 0);
    p.OpenDmaTag();
    p.CloseDmaTag(DmaPacket::REF, texels, 16);
    p.OpenDmaTag();
    block->Unlock();
    ThePsRnd.SyncFree(block);
    ThePsRnd.SyncFree(nullptr);
    ThePsRnd.EndDrawing();
    ASSERT_EQ(ThePsRnd.DeferredFrees().size(), 1u);
    EXPECT_EQ(texels[63], 0x80000000u | 63u * 0x010203);
    ThePsRnd.BeginDrawing();
    EXPECT_TRUE(ThePsRnd.DeferredFrees().empty());
    ThePsRnd.EndDrawing();
    for (int i = 0; i < 64; i++)
        EXPECT_EQ(TheGs().Mem().ReadPixel(PSMCT32, 400 * 32, 1, i % 8, i / 8), 0x80000000u | (uint32_t)(i * 0x010203)) << i;
}

TEST_P(PsFrameTest, MessagesOfTheRenderer) {
    DataArray *msgs = DataReadString("(rnd ntsc) (rnd reset 640 512 16 0 0) (rnd ntsc)");
    EXPECT_EQ(ThePsRnd.Handle(msgs->Array(0), true).Int(), 1);
    ThePsRnd.Handle(msgs->Array(1), true);
    EXPECT_EQ(ThePsRnd.ScreenHeight(), 512);
    EXPECT_EQ(ThePsRnd.ScreenBpp(), 16);
    EXPECT_EQ(ThePsRnd.Handle(msgs->Array(2), true).Int(), 0);
    msgs->Release();
}

}
