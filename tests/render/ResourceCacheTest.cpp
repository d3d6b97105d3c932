// The resource loaders' cache: PNG and BMP sources made into the console's bitmap records in
// process, kept while up to date, rebuilt when a source (or a BMP's alpha companion) is newer,
// and what is refused on the way.
#include "RndTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/Tex.h"
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plain ints leave room for the arithmetic in Color and Entry; WritePng narrows them to bytes.
struct Rgba {
    int r, g, b, a;
};

class ResourceCacheTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        std::string tmp = testing::TempDir();
        // Expected paths are compared as strings, so a doubled slash from the temporary directory
        // would make them differ.
        if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
        // The process id keeps test runs at the same time out of each other's folders.
        mDir = tmp + "/cache_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "/data/tex'").c_str());
    }
    void TearDown() override {
        // The last test switches the platform off, so it is put back here, even when a test stops
        // early at a failed assertion.
        TheLoadMgr.SetPlatform(kPlatformPS2);
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        RndTest::TearDown();
    }
    std::string Path(const std::string &name) { return mDir + "/" + name; }

    // Pixel (x, y) of the test pictures; paletted ones use index (x + 2y) mod entries.
    static Rgba Color(int x, int y) { return {x * 16, y * 32, 200 - x - y, 255 - x * 8}; }
    // The products are taken before the mask and the remainder. Entry 41 gives red 287 & 255 = 31,
    // green 214, blue 123 and alpha 255 - 205 % 200 = 250.
    static Rgba Entry(int i) { return {i * 7 & 255, 255 - i, i * 3 & 255, 255 - i * 5 % 200}; }
    // The largest sum in a 16 x 8 picture is 15 + 14 = 29, so a palette of 5 or 16 wraps round,
    // while one of 200 has just its first 30 entries used.
    static int Index(int x, int y, int entries) { return (x + 2 * y) % entries; }

    // A 16 x 8 PNG: format is a libpng PNG_FORMAT_*, entries > 0 makes it paletted.
    std::string WritePng(const std::string &name, uint32_t format, int entries = 0) {
        const int w = 16, h = 8;
        png_image image;
        memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = format;
        std::vector<uint8_t> pixels, colormap;
        // 1 for grey, 3 for RGB and 4 for RGBA. Used for direct colour alone, as a paletted
        // picture has one index byte a pixel.
        int channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
        if (entries) {
            image.colormap_entries = entries;
            for (int i = 0; i < entries; i++) {
                Rgba c = Entry(i);
                colormap.insert(colormap.end(), {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, (uint8_t)c.a});
            }
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) pixels.push_back((uint8_t)Index(x, y, entries));
        } else {
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    Rgba c = Color(x, y);
                    uint8_t rgba[4] = {(uint8_t)c.r, (uint8_t)c.g, (uint8_t)c.b, (uint8_t)c.a};
                    // Copies the leading channels: a grey picture takes the red value, an RGB one
                    // leaves out alpha.
                    pixels.insert(pixels.end(), rgba, rgba + channels);
                }
        }
        std::string path = Path(name);
        // The stride is counted in samples of a row: 16 for paletted pictures, 48 for RGB ones.
        // The zero before the pixels asks for no conversion to 8 bits, which the data already has.
        EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), entries ? w : w * channels,
                                            entries ? colormap.data() : nullptr))
            << image.message;
        return path;
    }
    // Sets a file's modification time `ago` seconds before now.
    void Age(const std::string &path, int ago) {
        // The first entry is the access time, left alone; the second is the modification time,
        // which the cache tests compare.
        struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - ago, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
    static time_t MTime(const std::string &path) {
        struct stat st;
        // A file that is not there gives 0, so the tests use 0 to mean that no cache was written.
        return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
    }
    std::string Cache(const char *source) {
        const char *c = CacheResource(source);
        // A null result becomes an empty string, which the refused cases expect.
        return c ? c : "";
    }
    std::string mDir;
};

TEST_F(ResourceCacheTest, PngSourcesOfEachKindBecomeTheConsolesRecord) {
    struct Case {
        const char *name;
        uint32_t format;
        int entries, bpp;
    };
    const Case cases[] = {
        {"rgb.png", PNG_FORMAT_RGB, 0, 24},
        {"rgba.png", PNG_FORMAT_RGBA, 0, 32},
        {"grey.png", PNG_FORMAT_GRAY, 0, 24},
        {"pal16.png", PNG_FORMAT_RGBA_COLORMAP, 16, 4},
        {"pal5.png", PNG_FORMAT_RGBA_COLORMAP, 5, 4},
        {"pal200.png", PNG_FORMAT_RGBA_COLORMAP, 200, 8},
    };
    for (const Case &c : cases) {
        std::string png = WritePng(std::string("data/tex/") + c.name, c.format, c.entries);
        RndTex *t = Make<NullTex>(c.name);
        t->SetBitmap(FilePath(png.c_str()));
        // Cached under out/, never beside the source in data/.
        std::string cache = Path(std::string("out/tex/gen/") + c.name + "_ps2");
        EXPECT_GT(MTime(cache), 0) << c.name;
        EXPECT_EQ(MTime(Path(std::string("data/tex/gen/") + c.name + "_ps2")), 0) << c.name;
        // Stops here on a wrong width, before pixels up to column 15 are read.
        ASSERT_EQ(t->Width(), 16) << c.name;
        EXPECT_EQ(t->Height(), 8) << c.name;
        EXPECT_EQ(t->Bpp(), c.bpp) << c.name;
        const RndBitmap &bm = t->Bitmap();
        EXPECT_EQ(bm.Order(), RndBitmap::kABGR_GS) << c.name;
        // Samples rows 0, 3 and 6 at columns 0, 5, 10 and 15, which takes in both side edges.
        for (int y = 0; y < 8; y += 3)
            for (int x = 0; x < 16; x += 5) {
                uint8_t r, g, b, a;
                bm.PixelColor(x, y, r, g, b, a);
                Rgba want = c.entries ? Entry(Index(x, y, c.entries)) : Color(x, y);
                // For grey it is enough that the three channels agree; the level itself is not
                // compared.
                if (c.format == PNG_FORMAT_GRAY) {
                    EXPECT_EQ(r, g) << c.name;
                    EXPECT_EQ(g, b) << c.name;
                    continue;
                }
                if (c.entries) {
                    // The file's indices and its palette in its own entry order.
                    EXPECT_EQ(bm.PixelIndex(x, y), Index(x, y, c.entries)) << c.name << " " << x << "," << y;
                }
                EXPECT_EQ(r, want.r) << c.name << " " << x << "," << y;
                EXPECT_EQ(g, want.g) << c.name << " " << x << "," << y;
                EXPECT_EQ(b, want.b) << c.name << " " << x << "," << y;
                // A 24-bit record has no alpha to compare. Elsewhere alpha may be off by up to 2
                // after conversion, while the colours must match exactly.
                if (c.bpp != 24) {
                    EXPECT_NEAR(a, want.a, 2) << c.name << " " << x << "," << y;
                }
            }
    }
}

TEST_F(ResourceCacheTest, ACacheIsKeptWhileUpToDateAndRebuiltWhenASourceIsNewer) {
    std::string png = WritePng("data/tex/wall.png", PNG_FORMAT_RGB);
    std::string cache = Path("out/tex/gen/wall.png_ps2");
    EXPECT_EQ(Cache(png.c_str()), cache);
    ASSERT_GT(MTime(cache), 0);
    // Newer than its source: kept as it is.
    Age(png, 200);
    // The source is now 200 seconds old and the cache 100. Setting the times by hand avoids
    // waiting for the clock to move on.
    Age(cache, 100);
    time_t kept = MTime(cache);
    EXPECT_EQ(Cache(png.c_str()), cache);
    EXPECT_EQ(MTime(cache), kept);
    // The source changed since: built again.
    Age(png, 50);
    // The source is 50 seconds old against the cache's 100. A rebuild stamps the cache with the
    // present time, which is later than the one kept.
    EXPECT_EQ(Cache(png.c_str()), cache);
    EXPECT_GT(MTime(cache), kept);

    // A BMP's alpha companion counts as a source too.
    RndBitmap bm;
    bm.Create(16, 8, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    std::string bmp = Path("data/tex/glass.bmp"), alpha = Path("data/tex/glass_a.bmp");
    ASSERT_TRUE(bm.SaveBmp(bmp.c_str()));
    std::string bmpCache = Path("out/tex/gen/glass.bmp_ps2");
    EXPECT_EQ(Cache(bmp.c_str()), bmpCache);
    Age(bmp, 300);
    Age(bmpCache, 200);
    kept = MTime(bmpCache);
    ASSERT_TRUE(bm.SaveBmp(alpha.c_str()));
    // The picture is 300 seconds old, the companion 250 and the cache 200: both sources are older,
    // so the cache stays although the companion has just appeared.
    Age(alpha, 250);
    EXPECT_EQ(Cache(bmp.c_str()), bmpCache);
    EXPECT_EQ(MTime(bmpCache), kept);
    // Now the companion alone is newer than the cache, 100 seconds against 200, and that is enough
    // for a rebuild.
    Age(alpha, 100);
    EXPECT_EQ(Cache(bmp.c_str()), bmpCache);
    EXPECT_GT(MTime(bmpCache), kept);

    // A source outside a data folder keeps its cache beside it.
    std::string loose = WritePng("loose.png", PNG_FORMAT_RGB);
    EXPECT_EQ(Cache(loose.c_str()), Path("gen/loose.png_ps2"));
}

TEST_F(ResourceCacheTest, WhatCannotBeCachedLoadsNothingAndSaysWhy) {
    std::string junk = Path("data/tex/junk.png");
    std::ofstream(junk, std::ios::binary) << "\x89PNG\r\n\x1a\n not the rest";
    // A whole PNG cut after its header.
    std::string broken = WritePng("data/tex/broken.png", PNG_FORMAT_RGB);
    // The signature takes 8 bytes and the header chunk 25, so 60 bytes keep the size readable but
    // lose the end of the file.
    ASSERT_EQ(truncate(broken.c_str(), 60), 0);
    // The file name has 244 characters, within the usual limit of 255, so the source can be
    // written and it is the cache name that gets refused.
    std::string huge = Path("data/tex/" + std::string(240, 'h') + ".png");
    std::ofstream(huge) << "x";
    struct Case {
        std::string name;
        std::string result;
        std::string notice;
    };
    const Case cases[] = {
        {Path("data/tex/missing.png"), "", "Couldn't find " + Path("data/tex/missing.png")},
        {Path("data/tex/missing.bmp"), "", "Couldn't find " + Path("data/tex/missing.bmp")},
        // Known to the loaders, unknown to the cache: the rest of the scene goes on.
        {Path("data/tex/old.gcv"), "", "Unrecognized extension to " + Path("data/tex/old.gcv")},
        {Path("data/tex/what.tga"), "", "Unrecognized extension to " + Path("data/tex/what.tga")},
        {huge, "", "Cache name of " + huge + " is too long"},
        {junk, "", junk + ": not a PNG it reads"},
        {broken, "", broken + ": PNG cut short or broken"},
        // Movies are read as they are, in the platform's own form.
        {Path("data/tex/intro.IPU"), Path("data/tex/intro.ipu"), ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so that a notice from one is not counted in the next.
        NoticeCatcher notices;
        EXPECT_EQ(Cache(c.name.c_str()), c.result) << c.name;
        if (c.notice.empty()) {
            EXPECT_TRUE(notices.Notices().empty()) << c.name;
        } else {
            ASSERT_EQ(notices.Notices().size(), 1u) << c.name;
            // Compares the start alone, so a notice may go on with further detail.
            EXPECT_EQ(notices.Notices()[0].substr(0, c.notice.size()), c.notice) << notices.Notices()[0];
        }
    }
    // A failed conversion must leave no file behind: being newer than its source, it would pass
    // for an up-to-date cache the next time.
    EXPECT_EQ(MTime(Path("out/tex/gen/junk.png_ps2")), 0);
    EXPECT_EQ(MTime(Path("out/tex/gen/broken.png_ps2")), 0);
    // No platform, no cache.
    TheLoadMgr.SetPlatform(kPlatformNone);
    EXPECT_EQ(Cache(WritePng("data/tex/none.png", PNG_FORMAT_RGB).c_str()), "");
}

}
