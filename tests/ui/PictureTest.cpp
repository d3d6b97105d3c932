/*
 * Checks pictures that load their images in the background, and the bitmap loader beneath them.
 * Setup writes three BMPs of different widths, 64, 32 and 16, so a texture's width tells which
 * file was taken. A picture gets its image from its type or from set_tex, then needs the load
 * manager and itself polled until Loading() turns false. Pictures of one type share a material, so
 * drawing has to put each picture's own texture in it. NoticeCatcher collects the messages that
 * the tests compare.
 */
#include "UITestSupport.h"
#include "render/Bitmap.h"
#include "render/Tex.h"
#include "ui/BitmapLoader.h"
#include "utl/MemStream.h"
#include <fstream>

namespace {

typedef std::vector<std::string> Lines;

class PictureTest : public UITest {
protected:
    void SetUp() override {
        // The base fixture comes first; the resources and images are written on top of what it
        // sets up.
        UITest::SetUp();
        WriteResources();
        WriteBmp("photo_keep.bmp", 64, 64);
        WriteBmp("small_keep.bmp", 32, 16);
        WriteBmp("loose.bmp", 16, 8);
    }
    // A w x h BMP in the scratch folder.
    void WriteBmp(const char *name, int w, int h) {
        RndBitmap bm;
        bm.Create(w, h, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        // The largest coordinate, 63, gives 252, so the colours of a 64 x 64 image fit a byte
        // without wrapping.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) bm.SetPixelColor(x, y, (uint8_t)(x * 4), (uint8_t)(y * 4), 9, 255);
        // A failed assert leaves only this helper, not SetUp or the test that follows.
        ASSERT_TRUE(bm.SaveBmp(name));
    }
    UIPicture *Picture(const char *name, const char *type) {
        UIPicture *p = Orv::Object::New<UIPicture>();
        p->SetName(name, Main());
        p->SetType(Symbol(type));
        return p;
    }
    // One frame of background reading and the picture's poll.
    void PollFrame(UIPicture *p) {
        // The load manager goes first, so the picture can pick up a read that finishes in this
        // same frame.
        TheLoadMgr.Poll();
        p->Poll();
    }
    Lines Drawn(UIPicture *p) {
        // Discards earlier lines, so the result holds just the mesh lines of this one draw.
        TakeLog();
        p->DrawShowing(RndDrawable::kDrawNormal);
        return Starting(TakeLog(), "mesh");
    }
    std::string Abs(const char *name) { return FilePath(FilePath::sRoot.c_str(), name).c_str(); }
};

TEST_F(PictureTest, SetTexReadsInTheBackgroundAndNamesFilesLeftOffTheDisc) {
    UIPicture *p = Picture("p", "default");
    ASSERT_TRUE(p->Ready());
    // The second row loads over a picture that already shows the first image, so it also checks
    // that the old image isn't drawn while the new one is pending.
    const struct {
        const char *file;
        int width;
        bool notice;
    } kCases[] = {{"photo_keep.bmp", 64, false}, {"loose.bmp", 16, true}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.file);
        NoticeCatcher notices;
        Send(p, MakeString("(set_tex \"%s\")", c.file));
        Lines want;
        if (c.notice) want.push_back(Abs(c.file) + " will not be included on a disc build");
        EXPECT_EQ(notices.Notices(), want);
        // Nothing is drawn until a poll finds the image read.
        EXPECT_TRUE(p->Loading());
        EXPECT_TRUE(Drawn(p).empty());
        // The limit of ten frames keeps a load that never finishes from hanging the test; the next
        // check then reports it.
        for (int i = 0; i < 10 && p->Loading(); i++) PollFrame(p);
        EXPECT_FALSE(p->Loading());
        EXPECT_EQ(p->Tex()->Width(), c.width);
        // Checked before the draw below, so the poll that ends the load must already have put the
        // texture in the material.
        EXPECT_EQ(p->Mesh()->Mat()->DiffuseTex(), p->Tex());
        EXPECT_EQ(Drawn(p).size(), 1u);
    }
}

TEST_F(PictureTest, ALaterLoadOrAnExitCancelsThePendingOne) {
    UIPicture *p = Picture("p", "photo");
    // The type's image is taken as soon as it is read.
    for (int i = 0; i < 10 && p->Loading(); i++) PollFrame(p);
    ASSERT_EQ(p->Tex()->Width(), 64);

    // Two in one frame: only the second is read.
    Send(p, "(set_tex \"loose.bmp\")");
    Send(p, "(set_tex \"small_keep.bmp\")");
    // No poll has run since the two messages, so the first loader must have been dropped by the
    // second set_tex itself. Passing false asks only about a loader that exists.
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath(Abs("loose.bmp").c_str()), false), nullptr);
    EXPECT_NE(TheLoadMgr.GetLoader(FilePath(Abs("small_keep.bmp").c_str()), false), nullptr);
    for (int i = 0; i < 10 && p->Loading(); i++) PollFrame(p);
    EXPECT_EQ(p->Tex()->Width(), 32);

    // The panel goes before the image is read: the read stops, the old image stays.
    Send(p, "(set_tex \"photo_keep.bmp\")");
    p->Exit();
    EXPECT_FALSE(p->Loading());
    EXPECT_EQ(TheLoadMgr.GetLoader(FilePath(Abs("photo_keep.bmp").c_str()), false), nullptr);
    EXPECT_EQ(p->Tex()->Width(), 32);
}

TEST_F(PictureTest, PicturesOfATypeEachDrawTheirOwnImage) {
    UIPicture *a = Picture("a", "default"), *b = Picture("b", "default");
    Send(a, "(set_tex \"photo_keep.bmp\")");
    Send(b, "(set_tex \"small_keep.bmp\")");
    for (int i = 0; i < 10 && (a->Loading() || b->Loading()); i++) {
        TheLoadMgr.Poll();
        a->Poll();
        b->Poll();
    }
    // One material serves both meshes.
    RndMat *mat = a->Mesh()->Mat();
    ASSERT_EQ(mat, b->Mesh()->Mat());
    // The return to a is the telling step: the material then holds b's texture, 32 wide, and the
    // draw must put back a's, 64 wide. Setting the texture only when a load ends would fail here.
    for (UIPicture *p : {a, b, a}) {
        mat->ClearDirty();
        EXPECT_EQ(Drawn(p).size(), 1u);
        EXPECT_EQ(mat->DiffuseTex(), p->Tex()) << p->Name();
    }
    // The drawn mesh sits where the picture is.
    Transform at;
    at.v.Set(5, 0, 7);
    a->SetLocalXfm(at);
    EXPECT_EQ(Drawn(a), (Lines{"mesh \"\" \"pic.mat\" 5 0 7"}));
    // Collisions too.
    Segment seg;
    // The segment runs along y from -100 to 100 through x 5, z 7, the position just given to the
    // picture, so it has to cross it. At x 200 it passes beside it.
    seg.start.Set(5, -100, 7);
    seg.end.Set(5, 100, 7);
    float dist;
    Plane plane;
    EXPECT_EQ(a->CollideShowing(seg, dist, plane), a);
    seg.start.Set(200, -100, 7);
    seg.end.Set(200, 100, 7);
    EXPECT_EQ(a->CollideShowing(seg, dist, plane), nullptr);
}

TEST_F(PictureTest, TemplatesWithoutAMaterialOrMissingAreReported) {
    // Set up before the picture is made, because the missing material is reported while SetType
    // runs inside Picture().
    NoticeCatcher notices;
    UIPicture *bare = Picture("bare", "no_mat");
    EXPECT_EQ(notices.Notices(), (Lines{"main/bare: template bare.mesh has no material"}));
    EXPECT_FALSE(bare->Ready());
    EXPECT_TRUE(Drawn(bare).empty());
    // Made by hand rather than with Picture(), so that SetType alone runs inside the failure
    // check.
    UIPicture *none = Orv::Object::New<UIPicture>();
    none->SetName("none", Main());
    EXPECT_FAILS_WITH(none->SetType(Symbol("no_mesh")), "Could not find nothing.mesh");
    // Its resources gone with the UI, a picture says so once and draws nothing.
    UIPicture *p = Picture("p", "default");
    ASSERT_TRUE(p->Ready());
    TheUI.Terminate();
    // Clears the notice about bare, leaving only what the two updates report.
    notices.Clear();
    p->Update();
    p->Update();
    EXPECT_EQ(notices.Notices(), (Lines{"main/p: no UI resource to draw with"}));
    EXPECT_TRUE(Drawn(p).empty());
    // TheUI is global, so it is brought up again before the fixture's teardown runs.
    TheUI.Init();
}

TEST_F(PictureTest, ARecordReadInASceneTakesItsImageAtPostLoad) {
    UIPicture *p = Picture("p", "photo");
    MemStream s;
    p->Save(s);
    UIPicture *back = Orv::Object::New<UIPicture>();
    back->SetName("back", Main());
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    // There is no poll between Load and these checks, so the image must have been read within
    // Load. The type comes from the record too, as back never had SetType called.
    EXPECT_FALSE(back->Loading());
    EXPECT_EQ(back->Tex()->Width(), 64);
    EXPECT_EQ(back->TypeDef(), p->TypeDef());
}

TEST_F(PictureTest, ScriptsCannotNameImagesOutsideTheData) {
    UIPicture *p = Picture("p", "default");
    NoticeCatcher notices;
    Send(p, "(set_tex \"../../etc/passwd.bmp\")");
    // The path climbs above the data root, so the request is turned down before a load begins,
    // with a single notice.
    EXPECT_FALSE(p->Loading());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("outside the data root"), std::string::npos) << notices.Notices()[0];
}

TEST_F(PictureTest, BitmapLoaderReadsUnderTheFileRoot) {
    // Paths are the file root's, whatever scene is being read.
    FilePathRootScope elsewhere("/nowhere");
    {
        NoticeCatcher notices;
        BitmapLoader l("photo_keep.bmp");
        EXPECT_TRUE(notices.Notices().empty());
        ASSERT_TRUE(l.IsLoaded());
        // The caller owns the bitmap that CreateBitmap returns, hence the unique_ptr here and the
        // plain delete elsewhere.
        std::unique_ptr<RndBitmap> bm(l.CreateBitmap());
        EXPECT_EQ(bm->Width(), 64);
        EXPECT_EQ(bm->Height(), 64);
        EXPECT_TRUE(TheLoadMgr.Loaders().empty());
    }
    {
        NoticeCatcher notices;
        BitmapLoader l("loose.bmp");
        EXPECT_EQ(notices.Notices(), (Lines{std::string(l.File().c_str()) + " will not be included on a disc build"}));
        ASSERT_TRUE(l.IsLoaded());
        std::unique_ptr<RndBitmap> bm(l.CreateBitmap());
        EXPECT_EQ(bm->Width(), 16);
    }
    {
        NoticeCatcher notices;
        BitmapLoader l("missing_keep.bmp");
        // Loaded means the attempt is over, not that it worked. A missing file shows up only when
        // the bitmap is asked for.
        EXPECT_TRUE(l.IsLoaded());
        EXPECT_FAILS_WITH(delete l.CreateBitmap(), MakeString("Failed to load: %s\n", l.File().c_str()));
    }
    EXPECT_FALSE(BitmapLoader("").IsLoaded());
}

TEST_F(PictureTest, BitmapLoaderRefusesACutOffImage) {
    {
        // This first read makes sure the cached record is on disk; the scope ends the loader
        // before the record is changed.
        BitmapLoader l("small_keep.bmp");
        ASSERT_TRUE(l.IsLoaded());
        delete l.CreateBitmap();
    }
    // The cached record loses its tail.
    std::string cache = "gen/small_keep.bmp_ps2";
    std::ifstream in(cache, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With fewer than 100 bytes the unsigned subtraction below would wrap to a huge count, and
    // substr would keep the whole record uncut.
    ASSERT_GT(bytes.size(), 100u);
    // The temporary stream is closed at the end of this statement, so the shortened record is on
    // disk before the next loader opens it.
    std::ofstream(cache, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 100);
    NoticeCatcher notices;
    BitmapLoader l("small_keep.bmp");
    ASSERT_TRUE(l.IsLoaded());
    std::unique_ptr<RndBitmap> bm(l.CreateBitmap());
    // The BMP itself is intact, so a width of 0 instead of 32 shows that the cut record was used.
    // The result is an empty bitmap, not a null pointer, and a notice goes with it.
    EXPECT_EQ(bm->Width(), 0);
    EXPECT_FALSE(notices.Notices().empty());
}

} // namespace
