/*
 * Checks the picture the GS display circuits produce and the timing of vertical blanks. The
 * picture tests write pixels straight into GS memory, set the circuits through the privileged
 * registers, then take the merged frame from GsReadDisplay or from a frame watcher. The timing
 * test moves the emulated clock and counts callbacks. All of them start from the interlaced NTSC
 * field mode that SetUp selects.
 */
#include "GraphicsTestSupport.h"
#include "platform/ee/Scheduler.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsDisplay.h"
#include "platform/gs/GsLib.h"
#include "platform/ee/ClockControl.h"

namespace {

class GsDisplayTest : public GraphicsTest {
protected:
    // The base SetUp goes first: it powers the graphics on and installs the fault recorder, so the
    // graph reset acts on fresh state with its faults recorded.
    void SetUp() override {
        GraphicsTest::SetUp();
        ASSERT_EQ(sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD), 0);
    }
    // Fills a 64 x 8 PSMCT32 buffer at `fbp` with a picture of (x, y).
    void Fill(int fbp, uint32_t (*pixel)(int x, int y)) {
        // FBP counts pages while WritePixel takes a block address, and a page is 32 blocks: `fbp`
        // 1 starts at block 32.
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 64; x++) TheGs().Mem().WritePixel(PSMCT32, fbp * 32, 1, x, y, pixel(x, y));
    }
    // Circuit `n` shows the 64 x 8 buffer at `fbp` with its DX this many VCK off the standard.
    void Show(int n, int fbp, int dbx, int dby, int dxOff, int psm = PSMCT32, int dyOff = 0) {
        sceGsDispEnv env;
        sceGsSetDefDispEnv(&env, psm, 64, 8, 0, 0);
        env.dispfb.FBP = fbp;
        env.dispfb.DBX = dbx;
        env.dispfb.DBY = dby;
        // MAGH 3 stretches each pixel over 4 VCK, so DW is 64 x 4 - 1 = 255 and a `dxOff` of 4
        // moves the picture by one pixel, 2 by half a pixel.
        env.display.MAGH = 3;
        env.display.DW = 64 * 4 - 1;
        env.display.DX += dxOff;
        env.display.DY += dyOff;
        TheGs().WritePrivileged(n == 1 ? GS_DISPFB1 : GS_DISPFB2, GsValue(env.dispfb));
        TheGs().WritePrivileged(n == 1 ? GS_DISPLAY1 : GS_DISPLAY2, GsValue(env.display));
    }
    // With MMOD 1 the blend uses ALP instead of the alpha read by circuit 1; SLBG puts the
    // background colour in place of circuit 2.
    void Mode(bool en1, bool en2, int alp, bool slbg = false) {
        sceGsPmode p = {};
        p.EN1 = en1;
        p.EN2 = en2;
        p.CRTMD = 1;
        p.MMOD = 1;
        p.SLBG = slbg;
        p.ALP = alp;
        TheGs().WritePrivileged(GS_PMODE, GsValue(p));
    }
};
GRAPHICS_TEST_P(GsDisplayTest);

uint32_t Gradient(int x, int y) { return (uint32_t)(x * 4) | (uint32_t)(y * 16) << 8 | 0x80000000u; }
uint32_t White(int, int) { return 0x80FFFFFF; }
uint32_t Black(int, int) { return 0x80000000; }

uint32_t Rgb(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0xFF000000u; }

TEST_P(GsDisplayTest, CircuitTwoAloneReadsItsBufferShiftedByDbyAndDx) {
    Fill(0, Gradient);
    // The page right of the buffer: a read past its edge would show it.
    Fill(1, White);
    // Gradient gives red 4x and green 16y, so the result tells which pixel was read. At x = 5, DBX
    // 3 reads x = 8, red 32; half a pixel right averages x = 4 and 5, (16 + 20) / 2 = 18. At
    // column 63, half a pixel left must stay 252: mixing in the white page would raise red and
    // blue.
    struct Case {
        const char *name;
        int dbx, dby, dxOff, dyOff;
        int x, y;
        uint32_t expect;
    } cases[] = {
        {"unshifted", 0, 0, 0, 0, 5, 2, Rgb(20, 32, 0)},
        {"DBY lines lower", 0, 1, 0, 0, 5, 2, Rgb(20, 48, 0)},
        {"DBX pixels right", 3, 0, 0, 0, 5, 2, Rgb(32, 32, 0)},
        // The display area starts DX in on the line: a larger DX moves the picture right.
        {"DX of one pixel", 0, 0, 4, 0, 5, 2, Rgb(16, 32, 0)},
        {"DX of half a pixel is interpolated", 0, 1, 2, 0, 5, 2, Rgb(18, 48, 0)},
        {"DY of one line", 0, 0, 0, 1, 5, 2, Rgb(20, 16, 0)},
        {"above a picture moved down, nothing", 0, 0, 0, 1, 5, 0, Rgb(0, 0, 0)},
        // A circuit fetches only inside its own rectangle, at either edge.
        {"last column, half a pixel right", 0, 1, 2, 0, 63, 2, Rgb(250, 48, 0)},
        {"first column, half a pixel right", 0, 1, 2, 0, 0, 2, Rgb(0, 48, 0)},
        {"last column, half a pixel left", 0, 1, -2, 0, 63, 2, Rgb(252, 48, 0)},
    };
    Mode(false, true, 0xFF);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Show(2, 0, c.dbx, c.dby, c.dxOff, PSMCT32, c.dyOff);
        GsFrame f;
        GsReadDisplay(f);
        ASSERT_EQ(f.width, 64);
        ASSERT_EQ(f.height, 8);
        EXPECT_EQ(f.rgba[c.y * 64 + c.x], c.expect);
    }
}

TEST_P(GsDisplayTest, CircuitOneBlendsOverCircuitTwoOrTheBackground) {
    Fill(0, White);
    Fill(1, Black);
    Show(1, 0, 0, 0, 0);
    Show(2, 1, 0, 0, 0);
    TheGs().WritePrivileged(GS_BGCOLOR, 0x0000FF);
    // ALP weighs circuit 1 out of 255: white at 0x80 over black gives 128. Over the background,
    // whose low byte is red, red stays 255 while green and blue drop to 128.
    struct Case {
        const char *name;
        bool en1, en2, slbg;
        int alp;
        uint32_t expect;
    } cases[] = {
        {"circuit 2 alone", false, true, false, 0x80, Rgb(0, 0, 0)},
        {"circuit 1 at ALP 0xFF", true, true, false, 0xFF, Rgb(255, 255, 255)},
        {"half and half", true, true, false, 0x80, Rgb(128, 128, 128)},
        {"over the background colour", true, true, true, 0x80, Rgb(255, 128, 128)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Mode(c.en1, c.en2, c.alp, c.slbg);
        GsFrame f;
        GsReadDisplay(f);
        ASSERT_EQ(f.rgba.size(), 64u * 8);
        EXPECT_EQ(f.rgba[3 * 64 + 10], c.expect);
    }
}

TEST_P(GsDisplayTest, SixteenBitColourIsShiftedLeftThree) {
    // The low three bits stay zero, so a full 31 shows as 248 and not 255.
    TheGs().Mem().WritePixel(PSMCT16, 0, 1, 2, 1, 0x8000 | 31 | 16 << 5 | 1 << 10);
    Mode(false, true, 0xFF);
    Show(2, 0, 0, 0, 0, PSMCT16);
    GsFrame f;
    GsReadDisplay(f);
    EXPECT_EQ(f.rgba[64 + 2], Rgb(248, 128, 8));
}

int gCallbacks = 0;
bool gCallbackInInterrupt = false;
int CountVblank(int) {
    gCallbacks++;
    gCallbackInInterrupt = Sched::InInterrupt();
    return 0;
}

TEST_P(GsDisplayTest, VerticalBlanksComeAtTheFieldRateWithTheFieldAndTheLines) {
    struct Case {
        // NTSC and 480p run at about 59.94 a second, so one second holds 59 whole periods.
        int omode, inter;
        int perSecond;
    } cases[] = {{SCE_GS_NTSC, SCE_GS_INTERLACE, 59}, {SCE_GS_PAL, SCE_GS_INTERLACE, 50}, {SCE_GS_DTV480P, SCE_GS_NOINTERLACE, 59}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.omode);
        sceGsResetGraph(0, c.inter, c.omode, SCE_GS_FIELD);
        gCallbacks = 0;
        sceGsSyncVCallback(CountVblank);
        ClockAdvance(kEeClockHz);
        EXPECT_EQ(gCallbacks, c.perSecond);
        EXPECT_TRUE(gCallbackInInterrupt);
        sceGsSyncVCallback(nullptr);
    }
    // The last case left a mode without interlace; the field checks need alternating fields.
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
    int first = sceGsSyncV(0), second = sceGsSyncV(0);
    EXPECT_NE(first, second);
    EXPECT_EQ((RegRead(GS_CSR) >> 13) & 1, (uint64_t)second);
    EXPECT_TRUE(RegRead(GS_CSR) & GS_CSR_VSINT);
    // HSINT comes back within a line (63.6 microseconds) of being cleared.
    RegWrite(GS_CSR, GS_CSR_HSINT);
    uint64_t cleared = ClockCycles();
    while (!(RegRead(GS_CSR) & GS_CSR_HSINT)) ASSERT_LT(ClockCycles() - cleared, ClockUsToCycles(80));
    EXPECT_TRUE(Faults().empty()) << AllFaults();
}

struct Seen {
    std::vector<GsFrame> frames;
};
// The frame is copied, so it outlives the call; `arg` must be the Seen given to GsAddFrameWatcher.
void Keep(const GsFrame &f, void *arg) { ((Seen *)arg)->frames.push_back(f); }

TEST_P(GsDisplayTest, OnlyNewPicturesAreHandedOut) {
    Fill(0, Gradient);
    Mode(false, true, 0xFF);
    Show(2, 0, 0, 0, 0);
    Seen seen;
    int id = GsAddFrameWatcher(Keep, &seen);
    for (int i = 0; i < 3; i++) sceGsSyncV(0);
    // Only memory changes here, no display register, so the new picture has to be noticed by its
    // content, at the fourth blank.
    TheGs().Mem().WritePixel(PSMCT32, 0, 1, 5, 5, 0x80FFFFFF);
    for (int i = 0; i < 2; i++) sceGsSyncV(0);
    // The watcher holds a pointer to the local `seen`, so it is removed before an ASSERT can leave
    // the test early.
    GsRemoveFrameWatcher(id);
    ASSERT_EQ(seen.frames.size(), 2u);
    EXPECT_EQ(seen.frames[0].vblank, 1u);
    EXPECT_EQ(seen.frames[1].vblank, 4u);
    EXPECT_EQ(seen.frames[1].rgba[5 * 64 + 5], Rgb(255, 255, 255));
}

}
