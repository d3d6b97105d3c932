/*
 * Writes, reads and damages BMP files on disk to test SaveBmp and LoadBmp. Each test gets an empty
 * directory from SetUp, and the files in it come from SaveBmp itself, from SDL as an independent
 * writer, or from Bmp, which assembles headers with chosen fields. Refused files must give one
 * exact notice and leave the bitmap's earlier contents alone. The last test covers the options
 * that derive alpha and mips from the file name.
 */
#include "RndTestSupport.h"
#include "render/Bitmap.h"
#include <SDL.h>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Int channels print as numbers in a failure message and take int expressions in braces without a
// narrowing error.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream &operator<<(std::ostream &o, const Rgba &c) { return o << c.r << "," << c.g << "," << c.b << "," << c.a; }

Rgba Get(const RndBitmap &bm, int x, int y) {
    uint8_t r, g, b, a;
    bm.PixelColor(x, y, r, g, b, a);
    return {r, g, b, a};
}

class BmpTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        // The process id keeps test processes that run at the same time apart. The directory is
        // wiped before it is made, since an id can come round again and old files would mislead a
        // test.
        mDir = testing::TempDir() + "/bmp_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "'").c_str());
    }
    void TearDown() override {
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        RndTest::TearDown();
    }
    std::string Path(const std::string &name) { return mDir + "/" + name; }
    // A file that cannot be opened gives an empty vector, which then fails the size check in the
    // test.
    std::vector<uint8_t> ReadFile(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before anything loads it.
        std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), bytes.size());
    }
    // A bitmap of the depth with a pattern that differs in every pixel.
    static void Fill(RndBitmap &bm) {
        // Up to 8 bits the pixels are only indices, so the palette needs distinct colours for Get
        // to tell them apart.
        if (bm.Bpp() <= 8)
            for (int i = 0; i < 1 << bm.Bpp(); i++) bm.SetPaletteColor(i, (uint8_t)i, (uint8_t)(255 - i), 7, (uint8_t)(i * 3));
        for (int y = 0; y < bm.Height(); y++)
            for (int x = 0; x < bm.Width(); x++) {
                // Palette indices wrap at 1 << bpp to stay valid. For direct colour at the widths
                // used here, alpha runs from 128 to 240, so the one alpha bit of a 16-bit pixel is
                // set.
                if (bm.Bpp() <= 8) bm.SetPixelIndex(x, y, (uint8_t)((x + 3 * y) % (1 << bm.Bpp())));
                else bm.SetPixelColor(x, y, (uint8_t)(x * 40), (uint8_t)(y * 40), (uint8_t)(x + y), (uint8_t)(x * 16 + 128));
            }
    }
    std::string mDir;
};

TEST_F(BmpTest, SavedFilesReadBackInEveryDepth) {
    // Odd widths give rows that need padding to whole words.
    const int depths[] = {4, 8, 16, 24, 32};
    const int widths[] = {1, 3, 5, 8};
    for (int bpp : depths)
        for (int w : widths) {
            RndBitmap bm, back;
            bm.Create(w, 3, 0, bpp, RndBitmap::kARGB, nullptr, nullptr, nullptr);
            Fill(bm);
            std::string path = Path("d" + std::to_string(bpp) + "_" + std::to_string(w) + ".bmp");
            ASSERT_TRUE(bm.SaveBmp(path.c_str()));
            std::vector<uint8_t> file = ReadFile(path);
            // Rows are rounded up to 4 bytes: 3 pixels at 24 bits take 9 bytes and fill 12. The
            // file is then 54 bytes of headers, a palette of 4 << bpp bytes (64 or 1024) and three
            // such rows.
            int stride = ((BitmapRowBytes(w, bpp) + 3) & ~3);
            EXPECT_EQ((int)file.size(), 54 + (bpp <= 8 ? 4 << bpp : 0) + stride * 3) << bpp << " " << w;
            ASSERT_TRUE(back.LoadBmp(path.c_str(), false, false)) << bpp << " " << w;
            EXPECT_EQ(back.Width(), w);
            EXPECT_EQ(back.Bpp(), bpp);
            // Compares with what the source bitmap returns and not with the values passed to Fill,
            // because 16-bit pixels have already lost their low bits and 24-bit ones their alpha.
            for (int y = 0; y < 3; y++)
                for (int x = 0; x < w; x++) EXPECT_EQ(Get(back, x, y), Get(bm, x, y)) << bpp << " " << w << " " << x << "," << y;
        }
}

TEST_F(BmpTest, SdlFilesReadBackAndItsBitFieldFormIsRefused) {
    SDL_Surface *s8 = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 8, SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(s8, nullptr);
    SDL_Color colors[4] = {{0, 0, 0, 255}, {200, 10, 20, 255}, {30, 220, 40, 255}, {50, 60, 230, 255}};
    SDL_SetPaletteColors(s8->format->palette, colors, 0, 4);
    // Rows are reached through pitch, since SDL may pad them: 5 pixels need not mean 5 bytes.
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) ((uint8_t *)s8->pixels)[y * s8->pitch + x] = (uint8_t)((x + y) % 4);
    ASSERT_EQ(SDL_SaveBMP(s8, Path("sdl8.bmp").c_str()), 0);
    SDL_FreeSurface(s8);
    RndBitmap bm8;
    ASSERT_TRUE(bm8.LoadBmp(Path("sdl8.bmp").c_str(), false, false));
    EXPECT_EQ(bm8.Bpp(), 8);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            SDL_Color c = colors[(x + y) % 4];
            EXPECT_EQ(Get(bm8, x, y), (Rgba{c.r, c.g, c.b, 255})) << x << "," << y;
        }

    SDL_Surface *s24 = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 24, SDL_PIXELFORMAT_BGR24);
    ASSERT_NE(s24, nullptr);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            uint8_t *p = (uint8_t *)s24->pixels + y * s24->pitch + 3 * x;
            // BGR24 puts blue first in memory, so the constant 99 must come back in the blue
            // channel and the value that follows x in red.
            p[0] = 99, p[1] = (uint8_t)(20 * y + 2), p[2] = (uint8_t)(10 * x + 1);
        }
    ASSERT_EQ(SDL_SaveBMP(s24, Path("sdl24.bmp").c_str()), 0);
    SDL_FreeSurface(s24);
    RndBitmap bm24;
    ASSERT_TRUE(bm24.LoadBmp(Path("sdl24.bmp").c_str(), false, false));
    EXPECT_EQ(bm24.Bpp(), 24);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) EXPECT_EQ(Get(bm24, x, y), (Rgba{10 * x + 1, 20 * y + 2, 99, 255})) << x << "," << y;

    SDL_Surface *s32 = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s32, nullptr);
    // SDL writes a surface with an alpha mask in the bit-field form, which the loader reports as
    // compression 3.
    ASSERT_EQ(SDL_SaveBMP(s32, Path("sdl32.bmp").c_str()), 0);
    SDL_FreeSurface(s32);
    NoticeCatcher notices;
    RndBitmap bm32;
    // Gives the bitmap contents before the refused load, so the width check below can tell whether
    // it was kept.
    bm32.Create(1, 1, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    EXPECT_FALSE(bm32.LoadBmp(Path("sdl32.bmp").c_str(), false, false));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{Path("sdl32.bmp") + ": Unsupported compression 3"}));
    EXPECT_EQ(bm32.Width(), 1);
}

// A BMP image: the headers with these fields, a palette and the pixel bytes.
std::vector<uint8_t> Bmp(int w, int h, int bits, int compression, int xres, int colorsUsed, int palette, int pixels,
                         int offset = -1) {
    MemStream s;
    // By default the pixels follow the palette directly. An explicit offset opens a gap, filled
    // with zeros further down.
    if (offset < 0) offset = 54 + palette;
    // The signature goes out ahead of the struct: 2 bytes, then 12 for the file header and 40 for
    // the info header, which makes the 54 used throughout.
    s << (uint16_t)19778;
    tagBITMAPFILEHEADER fh = {(uint32_t)(offset + pixels), 0, 0, (uint32_t)offset};
    s << fh;
    tagBITMAPINFOHEADER ih = {40, w, h, 1, (uint16_t)bits, (uint32_t)compression, 0, xres, xres, (uint32_t)colorsUsed, 0};
    s << ih;
    // Each entry is blue, green, red and a zero fourth byte. Entry 1 is therefore 4, 5, 6, 0, and
    // the tests look for red 6.
    for (int i = 0; i < palette; i++) s << (uint8_t)(i % 4 == 3 ? 0 : i);
    for (int i = 54 + palette; i < offset; i++) s << (uint8_t)0;
    for (int i = 0; i < pixels; i++) s << (uint8_t)i;
    return std::vector<uint8_t>(s.Buffer(), s.Buffer() + s.BufferSize());
}

TEST_F(BmpTest, PaletteAlphaFollowsTheResolutionAndRowsRunBottomUp) {
    struct Case {
        int xres;
        int alpha;
    };
    // 2833 is the single value here that keeps the alpha byte from the file, which is 0; its
    // neighbour 2834 and a plain 0 both make the palette opaque.
    for (const Case c : {Case{2833, 0}, Case{2834, 255}, Case{0, 255}}) {
        WriteFile(Path("p.bmp"), Bmp(4, 2, 8, 0, c.xres, 0, 1024, 8));
        RndBitmap bm;
        ASSERT_TRUE(bm.LoadBmp(Path("p.bmp").c_str(), false, false));
        uint8_t r, g, b, a;
        bm.PaletteColor(1, r, g, b, a);
        EXPECT_EQ(a, c.alpha) << c.xres;
        EXPECT_EQ(r, 6);
        // The file's first row is the picture's bottom one.
        EXPECT_EQ(bm.PixelIndex(0, 1), 0);
        // The pixel bytes count up from 0 and a row holds 4, so the second stored row, the top of
        // the picture, starts with 4.
        EXPECT_EQ(bm.PixelIndex(0, 0), 4);
    }
    // A negative height reads top-down; a used-colour count reads only those entries.
    WriteFile(Path("t.bmp"), Bmp(4, -2, 8, 0, 2833, 2, 8, 8));
    RndBitmap bm;
    ASSERT_TRUE(bm.LoadBmp(Path("t.bmp").c_str(), false, false));
    EXPECT_EQ(bm.Height(), 2);
    EXPECT_EQ(bm.PixelIndex(0, 0), 0);
    uint8_t r, g, b, a;
    bm.PaletteColor(1, r, g, b, a);
    EXPECT_EQ(r, 6);
    bm.PaletteColor(2, r, g, b, a);
    EXPECT_EQ(r, 0);
}

TEST_F(BmpTest, FilesItCannotTakeAreRefusedAndTheBitmapKept) {
    // A valid file to damage: two rows of 4 * 3 = 12 bytes after the 54 header bytes, 78 in all.
    std::vector<uint8_t> good = Bmp(4, 2, 24, 0, 2833, 0, 0, 24);
    std::vector<uint8_t> notBmp = good;
    notBmp[0] = 'X';
    std::vector<uint8_t> shortInfo = good;
    // Leaves the signature and file header whole but only 16 bytes of the 40-byte info header.
    shortInfo.resize(30);
    std::vector<uint8_t> cut = good;
    cut.resize(good.size() - 1);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string notice;
    };
    // The required sizes come from the header fields: 1000 + 24 = 1024 for pixels at a far offset,
    // 54 + 1024 = 1078 for a full palette. A width of 70000 does not fit 16 bits, nor does a row
    // of 30000 * 4 = 120000 bytes. INT32_MIN is its own case because its negation does not fit an
    // int, so it cannot be flipped to a top-down height.
    const Case cases[] = {
        {"not a BMP", notBmp, " not BMP format"},
        {"info header cut short", shortInfo, " not BMP format"},
        {"one bit a pixel", Bmp(8, 1, 1, 0, 0, 0, 8, 4), ": Unsupported bit depth 1"},
        {"two bits a pixel", Bmp(8, 1, 2, 0, 0, 0, 16, 4), ": Unsupported bit depth 2"},
        {"64 bits a pixel", Bmp(1, 1, 64, 0, 0, 0, 0, 8), ": Unsupported bit depth 64"},
        {"RLE", Bmp(4, 1, 8, 1, 0, 0, 1024, 4), ": Unsupported compression 1"},
        {"pixels cut short", cut, ": BMP of 78 bytes is cut short at 77"},
        {"pixels past the end", Bmp(4, 2, 24, 0, 0, 0, 0, 0, 1000), ": BMP of 1024 bytes is cut short at 1000"},
        {"palette past the end", Bmp(4, 1, 8, 0, 0, 0, 16, 0, 70), ": BMP of 1078 bytes is cut short at 70"},
        {"a width beyond the fields", Bmp(70000, 1, 8, 0, 0, 0, 1024, 0), ": Unsupported size 70000x1"},
        {"a negative width", Bmp(-4, 1, 24, 0, 0, 0, 0, 12), ": Unsupported size -4x1"},
        {"the lowest height", Bmp(4, INT32_MIN, 24, 0, 0, 0, 0, 12), ": Unsupported size 4x-2147483648"},
        {"a huge row", Bmp(30000, 1, 32, 0, 0, 0, 0, 0), ": Unsupported size 30000x1"},
    };
    for (const Case &c : cases) {
        std::string path = Path("bad.bmp");
        WriteFile(path, c.bytes);
        NoticeCatcher notices;
        RndBitmap bm;
        bm.Create(3, 3, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        bm.SetPixelColor(1, 1, 1, 2, 3, 4);
        // Both name options are on, so a refusal also has to come before any alpha or mip step
        // touches the bitmap.
        EXPECT_FALSE(bm.LoadBmp(path.c_str(), true, true)) << c.what;
        EXPECT_EQ(notices.Notices(), (std::vector<std::string>{path + c.notice})) << c.what;
        EXPECT_EQ(bm.Width(), 3) << c.what;
        EXPECT_EQ(Get(bm, 1, 1), (Rgba{1, 2, 3, 4})) << c.what;
    }
    NoticeCatcher notices;
    RndBitmap bm;
    // A file that does not exist fails without a notice: the list checked below holds only the one
    // from SaveBmp.
    EXPECT_FALSE(bm.LoadBmp(Path("missing.bmp").c_str(), false, false));
    RndBitmap abgr;
    abgr.Create(2, 2, 0, 32, RndBitmap::kABGR, nullptr, nullptr, nullptr);
    EXPECT_FALSE(abgr.SaveBmp(Path("abgr.bmp").c_str()));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Order isn't kARGB"}));
    // The order has to be checked before the file is opened, or a refused save would leave an
    // empty file behind.
    EXPECT_EQ(access(Path("abgr.bmp").c_str(), F_OK), -1);
}

TEST_F(BmpTest, NameRulesGiveAlphaAndMips) {
    RndBitmap colour;
    colour.Create(64, 64, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    colour.SetPixelColor(0, 0, 255, 0, 0, 255);
    colour.SetPixelColor(1, 0, 255, 1, 1, 255);
    const char *names[] = {"plain", "rock_tb", "rock_ga", "rock_gw", "rock_mip", "rock_nomip", "rock_selfmip", "lit"};
    for (const char *n : names) ASSERT_TRUE(colour.SaveBmp(Path(std::string(n) + ".bmp").c_str()));
    RndBitmap alpha;
    alpha.Create(64, 64, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    // Only red is set: it supplies the alpha for lit.bmp, which is paired with this file by the _a
    // ending.
    alpha.SetPixelColor(0, 0, 77, 0, 0, 255);
    ASSERT_TRUE(alpha.SaveBmp(Path("lit_a.bmp").c_str()));
    struct Case {
        const char *name;
        bool alphaRules, mipsByDefault;
        Rgba first;
        int bpp, mips, width;
    };
    // Columns after the name: alpha rules on, mips by default, then the expected first pixel,
    // depth, level count and width. A 64x64 picture gets two levels, 32 and 16. _nomip wins over
    // the default, and _mip works without it. For _ga red is already 255, so the colour looks
    // unchanged and only the depth of 32 shows that the rule ran. _selfmip halves the width
    // because the right half holds the levels.
    const Case cases[] = {
        {"plain", true, false, {255, 0, 0, 255}, 24, 0, 64},
        {"plain", true, true, {255, 0, 0, 255}, 24, 2, 64},
        {"rock_tb", true, false, {255, 0, 0, 0}, 32, 0, 64},
        {"rock_tb", false, false, {255, 0, 0, 255}, 24, 0, 64},
        {"rock_ga", true, false, {255, 0, 0, 255}, 32, 0, 64},
        {"rock_gw", true, false, {255, 255, 255, 255}, 32, 0, 64},
        {"lit", true, false, {255, 0, 0, 77}, 32, 0, 64},
        {"rock_mip", true, false, {255, 0, 0, 255}, 24, 2, 64},
        {"rock_nomip", true, true, {255, 0, 0, 255}, 24, 0, 64},
        {"rock_selfmip", true, false, {255, 0, 0, 255}, 24, 2, 32},
    };
    for (const Case &c : cases) {
        RndBitmap bm;
        ASSERT_TRUE(bm.LoadBmp(Path(std::string(c.name) + ".bmp").c_str(), c.alphaRules, c.mipsByDefault)) << c.name;
        EXPECT_EQ(Get(bm, 0, 0), c.first) << c.name;
        EXPECT_EQ(bm.Bpp(), c.bpp) << c.name;
        EXPECT_EQ(bm.NumMips(), c.mips) << c.name;
        EXPECT_EQ(bm.Width(), c.width) << c.name;
    }
}

}
