/*
 * Exercises textures from the size rules up to cube maps, using files and caches in a scratch
 * directory and a back end that logs what it is told. Table-driven tests cover the size checks,
 * the bitmap layout for each platform, empty textures and old record revisions. The file tests
 * write a BMP, load it through the load manager and look at the cache left beside it. Platform,
 * graphics mode and cache mode are global, so the fixture puts them back after each test.
 */
#include "RndTestSupport.h"
#include "obj/LoadMgr.h"
#include "os/System.h"
#include "render/CubeTex.h"
#include "render/Tex.h"
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TexTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        // The process id in the name keeps test processes running side by side out of each other's
        // files. The trailing slash is trimmed because the tests compare whole paths as strings,
        // and a doubled slash could make equal paths differ.
        std::string tmp = testing::TempDir();
        if (!tmp.empty() && tmp.back() == '/') tmp.pop_back();
        mDir = tmp + "/tex_" + std::to_string(getpid());
        (void)!system(("rm -rf '" + mDir + "' && mkdir -p '" + mDir + "'").c_str());
    }
    void TearDown() override {
        // The load manager and the graphics mode outlive the fixture. Tests such as the BMP one
        // name a PS2 cache file without choosing a platform, so a platform left over from another
        // test would break them.
        TheLoadMgr.SetCacheMode(false);
        TheLoadMgr.SetPlatform(kPlatformPS2);
        SetGfxMode(kGfxModeNormal);
        (void)!system(("rm -rf '" + mDir + "'").c_str());
        RndTest::TearDown();
    }
    std::string Path(const std::string &name) { return mDir + "/" + name; }
    // A 32 x 16 BMP whose pixel (x, y) is (x * 8, y * 16, 7), opaque.
    std::string WriteBmp(const std::string &name, int w = 32, int h = 16, int bpp = 24) {
        RndBitmap bm;
        bm.Create(w, h, 0, bpp, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        // The casts wrap on images wider than 32 pixels: at x = 32 the red value 256 becomes 0.
        // The 64 pixel cube faces do wrap, but only their sizes are checked.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) bm.SetPixelColor(x, y, (uint8_t)(x * 8), (uint8_t)(y * 16), 7, 255);
        std::string path = Path(name);
        EXPECT_TRUE(bm.SaveBmp(path.c_str()));
        return path;
    }
    std::string mDir;
};

TEST_F(TexTest, SizeChecks) {
    struct Case {
        int w, h, bpp, mips;
        RndTex::Type type;
        bool pow2;
        GfxMode mode;
        // The expected format string, with %s left for the texture's name, or null when the size
        // is accepted.
        const char *msg;
    };
    // Rows are chosen so that one rule decides. 24 x 16 passes the multiple of 8 but not the 16 a
    // movie needs, and 48 x 64 passes both but is no power of two. 512 x 512 at 32 bits takes
    // 1,048,576 bytes, over the limit in normal mode yet accepted in the alternative one. An empty
    // 0 x 0 texture passes even where powers of two are required.
    const Case cases[] = {
        {64, 64, 32, 0, RndTex::kRegular, false, kGfxModeNormal, nullptr},
        {0, 0, 32, 0, RndTex::kRegular, true, kGfxModeNormal, nullptr},
        {100, 64, 32, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: dimensions not multiple of 8"},
        {24, 16, 16, 0, RndTex::kMovie, false, kGfxModeNormal, "%s: dimensions not multiple of 16"},
        {32, 16, 16, 0, RndTex::kMovie, false, kGfxModeNormal, nullptr},
        {2048, 8, 4, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: dimensions greater than 1024"},
        {2048, 8, 4, 0, RndTex::kRegular, false, kGfxModeAlt, nullptr},
        {4096, 8, 4, 0, RndTex::kRegular, false, kGfxModeAlt, "%s: dimensions greater than 2048"},
        // The height's failure replaces the width's.
        {100, 2000, 8, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: dimensions greater than 1024"},
        {48, 64, 8, 0, RndTex::kRegular, true, kGfxModeNormal, "%s: dimensions are not power-of-2"},
        {64, 64, 12, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: invalid bpp"},
        {512, 512, 32, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: size over 524,272 bytes"},
        {512, 512, 32, 0, RndTex::kRegular, false, kGfxModeAlt, nullptr},
        {256, 256, 8, 7, RndTex::kRegular, false, kGfxModeNormal, "%s: more than 6 mip levels"},
        {256, 256, 8, 6, RndTex::kRegular, false, kGfxModeNormal, nullptr},
        // Sizes whose bytes overflow 32 bits are still too big.
        {1024, 1024, 32, 0, RndTex::kRegular, false, kGfxModeNormal, "%s: size over 524,272 bytes"},
    };
    for (const Case &c : cases) {
        SetGfxMode(c.mode);
        // CheckSize returns the message instead of raising it, so the table can cover bad sizes
        // without a texture or a notice.
        const char *msg = RndTex::CheckSize(c.w, c.h, c.bpp, c.mips, c.type, c.pow2);
        EXPECT_STREQ(msg ? msg : "", c.msg ? c.msg : "") << c.w << "x" << c.h << "x" << c.bpp << " mode " << c.mode;
    }
}

TEST_F(TexTest, PlatformDepthAndOrder) {
    struct Case {
        Platform platform;
        const char *file;
        bool translucent;
        int bpp, order;
    };
    // A name with _norm selects the normal map layout on the Xbox but plain 24 bit ARGB on the PC.
    // Otherwise translucency decides between DXT5 at 8 bits and DXT1 at 4.
    const Case cases[] = {
        {kPlatformNone, nullptr, true, 8, RndBitmap::kARGB},
        {kPlatformPS2, "a.bmp", false, 8, RndBitmap::kABGR_GS},
        {kPlatformXBox, "rock_norm.bmp", false, 8, RndBitmap::kDXTNormal},
        {kPlatformPC, "rock_norm.bmp", false, 24, RndBitmap::kARGB},
        {kPlatformXBox, "a.bmp", true, 8, RndBitmap::kDXT5},
        {kPlatformPC, nullptr, false, 4, RndBitmap::kDXT1},
    };
    for (const Case &c : cases) {
        TheLoadMgr.SetPlatform(c.platform);
        // The depth goes in as 8 and may come back changed. The order starts at 99, which no row
        // expects, so a call that leaves it unset fails.
        int bpp = 8, order = 99;
        RndTex::PlatformBppOrder(c.file, bpp, order, c.translucent);
        EXPECT_EQ(bpp, c.bpp) << c.platform << " " << (c.file ? c.file : "-");
        EXPECT_EQ(order, c.order) << c.platform << " " << (c.file ? c.file : "-");
    }
}

TEST_F(TexTest, EmptyTexturesOfEachKind) {
    NoticeCatcher notices;
    struct Case {
        Platform platform;
        int w, h, bpp;
        RndTex::Type type;
        bool mips;
        // The tex values are what the texture reports and the bitmap values describe the bitmap it
        // holds. They differ for rendered textures, whose bitmap stays in its 32 bit form without
        // pixels.
        int texW, texH, texBpp, mipCount, bitmapBpp, bitmapOrder;
        const char *notice;
    };
    // The mip counts fit halving until the shorter side reaches 16: 256 x 256 gives 128, 64, 32
    // and 16, so 4 levels, while 128 x 32 gives only 64 x 16. Rendered textures asked for at 8 or
    // 24 bits end up at 16. Type 24 replaces the size passed in with 640 x 448 at 32 bits.
    const Case cases[] = {
        {kPlatformPS2, 64, 64, 8, RndTex::kRegular, false, 64, 64, 8, 0, 8, RndBitmap::kABGR_GS, nullptr},
        {kPlatformPS2, 64, 64, 32, RndTex::kRegular, true, 64, 64, 32, 2, 32, RndBitmap::kABGR_GS, nullptr},
        // Empty textures count as translucent.
        {kPlatformXBox, 64, 64, 8, RndTex::kRegular, false, 64, 64, 8, 0, 8, RndBitmap::kDXT5, nullptr},
        {kPlatformPS2, 64, 64, 24, RndTex::kRendered, false, 64, 64, 16, 0, 32, 1, nullptr},
        {kPlatformPS2, 64, 64, 8, RndTex::kRendered, false, 64, 64, 16, 0, 32, 1, nullptr},
        {kPlatformPS2, 128, 32, 32, RndTex::kRendered, true, 128, 32, 32, 1, 32, 1, nullptr},
        {kPlatformPS2, 256, 256, 32, RndTex::kShadowMap, true, 256, 256, 32, 4, 32, 1, nullptr},
        {kPlatformPS2, 0, 0, 0, (RndTex::Type)24, false, 640, 448, 32, 0, 32, 1, nullptr},
        {kPlatformPS2, 64, 32, 16, RndTex::kMovie, false, 64, 32, 16, 0, 32, 1, nullptr},
        {kPlatformPS2, 100, 64, 32, RndTex::kRegular, false, 100, 64, 32, 0, 32, 1, "t: dimensions not multiple of 8"},
    };
    for (const Case &c : cases) {
        TheLoadMgr.SetPlatform(c.platform);
        RndTex *t = Make<NullTex>("t");
        notices.Clear();
        // Emptied just before the call, so that the comparison below proves SetBitmap logs exactly
        // one line, even for the refused 100 x 64 size.
        TakeLog();
        t->SetBitmap(c.w, c.h, c.bpp, c.type, c.mips);
        EXPECT_EQ(t->Width(), c.texW) << c.type;
        EXPECT_EQ(t->Height(), c.texH) << c.type;
        EXPECT_EQ(t->Bpp(), c.texBpp) << c.type;
        EXPECT_EQ(t->NumMips(), c.mipCount) << c.type;
        EXPECT_EQ(t->Bitmap().Bpp(), c.bitmapBpp) << c.type;
        EXPECT_EQ(t->Bitmap().Order(), c.bitmapOrder) << c.type;
        // Order 1 marks the rows whose bitmap must have no pixel memory: the rendered, shadow map,
        // type 24 and movie textures and the refused size.
        bool hasPixels = c.bitmapOrder != 1;
        EXPECT_EQ(t->Bitmap().Pixels() != nullptr, hasPixels) << c.type;
        EXPECT_EQ(notices.Notices(), c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
        EXPECT_EQ(TakeLog(), (std::vector<std::string>{MakeString("tex \"t\" %d %d %d %d", c.texW, c.texH, c.texBpp,
                                                                  (int)c.type)}));
        // The next row makes a texture of the same name, so this one has to go first.
        delete t;
    }
    RndTex *t = Make<NullTex>("t");
    t->SetBitmap(256, 256, 32, RndTex::kRegular, false);
    // 256 x 256 pixels of 4 bytes are 262,144 bytes, which is 256 KB.
    EXPECT_EQ(Send(t, "(size_kb)").Int(), 256);
    EXPECT_EQ(t->Property(Symbol("width"))->Int(), 256);
    Send(t, "(set_rendered 1)");
    EXPECT_EQ(t->GetType(), RndTex::kRendered);
    // The arguments come in the order of SetBitmap: width, height, depth, type and the mip flag.
    Send(t, "(set_bitmap 32 16 8 1 0)");
    EXPECT_EQ(t->Width(), 32);
    EXPECT_EQ(t->Bitmap().Bpp(), 8);
}

TEST_F(TexTest, TexturesLoadFromBmpFilesThroughTheirCache) {
    std::string bmp = WriteBmp("wall.bmp");
    RndTex *t = Make<NullTex>("wall.tex");
    TakeLog();
    t->SetBitmap(FilePath(bmp.c_str()));
    EXPECT_EQ(std::string(t->File().c_str()), bmp);
    ASSERT_EQ(t->Width(), 32);
    EXPECT_EQ(t->Bpp(), 24);
    EXPECT_EQ(t->Bitmap().Order(), RndBitmap::kABGR_GS);
    uint8_t r, g, b, a;
    // WriteBmp gave this pixel red 3 * 8 = 24 and green 2 * 16 = 32. Getting them back shows that
    // the change to the PS2 order kept the colours in place.
    t->Bitmap().PixelColor(3, 2, r, g, b, a);
    EXPECT_EQ(r, 24);
    EXPECT_EQ(g, 32);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"tex \"wall.tex\" 32 16 24 1"}));
    struct stat st;
    // Loading has written the converted bitmap to gen beside the source, with the platform added
    // to the name.
    EXPECT_EQ(stat(Path("gen/wall.bmp_ps2").c_str(), &st), 0);

    // A record outside cached mode names the file; the loader it queues finds the cache.
    MemStream s;
    {
        // Saving and loading run under the same root, so the path read back can be compared with
        // the original.
        FilePathRootScope root(mDir.c_str());
        t->Save(s);
    }
    RndTex *back = Make<NullTex>("back.tex");
    s.Seek(0, BinStream::kSeekBegin);
    {
        FilePathRootScope root(mDir.c_str());
        // PreLoad reads the record and leaves one loader queued; PostLoad has to finish it, since
        // the size is checked right after and both loader lists must then be empty.
        back->PreLoad(s);
        EXPECT_EQ(TheLoadMgr.Loading().size(), 1u);
        back->PostLoad(s);
    }
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(std::string(back->File().c_str()), bmp);
    EXPECT_EQ(back->Width(), 32);
    EXPECT_TRUE(TheLoadMgr.Loading().empty());
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());

    // A cache that is not a bitmap record leaves the texture empty, its path kept.
    std::ofstream(Path("gen/bad.bmp_ps2")) << "not a record";
    WriteBmp("bad.bmp");
    // The cache must be newer than its source to be taken as it is.
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    times[1].tv_sec = time(nullptr) + 100;
    utimensat(AT_FDCWD, Path("gen/bad.bmp_ps2").c_str(), times, 0);
    NoticeCatcher notices;
    RndTex *bad = Make<NullTex>("bad.tex");
    bad->SetBitmap(FilePath(Path("bad.bmp").c_str()));
    EXPECT_EQ(bad->Width(), 0);
    EXPECT_EQ(std::string(bad->File().c_str()), Path("bad.bmp"));
    ASSERT_EQ(notices.Notices().size(), 1u);
    // Only the prefix is compared, which leaves the wording of the bitmap reader's complaint free
    // to change.
    EXPECT_EQ(notices.Notices()[0].rfind("Bitmap record: ", 0), 0u) << notices.Notices()[0];

    // A missing source loads nothing.
    notices.Clear();
    RndTex *missing = Make<NullTex>("missing.tex");
    missing->SetBitmap(FilePath(Path("missing.bmp").c_str()));
    EXPECT_EQ(missing->Width(), 0);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Couldn't find " + Path("missing.bmp")}));
}

TEST_F(TexTest, CachedRecordCarriesTheBitmap) {
    TheLoadMgr.SetCacheMode(true);
    RndTex *t = Make<NullTex>("t.tex");
    t->SetBitmap(16, 16, 32, RndTex::kRegular, false);
    RndBitmap view;
    // The view shares the texture's pixels instead of copying them, so the colour set through it
    // lands in the texture and is there when it is saved.
    t->LockBitmap(view, 0);
    EXPECT_EQ(view.Pixels(), t->Bitmap().Pixels());
    view.SetPixelColor(5, 6, 1, 2, 3, 255);
    t->UnlockBitmap();
    MemStream plain;
    // The same texture is saved in both modes. Cache mode is off for this one record only, then on
    // again for the round trip and the second save.
    TheLoadMgr.SetCacheMode(false);
    t->Save(plain);
    TheLoadMgr.SetCacheMode(true);
    RndTex *back = RoundTrip(t, "back.tex");
    EXPECT_EQ(back->Bitmap().Width(), 16);
    uint8_t r, g, b, a;
    back->Bitmap().PixelColor(5, 6, r, g, b, a);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(b, 3);
    MemStream cached;
    t->Save(cached);
    // The cached record is longer by the bitmap: 16 * 16 * 4 = 1024 bytes of pixels and 32 bytes
    // besides, 1056 in all.
    EXPECT_EQ(cached.BufferSize(), plain.BufferSize() + 32 + 16 * 16 * 4);
}

TEST_F(TexTest, OlderRevisionsRead) {
    NoticeCatcher notices;
    struct Case {
        const char *what;
        int rev;
        // Writes what follows the revision number, field by field in the order that revision
        // stored it.
        std::function<void(Image &)> fields;
        int w, h;
        float mipMapK;
        int type;
        const char *file;
    };
    // Revision 1 stores sizes as two bytes, low one first, so 16 and 0 make 16. Integer biases
    // count sixteenths: -16 reads as -1 and 8 as 0.5. Records with no bias get -8. The name suffix
    // goes in before the first dot after the folder, turning d/a.b.bmp into d/a_ga.b.bmp. A type
    // index beyond the table falls back to type 1.
    const Case cases[] = {
        {"rev 1: short sizes, flags and a byte", 1,
         [](Image &i) { i.Byte(16).Byte(0).Byte(8).Byte(0).Int(32).Str("").Int(0).Byte(0); }, 16, 8, -8.0f, 1, ""},
        {"rev 3: flags 2 insert _tb", 3, [](Image &i) { i.Int(16).Int(16).Int(32).Str("a.bmp").Int(2); }, 0, 0, -8.0f, 1,
         "a_tb.bmp"},
        {"rev 3: flags 16 insert _ga", 3, [](Image &i) { i.Int(16).Int(16).Int(32).Str("d/a.b.bmp").Int(16); }, 0, 0, -8.0f,
         1, "d/a_ga.b.bmp"},
        {"rev 4: an integer bias", 4, [](Image &i) { i.Int(16).Int(16).Int(32).Str("").Int(0).Int(-16); }, 16, 16, -1.0f, 1,
         ""},
        {"rev 5: a rendered byte", 5, [](Image &i) { i.Int(16).Int(16).Int(32).Str("").Int(8).Byte(1); }, 16, 16, 0.5f, 2, ""},
        {"rev 6: type index 4", 6, [](Image &i) { i.Int(16).Int(16).Int(32).Str("").Int(0).Int(4); }, 640, 448, 0.0f, 24, ""},
        {"rev 6: an index off the table", 6, [](Image &i) { i.Int(16).Int(16).Int(32).Str("").Int(0).Int(9); }, 16, 16, 0.0f,
         1, ""},
        {"rev 8: a float bias and mips", 8, [](Image &i) { i.Int(32).Int(32).Int(32).Str("").Float(-3).Int(1).Byte(1); }, 32,
         32, -3.0f, 1, ""},
        {"rev 9: the object part", 9,
         [](Image &i) { i.ObjectPart().Int(32).Int(32).Int(32).Str("").Float(-3).Int(2).Byte(0); }, 32, 32, -3.0f, 2, ""},
    };
    for (const Case &c : cases) {
        Image img;
        img.Int(c.rev);
        c.fields(img);
        RndTex *t = Make<NullTex>("old.tex");
        {
            FilePathRootScope root("");
            t->Load(img.Stream());
        }
        // A loader that reads one field too many or too few for the revision shows up here, even
        // if the values it kept look right.
        EXPECT_TRUE(img.AllRead()) << c.what;
        EXPECT_EQ(t->Width(), c.w) << c.what;
        EXPECT_EQ(t->Height(), c.h) << c.what;
        EXPECT_EQ(t->MipMapK(), c.mipMapK) << c.what;
        EXPECT_EQ((int)t->GetType(), c.type) << c.what;
        EXPECT_STREQ(t->File().c_str(), c.file) << c.what;
        delete t;
    }
    // A newer record: PreLoad notices, and PostLoad reads nothing either.
    notices.Clear();
    Image img;
    img.Int(11).Int(1234);
    MemStream &s = img.Stream();
    RndTex *t = Make<NullTex>("new.tex");
    t->Load(s);
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Can't load new Tex"}));
    // Only the four bytes of the revision were taken; the 1234 after it is still unread.
    EXPECT_EQ(s.Tell(), 4);
    // The revision list is static and shared by all objects, so an entry left behind by a refused
    // record would still be there when the next object loads.
    EXPECT_TRUE(Orv::Object::sRevs.empty());
}

TEST_F(TexTest, CopyTakesTheFieldsAndADeepCopy) {
    RndTex *a = Make<NullTex>("a.tex");
    a->SetBitmap(32, 32, 32, RndTex::kRegular, true);
    a->SetMipMapK(-2);
    RndTex *b = Make<NullTex>("b.tex");
    // A full copy needs pixel memory of its own: if both textures pointed at one block, a change
    // to either would show in the other.
    b->Copy(a, Orv::kCopyFull);
    EXPECT_EQ(b->Width(), 32);
    EXPECT_EQ(b->MipMapK(), -2.0f);
    EXPECT_EQ(b->NumMips(), 1);
    EXPECT_NE(b->Bitmap().Pixels(), a->Bitmap().Pixels());
    EXPECT_EQ(b->Bitmap().NumMips(), 1);
    RndTex *c = Make<NullTex>("c.tex");
    c->SetBitmap(16, 16, 32, RndTex::kRendered, false);
    // c is a rendered texture and a is a regular one, so the merge leaves c at its own 16 x 16.
    c->Copy(a, Orv::kCopyMerge);
    EXPECT_EQ(c->Width(), 16);
    RndTex *d = Make<NullTex>("d.tex");
    d->SetBitmap(16, 16, 32, RndTex::kRegular, false);
    // With matching types the merge takes the bitmap, and so the width of 32, but not the mip
    // bias, which stays at its default of -8 instead of a's -2.
    d->Copy(a, Orv::kCopyMerge);
    EXPECT_EQ(d->Width(), 32);
    EXPECT_EQ(d->MipMapK(), -8.0f);
}

// Counts what the cube tells a back end.
class CountingCube : public RndCubeTex {
public:
    void Reset() override { mResets++; }
    void Sync() override { mSyncs++; }
    int mResets = 0, mSyncs = 0;
};

TEST_F(TexTest, CubeFacesMustAgree) {
    NoticeCatcher notices;
    const char *faces[] = {"right", "left", "top", "bottom", "front", "back"};
    for (const char *f : faces) WriteBmp(std::string(f) + ".bmp", 64, 64);
    WriteBmp("small.bmp", 32, 32);
    WriteBmp("wide.bmp", 64, 32);
    CountingCube *cube = Make<CountingCube>("sky.cube");
    cube->SetProperty(Symbol("front"), DataNode(Path("front.bmp").c_str()));
    // Face 0 is still empty.
    EXPECT_EQ(cube->mResets, 1);
    EXPECT_EQ(cube->mSyncs, 0);
    // An assignment ends in a reset while the faces disagree and in a sync once all six match.
    // Setting front alone gave one reset. In this loop right to front add five more, as back is
    // still empty, and back then brings the single sync.
    for (const char *f : faces) cube->SetProperty(Symbol(f), DataNode(Path(std::string(f) + ".bmp").c_str()));
    EXPECT_EQ(cube->mSyncs, 1);
    EXPECT_EQ(cube->Width(), 64);
    EXPECT_EQ(cube->Bpp(), 24);
    EXPECT_EQ(cube->Property(Symbol("top"))->Str(), Path("top.bmp"));
    // A 32 pixel face among 64 pixel ones breaks the agreement, which adds the seventh reset and
    // no sync.
    cube->SetProperty(Symbol("left"), DataNode(Path("small.bmp").c_str()));
    EXPECT_EQ(cube->mSyncs, 1);
    EXPECT_EQ(cube->mResets, 7);
    EXPECT_TRUE(notices.Notices().empty());
    // A 64 x 32 image is refused outright: the face ends up empty and its path is cleared, unlike
    // the small square one above, which raised no notice.
    cube->SetProperty(Symbol("back"), DataNode(Path("wide.bmp").c_str()));
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Bitmap is not square (required for CubeTex)."}));
    EXPECT_STREQ(cube->Property(Symbol("back"))->Str(), "");
    EXPECT_EQ(cube->Bitmap(RndCubeTex::kCubeFaceBack).Width(), 0);

    // The record names the six files; a newer one is refused.
    MemStream s;
    {
        // The scope spans both the save and the load, so the face paths come back as they were.
        FilePathRootScope root(mDir.c_str());
        cube->Save(s);
        s.Seek(0, BinStream::kSeekBegin);
        CountingCube *back = Make<CountingCube>("back.cube");
        back->Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(std::string(back->File(RndCubeTex::kCubeFaceTop).c_str()), Path("top.bmp"));
        EXPECT_EQ(back->Bitmap(RndCubeTex::kCubeFaceRight).Width(), 64);
    }
    notices.Clear();
    Image img;
    img.Int(2);
    Make<CountingCube>("new.cube")->Load(img.Stream());
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"Can't load new CubeTex"}));
    EXPECT_TRUE(Orv::Object::sRevs.empty());
}

}
