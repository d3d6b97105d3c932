#include "RndTestSupport.h"
#include "render/Flare.h"
#include "render/Mat.h"

namespace {

// A flare ten units ahead of the default camera, on the middle of the screen, drawn once a frame.
// Its point test is answered from the null renderer's depth buffer at the next frame's start.
class FlareTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mMat = Make<RndMat>("flare.mat");
        mMat->SetUseEnviron(false);
        mFlare = Make<RndFlare>("flare");
        mFlare->SetMat(mMat);
        mFlare->SetLocalXfm(Translation(0, 10, 0));
    }
    // One frame: the previous frame's tests answered, the flare drawn; the rectangle it logged
    // (empty when none).
    std::string DrawFrame(bool test = true) {
        TakeLog();
        TheRnd->BeginDrawing();
        if (test) mFlare->Draw(RndDrawable::kDrawNormal);
        else mFlare->DrawFlare(false);
        TheRnd->EndDrawing();
        for (const std::string &l : Starting(TakeLog(), "rect ")) {
            if (l.find("\"flare.mat\"") != std::string::npos) return l;
        }
        return "";
    }
    // The point seen through something nearer drawn over it, from the next frame's test on.
    void Hide(bool hidden) {
        if (hidden) TheNullRnd.SetDepth(320, 224, 65535);
        else TheNullRnd.ClearDepth();
    }

    RndMat *mMat;
    RndFlare *mFlare;
};

TEST_F(FlareTest, OneStepShowsTheFrameAfterItsPointIsFoundAndGoesTheFrameAfterItIsHidden) {
    EXPECT_EQ(DrawFrame(), "");
    // 0.1 of the screen's 640 pixels wide, and as high on a 4:3 screen of 448 lines.
    std::string rect = "rect 288 194.133 64 59.7333 1 1 1 1 \"flare.mat\"";
    EXPECT_EQ(DrawFrame(), rect);
    EXPECT_EQ(DrawFrame(), rect);
    // Something drawn over the point now: the last frame's test, answered at the start of the
    // next, finds it hidden.
    Hide(true);
    EXPECT_EQ(DrawFrame(), "");
    EXPECT_EQ(DrawFrame(), "");
    Hide(false);
    EXPECT_EQ(DrawFrame(), rect);
    // Disabled counts as hidden at once; an untested draw shows it all the same.
    mFlare->SetDisabled(true);
    EXPECT_EQ(DrawFrame(), "");
    EXPECT_EQ(DrawFrame(false), rect);
}

TEST_F(FlareTest, StepsFadeInAndOutOverDrawnFrames) {
    mFlare->SetSteps(10);
    DrawFrame();
    for (int i = 1; i <= 10; i++) {
        DrawFrame();
        EXPECT_EQ(mFlare->Step(), i);
        EXPECT_FLOAT_EQ(mMat->GetColor().r, i / 10.0f);
    }
    DrawFrame();
    EXPECT_EQ(mFlare->Step(), 10);
    Hide(true);
    for (int i = 9; i >= 1; i--) {
        EXPECT_NE(DrawFrame(), "");
        EXPECT_EQ(mFlare->Step(), i);
    }
    EXPECT_EQ(DrawFrame(), "");
    EXPECT_EQ(mFlare->Step(), 0);
}

TEST_F(FlareTest, SetStepsRescalesTheStep) {
    const struct {
        int from, step, to, steps, result;
    } cases[] = {
        {4, 3, 8, 8, 6}, {4, 3, 2, 2, 0}, {4, 4, 2, 2, 2}, {4, 4, 9, 9, 9}, {4, 2, 0, 1, 0}, {1, 1, -5, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from * 100 + c.to);
        mFlare->SetSteps(c.from);
        for (int i = 0; i < c.step; i++) DrawFrame(false);
        ASSERT_EQ(mFlare->Step(), c.step);
        mFlare->SetSteps(c.to);
        EXPECT_EQ(mFlare->Steps(), c.steps);
        EXPECT_EQ(mFlare->Step(), c.result);
        Send(mFlare, "(set_steps 0)");
        EXPECT_EQ(mFlare->Steps(), 1);
        // Back to nothing for the next case.
        Hide(true);
        DrawFrame();
        DrawFrame();
        Hide(false);
    }
}

TEST_F(FlareTest, DistanceDimsAndFacingGrows) {
    mFlare->SetRange(Vector2(10, 100));
    const struct {
        float depth, brightness;
    } depths[] = {{5, 1}, {10, 1}, {55, 0.5f}, {100, 0}, {400, 0}};
    for (const auto &d : depths) {
        mFlare->SetLocalXfm(Translation(0, d.depth, 0));
        DrawFrame(false);
        EXPECT_NEAR(mMat->GetColor().r, d.brightness, 1e-6f) << d.depth;
        EXPECT_EQ(mMat->GetColor().a, 1);
    }
    mFlare->SetRange(Vector2(0, 0));
    // Facing the camera (its y axis back along the view), edge-on, and facing away.
    mFlare->SetSize(Vector2(0.1f, 0.3f));
    const struct {
        Orv::Matrix3 m;
        float width;
    } facings[] = {
        {Orv::Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1), 192},
        {Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), 64},
        {Orv::Matrix3(), 64},
    };
    for (const auto &f : facings) {
        mFlare->SetLocalXfm(Transform(f.m, Vector3(0, 10, 0)));
        std::string rect = DrawFrame(false);
        float x, y, w, h;
        ASSERT_EQ(sscanf(rect.c_str(), "rect %f %f %f %f", &x, &y, &w, &h), 4) << rect;
        EXPECT_FLOAT_EQ(w, f.width);
        EXPECT_FLOAT_EQ(x, 320 - f.width / 2);
    }
}

TEST_F(FlareTest, TheEnvironmentTintsAndTheScreenPositionTurnsTheTexture) {
    TheRnd->DefaultEnv()->SetProperty(Symbol("ambient_color"), DataNode(0xFF8000));
    mMat->SetUseEnviron(true);
    mMat->SetAlpha(0.5f);
    TheRnd->BeginDrawing();
    mFlare->DrawFlare(false);
    TheRnd->EndDrawing();
    EXPECT_FLOAT_EQ(mMat->GetColor().r, 0);
    EXPECT_NEAR(mMat->GetColor().g, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(mMat->GetColor().b, 1);
    // The material's own alpha stays.
    EXPECT_FLOAT_EQ(mMat->GetColor().a, 0.5f);

    // Right of the middle of the screen, the texture turns by the offset in radians.
    mMat->SetTexGen(1);
    mFlare->SetLocalXfm(Translation(4, 10, 0));
    std::string rect = DrawFrame(false);
    float x, y, w, h;
    ASSERT_EQ(sscanf(rect.c_str(), "rect %f %f %f %f", &x, &y, &w, &h), 4) << rect;
    float a = (x + w / 2) / 640 - 0.5f;
    ASSERT_GT(a, 0.2f);
    const Transform &t = mMat->TexXfm();
    EXPECT_NEAR(t.m.x.x, std::cos(a), 0.02f);
    EXPECT_NEAR(t.m.x.y, std::sin(a), 0.02f);
    EXPECT_NEAR(t.m.y.x, -std::sin(a), 0.02f);
    EXPECT_EQ(t.m.z, Vector3(0, 0, 1));
}

TEST_F(FlareTest, BehindTheCameraOrWithoutOneItIsGone) {
    mFlare->SetSteps(5);
    for (int i = 0; i < 6; i++) DrawFrame();
    ASSERT_EQ(mFlare->Step(), 5);
    mFlare->SetLocalXfm(Translation(0, -10, 0));
    EXPECT_EQ(DrawFrame(false), "");
    EXPECT_EQ(mFlare->Step(), 0);

    mFlare->SetLocalXfm(Translation(0, 10, 0));
    for (int i = 0; i < 5; i++) DrawFrame(false);
    RndCam::sCurrent = nullptr;
    mFlare->DrawFlare(true);
    mFlare->DrawFlare(false);
    EXPECT_EQ(mFlare->Step(), 3);
    EXPECT_TRUE(TheRnd->PointTests().empty());
    for (const std::string &l : Starting(TakeLog(), "rect ")) EXPECT_EQ(l.find("flare.mat"), std::string::npos);
}

TEST_F(FlareTest, RecordsOfEveryRevision) {
    mFlare->SetSize(Vector2(0.2f, 0.4f));
    mFlare->SetRange(Vector2(5, 50));
    mFlare->SetSteps(6);
    RndFlare *back = RoundTrip(mFlare, "back");
    EXPECT_EQ(back->Mat(), mMat);
    EXPECT_EQ(back->Size(), Vector2(0.2f, 0.4f));
    EXPECT_EQ(back->Range(), Vector2(5, 50));
    EXPECT_EQ(back->Steps(), 6);
    EXPECT_EQ(back->LocalXfm().v, Vector3(0, 10, 0));

    // The transformable and drawable parts of a new flare, cut from its record: after the
    // revision and the object part, before the material's empty name and the three fields.
    RndFlare *plain = Make<RndFlare>("plain");
    MemStream saved;
    plain->Save(saved);
    int partsEnd = saved.Tell() - 24;
    std::string parts(partsEnd - 13, '\0');
    saved.Seek(13, BinStream::kSeekBegin);
    saved.Read(&parts[0], (int)parts.size());
    const struct {
        int rev;
        Vector2 size;
        int steps;
    } cases[] = {{3, Vector2(0.5f, 0.7f), 4}, {2, Vector2(0.3f, 0.3f), 1}, {1, Vector2(0.3f, 0.3f), 6}};
    for (const auto &c : cases) {
        Image im;
        im.Int(c.rev);
        for (char ch : parts) im.Byte((unsigned char)ch);
        im.Str("flare.mat");
        if (c.rev >= 3) im.Floats({0.5f, 0.7f});
        else im.Float(0.3f);
        // A step count below 1 is read as 1.
        if (c.rev >= 2) im.Floats({1, 2}).Int(c.rev == 2 ? -3 : 4);
        RndFlare *f = Make<RndFlare>(MakeString("f%d", c.rev));
        f->SetSteps(6);
        f->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_EQ(f->Mat(), mMat);
        EXPECT_EQ(f->Size(), c.size) << c.rev;
        EXPECT_EQ(f->Steps(), c.steps) << c.rev;
    }
    NoticeCatcher notices;
    Image newer;
    newer.Int(5);
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Flare"});
}

}
