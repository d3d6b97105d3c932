/*
 * Checks the venue's video screen, its reflection and the creation of world classes by name. The
 * screen's material shows either a movie or a live close-up of a figure, with a second movie laid
 * over it; the tests change properties, the figure or the selected camera, call Poll and read the
 * result off the two materials. The reflection is drawn directly, after which its own camera is
 * compared with the scene's. Both classes are also saved, loaded back and given a record they must
 * refuse.
 */
#include "WorldTestSupport.h"
#include "render/Mat.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "support/TestDrawable.h"
#include "utl/MemStream.h"
#include "world/EventTrigger.h"
#include "world/Reflection.h"
#include "world/VideoScreen.h"
#include "world/WorldFx.h"

namespace {

class VideoScreenTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mScreen = Make<VideoScreen>("screen.vs", mVenue);
        mMat = Make<RndMat>("screen.mat", mVenue);
        for (RndMovie **m : {&mFallback, &mOverlay}) {
            *m = Make<RndMovie>(m == &mFallback ? "fallback.mov" : "overlay.mov", mVenue);
            RndTex *t = Make<RndTex>(m == &mFallback ? "fallback.tex" : "overlay.tex", mVenue);
            (*m)->SetTex(t);
        }
        mFan = new Character;
        mFan->SetName("fan", mVenue);
        mScreen->SetProperty(Symbol("screen_material"), DataNode(mMat));
        // The names run crosswise: the screen's own material falls back to the movie set as
        // blend_movie, and default_movie is the one laid over it.
        mScreen->SetProperty(Symbol("default_movie"), DataNode(mOverlay));
        mScreen->SetProperty(Symbol("blend_movie"), DataNode(mFallback));
        mScreen->SetProperty(Symbol("target"), DataNode(mFan));
        // The camera 100 back from the figure, looking along +y at it.
        Transform eye;
        eye.Reset();
        eye.v.Set(0, -100, 0);
        mCam->SetLocalXfm(eye);
        mCam->Select();
    }
    void Place(float x) {
        Transform t;
        t.Reset();
        t.v.Set(x, 0, 0);
        mFan->SetLocalXfm(t);
    }

    VideoScreen *mScreen = nullptr;
    RndMat *mMat = nullptr;
    RndMovie *mFallback = nullptr, *mOverlay = nullptr;
    Character *mFan = nullptr;
};

TEST_F(VideoScreenTest, TheCloseUpIsChosenByTheFiguresSizeAndItsMargin) {
    EXPECT_EQ(mMat->NextPass(), mScreen->OverlayMat());
    EXPECT_EQ(mScreen->LiveTex()->GetType(), RndTex::kFrameBuffer);
    Place(0);
    float h = 0.5f * mFan->ComputeScreenSize(mCam);
    ASSERT_GT(h, 0);
    // Here h is half the figure's screen size and m the margin around its centre, at most the 0.5
    // from the middle of the screen to its edge. For h = 0.8, m is 0.5 and h / m is 1.6; for h =
    // 0.3, m is 0.3 and the ratio 1.
    float m = std::min(h, 0.5f);
    // The close-up needs show_target on, m no less than min_target and h / m no more than
    // max_target. Both limits are inclusive, as the second and last rows show. Since h / m is
    // never below 1, a max_target of 0 shuts the close-up off.
    const struct {
        float minTarget, maxTarget;
        int show;
        bool live;
    } kCases[] = {
        {0, 0, 1, false},
        {0, h / m, 1, true},
        {0, h / m + 1, 0, false},
        {m + 0.01f, h / m + 1, 1, false},
        {m, h / m, 1, true},
    };
    for (const auto &c : kCases) {
        mScreen->SetProperty(Symbol("min_target"), DataNode(c.minTarget));
        mScreen->SetProperty(Symbol("max_target"), DataNode(c.maxTarget));
        mScreen->SetProperty(Symbol("show_target"), DataNode(c.show));
        mScreen->Poll();
        EXPECT_EQ(mScreen->ShowingTarget(), c.live) << c.minTarget << " " << c.maxTarget << " " << c.show;
        EXPECT_EQ(mMat->DiffuseTex(), c.live ? mScreen->LiveTex() : mFallback->Tex());
        EXPECT_EQ(mMat->TexGen(), c.live ? 1 : 0);
    }
    // These limits are wide enough to let the close-up through, so that from here on the placing
    // of figure and camera decides.
    mScreen->SetProperty(Symbol("max_target"), DataNode(100.0f));
    mScreen->SetProperty(Symbol("min_target"), DataNode(0.0f));
    mScreen->Poll();
    ASSERT_TRUE(mScreen->ShowingTarget());
    EXPECT_NEAR(mMat->TexXfm().m.x.x, m, 1e-5);
    EXPECT_NEAR(mMat->TexXfm().v.x, 0, 1e-4);
    // Off to the side the margin is the distance to the edge; behind the camera there is none.
    Place(-1000);
    mScreen->Poll();
    EXPECT_FALSE(mScreen->ShowingTarget());
    Place(0);
    // Looking towards -y: no close-up.
    Transform back;
    // This is a half turn about z, seen from the far side. The figure is still 100 ahead of the
    // camera, so it is the heading that refuses the close-up, not a figure out of sight.
    back.Reset();
    back.m.x.Set(-1, 0, 0);
    back.m.y.Set(0, -1, 0);
    back.v.Set(0, 100, 0);
    mCam->SetLocalXfm(back);
    mScreen->Poll();
    EXPECT_FALSE(mScreen->ShowingTarget());
    // Hidden, the figure is not shown either.
    mCam->SetLocalXfm(Translation(0, -100, 0));
    mFan->SetShowing(false);
    mScreen->Poll();
    EXPECT_FALSE(mScreen->ShowingTarget());
}

TEST_F(VideoScreenTest, TheOverlayBlendsAndTheMoviesRunOnTheSecondsClock) {
    // Blend 0 switches to kDest and leaves the alpha at 1, not 0; a value in between, such as 0.5,
    // becomes the alpha.
    const struct {
        float blend;
        RndMat::Blend mode;
        float alpha;
    } kCases[] = {{1, RndMat::kSrcAlpha, 1}, {0, RndMat::kDest, 1}, {0.5f, RndMat::kSrcAlphaCutDepth, 0.5f}};
    for (const auto &c : kCases) {
        mScreen->OverlayMat()->SetAlpha(1);
        mScreen->SetProperty(Symbol("blend"), DataNode(c.blend));
        mScreen->Poll();
        EXPECT_EQ(mScreen->OverlayMat()->GetBlend(), c.mode) << c.blend;
        EXPECT_FLOAT_EQ(mScreen->OverlayMat()->GetColor().a, c.alpha) << c.blend;
        EXPECT_EQ(mScreen->OverlayMat()->DiffuseTex(), mOverlay->Tex());
    }
    Clock(2, 0);
    mScreen->Poll();
    // At 2 seconds one movie has run at 30 frames a second and the other at 1000, which gives 60
    // and 2000.
    EXPECT_FLOAT_EQ(mFallback->Frame(), 60);
    EXPECT_FLOAT_EQ(mOverlay->Frame(), 2000);
    // Without the movies nothing is touched.
    mScreen->SetProperty(Symbol("blend_movie"), DataNode((Orv::Object *)nullptr));
    Clock(3, 0);
    // With one movie missing the other stops too; at 3 seconds it would otherwise stand at 3000.
    mScreen->Poll();
    EXPECT_FLOAT_EQ(mOverlay->Frame(), 2000);
}

TEST_F(VideoScreenTest, TheRecordReadsBackAndFindsTheSubpartInItsTarget) {
    RndTransformable *head = new RndTransformable;
    // The subpart is named in the figure, not in the venue, so Load has to know the target before
    // it can look the subpart up.
    head->SetName("spot_head.trans", mFan);
    mScreen->SetProperty(Symbol("subpart"), DataNode(head));
    mScreen->SetProperty(Symbol("max_target"), DataNode(3.0f));
    MemStream s;
    mScreen->Save(s);
    VideoScreen *back = Make<VideoScreen>("back.vs", mVenue);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Property(Symbol("subpart"))->GetObj(), head);
    EXPECT_EQ(back->Property(Symbol("target"))->GetObj(), mFan);
    EXPECT_FLOAT_EQ(back->Property(Symbol("max_target"))->Float(), 3);
    EXPECT_EQ(back->Property(Symbol("show_target"))->Int(), 1);
    Image im;
    im.Int(1).ObjectPart();
    EXPECT_FAILS_WITH(back->Load(im.Stream()), "VideoScreen: not forward compatible");
}

class ReflectionTest : public WorldTest {
protected:
    static std::vector<std::string> Logged() { return WorldLog(); }
};

TEST_F(ReflectionTest, ThePointsAreSeenMirroredAndStretchedInThePlane) {
    WorldReflection *r = Make<WorldReflection>("floor.refl", mVenue);
    r->SetLocalXfm(Translation(0, 0, 10));
    Transform eye;
    eye.Reset();
    eye.v.Set(3, -200, 40);
    mCam->SetLocalXfm(eye);
    mCam->Select();
    // A point d above the plane at z = 10 must appear where the scene camera sees the point d *
    // stretch below it. With stretch 0.5 and d 20, height 30 in the reflection matches height 0 in
    // the scene.
    const struct {
        float stretch, d;
    } kCases[] = {{1, 20}, {0.5f, 20}, {2, 5}};
    for (const auto &c : kCases) {
        r->SetProperty(Symbol("vertical_stretch"), DataNode(c.stretch));
        // Without this a clear_z from the previous round could satisfy the check below.
        mLog.mText.clear();
        r->DrawShowing(RndDrawable::kDrawNormal);
        // The current camera is back, the depth cleared.
        EXPECT_EQ(RndCam::sCurrent, mCam);
        EXPECT_FALSE(Starting(TakeLog(), "clear_z").empty());
        Vector2 seen, mirrored;
        r->ReflectCam()->WorldToScreen(Vector3(5, 0, 10 + c.d), seen);
        mCam->WorldToScreen(Vector3(5, 0, 10 - c.d * c.stretch), mirrored);
        EXPECT_NEAR(seen.x, mirrored.x, 1e-4) << c.stretch;
        EXPECT_NEAR(seen.y, mirrored.y, 1e-4) << c.stretch;
    }
}

TEST_F(ReflectionTest, CharactersAreToldAroundTheirDrawAndHiddenOnesAreSkipped) {
    WorldReflection *r = Make<WorldReflection>("floor.refl", mVenue);
    Character *c = new Character;
    c->SetName("fan", mVenue);
    c->SetTypeDef(Array("((start_reflect {world_log start}) (end_reflect {world_log end}))"));
    TestDraw *shown = Make<TestDraw>("shown", mVenue), *hidden = Make<TestDraw>("hidden", mVenue);
    hidden->SetShowing(false);
    for (RndDrawable *d : std::initializer_list<RndDrawable *>{c, shown, hidden}) r->Draws().push_back(d);
    mCam->Select();
    r->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(WorldLog(), (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(shown->mDrawn, 1);
    EXPECT_EQ(hidden->mDrawn, 0);

    r->SetProperty(Symbol("vertical_stretch"), DataNode(0.25f));
    MemStream s;
    r->Save(s);
    WorldReflection *back = Make<WorldReflection>("back.refl", mVenue);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->VerticalStretch(), 0.25f);
    // The hidden drawable is skipped when drawing but still saved.
    EXPECT_EQ(back->Draws().size(), 3);
    Image bad;
    bad.Int(1).ObjectPart();
    WriteTransPart(bad);
    // After the drawable part come the stretch and the count of draws, here 1 << 30 with no
    // entries behind it, so Load must refuse the count itself.
    bad.Int(RndDrawable::DRAW_REV).Byte(1).Floats({0, 0, 0, 0}).Float(0).Float(1).Int(1 << 30);
    EXPECT_FAILS_WITH(back->Load(bad.Stream()), "Bad count");
}

class WorldInitTest : public WorldTest {};

TEST_F(WorldInitTest, TheWorldClassesAreMadeByNameAndCleanupTriggersExists) {
    const struct {
        const char *cls;
        bool (*is)(Orv::Object *);
    } kCases[] = {
        {"WorldDir", [](Orv::Object *o) { return dynamic_cast<WorldDir *>(o) != nullptr; }},
        {"WorldCrowd", [](Orv::Object *o) { return dynamic_cast<WorldCrowd *>(o) != nullptr; }},
        {"EventTrigger", [](Orv::Object *o) { return dynamic_cast<EventTrigger *>(o) != nullptr; }},
        {"CamShot", [](Orv::Object *o) { return dynamic_cast<CamShot *>(o) != nullptr; }},
        {"WorldReflection", [](Orv::Object *o) { return dynamic_cast<WorldReflection *>(o) != nullptr; }},
        {"VideoScreen", [](Orv::Object *o) { return dynamic_cast<VideoScreen *>(o) != nullptr; }},
        {"Spotlight", [](Orv::Object *o) { return dynamic_cast<Spotlight *>(o) != nullptr; }},
        {"WorldFx", [](Orv::Object *o) { return dynamic_cast<WorldFx *>(o) != nullptr; }},
    };
    for (const auto &c : kCases) {
        Orv::Object *o = Orv::Object::NewObject(Symbol(c.cls));
        // Both checks allow for a null object, so a class that cannot be made is reported by name
        // and the loop goes on.
        EXPECT_TRUE(o && c.is(o)) << c.cls;
        EXPECT_EQ(o ? std::string(o->ClassName().Str()) : "", c.cls);
        delete o;
    }
    *DataVariable(Symbol("trig_dir")) = DataNode((Orv::Object *)mVenue);
    // The call shows that the script function is registered and that it answers 0 for this venue.
    EXPECT_EQ(Parse("{cleanup_triggers $trig_dir}")->Evaluate(0).Int(), 0);
}

}
