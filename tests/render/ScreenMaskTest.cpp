/*
 * Draws a screen mask through a camera and checks the pixel rectangle that reaches the back end,
 * as read from the test base's text log. The fixture makes one camera and one mask, and DrawRects
 * turns a draw into the log's rectangle lines, so the drawing tests set up state and compare
 * strings. The other tests save and reload the mask, feed it hand-built records of an older and a
 * newer revision, and load a shader record that must turn into a material.
 */
#include "RndTestSupport.h"
#include "render/Mat.h"
#include "render/ScreenMask.h"
#include "render/Tex.h"
#include <cstring>

namespace {

class ScreenMaskTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mCam = Make<RndCam>("cam");
        mMask = Make<RndScreenMask>("mask");
    }
    // The camera is selected first and the log emptied after that, so lines logged by the
    // selection cannot mix with the mask's own.
    std::vector<std::string> DrawRects() {
        mCam->Select();
        TakeLog();
        mMask->Draw(RndDrawable::kDrawNormal);
        return Starting(TakeLog(), "rect ");
    }
    RndCam *mCam;
    RndScreenMask *mMask;
};

TEST_F(ScreenMaskTest, RectanglesOfTheScreenOrOfTheCameras) {
    // Rectangles are fractions of a 640 x 448 screen; with the flag on, the mask's fractions apply
    // inside the camera's rectangle. In the last row the camera starts at 320 and is 320 wide, so
    // the mask starts at 320 + 0.5 * 320 = 480 and is 160 wide.
    struct Case {
        Orv::Rect mask, cam;
        bool useCamRect;
        const char *rect;
    } cases[] = {
        {Orv::Rect(0, 0, 1, 1), Orv::Rect(0, 0, 1, 1), false, "rect 0 0 640 448 1 1 1 1"},
        // The camera's rectangle is ignored without use_cam_rect.
        {Orv::Rect(0, 0.5f, 1, 0.5f), Orv::Rect(0.5f, 0, 0.5f, 1), false, "rect 0 224 640 224 1 1 1 1"},
        {Orv::Rect(0, 0, 1, 1), Orv::Rect(0.5f, 0, 0.5f, 1), true, "rect 320 0 320 448 1 1 1 1"},
        {Orv::Rect(0.5f, 0.5f, 0.5f, 0.5f), Orv::Rect(0.5f, 0, 0.5f, 1), true, "rect 480 224 160 224 1 1 1 1"},
    };
    for (const Case &c : cases) {
        mMask->SetScreenRect(c.mask);
        mMask->SetUseCamRect(c.useCamRect);
        mCam->SetScreenRect(c.cam);
        std::vector<std::string> rects = DrawRects();
        ASSERT_EQ(rects.size(), 1u) << c.rect;
        EXPECT_EQ(rects[0].substr(0, strlen(c.rect)), c.rect);
        // The current camera comes back.
        EXPECT_EQ(RndCam::sCurrent, mCam);
    }
}

TEST_F(ScreenMaskTest, ARenderTextureCameraWarnsOnceAndUsesItsRectangle) {
    RndTex *tex = Make<RndTex>("target.tex");
    tex->SetBitmap(128, 64, 32, RndTex::kRendered, false);
    mCam->SetTargetTex(tex);
    // Half the width of the 128 x 64 target gives the 64 x 64 expected below.
    mCam->SetScreenRect(Orv::Rect(0, 0, 0.5f, 1));
    NoticeCatcher notices;
    std::vector<std::string> first = DrawRects();
    DrawRects();
    EXPECT_EQ(notices.Notices(),
              std::vector<std::string>{"mask: Overriding camera screen_rect not supported with render texture"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].substr(0, 16), "rect 0 0 64 64 1");
}

TEST_F(ScreenMaskTest, PropertiesAndRecord) {
    RndMat *mat = Make<RndMat>("fade.mat");
    mMask->SetColor(Orv::Color(1, 0, 0, 1));
    Send(mMask, "(set alpha 0.5)");
    EXPECT_EQ(mMask->Color().r, 1.0f);
    EXPECT_EQ(mMask->Color().a, 0.5f);
    Send(mMask, "(set use_cam_rect 3)");
    EXPECT_TRUE(mMask->UseCamRect());
    mMask->SetMat(mat);
    mMask->SetScreenRect(Orv::Rect(0.1f, 0.2f, 0.3f, 0.4f));
    RndScreenMask *back = RoundTrip(mMask, "back");
    EXPECT_EQ(back->GetMat(), mat);
    EXPECT_EQ(back->Color().a, 0.5f);
    EXPECT_EQ(back->ScreenRect().h, 0.4f);
    EXPECT_TRUE(back->UseCamRect());

    // Revision 0 has no rectangle and no flag.
    MemStream draw;
    // The qualified call writes the drawable part alone, to be spliced byte by byte into the
    // hand-built record.
    mMask->RndDrawable::Save(draw);
    Image old;
    old.Int(0).ObjectPart();
    for (int i = 0; i < draw.BufferSize(); i++) old.Byte(draw.Buffer()[i]);
    old.Str("").Floats({0, 0, 1, 1});
    RndScreenMask *o = Make<RndScreenMask>("old");
    o->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(o->ScreenRect().w, 1.0f);
    EXPECT_FALSE(o->UseCamRect());

    NoticeCatcher notices;
    Image newer;
    newer.Int(3);
    o->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new ScreenMask"});
}

TEST_F(ScreenMaskTest, AShaderRecordBecomesAMaterialAndTheShaderGoes) {
    RndShader *shader = Make<RndShader>("glass.shd");
    Image im;
    im.Int(1).ObjectPart().Floats({1, 1, 1, 1}).Byte(0).Byte(0).Str("");
    // Loading takes the shader out of its directory, so the pointer is not used after this call.
    shader->Load(im.Stream());
    EXPECT_TRUE(im.AllRead());
    EXPECT_NE(Main()->Find<RndMat>("glass.mat", false), nullptr);
    EXPECT_EQ(Main()->FindObject("glass.shd", false), nullptr);
}

}
