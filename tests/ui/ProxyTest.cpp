/*
 * Checks how a UIProxy comes to show a scene and how a Screenshot gets its picture. A proxy takes
 * its scene from its type, read at once, or from set_proxy_dir, which leaves a load pending until
 * the load manager and then the proxy are polled. The tests then draw or collide with the proxy
 * and compare the log lines and notices that come out. The log and the load manager's edit mode
 * outlast a single step, so the helper that draws empties the log first and the fixture resets the
 * mode.
 */
#include "UITestSupport.h"
#include "render/Tex.h"
#include "utl/MemStream.h"

namespace {

typedef std::vector<std::string> Lines;

class ProxyTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        WriteResources();
    }
    // Edit mode belongs to the global load manager. Resetting it here also covers a test that an
    // ASSERT ends early.
    void TearDown() override {
        TheLoadMgr.SetEditMode(false);
        UITest::TearDown();
    }
    UIProxy *Proxy(const char *name, const char *type, ObjectDir *in = nullptr) {
        UIProxy *p = Orv::Object::New<UIProxy>();
        p->SetName(name, in ? in : Main());
        p->SetType(Symbol(type));
        return p;
    }
    // The load manager goes first so that the proxy's own poll can pick up a load finished in the
    // same round. The limit of 20 rounds makes a load that never ends fail the caller's next check
    // instead of hanging the run.
    void PollUntilShown(UIProxy *p) {
        for (int i = 0; i < 20 && p->Pending(); i++) {
            TheLoadMgr.Poll();
            p->Poll();
        }
    }
    Lines MeshesDrawn(RndDrawable *d) {
        // Drops what earlier steps logged, so that only this draw is counted.
        TakeLog();
        d->DrawShowing(RndDrawable::kDrawNormal);
        return Starting(TakeLog(), "mesh");
    }
};

TEST_F(ProxyTest, SharedAndSeparateCopies) {
    UIProxy *a = Proxy("a", ""), *b = Proxy("b", ""), *c = Proxy("c", "");
    Send(a, "(set_proxy_dir \"box.pexa\" 1)");
    // Nothing shows until a poll finds the scene read.
    EXPECT_EQ(a->Dir(), nullptr);
    {
        NoticeCatcher notices;
        // The file is still being read for a, so sharing is refused outright: b is left with
        // nothing pending and has to ask again once a shows the scene.
        Send(b, "(set_proxy_dir \"box.pexa\" 1)");
        EXPECT_EQ(notices.Notices(), (Lines{"Can't share unloaded dir box.pexa"}));
        EXPECT_FALSE(b->Pending());
    }
    PollUntilShown(a);
    ASSERT_NE(a->Dir(), nullptr);
    Send(b, "(set_proxy_dir \"box.pexa\" 1)");
    PollUntilShown(b);
    EXPECT_EQ(b->Dir(), a->Dir());
    // With 0 as the last argument the proxy gets a copy of its own, hence a different directory
    // for the same file.
    Send(c, "(set_proxy_dir \"box.pexa\" 0)");
    PollUntilShown(c);
    ASSERT_NE(c->Dir(), nullptr);
    EXPECT_NE(c->Dir(), a->Dir());
    // Scripts name scenes inside the data only.
    NoticeCatcher notices;
    // On the first pass c still shows box.pexa, so a refused path also takes away the scene it
    // had. Each pass gives one notice, two in all.
    for (const char *share : {"0", "1"}) {
        Send(c, MakeString("(set_proxy_dir \"../../etc/x.pexa\" %s)", share));
        EXPECT_EQ(c->Dir(), nullptr);
        EXPECT_FALSE(c->Pending());
    }
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_NE(notices.Notices()[0].find("outside the data root"), std::string::npos) << notices.Notices()[0];
}

TEST_F(ProxyTest, TheSceneOrItsMainTransformFollowsTheProxy) {
    Transform at;
    at.Reset();
    at.v.Set(580, 0, 392);
    const struct {
        const char *type;
        bool dirMoves;
    } kCases[] = {{"box", true}, {"box_main", false}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.type);
        UIProxy *p = Proxy("p", c.type);
        // A type's scene is read at once outside a scene load.
        ASSERT_NE(p->Dir(), nullptr);
        // Without a main transform the scene's directory is moved to 580; with one, the directory
        // stays at 0 and the transform inside it moves. The mesh is drawn at 580 0 392 either way.
        EXPECT_EQ(p->MainTrans() != nullptr, !c.dirMoves);
        p->SetLocalXfm(at);
        EXPECT_EQ(MeshesDrawn(p), (Lines{"mesh \"box.mesh\" - 580 0 392"}));
        EXPECT_EQ(p->Dir()->WorldXfm().v.x, c.dirMoves ? 580.0f : 0.0f);
        Segment seg;
        seg.start.Set(585, -100, 392);
        seg.end.Set(585, 100, 392);
        float dist;
        Plane plane;
        // The segment passes 5 units beside the mesh's position, along y. The hit is reported as
        // the proxy itself, not as the mesh within its scene.
        EXPECT_EQ(p->CollideShowing(seg, dist, plane), p);
        delete p;
    }
    // Without a scene nothing collides.
    UIProxy *empty = Proxy("empty", "");
    Segment seg;
    seg.start.Set(0, -100, 0);
    seg.end.Set(0, 100, 0);
    float dist;
    Plane plane;
    EXPECT_EQ(empty->CollideShowing(seg, dist, plane), nullptr);
    EXPECT_EQ(empty->CollidePlane(Plane()), -1);
    EXPECT_TRUE(MeshesDrawn(empty).empty());
    // A main transform the scene lacks.
    UIProxy *bad = Orv::Object::New<UIProxy>();
    bad->SetName("bad", Main());
    // The object is made and named beforehand, so the failure checked here can come only from
    // setting the type.
    EXPECT_FAILS_WITH(bad->SetType(Symbol("missing_main")), "Could not find nothing.mesh");
}

TEST_F(ProxyTest, AProxyInsideTheSceneItShowsDrawsOnce) {
    UIProxy *p = Proxy("p", "");
    Send(p, "(set_proxy_dir \"box.pexa\" 1)");
    PollUntilShown(p);
    RndDir *d = p->Dir();
    ASSERT_NE(d, nullptr);
    // A proxy in the scene showing that same scene again.
    UIProxy *inner = Proxy("inner", "", d);
    Send(inner, "(set_proxy_dir \"box.pexa\" 1)");
    PollUntilShown(inner);
    ASSERT_EQ(inner->Dir(), d);
    // The directory was already loaded when inner was added, so it is synced before the draw that
    // has to include inner.
    d->SyncObjects();
    // p draws d, d holds inner, and inner shows d again. A count of two shows that this loop is
    // cut rather than followed without end.
    EXPECT_EQ(MeshesDrawn(p).size(), 2u);
    Segment seg;
    seg.start.Set(0, -100, 0);
    seg.end.Set(0, 100, 0);
    float dist;
    Plane plane;
    EXPECT_EQ(p->CollideShowing(seg, dist, plane), p);
    // Undoes the loop before teardown, so that inner no longer shows the scene it lives in.
    inner->SetProxyDir(FilePath(), false);
}

TEST_F(ProxyTest, RecordsAndAProxyReadInAScene) {
    UIProxy *p = Proxy("p", "box_main");
    MemStream s;
    p->Save(s);
    UIProxy *back = Orv::Object::New<UIProxy>();
    back->SetName("back", Main());
    s.Seek(0, BinStream::kSeekBegin);
    // No type is set on this proxy, so its scene and main transform can come only from the record.
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    ASSERT_NE(back->Dir(), nullptr);
    EXPECT_NE(back->MainTrans(), nullptr);
    // Reading stopped at the end of the record, so Tell gives its full length.
    std::string rec((const char *)s.Buffer(), s.Tell());
    int one = 1;
    // The record's first four bytes hold its revision. Raising it to 1 makes Load refuse the
    // record as newer than it knows.
    memcpy(&rec[0], &one, 4);
    MemStream in;
    in.Write(rec.data(), (int)rec.size());
    in.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    UIProxy *newer = Proxy("newer", "");
    newer->Load(in);
    EXPECT_EQ(notices.Notices(), (Lines{"Can't load new UIProxy"}));
}

TEST_F(ProxyTest, ScreenshotOnlyInEditMode) {
    RndBitmap bm;
    bm.Create(16, 8, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
    ASSERT_TRUE(bm.SaveBmp("ref_keep.bmp"));
    ASSERT_TRUE(bm.SaveBmp("other_keep.bmp"));
    Screenshot *shot = Make<Screenshot>("shot");
    shot->SetProperty(Symbol("tex_path"), DataNode("ref_keep.bmp"));
    // Outside edit mode the path is stored but no texture is made, and so the draw below logs
    // nothing.
    EXPECT_EQ(shot->Tex(), nullptr);
    TakeLog();
    shot->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(TakeLog().empty());
    // A record read outside edit mode loads nothing either.
    MemStream s;
    shot->Save(s);
    Screenshot *back = Make<Screenshot>("back");
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Tex(), nullptr);
    EXPECT_STREQ(FileGetName(back->TexPath().c_str()), "ref_keep.bmp");

    // Must come before the path is set, since setting it is what loads the picture.
    TheLoadMgr.SetEditMode(true);
    shot->SetProperty(Symbol("tex_path"), DataNode("other_keep.bmp"));
    ASSERT_NE(shot->Tex(), nullptr);
    EXPECT_EQ(shot->Tex()->Width(), 16);
    EXPECT_EQ(shot->Mat()->DiffuseTex(), shot->Tex());
    EXPECT_STREQ(FileGetName(shot->Tex()->File().c_str()), "other_keep.bmp");
    TakeLog();
    shot->DrawShowing(RndDrawable::kDrawNormal);
    // The rectangle spans the whole screen, whatever the picture's own 16 by 8 size.
    EXPECT_EQ(Starting(TakeLog(), "rect"), (Lines{MakeString("rect 0 0 %d %d 0 0 0 1 \"\"", TheRnd->ScreenWidth(),
                                                               TheRnd->ScreenHeight())}));
    // A merge copy keeps its own path; a full copy takes the source's.
    back->Copy(shot, Orv::kCopyMerge);
    EXPECT_STREQ(FileGetName(back->TexPath().c_str()), "ref_keep.bmp");
    back->Copy(shot, Orv::kCopyFull);
    EXPECT_STREQ(FileGetName(back->TexPath().c_str()), "other_keep.bmp");
    ASSERT_NE(back->Tex(), nullptr);
}

} // namespace
