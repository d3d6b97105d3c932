// The rasteriser from GIF packets: coverage, shading and the per-pixel tests and blending.
#include "GsDrawTestSupport.h"
#include "platform/gs/GsDrawState.h"

namespace {

class GsRasterTest : public GsDrawTest {};
GRAPHICS_TEST_P(GsRasterTest);

const uint64_t kWhite = GsDrawTest::Rgba(255, 255, 255, 0x80);

// Additive blending (Cs x FIX + Cd): a pixel drawn twice shows twice the colour.
const uint64_t kAdd = 0x68 | 0x80ull << 32;

TEST_P(GsRasterTest, SpritesCoverTheHalfOpenRectangleOfTheirSamples) {
    Sprite(2, 3, 6, 5, kWhite);
    // Corners in either order, and a start between samples rounds up.
    Sprite(20.5, 7, 16, 3, kWhite);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Row(2, 0, 8), ".........");
    EXPECT_EQ(Row(3, 0, 8), "..####...");
    EXPECT_EQ(Row(4, 0, 8), "..####...");
    EXPECT_EQ(Row(5, 0, 8), ".........");
    EXPECT_EQ(Row(3, 15, 22), ".#####..");
    EXPECT_EQ(Row(6, 15, 22), ".#####..");
    EXPECT_EQ(Row(7, 15, 22), "........");
}

TEST_P(GsRasterTest, TrianglesSharingAnEdgeCoverEachPixelOnce) {
    // A square as two triangles, as a strip and as a fan: with additive blending any pixel
    // covered twice would show 0x20.
    struct Case {
        uint64_t prim;
        double v[4][2];
        int count;
    };
    const Case cases[] = {
        {0x43, {{1, 1}, {9, 1}, {1, 9}, {0, 0}}, 3},
        {0x44, {{1, 1}, {9, 1}, {1, 9}, {9, 9}}, 4},
        {0x45, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}, 4},
    };
    for (const Case &c : cases) {
        Clear(0);
        Reg(GS_ALPHA_1, kAdd);
        Reg(GS_PRIM, c.prim);
        Reg(GS_RGBAQ, Rgba(0x10, 0x10, 0x10, 0x80));
        for (int i = 0; i < c.count; i++) Reg(GS_XYZ2, Xyz(c.v[i][0], c.v[i][1]));
        if (c.count == 3) {
            Reg(GS_XYZ2, Xyz(9, 1));
            Reg(GS_XYZ2, Xyz(9, 9));
            Reg(GS_XYZ2, Xyz(1, 9));
        }
        ASSERT_TRUE(Send()) << AllFaults();
        int once = 0, twice = 0;
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 12; x++) {
                uint32_t p = Px(x, y) & 0xFF;
                once += p == 0x10;
                twice += p > 0x10;
            }
        // Samples 1 to 8 on both axes: the left and top edges in, the right and bottom out.
        EXPECT_EQ(once, 64) << "PRIM " << c.prim;
        EXPECT_EQ(twice, 0) << "PRIM " << c.prim;
        EXPECT_NE(Px(1, 1), 0u);
        EXPECT_EQ(Px(9, 5), 0u);
        EXPECT_EQ(Px(5, 9), 0u);
    }
}

TEST_P(GsRasterTest, LinesStopBeforeTheirLastVertexSoStripsJoinOnce) {
    Reg(GS_ALPHA_1, kAdd);
    Reg(GS_PRIM, 0x42); // line strip, blended
    Reg(GS_RGBAQ, Rgba(0x10, 0, 0, 0x80));
    Reg(GS_XYZ2, Xyz(1, 1));
    Reg(GS_XYZ2, Xyz(5, 1));
    Reg(GS_XYZ2, Xyz(5, 4));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Row(1, 0, 6), ".#####.");
    EXPECT_EQ(Px(5, 1) & 0xFF, 0x10u);
    EXPECT_EQ(Px(5, 3) & 0xFF, 0x10u);
    EXPECT_EQ(Px(5, 4), 0u);
    // A diagonal line steps one pixel a row.
    Reg(GS_PRIM, 1);
    Reg(GS_XYZ2, Xyz(10, 10));
    Reg(GS_XYZ2, Xyz(14, 14));
    ASSERT_TRUE(Send()) << AllFaults();
    for (int i = 0; i < 4; i++) EXPECT_NE(Px(10 + i, 10 + i), 0u) << i;
    EXPECT_EQ(Px(14, 14), 0u);
    EXPECT_EQ(Px(11, 10), 0u);
}

TEST_P(GsRasterTest, PointsDrawTheNearestPixel) {
    Reg(GS_PRIM, 0);
    Reg(GS_RGBAQ, kWhite);
    Reg(GS_XYZ2, Xyz(3, 4));
    Reg(GS_XYZ2, Xyz(10.5, 4.25));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Row(4, 0, 12), "...#.......#.");
    EXPECT_EQ(Row(5, 0, 12), ".............");
}

TEST_P(GsRasterTest, NoKickVerticesQueueWithoutDrawingAndPrimRestartsTheQueue) {
    Reg(GS_PRIM, 4);
    Reg(GS_RGBAQ, kWhite);
    Reg(GS_XYZ2, Xyz(0, 0));
    Reg(GS_XYZ2, Xyz(8, 0));
    Reg(GS_XYZ3, Xyz(0, 8));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(1, 1), 0u);
    // The strip goes on from the queued vertices: (8, 0), (0, 8), (8, 8).
    Reg(GS_XYZ2, Xyz(8, 8));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_NE(Px(7, 7), 0u);
    EXPECT_EQ(Px(1, 1), 0u);
    // After PRIM the next two vertices alone draw nothing.
    Clear(0);
    Reg(GS_PRIM, 3);
    Reg(GS_XYZ2, Xyz(0, 0));
    Reg(GS_XYZ2, Xyz(8, 0));
    Reg(GS_PRIM, 3);
    Reg(GS_XYZ2, Xyz(0, 8));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(TheGs().Drawing().Primitives(), 1u);
    EXPECT_EQ(Px(1, 1), 0u);
    EXPECT_EQ(TheGs().Kicks(), 6u);
}

TEST_P(GsRasterTest, PrimitiveTypeSevenIsRefused) {
    Reg(GS_PRIM, 7);
    Reg(GS_XYZ2, Xyz(1, 1));
    EXPECT_FALSE(Send());
    ASSERT_EQ(Faults().size(), 1u);
    EXPECT_NE(Faults()[0].find("primitive type 7"), std::string::npos) << Faults()[0];
}

TEST_P(GsRasterTest, OffsetScissorContextAndPrmodeChooseWhereAndHow) {
    // Context 2 with its own offset and scissor; PRMODE gives the attributes when AC is 0.
    Reg(GS_FRAME_2, 1ull << 16 | (uint64_t)PSMCT32 << 24);
    Reg(GS_XYOFFSET_2, (uint64_t)(100 * 16) | (uint64_t)(200 * 16) << 32);
    Reg(GS_SCISSOR_2, 4 | 7ull << 16 | 0ull << 32 | 63ull << 48);
    Reg(GS_TEST_2, kZAlways);
    Reg(GS_ZBUF_2, kZbp | (uint64_t)(PSMZ32 & 0xF) << 24 | 1ull << 32);
    Reg(GS_PRMODECONT, 0);
    Reg(GS_PRMODE, 1 << 9);
    Sprite(100, 200, 110, 202, kWhite);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Row(0, 0, 9), "....####..");
    EXPECT_EQ(Row(2, 0, 9), "..........");
    // SCANMSK 2 leaves odd rows alone.
    Clear(0);
    Reg(GS_PRMODECONT, 1);
    Reg(GS_SCANMSK, 2);
    Sprite(0, 0, 4, 4, kWhite);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_NE(Px(0, 0), 0u);
    EXPECT_EQ(Px(0, 1), 0u);
    EXPECT_NE(Px(0, 2), 0u);
}

TEST_P(GsRasterTest, FlatShadingTakesTheLastVertexAndGouraudInterpolates) {
    // Red rises 10 a pixel to the right.
    auto draw = [this](uint64_t prim) {
        Clear(0);
        Reg(GS_PRIM, prim);
        Reg(GS_RGBAQ, Rgba(0, 0, 0, 0x80));
        Reg(GS_XYZ2, Xyz(0, 0));
        Reg(GS_RGBAQ, Rgba(160, 0, 0, 0x80));
        Reg(GS_XYZ2, Xyz(16, 0));
        Reg(GS_RGBAQ, Rgba(0, 0, 200, 0x80));
        Reg(GS_XYZ2, Xyz(0, 16));
        ASSERT_TRUE(Send()) << AllFaults();
    };
    draw(3 | 1 << 3);
    EXPECT_EQ(Px(5, 0) & 0xFF, 50u);
    EXPECT_EQ(Px(8, 3) & 0xFF, 80u);
    EXPECT_EQ((Px(0, 8) >> 16) & 0xFF, 100u);
    draw(3);
    EXPECT_EQ(Px(5, 0) & 0xFFFFFF, 0xC80000u);
    EXPECT_EQ(Px(8, 3) & 0xFFFFFF, 0xC80000u);
}

TEST_P(GsRasterTest, EachDepthTestAgainstTheStoredDepth) {
    struct Case {
        int ztst;
        uint32_t stored;
        bool drawn;
    };
    const uint32_t z = 1000;
    const Case cases[] = {
        {0, 0, false},       {1, 5000, true},  {2, 999, true},   {2, 1000, true},
        {2, 1001, false},    {3, 999, true},   {3, 1000, false}, {3, 5000, false},
    };
    for (const Case &c : cases) {
        Clear(0, c.stored);
        Reg(GS_TEST_1, 1ull << 16 | (uint64_t)c.ztst << 17);
        Sprite(0, 0, 2, 2, kWhite, z);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0) != 0, c.drawn) << "ZTST " << c.ztst << " stored " << c.stored;
        EXPECT_EQ(Zx(1, 1), c.drawn ? z : c.stored) << "ZTST " << c.ztst << " stored " << c.stored;
    }
    // ZMSK keeps the depth; a depth beyond the format's range is clamped to it.
    Clear(0, 7);
    Reg(GS_ZBUF_1, kZbp | (uint64_t)(PSMZ32 & 0xF) << 24 | 1ull << 32);
    Reg(GS_TEST_1, kZAlways);
    Sprite(0, 0, 2, 2, kWhite, 1234);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Zx(0, 0), 7u);
    EXPECT_NE(Px(0, 0), 0u);
    for (int zpsm : {PSMZ24, PSMZ16}) {
        Reg(GS_ZBUF_1, kZbp | (uint64_t)(zpsm & 0xF) << 24);
        Sprite(0, 0, 2, 2, kWhite, 0x12345678);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(TheGs().Mem().ReadPixel(zpsm, kZbp * 32, 1, 0, 0), zpsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu);
    }
}

TEST_P(GsRasterTest, EachAlphaTestAndWhatAFailingPixelStillWrites) {
    // ATST against AREF 0x40 for alphas 0x3F, 0x40 and 0x41.
    const char *const expect[8] = {"...", "###", "#..", "##.", ".#.", ".##", "..#", "#.#"};
    for (int atst = 0; atst < 8; atst++) {
        Clear(0);
        Reg(GS_TEST_1, kZAlways | 1 | (uint64_t)atst << 1 | 0x40 << 4);
        for (int i = 0; i < 3; i++) Sprite(i, 0, i + 1, 1, Rgba(255, 255, 255, 0x3F + i));
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Row(0, 0, 2), expect[atst]) << "ATST " << atst;
    }
    // AFAIL: KEEP writes nothing, FB_ONLY the colour, ZB_ONLY the depth, RGB_ONLY the colour
    // without its alpha.
    struct Case {
        int afail;
        uint32_t colour;
        uint32_t depth;
    };
    const Case cases[] = {
        {0, 0x11223344, 5}, {1, 0x20AABBCC, 5}, {2, 0x11223344, 900}, {3, 0x11AABBCC, 5},
    };
    for (const Case &c : cases) {
        Clear(0x11223344, 5);
        Reg(GS_TEST_1, kZAlways | 1 | 0 << 1 | (uint64_t)c.afail << 12);
        Sprite(0, 0, 1, 1, Rgba(0xCC, 0xBB, 0xAA, 0x20), 900);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), c.colour) << "AFAIL " << c.afail;
        EXPECT_EQ(Zx(0, 0), c.depth) << "AFAIL " << c.afail;
    }
}

TEST_P(GsRasterTest, DestinationAlphaTestReadsTheTopBitOfTheFrame) {
    for (int psm : {PSMCT32, PSMCT16}) {
        for (int datm = 0; datm < 2; datm++) {
            GsMemory &m = TheGs().Mem();
            m.WritePixel(psm, 0, 1, 0, 0, psm == PSMCT32 ? 0x00000000 : 0x0000);
            m.WritePixel(psm, 0, 1, 1, 0, psm == PSMCT32 ? 0x80000000 : 0x8000);
            Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)psm << 24);
            Reg(GS_TEST_1, kZAlways | 1 << 14 | (uint64_t)datm << 15);
            Sprite(0, 0, 2, 1, Rgba(0xF8, 0xF8, 0xF8, 0x80));
            ASSERT_TRUE(Send()) << AllFaults();
            bool first = (m.ReadPixel(psm, 0, 1, 0, 0) & 0xFF) != 0, second = (m.ReadPixel(psm, 0, 1, 1, 0) & 0xFF) != 0;
            EXPECT_EQ(first, datm == 0) << GsPsmName(psm) << " DATM " << datm;
            EXPECT_EQ(second, datm == 1) << GsPsmName(psm) << " DATM " << datm;
        }
    }
}

TEST_P(GsRasterTest, TheMaterialBlendEquationsWithFixAndPabe) {
    // Cs (200, 100, 50) at As 0x40 over Cd (40, 80, 120).
    struct Case {
        uint64_t alpha;
        uint32_t rgb;
    };
    const Case cases[] = {
        {0x4a, 0x785028},                 // Cd
        {0x44, 0x555A78},                 // (Cs - Cd) x As + Cd
        {0x8000000068, 0xAAB4F0},         // Cs x FIX + Cd
        {0x48, 0x91828C},                 // Cs x As + Cd
        {0x80000000a1, 0x460000},         // (Cd - Cs) x FIX, clamped
        {0x2000000064, 0x665550},         // (Cs - Cd) x FIX + Cd, FIX 0.25
        {0x54, 0x785028},                 // (Cs - Cd) x Ad + Cd with Ad 0: Cd
    };
    for (const Case &c : cases) {
        Clear(0x00785028);
        Reg(GS_ALPHA_1, c.alpha);
        Sprite(0, 0, 1, 1, Rgba(200, 100, 50, 0x40), 0, 0x46);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), 0x40000000u | c.rgb) << std::hex << "ALPHA 0x" << c.alpha;
    }
    // PABE: only sources with the top alpha bit blend; the others are written as they are.
    Clear(0x00785028);
    Reg(GS_ALPHA_1, 0x8000000068);
    Reg(GS_PABE, 1);
    Sprite(0, 0, 1, 1, Rgba(200, 100, 50, 0x40), 0, 0x46);
    Sprite(1, 0, 2, 1, Rgba(100, 50, 25, 0x80), 0, 0x46);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x403264C8u);
    EXPECT_EQ(Px(1, 0), 0x8091828Cu);
}

TEST_P(GsRasterTest, DitherOnSixteenBitFramesAndClampOrWrap) {
    // DIMX rows 3 0 3 0 / 2 1 2 1 / ...; 100 + 3 stays in the 5-bit step of 96 only without it.
    Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMCT16 << 24);
    Reg(GS_DTHE, 1);
    Reg(GS_DIMX, 0x1212303012120303ull);
    Sprite(0, 0, 4, 2, Rgba(101, 101, 101, 0x80));
    ASSERT_TRUE(Send()) << AllFaults();
    GsMemory &m = TheGs().Mem();
    auto red = [&m](int x, int y) { return (m.ReadPixel(PSMCT16, 0, 1, x, y) & 0x1F) << 3; };
    EXPECT_EQ(red(0, 0), 104u);
    EXPECT_EQ(red(1, 0), 96u);
    EXPECT_EQ(red(0, 1), 96u);
    EXPECT_EQ(red(1, 1), 96u);
    // A 32-bit frame is never dithered.
    Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMCT32 << 24);
    Sprite(0, 0, 4, 2, Rgba(101, 101, 101, 0x80));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x80656565u);
    // COLCLAMP 0 wraps the sum.
    Clear(0x00C0C0C0);
    Reg(GS_DTHE, 0);
    Reg(GS_COLCLAMP, 0);
    Reg(GS_ALPHA_1, kAdd);
    Sprite(0, 0, 1, 1, Rgba(0x50, 0x20, 0x10, 0x80), 0, 0x46);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x80D0E010u);
}

TEST_P(GsRasterTest, FbaAndTheFrameAndDepthMasks) {
    Clear(0x11223344, 5);
    Reg(GS_FBA_1, 1);
    Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMCT32 << 24 | 0xFF00FF00ull << 32);
    Sprite(0, 0, 1, 1, Rgba(0xAA, 0xBB, 0xCC, 0x10), 77);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x11CC33AAu);
    EXPECT_EQ(Zx(0, 0), 77u);
    Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMCT32 << 24);
    Sprite(1, 0, 2, 1, Rgba(0xAA, 0xBB, 0xCC, 0x10));
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(1, 0), 0x90CCBBAAu);
}

TEST_P(GsRasterTest, FogMixesTowardsFogcolByF) {
    Reg(GS_FOGCOL, 0x204080);
    Reg(GS_PRIM, 6 | 1 << 5);
    Reg(GS_RGBAQ, Rgba(200, 100, 50, 0x80));
    Reg(GS_XYZF2, Xyzf(0, 0, 0, 0));
    Reg(GS_XYZF2, Xyzf(1, 1, 0, 0));
    Reg(GS_XYZF2, Xyzf(1, 0, 0, 255));
    Reg(GS_XYZF2, Xyzf(2, 1, 0, 255));
    // XYZ2 takes F from FOG.
    Reg(GS_FOG, 128ull << 56);
    Reg(GS_XYZ2, Xyz(2, 0));
    Reg(GS_XYZ2, Xyz(3, 1));
    ASSERT_TRUE(Send()) << AllFaults();
    // (F x C + (255 - F) x FOGCOL) >> 8.
    EXPECT_EQ(Px(0, 0) & 0xFFFFFF, (uint32_t)(0x20 * 255 >> 8) << 16 | (0x40 * 255 >> 8) << 8 | (0x80 * 255 >> 8));
    EXPECT_EQ(Px(1, 0) & 0xFFFFFF, (uint32_t)(50 * 255 >> 8) << 16 | (100 * 255 >> 8) << 8 | (200 * 255 >> 8));
    EXPECT_EQ(Px(2, 0) & 0xFF, (uint32_t)(128 * 200 + 127 * 0x80) >> 8);
}

TEST_P(GsRasterTest, AFrameFormatThatIsNoColourIsRefused) {
    Reg(GS_FRAME_1, 1ull << 16 | (uint64_t)PSMT8 << 24);
    Sprite(0, 0, 1, 1, kWhite);
    EXPECT_FALSE(Send());
    ASSERT_FALSE(Faults().empty());
    EXPECT_NE(Faults()[0].find("cannot be drawn into"), std::string::npos) << Faults()[0];
}

}

namespace {

class GsFastPathTest : public GsDrawTest {
public:
    using GsDrawTest::Reg;
    using GsDrawTest::Send;
};
GRAPHICS_TEST_P(GsFastPathTest);

uint32_t Next(uint32_t &s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

// A run of random primitives: textured or not, blended or not, depth tested or not, with
// vertices within w x h pixels.
void RandomScene(GsFastPathTest &t, uint32_t seed, bool general, int w = 70, int h = 36) {
    // A 32 x 32 texture of noise at page 32.
    GsMemory &m = TheGs().Mem();
    uint32_t r = 12345;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) m.WritePixel(PSMCT32, 32 * 32, 1, x, y, Next(r) | 0x40000000u);
    uint32_t s = seed;
    for (int prim = 0; prim < 60; prim++) {
        uint32_t kind = Next(s);
        bool tex = kind & 1, blend = kind & 2, fst = kind & 4, bilinear = kind & 8, clamp = kind & 16, ztest = kind & 32;
        // The alpha test that always passes sends every primitive down the general path.
        t.Reg(GS_TEST_1, (general ? 1 | 1 << 1 : 0) | 1ull << 16 | (uint64_t)(ztest ? 2 + (kind >> 6 & 1) : 1) << 17);
        t.Reg(GS_ALPHA_1, (uint64_t)(Next(s) & 0xFF) | (uint64_t)(Next(s) & 0xFF) << 32);
        t.Reg(GS_TEX0_1, (uint64_t)(32 * 32) | 1ull << 14 | 5ull << 26 | 5ull << 30 | (uint64_t)(kind >> 7 & 1) << 34 |
                             (uint64_t)(kind >> 8 & 3) << 35);
        t.Reg(GS_TEX1_1, bilinear ? (1 << 5 | 1 << 6) : 0);
        t.Reg(GS_CLAMP_1, clamp ? 5 : 0);
        t.Reg(GS_PRIM, (uint64_t)(3 + (kind >> 10) % 4) | 1 << 3 | (uint64_t)tex << 4 | (uint64_t)blend << 6 | (uint64_t)fst << 8);
        for (int v = 0; v < 3; v++) {
            float q = 0.5f + (Next(s) % 100) / 50.0f;
            t.Reg(GS_RGBAQ, GsDrawTest::Rgba(Next(s) & 0xFF, Next(s) & 0xFF, Next(s) & 0xFF, Next(s) & 0xFF, q));
            t.Reg(GS_ST, FloatBits((Next(s) % 300) / 100.0f * q) | (uint64_t)FloatBits((Next(s) % 300) / 100.0f * q) << 32);
            t.Reg(GS_UV, (uint64_t)(Next(s) % (48 * 16)) | (uint64_t)(Next(s) % (48 * 16)) << 16);
            t.Reg(GS_XYZ2, (uint64_t)(Next(s) % (w * 16)) | (uint64_t)(Next(s) % (h * 16)) << 16 | (uint64_t)(Next(s) & 0xFFFFFF) << 32);
        }
    }
    ASSERT_TRUE(t.Send());
}

TEST_P(GsFastPathTest, TheFastPathDrawsWhatTheGeneralOneDoes) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        Clear(0x30405060, 0x800000);
        RandomScene(*this, seed, false);
        std::vector<uint32_t> fast(64 * 32), fastZ(64 * 32);
        for (int i = 0; i < 64 * 32; i++) fast[i] = Px(i % 64, i / 64), fastZ[i] = Zx(i % 64, i / 64);
        Clear(0x30405060, 0x800000);
        RandomScene(*this, seed, true);
        int colour = 0, depth = 0, drawn = 0;
        for (int i = 0; i < 64 * 32; i++) {
            colour += Px(i % 64, i / 64) != fast[i];
            depth += Zx(i % 64, i / 64) != fastZ[i];
            drawn += fast[i] != 0x30405060;
        }
        EXPECT_GT(drawn, 64 * 32 / 2) << "seed " << seed;
        EXPECT_EQ(colour, 0) << "seed " << seed;
        EXPECT_EQ(depth, 0) << "seed " << seed;
    }
}

// The same over a frame five pages wide, where rows run past the fast path's chunks and its
// pages' edges, and the texture, blend and depth registers change from primitive to primitive;
// with the fast loops the processor would choose and with the baseline ones.
TEST_P(GsFastPathTest, TheFastPathDrawsWhatTheGeneralOneDoesAcrossPages) {
    const int w = 320, h = 64;
    Reg(GS_FRAME_1, 5ull << 16 | (uint64_t)PSMCT32 << 24);
    Reg(GS_ZBUF_1, kZbp | (uint64_t)(PSMZ32 & 0xF) << 24);
    Reg(GS_SCISSOR_1, (uint64_t)(w - 1) << 16 | (uint64_t)(h - 1) << 48);
    ASSERT_TRUE(Send());
    GsMemory &m = TheGs().Mem();
    auto clear = [&] {
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                m.WritePixel(PSMCT32, 0, 5, x, y, 0x30405060);
                m.WritePixel(PSMZ32, kZbp * 32, 5, x, y, 0x800000);
            }
    };
    for (uint32_t seed : {5u, 6u}) {
        const bool baseline = seed == 6;
        GsFastPathBaseline(baseline);
        clear();
        RandomScene(*this, seed, false, w + 8, h + 4);
        GsFastPathBaseline(false);
        std::vector<uint32_t> fast, fastZ;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                fast.push_back(m.ReadPixel(PSMCT32, 0, 5, x, y));
                fastZ.push_back(m.ReadPixel(PSMZ32, kZbp * 32, 5, x, y));
            }
        clear();
        RandomScene(*this, seed, true, w + 8, h + 4);
        int colour = 0, depth = 0, drawn = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                size_t i = (size_t)y * w + x;
                colour += m.ReadPixel(PSMCT32, 0, 5, x, y) != fast[i];
                depth += m.ReadPixel(PSMZ32, kZbp * 32, 5, x, y) != fastZ[i];
                drawn += fast[i] != 0x30405060;
            }
        EXPECT_GT(drawn, w * h / 2) << "seed " << seed;
        EXPECT_EQ(colour, 0) << "seed " << seed << (baseline ? ", baseline loops" : "");
        EXPECT_EQ(depth, 0) << "seed " << seed << (baseline ? ", baseline loops" : "");
    }
}

}
