// Texturing through GIF packets: every texture format and palette arrangement, the CLUT load
// rules, wrap modes, mip levels by K and Q, bilinear filtering, texture functions, STQ.
#include "GsDrawTestSupport.h"
#include <functional>

namespace {

const uint32_t kTbp = 32 * 32;  // page 32
const uint32_t kCbp = 48 * 32;  // page 48
const uint32_t kCbp2 = 50 * 32; // page 50

// Packs a TEX0 value. tw and th are powers of two (4 means 16 texels), tbp and cbp count blocks,
// and cld says whether writing the register loads the palette. Nothing is masked, so an argument
// too large for its field would spill into the next.
uint64_t Tex0(uint32_t tbp, int tbw, int psm, int tw, int th, bool tcc, int tfx, uint32_t cbp = 0, int cpsm = 0,
              int csm = 0, int csa = 0, int cld = 0) {
    return (uint64_t)tbp | (uint64_t)tbw << 14 | (uint64_t)psm << 20 | (uint64_t)tw << 26 | (uint64_t)th << 30 |
           (uint64_t)tcc << 34 | (uint64_t)tfx << 35 | (uint64_t)cbp << 37 | (uint64_t)cpsm << 51 | (uint64_t)csm << 55 |
           (uint64_t)csa << 56 | (uint64_t)cld << 61;
}

// The position of 8-bit palette entry i in its 16 x 16 rectangle: bits 3 and 4 exchanged.
int Slot(int i) { return (i & ~0x18) | (i & 0x08) << 1 | (i & 0x10) >> 1; }

// The expected colour of a 16-bit texel: each five-bit channel moves to the top of its byte with
// the low three bits zero, so 0x1F gives 0xF8. Bit 15 selects ta1 over ta0, and with aem a texel
// that is zero throughout gets alpha 0 instead of ta0.
uint32_t Expand16(uint32_t c, int ta0, int ta1, bool aem) {
    uint32_t rgb = (c & 0x1F) << 3 | ((c >> 5) & 0x1F) << 11 | ((c >> 10) & 0x1F) << 19;
    uint32_t a = (c & 0x8000) ? ta1 : (aem && !(c & 0x7FFF)) ? 0 : ta0;
    return rgb | a << 24;
}

class GsTextureTest : public GsDrawTest {
protected:
    // A DECAL sprite over [0, w) x [0, h) whose pixel (x, y) samples texel (x, y).
    void TexSprite(int w, int h, uint64_t prim = 0x116) {
        // The default, 0x116, is a sprite (6) with texturing (0x10) and UV coordinates (0x100)
        // switched on.
        Reg(GS_PRIM, prim);
        Reg(GS_RGBAQ, Rgba(128, 128, 128, 128));
        Reg(GS_UV, Uv(0, 0));
        Reg(GS_XYZ2, Xyz(0, 0));
        Reg(GS_UV, Uv(w, h));
        Reg(GS_XYZ2, Xyz(w, h));
    }
    // A one-pixel sprite at (x, 0) sampling (u, v) throughout.
    void TexPoint(int x, double u, double v, uint64_t rgba = Rgba(128, 128, 128, 128), uint64_t prim = 0x116) {
        Reg(GS_PRIM, prim);
        Reg(GS_RGBAQ, rgba);
        // Written once and kept by the register, so both corners take the same coordinates.
        Reg(GS_UV, Uv(u, v));
        Reg(GS_XYZ2, Xyz(x, 0));
        Reg(GS_XYZ2, Xyz(x + 1, 1));
    }
};
GRAPHICS_TEST_P(GsTextureTest);

// Each case uploads 16 x 16 texels in the format's own transfer layout, writes any palette
// straight into local memory, draws the texture pixel for pixel and compares the frame with the
// drawn function. The stored values vary with x and y, so shifted or swapped texels show.
TEST_P(GsTextureTest, EveryFormatAndPaletteArrangementReadsItsTexels) {
    const int ta0 = 0x40, ta1 = 0xC0;
    struct Case {
        const char *name;
        int psm;
        // Texel (x, y) as stored, and as drawn.
        std::function<uint32_t(int, int)> stored;
        std::function<uint32_t(int, int)> drawn;
        int cpsm, csm, csa;
    };
    auto idx8 = [](int x, int y) { return (uint32_t)(x * 7 + y * 3) & 255; };
    auto idx4 = [](int x, int y) { return (uint32_t)(x + 3 * y) & 15; };
    // Each index gives a different colour, so a wrong palette entry shows up as a wrong pixel.
    auto pal32 = [](int i) { return 0x80000000u | (uint32_t)i * 0x00010203u; };
    // Stays below 0x8000 (entry 255 gives 9440), so colours from these palettes are expected with
    // alpha ta0.
    auto pal16 = [](int i) { return (uint32_t)(i * 37 + 5) & 0xFFFF; };
    const Case cases[] = {
        {"CT32", PSMCT32, [](int x, int y) { return 0x70000000u | x | y << 8 | (x ^ y) << 16; },
         [](int x, int y) { return 0x70000000u | x | y << 8 | (x ^ y) << 16; }, 0, 0, 0},
        {"CT24", PSMCT24, [](int x, int y) { return (uint32_t)(x + 1) | y << 8 | 7 << 16; },
         [](int x, int y) { return (uint32_t)(x + 1) | y << 8 | 7 << 16 | ta0 << 24; }, 0, 0, 0},
        {"CT16", PSMCT16, [](int x, int y) { return (uint32_t)(x | y << 5 | (x & 1) << 15); },
         [ta0, ta1](int x, int y) { return Expand16(x | y << 5 | (x & 1) << 15, ta0, ta1, false); }, 0, 0, 0},
        {"CT16S", PSMCT16S, [](int x, int y) { return (uint32_t)(y | x << 10 | (y & 1) << 15); },
         [ta0, ta1](int x, int y) { return Expand16(y | x << 10 | (y & 1) << 15, ta0, ta1, false); }, 0, 0, 0},
        {"Z32", PSMZ32, [](int x, int y) { return 0x12000000u | x << 4 | y << 12; },
         [](int x, int y) { return 0x12000000u | x << 4 | y << 12; }, 0, 0, 0},
        {"Z16", PSMZ16, [](int x, int y) { return (uint32_t)(x << 5 | y); },
         [ta0, ta1](int x, int y) { return Expand16(x << 5 | y, ta0, ta1, false); }, 0, 0, 0},
        {"T8 CT32", PSMT8, idx8, [&](int x, int y) { return pal32((int)idx8(x, y)); }, PSMCT32, 0, 0},
        {"T8 CT16", PSMT8, idx8, [&](int x, int y) { return Expand16(pal16((int)idx8(x, y)), ta0, ta1, false); }, PSMCT16, 0, 0},
        {"T8H CT32", PSMT8H, idx8, [&](int x, int y) { return pal32((int)idx8(x, y)); }, PSMCT32, 0, 0},
        {"T4 CT32 CSA 1", PSMT4, idx4, [&](int x, int y) { return pal32(16 + (int)idx4(x, y)); }, PSMCT32, 0, 1},
        {"T4 CT16 CSA 3", PSMT4, idx4, [&](int x, int y) { return Expand16(pal16(48 + (int)idx4(x, y)), ta0, ta1, false); },
         PSMCT16, 0, 3},
        {"T4HL CT32", PSMT4HL, idx4, [&](int x, int y) { return pal32((int)idx4(x, y)); }, PSMCT32, 0, 0},
        {"T4HH CT32", PSMT4HH, idx4, [&](int x, int y) { return pal32((int)idx4(x, y)); }, PSMCT32, 0, 0},
        {"T8 CT16 CSM2", PSMT8, idx8, [&](int x, int y) { return Expand16(pal16((int)idx8(x, y)), ta0, ta1, false); },
         PSMCT16, 1, 0},
    };
    for (const Case &c : cases) {
        Clear(0);
        GsMemory &m = TheGs().Mem();
        // The texels, sent as the format's own transfer.
        int bits = GsPsmBits(c.psm);
        // 4-bit texels go two to a byte, so the 256 of them take 128 bytes.
        std::vector<uint8_t> data(16 * 16 * bits / 8);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                uint32_t v = c.stored(x, y);
                size_t k = (size_t)y * 16 + x;
                // Even texels take the low half of a byte. Wider formats copy just the low bytes
                // of v, three for PSMCT24.
                if (bits == 4) data[k / 2] |= (uint8_t)((v & 15) << ((k & 1) * 4));
                else memcpy(&data[k * bits / 8], &v, bits / 8);
            }
        ASSERT_TRUE(Image(c.psm, kTbp, 1, 16, 16, data.data(), data.size())) << c.name << AllFaults();
        // The palette where its arrangement puts it.
        if (GsIndexBits(c.psm)) {
            bool wide = c.cpsm == PSMCT32;
            int entries = GsIndexBits(c.psm) == 8 ? 256 : 16;
            // With CSM1 a 256-entry palette goes through Slot: entry 8 lands in slot 16, which is
            // position (0, 1).
            for (int i = 0; i < entries; i++) {
                // A 16-entry palette lies at the start of its memory whatever csa is, but gets the
                // colours of buffer entries csa * 16 onwards: with csa 1, position 0 holds
                // pal32(16).
                int e = entries == 16 ? c.csa * 16 + i : i;
                uint32_t v = wide ? pal32(e) : pal16(e);
                // CSM2 keeps the palette in one row starting at (16, 2). TEXCLUT below names that
                // place with COU 1, which counts 16 pixels, and COV 2.
                if (c.csm) m.WritePixel(c.cpsm, kCbp, 4, 16 + i, 2, v);
                else if (entries == 256) m.WritePixel(c.cpsm, kCbp, 1, Slot(i) & 15, Slot(i) >> 4, v);
                else m.WritePixel(c.cpsm, kCbp, 1, i & 7, i >> 3, v);
            }
        }
        Reg(GS_TEXA, ta0 | 0ull << 15 | (uint64_t)ta1 << 32);
        Reg(GS_TEXCLUT, 4 | 1 << 6 | 2 << 12);
        // CLD 1 loads the palette at this write, so the palette and TEXCLUT must be in place
        // before it.
        Reg(GS_TEX0_1, Tex0(kTbp, 1, c.psm, 4, 4, true, 1, kCbp, c.cpsm, c.csm, c.csa, 1));
        TexSprite(16, 16);
        ASSERT_TRUE(Send()) << c.name << AllFaults();
        // Counted rather than checked singly, so a broken format gives one message and not up to
        // 256.
        int wrong = 0;
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) wrong += Px(x, y) != c.drawn(x, y);
        EXPECT_EQ(wrong, 0) << c.name << ": texel (3, 5) drew 0x" << std::hex << Px(3, 5) << " for 0x" << c.drawn(3, 5);
    }
}

TEST_P(GsTextureTest, TexaGivesBlackTexelsNoAlphaWithAem) {
    uint16_t t16[2] = {0x0000, 0x8000};
    ASSERT_TRUE(Image(PSMCT16, kTbp, 1, 2, 1, t16, sizeof(t16))) << AllFaults();
    // Bit 15 is AEM. It takes the alpha only from the texel that is zero throughout: 0x8000 is
    // black too, but its alpha bit is set and it gets TA1, 0xC0.
    Reg(GS_TEXA, 0x40 | 1ull << 15 | 0xC0ull << 32);
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT16, 1, 0, true, 1));
    TexSprite(2, 1);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x00000000u);
    EXPECT_EQ(Px(1, 0), 0xC0000000u);
    // Two texels of three bytes, black and then red 1. The first gets alpha 0, the second TA0.
    uint8_t t24[6] = {0, 0, 0, 1, 0, 0};
    ASSERT_TRUE(Image(PSMCT24, kTbp, 1, 2, 1, t24, sizeof(t24))) << AllFaults();
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT24, 1, 0, true, 1));
    TexSprite(2, 1);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x00000000u);
    EXPECT_EQ(Px(1, 0), 0x40000001u);
}

TEST_P(GsTextureTest, ThePaletteIsLoadedWhenTex0IsWrittenAsCldSays) {
    // With all indices 0, the drawn pixel shows whatever entry 0 of the palette buffer holds.
    uint8_t index[4] = {0, 0, 0, 0};
    ASSERT_TRUE(Image(PSMT8, kTbp, 1, 2, 2, index, sizeof(index))) << AllFaults();
    GsMemory &m = TheGs().Mem();
    auto entry0 = [&m](uint32_t cbp, uint32_t v) { m.WritePixel(PSMCT32, cbp, 1, 0, 0, v); };
    // Writes TEX0 with the given CLD, draws one pixel and returns it. The colour tells whether
    // that write loaded the palette from cbp or kept the buffer.
    auto drawn = [this](uint32_t cbp, int cld) {
        Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMT8, 1, 1, true, 1, cbp, PSMCT32, 0, 0, cld));
        TexSprite(1, 1);
        EXPECT_TRUE(Send()) << AllFaults();
        return Px(0, 0);
    };
    entry0(kCbp, 0x800000FF);
    EXPECT_EQ(drawn(kCbp, 1), 0x800000FFu);
    // Memory changed, the buffer did not: CLD 0 keeps it, CLD 1 loads.
    entry0(kCbp, 0x8000FF00);
    EXPECT_EQ(drawn(kCbp, 0), 0x800000FFu);
    EXPECT_EQ(drawn(kCbp, 1), 0x8000FF00u);
    // CLD 2 loads and makes CBP0 this one; CLD 4 then loads only for another CBP.
    EXPECT_EQ(drawn(kCbp, 2), 0x8000FF00u);
    // CBP0 is kCbp since the CLD 2 load, so CLD 4 with the same base keeps the green although
    // memory now differs.
    entry0(kCbp, 0x80FF0000);
    EXPECT_EQ(drawn(kCbp, 4), 0x8000FF00u);
    entry0(kCbp2, 0x8000FFFF);
    EXPECT_EQ(drawn(kCbp2, 4), 0x8000FFFFu);
    // The load that CLD 4 made also moved CBP0 to the new base.
    EXPECT_EQ(TheGs().Clut().Cbp0(), kCbp2);
    // CLD 3 and 5 do the same with CBP1; 6 never loads.
    EXPECT_EQ(drawn(kCbp, 3), 0x80FF0000u);
    EXPECT_EQ(drawn(kCbp, 5), 0x80FF0000u);
    // Memory at kCbp2 holds another colour, but CLD 6 leaves the buffer alone. The CLD 5 after it
    // does load, because CBP1 is still kCbp.
    EXPECT_EQ(drawn(kCbp2, 6), 0x80FF0000u);
    EXPECT_EQ(drawn(kCbp2, 5), 0x8000FFFFu);
}

TEST_P(GsTextureTest, WrapModesForCoordinatesBeyondTheTexture) {
    std::vector<uint32_t> tex(16 * 16);
    // A texel's red is its column and its green is its row, so a pixel names the texel it came
    // from.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) tex[y * 16 + x] = 0x80000000u | x | y << 8;
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 16, 16, tex.data(), tex.size() * 4)) << AllFaults();
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 4, 4, true, 1));
    // Column 20 of a texture 16 wide: repeat gives 20 & 15 = 4, clamp 15, region clamp to 2..9
    // gives 9, and region repeat, with minu as mask and maxu as fixed bits, (20 & 7) | 8 = 12.
    struct Case {
        int wms;
        int minu, maxu;
        int texel;
    };
    // u = 20.5, v = 3.5.
    const Case cases[] = {{0, 0, 0, 4}, {1, 0, 0, 15}, {2, 2, 9, 9}, {3, 7, 8, 12}};
    for (const Case &c : cases) {
        Reg(GS_CLAMP_1, (uint64_t)c.wms | (uint64_t)c.minu << 4 | (uint64_t)c.maxu << 14 | 15ull << 34);
        TexPoint(0, 20.5, 3.5);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), 0x80000300u | c.texel) << "WMS " << c.wms;
    }
    // WMT clamps v the same way.
    Reg(GS_CLAMP_1, 1ull << 2);
    // Row 40 is clamped to 15 (0x0F), while column 2 lies inside the texture and stays.
    TexPoint(1, 2.5, 40.5);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(1, 0), 0x80000F02u);
}

TEST_P(GsTextureTest, MipLevelsAreChosenByKAndByQ) {
    // An 8 x 8 texture whose levels 0, 1 and 2 are red, green and blue.
    const uint32_t colours[3] = {0x800000FF, 0x8000FF00, 0x80FF0000};
    const uint32_t bases[3] = {kTbp, kTbp + 32, kTbp + 64};
    for (int n = 0; n < 3; n++) {
        // The side halves with each level: 8, 4, 2. The bases are a page apart, so the levels do
        // not overlap.
        int s = 8 >> n;
        std::vector<uint32_t> level(s * s, colours[n]);
        ASSERT_TRUE(Image(PSMCT32, bases[n], 1, s, s, level.data(), level.size() * 4)) << AllFaults();
    }
    Reg(GS_MIPTBP1_1, (uint64_t)bases[1] | 1ull << 14 | (uint64_t)bases[2] << 20 | 1ull << 34);
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 3, 3, true, 1));
    // K is signed with four fraction bits, cut to 12 bits: -1 is sent as 0xFF0. The highest level,
    // MXL, is fixed at 2.
    auto tex1 = [](bool lcm, int mmin, float k, int l = 0) {
        return (uint64_t)lcm | 2ull << 2 | (uint64_t)mmin << 6 | (uint64_t)l << 19 |
               (uint64_t)((int)(k * 16) & 0xFFF) << 32;
    };
    struct KCase {
        float k;
        uint32_t colour;
    };
    // With LCM 1 the level is K itself. -1 counts as magnified and reads level 0; 5 is cut to MXL
    // and reads level 2.
    const KCase byK[] = {{-1, colours[0]}, {0, colours[0]}, {1, colours[1]}, {2, colours[2]}, {5, colours[2]}};
    for (const KCase &c : byK) {
        Reg(GS_TEX1_1, tex1(true, 2, c.k));
        TexPoint(0, 1, 1);
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), c.colour) << "K " << c.k;
    }
    // LCM 0: log2(1/Q) picks the level; STQ, divided by Q.
    struct QCase {
        float q;
        uint32_t colour;
    };
    const QCase byQ[] = {{1, colours[0]}, {0.5f, colours[1]}, {0.25f, colours[2]}};
    for (const QCase &c : byQ) {
        Reg(GS_TEX1_1, tex1(false, 2, 0));
        Reg(GS_PRIM, 0x16);
        Reg(GS_RGBAQ, Rgba(128, 128, 128, 128, c.q));
        // S and T are scaled by Q so that S / Q stays 0.25 and only the level changes: Q 0.5 gives
        // log2(2) = 1.
        Reg(GS_ST, St(0.25f * c.q, 0.25f * c.q));
        Reg(GS_XYZ2, Xyz(0, 0));
        Reg(GS_XYZ2, Xyz(1, 1));
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), c.colour) << "Q " << c.q;
    }
    // Between two levels NEAREST_MIPMAP_LINEAR mixes them.
    Reg(GS_TEX1_1, tex1(true, 3, 0.5f));
    TexPoint(0, 1, 1);
    ASSERT_TRUE(Send()) << AllFaults();
    // Half of red and half of green: 255 / 2 = 127.5, cut to 0x7F in each channel.
    EXPECT_EQ(Px(0, 0), 0x80007F7Fu);
}

TEST_P(GsTextureTest, BilinearMixesTheNeighboursAroundHalfATexelBack) {
    // Black and white texels side by side.
    uint32_t tex[2] = {0x80000000, 0x80FFFFFF};
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 2, 1, tex, sizeof(tex))) << AllFaults();
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 1, 0, true, 1));
    // Clamped both ways, so a neighbour beyond the edge is the edge texel again and not the one
    // from the other side.
    Reg(GS_CLAMP_1, 1 | 1 << 2);
    Reg(GS_TEX1_1, 1 << 5 | 1 << 6);
    // The half texel comes off u first, and the fraction left is the weight of white. u = 1.0
    // leaves 0.5, so 127.5 is cut to 0x7F; u = 1.25 leaves 0.75, so 191.25 is cut to 0xBF.
    TexPoint(0, 0.5, 0.5);  // texel 0's centre
    TexPoint(1, 1.0, 0.5);  // the edge between them
    TexPoint(2, 1.5, 0.5);  // texel 1's centre
    TexPoint(3, 1.25, 0.5); // a quarter of the way
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(0, 0), 0x80000000u);
    EXPECT_EQ(Px(1, 0), 0x807F7F7Fu);
    EXPECT_EQ(Px(2, 0), 0x80FFFFFFu);
    EXPECT_EQ(Px(3, 0), 0x80BFBFBFu);
    // Nearest at the same edge takes the texel it starts.
    Reg(GS_TEX1_1, 0);
    // 0.9375 is the last sixteenth before 1.0, the finest step that UV has.
    TexPoint(4, 0.9375, 0.5);
    TexPoint(5, 1.0, 0.5);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(4, 0), 0x80000000u);
    EXPECT_EQ(Px(5, 0), 0x80FFFFFFu);
}

TEST_P(GsTextureTest, TextureFunctionsWithAndWithoutTextureAlpha) {
    uint32_t texel = 0x40326496; // (150, 100, 50), alpha 0x40
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 1, 1, &texel, 4)) << AllFaults();
    // TFX 0 multiplies and divides by 128: blue 50 * 255 / 128 is 99 (0x63), alpha 0x40 * 0x60 /
    // 128 is 0x30. TFX 1 takes the texel as it is. TFX 2 and 3 add the fragment's alpha to the
    // product, red 150 + 96 = 246 (0xF6), and differ in alpha: 2 adds both to 0xA0, 3 keeps the
    // texel's 0x40. With TCC off, alpha is the fragment's 0x60.
    struct Case {
        int tfx;
        bool tcc;
        uint32_t pixel;
    };
    // Fragment (128, 64, 255), alpha 0x60.
    const Case cases[] = {
        {0, true, 0x30633296},  {0, false, 0x60633296}, {1, true, 0x40326496},  {1, false, 0x60326496},
        {2, true, 0xA0C392F6},  {2, false, 0x60C392F6}, {3, true, 0x40C392F6},  {3, false, 0x60C392F6},
    };
    for (const Case &c : cases) {
        Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 0, 0, c.tcc, c.tfx));
        TexPoint(0, 0.5, 0.5, Rgba(128, 64, 255, 0x60));
        ASSERT_TRUE(Send()) << AllFaults();
        EXPECT_EQ(Px(0, 0), c.pixel) << "TFX " << c.tfx << " TCC " << c.tcc;
    }
}

TEST_P(GsTextureTest, StqIsDividedByQAtEveryPixel) {
    std::vector<uint32_t> tex(16 * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) tex[y * 16 + x] = 0x80000000u | x | y << 8;
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 16, 16, tex.data(), tex.size() * 4)) << AllFaults();
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 4, 4, true, 1));
    Reg(GS_CLAMP_1, 1 | 1 << 2);
    // Along the top edge S runs 0 to 2 while Q runs 1 to 2: at x = 8, S / Q = 1 / 1.5.
    Reg(GS_PRIM, 0x13);
    Reg(GS_RGBAQ, Rgba(128, 128, 128, 128, 1.0f));
    Reg(GS_ST, St(0, 0));
    Reg(GS_XYZ2, Xyz(0, 0));
    Reg(GS_RGBAQ, Rgba(128, 128, 128, 128, 2.0f));
    Reg(GS_ST, St(2, 0));
    Reg(GS_XYZ2, Xyz(16, 0));
    // Q is still 2 from the last RGBAQ write, so T / Q reaches 1 at this vertex as S / Q does at
    // the second.
    Reg(GS_ST, St(0, 2));
    Reg(GS_XYZ2, Xyz(0, 16));
    ASSERT_TRUE(Send()) << AllFaults();
    // 16 / 1.5 = 10.67, so texel 10. Interpolating S / Q straight from vertex to vertex would give
    // 0.5 and texel 8.
    EXPECT_EQ(Px(8, 0) & 0xFF, 10u);
    // Here S is 0.5 and Q is 1.25: 0.4 * 16 = 6.4, so texel 6.
    EXPECT_EQ(Px(4, 0) & 0xFF, 6u);
}

TEST_P(GsTextureTest, ATextureWrittenAgainAfterDrawingIsReadAgain) {
    // A 16 x 16 texture drawn whole, so that every texel has been read once.
    std::vector<uint32_t> tex(16 * 16, 0x80102030);
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 16, 16, tex.data(), tex.size() * 4)) << AllFaults();
    Reg(GS_TEX0_1, Tex0(kTbp, 1, PSMCT32, 4, 4, true, 1));
    TexSprite(16, 16);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(5, 5), 0x80102030u);
    // New texels at the same place, then the same primitive again.
    std::fill(tex.begin(), tex.end(), 0x80405060u);
    ASSERT_TRUE(Image(PSMCT32, kTbp, 1, 16, 16, tex.data(), tex.size() * 4)) << AllFaults();
    // TEX0 is not written again, so the upload alone has to make the new texels visible. Texels
    // kept from the first draw would show 0x80102030.
    TexSprite(16, 16);
    ASSERT_TRUE(Send()) << AllFaults();
    EXPECT_EQ(Px(5, 5), 0x80405060u);
    EXPECT_EQ(Px(15, 15), 0x80405060u);
}

}
