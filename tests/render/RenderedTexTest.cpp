/*
 * Checks a texture whose picture is drawn from a directory of objects: when it renders, when it
 * keeps the picture it has, and which camera it uses. The fixture puts a counting drawable and an
 * animation into a proxy directory, then points a rendered texture at that directory and at an
 * output texture. Draw calls go in at the rendered texture, and the tests read back the drawable's
 * count, the dirty flag and the current camera.
 */
#include "RndTestSupport.h"
#include "render/Dir.h"
#include "render/RenderedTex.h"
#include "render/Tex.h"

namespace {

// Draws another drawable from inside a scene, as a group or a trail holding it would.
class Relay : public TestDraw {
public:
    // Counts itself first, then hands the pass on with the same type. With no target it acts as a
    // plain TestDraw.
    void DrawShowing(DrawType type) override {
        TestDraw::DrawShowing(type);
        if (mTarget) mTarget->Draw(type);
    }
    RndDrawable *mTarget = nullptr;
};

class RenderedTexTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mProxy = Make<RndDir>("sub");
        mInside = new TestDraw;
        mInside->SetName("inside", mProxy);
        mAnim = new TestAnim;
        mAnim->SetName("anim", mProxy);
        mAnim->mEnd = 40;
        // Comes after both objects are named into the directory; a later addition needs another
        // sync, as the relay test makes.
        mProxy->SyncObjects();
        mOut = Make<RndTex>("out.tex");
        mOut->SetBitmap(128, 128, 32, RndTex::kRegular, false);
        mRt = Make<RndRenderedTex>("rt");
        mRt->SetProxy(mProxy);
        mRt->SetOutputTexture(mOut);
        mScreen = Make<NullCam>("screen");
    }
    RndDir *mProxy;
    TestDraw *mInside;
    TestAnim *mAnim;
    RndTex *mOut;
    RndRenderedTex *mRt;
    RndCam *mScreen;
};

TEST_F(RenderedTexTest, RendersOnceUntilDirtyAndGivesTheCameraBack) {
    mScreen->Select();
    // Drops the entry made by selecting the screen camera, so that the camera check sees the draw
    // alone.
    TakeLog();
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 1);
    // Made a render target of its own size, drawn into through the texture's camera, then the
    // screen's camera current again.
    EXPECT_EQ(mOut->GetType(), RndTex::kRendered);
    EXPECT_EQ(mOut->Width(), 128);
    EXPECT_EQ(mOut->Height(), 128);
    EXPECT_EQ(mOut->Bpp(), 32);
    EXPECT_EQ(Starting(TakeLog(), "cam"), (std::vector<std::string>{"cam \"\" \"out.tex\"", "cam \"screen\""}));
    EXPECT_EQ(RndCam::sCurrent, mScreen);
    EXPECT_EQ(mRt->Cam()->TargetTex(), mOut);
    EXPECT_FALSE(mRt->Dirty());

    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 1);
    // A frame set passes on to the proxy and makes the picture out of date.
    mRt->SetFrame(12, 0.5f);
    ASSERT_FALSE(mAnim->mSets.empty());
    EXPECT_EQ(mAnim->mSets.back().frame, 12);
    EXPECT_EQ(mAnim->mSets.back().blend, 0.5f);
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 2);
    // So does setting either reference.
    mRt->SetProperty("output_texture", DataNode(mOut));
    EXPECT_TRUE(mRt->Dirty());
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 3);
    EXPECT_EQ(mRt->EndFrame(), 40);
}

TEST_F(RenderedTexTest, AHighlightNeverRendersAndMissingPartsDrawNothing) {
    mRt->Draw(RndDrawable::kDrawHighlight);
    EXPECT_EQ(mInside->mDrawn, 0);
    // A highlight pass must leave the flag set, or the next normal draw would skip the rendering
    // still owed.
    EXPECT_TRUE(mRt->Dirty());

    mRt->SetOutputTexture(nullptr);
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 0);
    // With no output texture there is nothing to render, yet the draw clears the flag.
    EXPECT_FALSE(mRt->Dirty());

    RndRenderedTex *bare = Make<RndRenderedTex>("bare");
    bare->SetFrame(3, 1);
    EXPECT_EQ(bare->EndFrame(), 0);
    std::list<RndDrawable *> draws;
    bare->ListDrawChildren(draws);
    EXPECT_TRUE(draws.empty());
    mRt->ListDrawChildren(draws);
    EXPECT_EQ(draws, std::list<RndDrawable *>{mProxy});
}

TEST_F(RenderedTexTest, AProxyThatDrawsItsOwnTextureDrawsItOnce) {
    // The relay closes a loop: the texture draws the proxy, which draws the relay, which draws the
    // texture again. The inner draw must return without rendering, so both counts end at 1.
    Relay *relay = new Relay;
    relay->SetName("relay", mProxy);
    relay->mTarget = mRt;
    mProxy->SyncObjects();
    mScreen->Select();
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mInside->mDrawn, 1);
    EXPECT_EQ(relay->mDrawn, 1);
    EXPECT_EQ(RndCam::sCurrent, mScreen);
}

TEST_F(RenderedTexTest, TheCameraIsTheProxysOrTheDefaultAtItsViewport) {
    // The directory's viewport places the default camera.
    mProxy->CurViewport().mXfm = Translation(0, -30, 5);
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Near(mRt->Cam()->WorldXfm().v, Vector3(0, -30, 5)));
    EXPECT_EQ(mRt->Cam()->YFov(), TheRnd->DefaultCam()->YFov());

    NullCam *own = new NullCam;
    own->SetName("own", mProxy);
    own->SetFrustum(2, 300, 0.5f);
    own->SetLocalXfm(Translation(1, 2, 3));
    mProxy->SetCurCam(own);
    // Marks the picture out of date; without it the next draw would render nothing and the new
    // camera would not be picked up.
    mRt->SetFrame(1, 1);
    mRt->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(mRt->Cam()->NearPlane(), 2);
    EXPECT_EQ(mRt->Cam()->FarPlane(), 300);
    EXPECT_TRUE(Near(mRt->Cam()->WorldXfm().v, Vector3(1, 2, 3)));
    EXPECT_EQ(mRt->Cam()->TargetTex(), mOut);
    mProxy->SetCurCam(nullptr);
}

TEST_F(RenderedTexTest, RecordsAndCopies) {
    RndRenderedTex *back = RoundTrip(mRt, "back");
    EXPECT_EQ(back->Proxy(), mProxy);
    EXPECT_EQ(back->OutputTexture(), mOut);
    EXPECT_TRUE(back->Dirty());

    // Revision 0 names a file where the proxy is: read and dropped.
    Image old;
    old.Int(0).ObjectPart().Str("scenes/old.rnd").Str("out.tex");
    RndRenderedTex *r0 = Make<RndRenderedTex>("r0");
    r0->Load(old.Stream());
    // Both strings must be consumed although the first is dropped, or data after them would be
    // read from the wrong place.
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(r0->Proxy(), nullptr);
    EXPECT_EQ(r0->OutputTexture(), mOut);

    Image newer;
    newer.Int(RndRenderedTex::RENDEREDTEX_REV + 1);
    EXPECT_FAILS_WITH(r0->Load(newer.Stream()), "Can't load new RndRenderedTex");

    // Drawn first so that the source is clean: the copy's dirty flag then cannot have come from
    // it.
    mRt->Draw(RndDrawable::kDrawNormal);
    RndRenderedTex *c = Make<RndRenderedTex>("c");
    c->Copy(mRt, Orv::kCopyFull);
    EXPECT_EQ(c->Proxy(), mProxy);
    EXPECT_EQ(c->OutputTexture(), mOut);
    EXPECT_TRUE(c->Dirty());
}

}
