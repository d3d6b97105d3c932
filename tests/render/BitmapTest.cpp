/*
 * Checks RndBitmap down to its bytes: how colours, palette indices, swizzled pixels and DXT texels
 * are laid out, and what reading them gives back. The early tests Create a small bitmap, write
 * through the pixel or palette setters, then compare the raw bytes from Bytes and the decoded
 * colour from Get with literals. Later ones run whole-bitmap operations (Blt, mips, SetAlpha) and
 * the saved record, which Record builds by hand so that damaged images can be fed in. Refused
 * input must leave a notice and an unchanged bitmap, so a NoticeCatcher has to exist before the
 * call that raises the notice.
 */
#include "RndTestSupport.h"
#include "render/Bitmap.h"
#include "utl/BufStream.h"
#include "utl/Mem.h"
#include <set>

namespace {

class BitmapTest : public RndTest {};

// The channels are int although PixelColor returns bytes: a stream prints a uint8_t as a
// character, and expected values can then be written as int expressions such as 100 * (i % 3)
// without narrowing errors inside the braces.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// gtest picks this overload up through argument-dependent lookup and prints both sides of a failed
// comparison with it; otherwise a failure would show only the raw bytes of the struct.
std::ostream &operator<<(std::ostream &o, const Rgba &c) { return o << c.r << "," << c.g << "," << c.b << "," << c.a; }

Rgba Get(const RndBitmap &bm, int x, int y) {
    uint8_t r, g, b, a;
    bm.PixelColor(x, y, r, g, b, a);
    return {r, g, b, a};
}

// Widens each byte to int so that a mismatch prints as numbers and the result compares directly
// with a braced list of literals. The caller must make sure that n bytes can be read at p.
std::vector<int> Bytes(const void *p, int n) {
    const uint8_t *b = (const uint8_t *)p;
    return std::vector<int>(b, b + n);
}

TEST_F(BitmapTest, StoredColourFormsInEveryDepthAndOrder) {
    struct Case {
        int bpp, order;
        Rgba write;
        std::vector<int> stored;
        Rgba read;
    };
    // Each row is depth, order, colour written, bytes expected in memory, colour read back. The
    // first 16-bit row: red 255 keeps 31 in bits 10-14 (0x7C00), blue 8 keeps 1 in the low bits,
    // alpha 128 sets bit 15, giving 0xFC01, stored low byte first as 01 FC. The next row has red
    // in the low bits and alpha 127, which falls short of setting the bit and so reads back as 0.
    const Case cases[] = {
        {32, RndBitmap::kARGB, {10, 20, 30, 255}, {30, 20, 10, 255}, {10, 20, 30, 255}},
        {32, RndBitmap::kABGR, {10, 20, 30, 255}, {10, 20, 30, 255}, {10, 20, 30, 255}},
        // Only with both bits is the alpha halved on the way in; reading scales it either way.
        {32, RndBitmap::kGsAlpha, {10, 20, 30, 255}, {30, 20, 10, 255}, {10, 20, 30, 252}},
        {32, RndBitmap::kABGR_GS, {10, 20, 30, 255}, {10, 20, 30, 128}, {10, 20, 30, 255}},
        {32, RndBitmap::kABGR_GS, {10, 20, 30, 0}, {10, 20, 30, 0}, {10, 20, 30, 0}},
        {24, RndBitmap::kARGB, {10, 20, 30, 7}, {30, 20, 10}, {10, 20, 30, 255}},
        {24, RndBitmap::kABGR, {10, 20, 30, 7}, {10, 20, 30}, {10, 20, 30, 255}},
        // 16 bits: 5 a channel with zero low bits, one alpha bit.
        {16, RndBitmap::kARGB, {255, 0, 8, 128}, {0x01, 0xFC}, {248, 0, 8, 255}},
        {16, RndBitmap::kABGR, {255, 0, 8, 127}, {0x1F, 0x04}, {248, 0, 8, 0}},
    };
    for (const Case &c : cases) {
        RndBitmap bm;
        bm.Create(2, 2, 0, c.bpp, c.order, nullptr, nullptr, nullptr);
        bm.SetPixelColor(1, 1, (uint8_t)c.write.r, (uint8_t)c.write.g, (uint8_t)c.write.b, (uint8_t)c.write.a);
        bool high;
        // The third argument reports which nibble holds the pixel. That matters only at 4 bits;
        // the depths here are whole bytes, so the value is ignored.
        int at = (int)bm.PixelOffset(1, 1, high);
        EXPECT_EQ(Bytes((uint8_t *)bm.Pixels() + at, c.bpp / 8), c.stored) << c.bpp << " order " << c.order;
        EXPECT_EQ(Get(bm, 1, 1), c.read) << c.bpp << " order " << c.order;
        // The neighbours stay as they were.
        EXPECT_EQ(Get(bm, 0, 1).r, 0);
    }
    RndBitmap bm;
    // With all bits set, each 5-bit channel is 31, and 31 << 3 is 248: the low three bits stay
    // zero instead of being filled from the high ones, so white does not come back as 255.
    uint8_t white[2] = {0xFF, 0xFF};
    bm.Create(1, 1, 0, 16, RndBitmap::kARGB, nullptr, white, nullptr);
    EXPECT_EQ(Get(bm, 0, 0), (Rgba{248, 248, 248, 255}));
}

TEST_F(BitmapTest, PaletteIndicesAndSlots) {
    RndBitmap bm;
    // No palette is passed in, yet an 8-bit bitmap must have one, so Create has to make it. The GS
    // order is the one whose palette slots are shuffled.
    bm.Create(8, 8, 0, 8, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
    ASSERT_NE(bm.Palette(), nullptr);
    // Entries 8-15 and 16-23 of each 32 trade places.
    const int slots[][2] = {{0, 0}, {7, 7}, {8, 16}, {15, 23}, {16, 8}, {20, 12}, {24, 24}, {40, 48}, {255, 255}};
    // The swap repeats in each group of 32: index 40 is 32 + 8, so it lands in slot 32 + 16 = 48,
    // while 255 is in the last quarter of its group and stays put.
    for (auto &s : slots) EXPECT_EQ(bm.PaletteOffset(s[0]), s[1]) << s[0];
    bm.SetPaletteColor(8, 1, 2, 3, 255);
    // Entry 8 lives in slot 16 and a slot takes 4 bytes, hence byte 64. The bytes also show that a
    // palette entry gets the same halved alpha as a 32-bit pixel in this order: 255 is stored as
    // 128.
    EXPECT_EQ(Bytes((uint8_t *)bm.Palette() + 4 * 16, 4), (std::vector<int>{1, 2, 3, 128}));
    bm.SetPixelIndex(3, 4, 8);
    EXPECT_EQ(bm.PixelIndex(3, 4), 8);
    // Get reports 255 again, so the lookup has to undo both the slot swap and the alpha scaling.
    EXPECT_EQ(Get(bm, 3, 4), (Rgba{1, 2, 3, 255}));

    // 4 bits: the even pixel in the low nibble.
    RndBitmap four;
    four.Create(4, 1, 0, 4, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    four.SetPixelIndex(0, 0, 0x3);
    four.SetPixelIndex(1, 0, 0xA);
    // Pixel 0 (3) fills the low nibble and pixel 1 (0xA) the high one. Had the second write
    // replaced the whole byte, the 3 would be lost.
    EXPECT_EQ(Bytes(four.Pixels(), 1), (std::vector<int>{0xA3}));
    EXPECT_EQ(four.PixelIndex(1, 0), 0xA);
    EXPECT_EQ(four.PaletteBytes(), 64);

    // Ties go to the higher index.
    four.SetPaletteColor(2, 9, 9, 9, 9);
    four.SetPaletteColor(5, 9, 9, 9, 9);
    EXPECT_EQ(four.NearestColor(9, 9, 9, 9), 5);
    // Entries 2 and 5 are equally far from this colour too, off by 1 in red, so the tie rule holds
    // for inexact matches as well as exact ones.
    EXPECT_EQ(four.NearestColor(10, 9, 9, 9), 5);
}

// Swizzling is tested in two ways: fixed offsets pin the exact layout, and a sweep over larger
// sizes shows that no two pixels share a place.
TEST_F(BitmapTest, SwizzledOffsetsAreThePartsAndAPermutation) {
    RndBitmap bm;
    bm.Create(16, 16, 16, 8, RndBitmap::kSwizzled, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bm.Order() & RndBitmap::kSwizzled);
    // The columns are x, y and expected byte offset. Row 1 begins at byte 32 although a row is 16
    // bytes wide, and x = 1 lies 4 bytes from x = 0, so a plain y * row + x would fail at once.
    const int at[][3] = {{0, 0, 0}, {1, 0, 4}, {8, 0, 2}, {0, 1, 32}, {0, 2, 17}, {0, 3, 49}};
    for (auto &a : at) {
        bool high;
        EXPECT_EQ(bm.PixelOffset(a[0], a[1], high), a[2]) << a[0] << "," << a[1];
    }
    struct Case {
        int bpp, w, h;
    };
    const Case cases[] = {{8, 16, 16}, {8, 32, 32}, {8, 64, 64}, {4, 32, 16}, {4, 64, 64},
                          {4, 128, 128}, {4, 256, 256}, {4, 512, 256}};
    for (const Case &c : cases) {
        RndBitmap s;
        s.Create(c.w, c.h, 0, c.bpp, RndBitmap::kSwizzled, nullptr, nullptr, nullptr);
        ASSERT_TRUE(s.Order() & RndBitmap::kSwizzled) << c.w << "x" << c.h;
        // A set drops duplicates, so its size counts the distinct places that the pixels reach.
        std::set<int64_t> seen;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                bool high;
                int64_t off = s.PixelOffset(x, y, high);
                // At 4 bits two pixels share a byte offset. Doubling it and adding the nibble flag
                // gives each nibble its own number: byte 5 becomes 10 for the low one and 11 for
                // the high one.
                seen.insert(c.bpp == 4 ? off * 2 + high : off);
            }
        // The number of places available, in the same units as the set: a 32x16 bitmap at 4 bits
        // has 256 bytes, so 512 nibbles for its 512 pixels. As many distinct values as units,
        // running from 0 to units - 1, means that each place is used exactly once.
        int64_t units = c.bpp == 4 ? 2 * s.PixelBytes() : s.PixelBytes();
        EXPECT_EQ((int64_t)seen.size(), units) << c.bpp << " " << c.w << "x" << c.h;
        EXPECT_EQ(*seen.begin(), 0);
        EXPECT_EQ(*seen.rbegin(), units - 1);
    }
    // Too small or the wrong depth: linear.
    const int linear[][3] = {{8, 8, 8}, {8, 16, 8}, {4, 16, 16}, {32, 64, 64}};
    for (auto &l : linear) {
        RndBitmap s;
        // The entries are depth, width, height. Order 7 is requested and 3 is reported, so Create
        // drops the swizzle bit and keeps the channel order when it cannot swizzle.
        s.Create(l[1], l[2], 0, l[0], 7, nullptr, nullptr, nullptr);
        EXPECT_EQ(s.Order(), 3) << l[0] << " " << l[1] << "x" << l[2];
    }
}

TEST_F(BitmapTest, DxtBlocksDecodeByThePartsRules) {
    // Colour block: c0, c1, then four rows of 2-bit codes.
    auto colorBlock = [](uint16_t c0, uint16_t c1, uint8_t codes) {
        std::vector<uint8_t> b = {(uint8_t)c0, (uint8_t)(c0 >> 8), (uint8_t)c1, (uint8_t)(c1 >> 8), codes, codes, codes, codes};
        return b;
    };
    struct Case {
        uint16_t c0, c1;
        int code;
        bool dxt1;
        Rgba out;
    };
    // 0xF800 red, 0x001F blue; red expands to 248, blue to 248.
    const Case cases[] = {
        {0xF800, 0x001F, 0, true, {248, 0, 0, 255}},
        {0xF800, 0x001F, 1, true, {0, 0, 248, 255}},
        {0xF800, 0x001F, 2, true, {165, 0, 82, 255}},
        {0xF800, 0x001F, 3, true, {82, 0, 165, 255}},
        // c1 >= c0 in DXT1: the average, and code 3 transparent.
        {0x001F, 0xF800, 2, true, {124, 0, 124, 255}},
        {0x001F, 0xF800, 3, true, {124, 0, 124, 0}},
        {0x07E0, 0x07E0, 2, true, {0, 252, 0, 255}},
        {0x07E0, 0x07E0, 3, true, {0, 252, 0, 0}},
        // DXT3 and DXT5 colour blocks always take four colours.
        {0x001F, 0xF800, 3, false, {165, 0, 82, 255}},
    };
    for (const Case &c : cases) {
        // Multiplying by 0x55 copies the 2-bit code into all four texels of a row: 2 * 0x55 is
        // 0xAA. The result then does not depend on which texel is asked for.
        std::vector<uint8_t> b = colorBlock(c.c0, c.c1, (uint8_t)(c.code * 0x55));
        uint8_t r, g, bl, a;
        DecodeDxtColor(b.data(), 1, 2, c.dxt1, r, g, bl, a);
        EXPECT_EQ((Rgba{r, g, bl, a}), c.out) << std::hex << c.c0 << " " << c.c1 << " code " << c.code;
    }
    // Each texel has a 4-bit alpha, low nibble first, and 17 stretches 0-15 to 0-255. Byte 0x21
    // gives texel 0 the value 1; the 4 in 0x43 belongs to texel 3; the high nibble of the last
    // byte is texel 15, 15 * 17 = 255.
    uint8_t dxt3[8] = {0x21, 0x43, 0, 0, 0, 0, 0, 0xF0};
    EXPECT_EQ(DecodeDxt3Alpha(dxt3, 0, 0), 17);
    EXPECT_EQ(DecodeDxt3Alpha(dxt3, 3, 0), 4 * 17);
    EXPECT_EQ(DecodeDxt3Alpha(dxt3, 3, 3), 255);
    struct Alpha {
        int a0, a1, code, out;
    };
    // With a0 > a1, codes 2-7 are sevenths rounded to nearest: 6 * 255 / 7 is 218.57, so 219, and
    // 255 / 7 is 36.4, so 36. Otherwise codes 2-5 are fifths (255 / 5 = 51), and 6 and 7 stand for
    // fixed 0 and 255.
    const Alpha alphas[] = {{255, 0, 0, 255}, {255, 0, 1, 0}, {255, 0, 2, 219}, {255, 0, 7, 36},
                            {0, 255, 2, 51}, {0, 255, 6, 0}, {0, 255, 7, 255}, {10, 10, 4, 10}};
    for (const Alpha &al : alphas) {
        // Texel 5 (px 1, py 1) holds the code at bits 15-17.
        uint64_t bits = (uint64_t)al.code << 15;
        // The two endpoints come first and the 48 bits of codes follow from byte 2, low byte
        // first. Bits 15-17 straddle the second and third code bytes, so a decoder that reads only
        // one byte per code would fail here.
        uint8_t block[8] = {(uint8_t)al.a0, (uint8_t)al.a1};
        for (int i = 0; i < 6; i++) block[2 + i] = (uint8_t)(bits >> (8 * i));
        EXPECT_EQ(DecodeDxt5Alpha(block, 1, 1), al.out) << al.a0 << " " << al.a1 << " code " << al.code;
    }

    // Whole bitmaps: DXT5 blocks of 16 bytes, alpha first; blocks row-major.
    std::vector<uint8_t> pixels(2 * 16, 0);
    std::vector<uint8_t> colour = colorBlock(0xF800, 0x001F, 0x55);
    // This is the first alpha endpoint of the second block. Its other endpoint and its codes are
    // zero, so each of its texels takes code 0, alpha 200. The first block stays zero, so reading
    // the wrong block shows up.
    pixels[16] = 200;
    for (int i = 0; i < 8; i++) pixels[16 + 8 + i] = colour[i];
    RndBitmap bm;
    bm.Create(8, 4, 0, 8, RndBitmap::kDXT5, nullptr, pixels.data(), nullptr);
    // DXT5 is created with a depth of 8, but it is not palettized: no palette may be allocated for
    // it.
    EXPECT_EQ(bm.PaletteBytes(), 0);
    // x = 5 falls in the second block, and the codes of 0x55 select c1, the blue endpoint.
    EXPECT_EQ(Get(bm, 5, 2), (Rgba{0, 0, 248, 200}));
    // A converted copy decodes.
    RndBitmap out;
    out.Create(bm, 32, RndBitmap::kARGB, nullptr);
    EXPECT_EQ(Get(out, 7, 3), (Rgba{0, 0, 248, 200}));
}

TEST_F(BitmapTest, DxtReadsStayInsideThePixels) {
    // Sides below a block or off the block grid: texels past the pixel bytes read as zero.
    std::vector<uint8_t> pixels(8, 0xFF);
    const int sizes[][2] = {{2, 2}, {2, 8}, {6, 4}, {1, 1}, {4, 6}};
    for (auto &sz : sizes) {
        RndBitmap bm;
        bm.Create(sz[0], sz[1], 0, 4, RndBitmap::kDXT1, nullptr, pixels.data(), nullptr);
        // The colours are discarded here; the loop is there to run the bounds handling for each
        // texel.
        for (int y = 0; y < sz[1]; y++)
            for (int x = 0; x < sz[0]; x++) Get(bm, x, y);
        // Below 8 bytes there is no whole block to decode, so even the first texel must read as
        // zero, alpha included.
        if (bm.PixelBytes() < 8) {
            EXPECT_EQ(Get(bm, 0, 0), (Rgba{0, 0, 0, 0})) << sz[0] << "x" << sz[1];
        }
    }
}

TEST_F(BitmapTest, BltCopiesTheRectangleAcrossFormats) {
    RndBitmap src;
    src.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    // Red and green encode the source position, so a wrong offset shows up as a wrong colour. The
    // largest value is 7 * 30 = 210, which fits a byte, and blue 8 survives being cut to 5 bits.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) src.SetPixelColor(x, y, (uint8_t)(x * 30), (uint8_t)(y * 30), 8, 255);
    struct Case {
        int bpp, order;
    };
    const Case cases[] = {{32, RndBitmap::kARGB}, {32, RndBitmap::kABGR_GS}, {24, RndBitmap::kABGR}, {16, RndBitmap::kARGB}};
    for (const Case &c : cases) {
        RndBitmap dst;
        dst.Create(4, 4, 0, c.bpp, c.order, nullptr, nullptr, nullptr);
        dst.Blt(src, 0, 0, 2, 3, 4, 4);
        // Destination (0, 0) comes from source (2, 3): red 60, green 90. At 16 bits the low three
        // bits go, leaving 56 and 88. The opposite corner comes from (5, 6), which is 150 and 180,
        // or 144 and 176.
        Rgba expect = {60 & (c.bpp == 16 ? 0xF8 : 0xFF), 90 & (c.bpp == 16 ? 0xF8 : 0xFF), 8, 255};
        EXPECT_EQ(Get(dst, 0, 0), expect) << c.bpp << " " << c.order;
        Rgba last = {150 & (c.bpp == 16 ? 0xF8 : 0xFF), 180 & (c.bpp == 16 ? 0xF8 : 0xFF), 8, 255};
        EXPECT_EQ(Get(dst, 3, 3), last) << c.bpp << " " << c.order;
    }
    // Palettized to palettized goes through the nearest colours; 4-bit odd positions keep their
    // neighbours.
    RndBitmap p8, p4;
    p8.Create(4, 1, 0, 8, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    p4.Create(4, 1, 0, 4, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    p8.SetPaletteColor(200, 50, 60, 70, 255);
    p8.SetPixelIndex(1, 0, 200);
    p4.SetPaletteColor(9, 50, 60, 70, 255);
    p4.SetPaletteColor(3, 1, 1, 1, 255);
    // Fills the row with 3 so that a damaged neighbour can be told from an untouched one.
    for (int x = 0; x < 4; x++) p4.SetPixelIndex(x, 0, 3);
    // The arguments are destination x and y, source x and y, width, height. Pixel 1 shares its
    // byte with pixel 0, so the write has to merge into the high nibble. Index 200 becomes 9
    // because that entry has the same colour in the other palette.
    p4.Blt(p8, 1, 0, 1, 0, 1, 1);
    EXPECT_EQ(p4.PixelIndex(0, 0), 3);
    EXPECT_EQ(p4.PixelIndex(1, 0), 9);
    EXPECT_EQ(p4.PixelIndex(2, 0), 3);
    RndBitmap q4;
    q4.Create(4, 1, 0, 4, RndBitmap::kARGB, p4.Palette(), nullptr, nullptr);
    // Moves three pixels left by one, so each nibble changes sides: source pixel 1 goes from a
    // high nibble to a low one. Copying whole bytes would give the wrong order.
    q4.Blt(p4, 0, 0, 1, 0, 3, 1);
    EXPECT_EQ(q4.PixelIndex(0, 0), 9);
    EXPECT_EQ(q4.PixelIndex(1, 0), 3);
}

TEST_F(BitmapTest, GeneratedAndSelfMips) {
    struct Case {
        int w, h;
        std::vector<int> widths;
    };
    // The expected widths follow from a floor of 16 on both sides. 64x32 gives 32x16 and stops
    // because the next level would be 8 high; 32x16 and 16x64 would drop below 16 at once, so they
    // get no level.
    const Case cases[] = {{32, 16, {}}, {64, 32, {32}}, {256, 256, {128, 64, 32, 16}}, {16, 64, {}}};
    for (const Case &c : cases) {
        RndBitmap bm;
        bm.Create(c.w, c.h, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        bm.GenerateMips();
        std::vector<int> widths;
        for (const RndBitmap *m = bm.Mip(); m; m = m->Mip()) widths.push_back(m->Width());
        EXPECT_EQ(widths, c.widths) << c.w << "x" << c.h;
    }
    // Each mip pixel is the truncated mean of its four.
    RndBitmap bm;
    bm.Create(64, 32, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    bm.SetPixelColor(0, 0, 10, 0, 0, 255);
    bm.SetPixelColor(1, 0, 11, 0, 0, 255);
    bm.SetPixelColor(0, 1, 0, 0, 0, 255);
    bm.SetPixelColor(1, 1, 0, 0, 0, 255);
    bm.GenerateMips();
    // (10 + 11 + 0 + 0) / 4 is 5.25, stored as 5. The alphas are all 255, so their mean stays 255.
    EXPECT_EQ(Get(*bm.Mip(), 0, 0), (Rgba{5, 0, 0, 255}));

    // The right half carries the levels, one under the other.
    RndBitmap self;
    self.Create(128, 64, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    // Marks the first pixel of each level's place in the right half: 32x32 at y = 0, 16x16 at y =
    // 32 and 8x8 at y = 32 + 16 = 48.
    self.SetPixelColor(64, 0, 1, 2, 3, 255);
    self.SetPixelColor(64, 32, 4, 5, 6, 255);
    self.SetPixelColor(64, 48, 7, 8, 9, 255);
    self.SelfMip();
    EXPECT_EQ(self.Width(), 64);
    EXPECT_EQ(self.Height(), 64);
    std::vector<int> sizes;
    // Packs both sides into one number, width * 1000 + height, so 32x32 reads 32032.
    for (const RndBitmap *m = self.Mip(); m; m = m->Mip()) sizes.push_back(m->Width() * 1000 + m->Height());
    EXPECT_EQ(sizes, (std::vector<int>{32032, 16016, 8008}));
    EXPECT_EQ(Get(*self.Mip(), 0, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(Get(*self.Mip()->Mip(), 0, 0), (Rgba{4, 5, 6, 255}));
    EXPECT_EQ(Get(*self.Mip()->Mip()->Mip(), 0, 0), (Rgba{7, 8, 9, 255}));
}

TEST_F(BitmapTest, AlphaFromACompanionAndFromTheColour) {
    // Six colours in 4 bits with three alpha levels take 18 entries: 8 bits.
    RndBitmap colour, alpha;
    colour.Create(4, 2, 0, 4, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    alpha.Create(4, 2, 0, 4, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    for (int i = 0; i < 6; i++) colour.SetPaletteColor(i, (uint8_t)(10 * i), 1, 2, 255);
    // The level is taken from the red channel of the companion; its own alpha is 255 throughout
    // and plays no part.
    for (int j = 0; j < 3; j++) alpha.SetPaletteColor(j, (uint8_t)(100 * j), 0, 0, 255);
    for (int i = 0; i < 8; i++) {
        colour.SetPixelIndex(i % 4, i / 4, (uint8_t)(i % 6));
        alpha.SetPixelIndex(i % 4, i / 4, (uint8_t)(i % 3));
    }
    ASSERT_TRUE(colour.SetAlpha(alpha));
    EXPECT_EQ(colour.Bpp(), 8);
    // Combined entries are numbered 6 * level + colour. Pixel 5 has colour 5 and level 2, which
    // gives 17, one more than 4 bits can hold, so the depth has to grow.
    EXPECT_EQ(colour.HighestIndex(), 6 * 2 + 5);
    for (int i = 0; i < 8; i++) {
        Rgba c = Get(colour, i % 4, i / 4);
        EXPECT_EQ(c, (Rgba{10 * (i % 6), 1, 2, 100 * (i % 3)})) << i;
    }

    NoticeCatcher notices;
    RndBitmap wide, big;
    wide.Create(8, 2, 0, 4, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    EXPECT_FALSE(wide.SetAlpha(alpha));
    big.Create(4, 2, 0, 8, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    // Room is reckoned by the highest index in use and not by the number of different colours: 201
    // colours times 2 levels is 402, above 256, so the pair is refused although few entries are
    // really used.
    big.SetPixelIndex(0, 0, 200);
    RndBitmap levels;
    levels.Create(4, 2, 0, 8, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    levels.SetPixelIndex(1, 0, 1);
    EXPECT_FALSE(big.SetAlpha(levels));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"alpha pair doesn't match size or palettization",
                                                           "alpha combination has too many colors"}));

    // From the colour; 24 bits gain an alpha channel first.
    struct Case {
        RndBitmap::AlphaFlag flag;
        Rgba in, out;
    };
    // The grey flags copy red into alpha, here 90; kGrayscaleWhite then also turns the colour
    // white.
    const Case cases[] = {
        {RndBitmap::kGrayscaleAlpha, {90, 20, 30, 255}, {90, 20, 30, 90}},
        {RndBitmap::kGrayscaleWhite, {90, 20, 30, 255}, {255, 255, 255, 90}},
        {RndBitmap::kTransparentBlack, {0, 0, 0, 255}, {0, 0, 0, 0}},
        // Red alone shares no set bit with the others: transparent too.
        {RndBitmap::kTransparentBlack, {255, 0, 0, 255}, {255, 0, 0, 0}},
        {RndBitmap::kTransparentBlack, {255, 1, 1, 255}, {255, 1, 1, 255}},
    };
    for (const Case &c : cases) {
        RndBitmap bm;
        bm.Create(1, 1, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        bm.SetPixelColor(0, 0, (uint8_t)c.in.r, (uint8_t)c.in.g, (uint8_t)c.in.b, 255);
        bm.SetAlpha(c.flag);
        EXPECT_EQ(bm.Bpp(), 32);
        EXPECT_EQ(Get(bm, 0, 0), c.out) << c.flag << " " << c.in;
    }
}

// A record image: the header fields, then `body` bytes.
std::vector<uint8_t> Record(int rev, int bpp, int order, int mips, int w, int h, int row, int body) {
    MemStream s;
    if (rev) {
        // The fields take 1 + 1 + 4 + 1 + 2 + 2 + 2 = 13 bytes, and 19 bytes of padding bring the
        // header to 32. The revision 0 branch writes 10 bytes and pads to 16.
        s << (uint8_t)rev << (uint8_t)bpp << (uint32_t)order << (uint8_t)mips << (uint16_t)w << (uint16_t)h << (uint16_t)row;
        for (int i = 0; i < 19; i++) s << (uint8_t)0;
    } else {
        s << (uint8_t)0 << (uint8_t)bpp << (uint8_t)order << (uint8_t)mips << (uint16_t)w << (uint16_t)h << (uint16_t)row;
        for (int i = 0; i < 6; i++) s << (uint8_t)0;
    }
    for (int i = 0; i < body; i++) s << (uint8_t)(i * 7);
    return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.BufferSize());
}

TEST_F(BitmapTest, RecordRoundTripsWithPaletteAndMips) {
    RndBitmap bm;
    bm.Create(64, 32, 0, 8, RndBitmap::kABGR_GS, nullptr, nullptr, nullptr);
    bm.SetPaletteColor(5, 1, 2, 3, 255);
    bm.SetPixelIndex(63, 31, 5);
    bm.GenerateMips();
    MemStream s;
    bm.Save(s);
    // Header, 256 palette entries of 4 bytes, the 64x32 pixels, then the single 32x16 level. The
    // palette is written once, since the level shares it.
    EXPECT_EQ(s.BufferSize(), 32 + 1024 + 64 * 32 + 32 * 16);
    EXPECT_EQ(Bytes(s.Buffer(), 13), (std::vector<int>{1, 8, 3, 0, 0, 0, 1, 64, 0, 32, 0, 64, 0}));
    s.Seek(0, BinStream::kSeekBegin);
    RndBitmap back;
    ASSERT_TRUE(back.Load(s));
    // Load must consume the record exactly; leftover bytes would throw off whatever is read next
    // from a shared stream.
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back.NumMips(), 1);
    EXPECT_EQ(back.Mip()->Palette(), back.Palette());
    EXPECT_EQ(Get(back, 63, 31), (Rgba{1, 2, 3, 255}));

    // The same image adopted in place: the levels point into the block.
    std::vector<uint8_t> image(s.Buffer(), s.Buffer() + s.BufferSize());
    // The bitmap keeps this block as its buffer, so it gets an allocation of its own instead of
    // the vector's storage, and the test does not free it after Create succeeds.
    void *block = MemAlloc((int)image.size(), "test");
    memcpy(block, image.data(), image.size());
    RndBitmap adopted;
    ASSERT_TRUE(adopted.Create(block, (int)image.size()));
    EXPECT_EQ(adopted.Buffer(), block);
    EXPECT_EQ((uint8_t *)adopted.Palette(), (uint8_t *)block + 32);
    EXPECT_EQ((uint8_t *)adopted.Mip()->Pixels(), (uint8_t *)block + 32 + 1024 + 2048);
    EXPECT_EQ(Get(adopted, 63, 31), (Rgba{1, 2, 3, 255}));

    // Revision 0: a 16-byte header with a one-byte order.
    std::vector<uint8_t> old = Record(0, 32, 1, 0, 2, 1, 8, 8);
    void *oldBlock = MemAlloc((int)old.size(), "test");
    memcpy(oldBlock, old.data(), old.size());
    RndBitmap fromOld;
    ASSERT_TRUE(fromOld.Create(oldBlock, (int)old.size()));
    EXPECT_EQ(fromOld.Order(), 1);
    EXPECT_EQ((uint8_t *)fromOld.Pixels(), (uint8_t *)oldBlock + 16);
}

TEST_F(BitmapTest, RecordsThatDoNotFitAreRefused) {
    struct Case {
        const char *what;
        std::vector<uint8_t> image;
        const char *notice;
    };
    // The sizes in the notices add up from the header: 32 + 64 = 96 for the pixels; 32 + 1024 + 1
    // = 1057 with a palette; 32 + 64 + 16 + 4 = 116 with the 2x2 and 1x1 levels. A 4x4 image has
    // only those two levels below it, so three are refused.
    const Case cases[] = {
        {"pixels cut short", Record(1, 32, 0, 0, 4, 4, 16, 63), "bitmap of 96 bytes in a block of 95"},
        {"palette cut short", Record(1, 8, 0, 0, 1, 1, 1, 100), "bitmap of 1057 bytes in a block of 132"},
        {"mips cut short", Record(1, 32, 0, 2, 4, 4, 16, 64 + 16), "bitmap of 116 bytes in a block of 112"},
        {"a row shorter than its pixels", Record(1, 32, 0, 0, 4, 4, 8, 64), "bitmap row of 8 bytes for 4 pixels at 32 bpp"},
        {"a depth it does not know", Record(1, 12, 0, 0, 4, 4, 6, 64), "bitmap depth 12"},
        {"levels past 1 x 1", Record(1, 32, 0, 3, 4, 4, 16, 200), "3 mip levels for 4x4"},
        {"an unknown block format", Record(1, 8, 0x38, 0, 4, 4, 4, 16), "bitmap order 0x38"},
        {"a header cut short", Record(1, 32, 0, 0, 4, 4, 16, 0), "bitmap header cut short"},
    };
    for (const Case &c : cases) {
        NoticeCatcher notices;
        std::vector<uint8_t> image = c.image;
        // Record writes a full header each time, so this case is cut by hand to 20 of its 32
        // bytes.
        if (!strcmp(c.what, "a header cut short")) image.resize(20);
        RndBitmap bm;
        bm.Create(2, 2, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        // The vector still owns these bytes and the stream below reads them again, so a refused
        // Create must neither keep nor free the block.
        EXPECT_FALSE(bm.Create(image.data(), (int)image.size())) << c.what;
        EXPECT_EQ(bm.Width(), 2) << c.what;
        ASSERT_EQ(notices.Notices().size(), 1u) << c.what;
        EXPECT_EQ(notices.Notices()[0], std::string("Bitmap record: ") + c.notice) << c.what;
        // The stream form refuses the same, with the bitmap as it was.
        BufStream s(image.data(), (int)image.size(), true);
        EXPECT_FALSE(bm.Load(s)) << c.what;
        EXPECT_EQ(bm.Width(), 2) << c.what;
    }
    NoticeCatcher notices;
    RndBitmap bm;
    EXPECT_FALSE(bm.Create(nullptr, 0));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Load buffer is empty"}));
}

}
