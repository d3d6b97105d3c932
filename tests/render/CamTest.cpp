/*
 * Checks how a camera turns its frustum, screen rectangle and target into a projection, and how it
 * stores them. Setters recompute the aspect, which is height over width, and the tests read it
 * back directly or through WorldToScreen. Selecting a camera makes it current and fixes the
 * frustum that drawables are culled against, so a moved camera is selected again before drawing.
 * Record images cover each revision up to the latest and one beyond it.
 */
#include "RndTestSupport.h"
#include "render/Tex.h"
#include "render/Utl.h"

namespace {

// Writes the size fields directly, which gives a texture of a chosen width and height without
// loading an image.
class SizedTex : public RndTex {
public:
    SizedTex(int w, int h) {
        mWidth = w;
        mHeight = h;
    }
};

class CamTest : public RndTest {
protected:
    RndCam *Cam(const char *name = "cam") { return Make<RndCam>(name); }
    // Tangent of the half angle: the distance from the view axis to the top edge at depth 1.
    static float Tan(float fov) { return std::tan(fov / 2); }
};

// The camera looks along +y with z up, and screen y runs from 0 at the top to 1 at the bottom. At
// depth 10 the top edge is at z = 10 * t; the right edge is at x = 10 * t / a, since the aspect is
// height over width.
TEST_F(CamTest, PerspectiveProjection) {
    RndCam *cam = Cam();
    float t = Tan(cam->YFov());
    float a = cam->Aspect();
    EXPECT_FLOAT_EQ(a, 0.75f);
    struct Case {
        Vector3 world;
        Vector2 screen;
        float depth;
    };
    const Case cases[] = {
        {Vector3(0, 10, 0), Vector2(0.5f, 0.5f), 10},
        // The top edge, then the right edge.
        {Vector3(0, 10, 10 * t), Vector2(0.5f, 0), 10},
        {Vector3(10 * t / a, 10, 0), Vector2(1, 0.5f), 10},
        {Vector3(0, 20, -20 * t), Vector2(0.5f, 1), 20},
        // Behind: the depth says so.
        {Vector3(0, -10, 0), Vector2(0.5f, 0.5f), -10},
    };
    for (const Case &c : cases) {
        Vector2 s;
        float d = cam->WorldToScreen(c.world, s);
        EXPECT_NEAR(d, c.depth, 1e-4f);
        EXPECT_NEAR(s.x, c.screen.x, 1e-5f) << c.world.x << " " << c.world.z;
        EXPECT_NEAR(s.y, c.screen.y, 1e-5f) << c.world.x << " " << c.world.z;
    }
    // Into the right half of the screen.
    cam->SetScreenRect(Orv::Rect(0.5f, 0, 0.5f, 1));
    Vector2 s;
    cam->WorldToScreen(Vector3(0, 10, 0), s);
    // The centre of a rectangle starting at 0.5 with width 0.5 is 0.5 + 0.5 * 0.5 = 0.75. Halving
    // the width also doubles the aspect from 0.75 to 1.5.
    EXPECT_NEAR(s.x, 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(cam->Aspect(), 1.5f);
}

TEST_F(CamTest, OrthographicProjection) {
    RndCam *cam = Cam();
    // A field of view of 0 selects the orthographic projection. The view then spans -1 to 1 in x
    // and minus to plus the aspect in z, so x = 0.5 lands at 0.75 and z = 0.75 on the top edge.
    // Distance along y has no effect and the returned depth is 0.
    cam->SetFrustum(1, 1000, 0);
    Vector2 s;
    EXPECT_EQ(cam->WorldToScreen(Vector3(0.5f, 7, 0), s), 0);
    EXPECT_FLOAT_EQ(s.x, 0.75f);
    EXPECT_FLOAT_EQ(s.y, 0.5f);
    cam->WorldToScreen(Vector3(0, 7, 0.75f), s);
    EXPECT_FLOAT_EQ(s.y, 0);
}

TEST_F(CamTest, PlaneRatioStaysWithin1000) {
    NoticeCatcher notices;
    struct Case {
        float nearIn, farIn, nearOut, farOut;
    };
    // Far moved: far follows near; near moved: near follows far.
    const Case cases[] = {{1, 2000, 1, 1000}, {0.5f, 1000, 1, 1000}, {2, 500, 2, 500}};
    // A new camera is needed for each case, because which plane gives way depends on which one
    // differs from the camera's current value. A ratio of exactly 1000 is allowed.
    for (const Case &c : cases) {
        RndCam *cam = Cam();
        cam->SetFrustum(c.nearIn, c.farIn, 0.5f);
        EXPECT_EQ(cam->NearPlane(), c.nearOut);
        EXPECT_EQ(cam->FarPlane(), c.farOut);
        delete cam;
    }
    RndCam *cam = Cam();
    cam->SetFrustum(1, 5000, 0.5f);
    // The same request again on the same camera adds no notice. Two come from the table and one
    // from this pair, making three.
    cam->SetFrustum(1, 5000, 0.5f);
    ASSERT_EQ(notices.Notices().size(), 3u);
    // The message quotes the planes as asked for, not the corrected ones.
    EXPECT_EQ(notices.Notices()[0], "cam: 2000.000000/1.000000 plane ratio exceeds 1000");
    EXPECT_EQ(notices.Notices()[2], "cam: 5000.000000/1.000000 plane ratio exceeds 1000");
}

TEST_F(CamTest, AspectFromTheTargetAndTheRenderer) {
    RndCam *cam = Cam();
    SizedTex *tex = new SizedTex(256, 128);
    tex->SetName("tex", Main());
    cam->SetTargetTex(tex);
    // While a texture is the target its own shape counts, 128 / 256 = 0.5, so the renderer's
    // widescreen setting must not show until the target is removed.
    TheRnd->SetAspect(Rnd::kAspectWidescreen);
    cam->UpdateLocal();
    EXPECT_FLOAT_EQ(cam->Aspect(), 0.5f);
    cam->SetTargetTex(nullptr);
    EXPECT_FLOAT_EQ(cam->Aspect(), 0.5625f);
    // The camera is not recomputed here and keeps 0.5625, which is what the empty texture check
    // below relies on.
    TheRnd->SetAspect(Rnd::kAspectRegular);

    // Nothing to divide by: the last aspect stays.
    SizedTex *empty = new SizedTex(0, 64);
    empty->SetName("empty", Main());
    cam->SetTargetTex(empty);
    EXPECT_FLOAT_EQ(cam->Aspect(), 0.5625f);
    // Without a target the aspect is taken from the renderer again, now 0.75, and this is the
    // value the two empty rectangles must leave in place.
    cam->SetTargetTex(nullptr);
    cam->SetScreenRect(Orv::Rect(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(cam->Aspect(), 0.75f);
    cam->SetScreenRect(Orv::Rect(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(cam->Aspect(), 0.75f);
    // A zero aspect reaching the projection would put infinities or NaNs in its inverse.
    EXPECT_TRUE(std::isfinite(cam->InvLocalProject().m.x.x));
    // A deleted target leaves the camera.
    cam->SetScreenRect(Orv::Rect(0, 0, 1, 1));
    cam->SetTargetTex(tex);
    // The texture is deleted while it is still the target, so the camera's reference has to be
    // cleared by the deletion.
    delete tex;
    EXPECT_EQ(cam->TargetTex(), nullptr);
}

TEST_F(CamTest, WorldFrustumFollowsTheCamera) {
    RndCam *cam = Cam();
    cam->Select();
    EXPECT_EQ(RndCam::sCurrent, cam);
    TestDraw *d = Make<TestDraw>("d");
    d->SetSphere(Sphere(Vector3(0, 10, 0), 1));
    d->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(d->mDrawn, 1);
    // Turned round and selected again, the camera looks away from it.
    Transform back;
    back.Reset();
    back.m.x.Set(-1, 0, 0);
    back.m.y.Set(0, -1, 0);
    cam->SetLocalXfm(back);
    // The draw count adds up, so a count that is still 1 after the second draw means the sphere
    // was culled.
    cam->Select();
    d->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(d->mDrawn, 1);
    // Deleting the selected camera must also clear the static pointer to it.
    delete cam;
    EXPECT_EQ(RndCam::sCurrent, nullptr);
}

TEST_F(CamTest, PropertiesAndMessages) {
    RndCam *cam = Cam();
    // The property and the message use degrees while YFov returns radians: 90 becomes 1.5707963
    // and 60 becomes 1.0471976.
    EXPECT_NEAR(cam->Property(Symbol("y_fov"))->Float(), 34.516f, 1e-3f);
    cam->SetProperty(Symbol("y_fov"), DataNode(90.0f));
    EXPECT_NEAR(cam->YFov(), 1.5707963f, 1e-5f);
    cam->SetProperty(Symbol("near_plane"), DataNode(2.0f));
    EXPECT_EQ(cam->NearPlane(), 2);
    // Values are given by name, and those left out keep their current setting, so the near plane
    // stays 2 and an empty message changes nothing.
    Send(cam, "(set_frustum (far_plane 300) (y_fov 60))");
    EXPECT_EQ(cam->FarPlane(), 300);
    EXPECT_NEAR(cam->YFov(), 1.0471976f, 1e-5f);
    EXPECT_EQ(cam->NearPlane(), 2);
    Send(cam, "(set_frustum)");
    EXPECT_EQ(cam->FarPlane(), 300);
    EXPECT_EQ(Send(cam, "(far_plane)").Float(), 300);
    Send(cam, "(set_z_range 0.25 0.75)");
    EXPECT_EQ(cam->ZRange(), Vector2(0.25f, 0.75f));
    cam->SetProperty(Array("(screen_rect w)"), DataNode(0.5f));
    // Setting one member through a property path must also refresh the projection: 0.75 / 0.5 =
    // 1.5.
    EXPECT_FLOAT_EQ(cam->Aspect(), 1.5f);
    cam->SetProperty(Array("(z_range x)"), DataNode(0.5f));
    EXPECT_EQ(cam->ZRange().x, 0.5f);
    // Transformable messages reach the camera too.
    Send(cam, "(set_local_pos 0 -5 0)");
    EXPECT_EQ(cam->WorldXfm().v.y, -5);
}

TEST_F(CamTest, CopyKinds) {
    RndCam *from = Cam("from");
    from->SetFrustum(3, 30, 0.25f);
    from->SetLocalXfm(Translation(1, 2, 3));
    RndCam *to = Cam("to");
    // A merge takes the transform but leaves the frustum, so the near plane is still the default 1
    // until the full copy.
    to->Copy(from, Orv::kCopyMerge);
    EXPECT_EQ(to->NearPlane(), 1);
    EXPECT_TRUE(to->LocalXfm() == Translation(1, 2, 3));
    to->Copy(from, Orv::kCopyFull);
    EXPECT_EQ(to->NearPlane(), 3);
    EXPECT_EQ(to->YFov(), 0.25f);
}

TEST_F(CamTest, RecordRoundTrip) {
    SizedTex *tex = new SizedTex(64, 64);
    tex->SetName("tex", Main());
    RndCam *cam = Cam();
    cam->SetFrustum(2, 200, 0.4f);
    cam->SetScreenRect(Orv::Rect(0.1f, 0.2f, 0.3f, 0.4f));
    cam->SetZRange(Vector2(0.1f, 0.9f));
    cam->SetTargetTex(tex);
    cam->SetLocalXfm(Translation(5, 6, 7));
    RndCam *back = RoundTrip(cam, "back");
    EXPECT_EQ(back->NearPlane(), 2);
    EXPECT_EQ(back->FarPlane(), 200);
    EXPECT_EQ(back->YFov(), 0.4f);
    EXPECT_EQ(back->ScreenRect(), Orv::Rect(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(back->ZRange(), Vector2(0.1f, 0.9f));
    EXPECT_EQ(back->TargetTex(), tex);
    EXPECT_TRUE(back->LocalXfm() == Translation(5, 6, 7));
    // The aspect follows from the restored target and rectangle: a square texture gives 1, times
    // height over width, 0.4 / 0.3.
    EXPECT_FLOAT_EQ(back->Aspect(), 1.0f * (0.4f / 0.3f));
}

TEST_F(CamTest, EveryOlderRevision) {
    SizedTex *tex = new SizedTex(32, 16);
    // The records refer to the texture by this name, so it has to exist before any of them is
    // loaded.
    tex->SetName("tex", Main());
    const float kStoredFov = 1.2f;
    // Each condition below adds a field only for the revisions that had it. A field read in the
    // wrong revision shifts all that follows, which shows in the values or in AllRead.
    for (int rev = 0; rev <= RndCam::CAM_REV; rev++) {
        Image im;
        im.Int(rev);
        if (rev >= 11) im.ObjectPart();
        // The transformable part, of its own latest revision.
        im.Int(RndTransformable::TRANS_REV).Xfm(Translation(0, 0, 4)).Xfm(Translation(0, 0, 4));
        im.Int(0).Str("").Byte(0).Str("");
        if (rev < 10) im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        if (rev == 8) im.Int(7).Int(2).Str("old1").Str("old2");
        im.Floats({2, 400, kStoredFov});
        if (rev < 2) im.Int(0);
        im.Floats({0, 0, 1, 1});
        if (rev == 1 || rev == 2) im.Int(0);
        if (rev >= 4) im.Floats({0.2f, 0.8f});
        if (rev >= 5) im.Str("tex");
        if (rev == 6) im.Int(0);
        RndCam *cam = Cam();
        cam->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_EQ(cam->NearPlane(), 2) << rev;
        EXPECT_EQ(cam->FarPlane(), 400) << rev;
        // Older records stored the horizontal angle.
        EXPECT_FLOAT_EQ(cam->YFov(), rev < 12 ? ConvertFov(kStoredFov, 0.75f) : kStoredFov) << rev;
        EXPECT_EQ(cam->ZRange(), rev >= 4 ? Vector2(0.2f, 0.8f) : Vector2(0, 1)) << rev;
        EXPECT_EQ(cam->TargetTex(), rev >= 5 ? tex : nullptr) << rev;
        EXPECT_FLOAT_EQ(cam->Aspect(), rev >= 5 ? 0.5f : 0.75f) << rev;
        EXPECT_EQ(cam->WorldXfm().v.z, 4) << rev;
        delete cam;
    }
    // A ratio of 1 leaves the angle alone. For a right angle the half angle's tangent is 1, so a
    // ratio of 0.75 gives 2 * atan(0.75).
    EXPECT_FLOAT_EQ(ConvertFov(1.5707964f, 1), 1.5707964f);
    EXPECT_NEAR(ConvertFov(1.5707964f, 0.75f), 2 * std::atan(0.75f), 1e-6f);
}

TEST_F(CamTest, NewerRecordsAreRefused) {
    NoticeCatcher notices;
    RndCam *cam = Cam();
    cam->SetFrustum(3, 30, 0.5f);
    Image im;
    im.Int(RndCam::CAM_REV + 1).Floats({9, 9, 9});
    cam->Load(im.Stream());
    // The 9s that follow the revision must not reach the camera; it keeps the frustum set before
    // the load.
    EXPECT_EQ(cam->NearPlane(), 3);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new Cam");
}

} // namespace
