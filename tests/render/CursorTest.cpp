/*
 * Tests a cursor that uncovers a line of text from left to right while a sprite rides at the edge
 * of the reveal. The fixture's letters advance one unit each, so a reveal counted in characters
 * reads directly as an x position. Tests set a frame and draw before they look at the transforms
 * of the mask and sprite. The others cover rebuilding the mask after the text changes, losing the
 * text or the blur, and loading, refusing and copying records.
 */
#include "RndTestSupport.h"
#include "render/Blur.h"
#include "render/Cursor.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Tex.h"
#include "render/Text.h"
#include <cctype>

namespace {

class CursorTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        // Letters one unit wide, advancing one; a line two units high at size 1.
        RndBitmap bm;
        bm.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        RndTex *tex = Make<RndTex>("font.tex");
        tex->SetBitmap(bm);
        mFontMat = Make<RndMat>("font.mat");
        mFontMat->SetDiffuseTex(tex);
        mFont = Make<RndFont>("font");
        mFont->SetMat(mFontMat);
        mFont->SetBitmapSize(Vector2(16, 32), 256, 512);
        // Cells of 16 by 32 on a 256 by 512 sheet make 16 columns and 16 rows, hence the two
        // divisions: 'a' is 97, so column 1 and row 6, or 0.0625 and 0.375. The space has no width
        // and advances half a unit.
        for (int c = 0; c < 256; c++) {
            if (isalpha(c)) mFont->OwnCharInfo(c) = {(c % 16) / 16.0f, (c / 16) / 16.0f, 1, 1};
            if (c == ' ') mFont->OwnCharInfo(c) = {0, 0, 0, 0.5f};
        }
        mText = Make<RndText>("text");
        mText->SetFont(mFont);
        mText->SetAlignment(RndText::kTopLeft);
        mText->SetText("abcd");
        mSpriteMat = Make<RndMat>("sprite.mat");
        mSpriteMesh = Make<RndMesh>("sprite.mesh");
        mSpriteMesh->SetMat(mSpriteMat);
        mBlur = Make<RndBlur>("blur");
        mBlur->SetMesh(mSpriteMesh);
        mCursor = Make<RndCursor>("cursor");
        mCursor->SetText(mText);
        mCursor->SetBlur(mBlur);
    }
    // Sets the frame before drawing, so the transforms read afterwards belong to that frame.
    void DrawAt(float frame) {
        mCursor->SetFrame(frame, 1);
        mCursor->Draw(RndDrawable::kDrawNormal);
    }
    RndMat *mFontMat;
    RndFont *mFont;
    RndText *mText;
    RndMat *mSpriteMat;
    RndMesh *mSpriteMesh;
    RndBlur *mBlur;
    RndCursor *mCursor;
};

// In each step of one frame the reveal rests for the first 0.8 and crosses the character in the
// remaining 0.2. Frame 2.9 is 0.1 into that move, so the reveal is 2 + 0.1 / 0.2 = 2.5. Steps
// below zero count from the floor too: -0.1 lies 0.9 into the step that starts at -1, which gives
// -0.5.
TEST_F(CursorTest, TheRevealRestsOnEachCharacterThenMoves) {
    struct Case {
        float frame;
        float reveal;
    } cases[] = {{0, 0}, {2.0f, 2}, {2.4f, 2}, {2.8f, 2}, {2.9f, 2.5f}, {3.0f, 3}, {-0.1f, -0.5f}, {-0.5f, -1}};
    for (const Case &c : cases) {
        mCursor->SetFrame(c.frame, 1);
        EXPECT_NEAR(mCursor->StutterFrame(), c.reveal, 1e-4f) << c.frame;
    }
    // Four characters plus one more rest of 0.8.
    EXPECT_FLOAT_EQ(mCursor->EndFrame(), 4.8f);
    // A stutter of 1 rests for the whole step and never divides.
    mCursor->SetStutter(1);
    // With a rest of 0.8 this frame would already be moving, at about 2.95.
    mCursor->SetFrame(2.99f, 1);
    EXPECT_EQ(mCursor->StutterFrame(), 2);
}

// The mask's x is the reveal itself, while the sprite's adds StartX. Frame 4.8 is the end frame
// and still shows the sprite at the full width of 4; frame 9 is held at that 4 instead of running
// on.
TEST_F(CursorTest, TheMaskAndTheSpriteFollowTheReveal) {
    ASSERT_TRUE(mCursor->Mask());
    ASSERT_TRUE(mCursor->Sprite());
    EXPECT_FLOAT_EQ(mCursor->TextWidth(), 4);
    struct Case {
        float frame;
        float x;
        bool spriteShown;
    } cases[] = {
        {0, 0, true}, {2.9f, 2.5f, true}, {4.8f, 4, true},
        // Past the end the whole text shows and the sprite collapses; before 0 it is collapsed too.
        {9, 4, false}, {-1, 0, false},
    };
    for (const Case &c : cases) {
        DrawAt(c.frame);
        const Transform &mask = mCursor->Mask()->LocalXfm();
        EXPECT_NEAR(mask.v.x, c.x, 1e-4f) << c.frame;
        EXPECT_EQ(mask.v.y, -0.1f);
        const Transform &sprite = mCursor->Sprite()->Mesh()->LocalXfm();
        EXPECT_NEAR(sprite.v.x, mCursor->StartX() + c.x, 1e-4f) << c.frame;
        EXPECT_EQ(sprite.v.z, mCursor->MidZ());
        // A collapsed sprite has a zero x axis in its matrix.
        EXPECT_EQ(sprite.m.x.x, c.spriteShown ? 1.0f : 0.0f) << c.frame;
    }
    // The text keeps its depth test without writing; the sprite ignores depth.
    EXPECT_EQ(mFontMat->GetZMode(), RndMat::kZModeTransparent);
    EXPECT_EQ(mSpriteMat->GetZMode(), RndMat::kZModeDisable);
    // Both hang from the text, so the local positions checked above are in the text's own space.
    EXPECT_EQ(mCursor->Mask()->TransParent(), mText);
    EXPECT_EQ(mCursor->Sprite()->Mesh()->TransParent(), mText);
}

// The quad stays one unit high and only shifts against the first character: middle alignment runs
// from 0.5 down to -0.5. Vertices 0 and 2 form the top edge, 1 and 3 the bottom, and the two faces
// share the diagonal from 1 to 2.
TEST_F(CursorTest, TheMaskSpansTheLineByItsAlignment) {
    struct Case {
        RndText::Alignment align;
        float top;
        float bottom;
    } cases[] = {
        {RndText::kTopLeft, 0, -1},
        {RndText::kMiddleLeft, 0.5f, -0.5f},
        {RndText::kBottomLeft, 1, 0},
    };
    for (const Case &c : cases) {
        mText->SetAlignment(c.align);
        // The alignment was changed on the text, not through the cursor, so the mask is rebuilt
        // before its vertices are read.
        mCursor->RecreateMask();
        ASSERT_TRUE(mCursor->Mask());
        const RndMesh::VertVector &v = mCursor->Mask()->Verts();
        ASSERT_EQ(v.size(), 4);
        float base = mText->GetCharPos(0).z;
        // The line's top, whatever the alignment: the rule moves the quad's edges from there.
        float z0 = base;
        EXPECT_NEAR(v[0].pos.z - z0, c.top, 1e-4f) << std::hex << c.align;
        EXPECT_NEAR(v[3].pos.z - z0, c.bottom, 1e-4f) << std::hex << c.align;
        EXPECT_NEAR(v[1].pos.z, v[3].pos.z, 1e-4f);
        EXPECT_NEAR(v[2].pos.z, v[0].pos.z, 1e-4f);
        EXPECT_EQ(v[0].color.a, 0);
        EXPECT_EQ(mCursor->Mask()->Faces(), (RndMesh::FaceVector{RndMesh::Face(0, 1, 2), RndMesh::Face(2, 1, 3)}));
    }
    // At the top a text of size 1 is masked from z = 0 down to z = -1.
    mText->SetAlignment(RndText::kTopLeft);
    mCursor->RecreateMask();
    EXPECT_NEAR(mCursor->Mask()->Verts()[0].pos.z, 0, 1e-4f);
    EXPECT_NEAR(mCursor->Mask()->Verts()[3].pos.z, -1, 1e-4f);
}

TEST_F(CursorTest, TextsItCannotMask) {
    NoticeCatcher notices;
    // Two letters, a half-unit space and two letters measure 4.5, more than the wrap width of 2.5,
    // so the text breaks into two lines.
    mText->SetWrapWidth(2.5f);
    mText->SetText("ab cd");
    mCursor->RecreateMask();
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"text must be one line"});
    EXPECT_EQ(mCursor->Mask(), nullptr);
    DrawAt(1);

    // An empty text reveals from 0, whatever the frame.
    mText->SetWrapWidth(0);
    mText->SetText("");
    mCursor->RecreateMask();
    DrawAt(3);
    // An empty text may or may not have a mask; if it has one, its width of 0 holds frame 3 at x =
    // 0.
    if (mCursor->Mask()) {
        EXPECT_EQ(mCursor->Mask()->LocalXfm().v.x, 0);
    }
    EXPECT_EQ(mCursor->Sprite()->Mesh()->LocalXfm().v.x, mCursor->StartX());

    // Without a font nothing is drawn or built.
    mText->SetFont(nullptr);
    mCursor->RecreateMask();
    EXPECT_EQ(mCursor->Mask(), nullptr);
    DrawAt(1);
}

// The blur goes first, so the loss of the sprite can be put down to it alone. The last draw runs
// with neither text nor blur left.
TEST_F(CursorTest, DeletedTextsAndTrailsTakeTheirPartsAlong) {
    delete mBlur;
    EXPECT_EQ(mCursor->Blur(), nullptr);
    EXPECT_EQ(mCursor->Sprite(), nullptr);
    delete mText;
    EXPECT_EQ(mCursor->Text(), nullptr);
    EXPECT_EQ(mCursor->Mask(), nullptr);
    EXPECT_EQ(mCursor->EndFrame(), 0);
    DrawAt(2);
}

TEST_F(CursorTest, RecordsAndCopies) {
    // Neither value matches what the fixture's cursor starts with, so the round trip cannot pass
    // on defaults.
    mCursor->SetMaskOffset(-0.25f);
    mCursor->SetStutter(0.5f);
    mCursor->SetFrame(2, 1);
    RndCursor *back = RoundTrip(mCursor, "back");
    EXPECT_EQ(back->Text(), mText);
    EXPECT_EQ(back->Blur(), mBlur);
    EXPECT_EQ(back->MaskOffset(), -0.25f);
    EXPECT_EQ(back->Stutter(), 0.5f);
    EXPECT_EQ(back->Frame(), 2);
    EXPECT_TRUE(back->Mask());
    EXPECT_TRUE(back->Sprite());

    // Revision 0 has no object part.
    Image old;
    // After the revision come the animatable part, the drawable part, and then the cursor's text
    // name, blur name, mask offset and stutter. The empty blur name is why no sprite is expected.
    old.Int(0).Int(RndAnimatable::ANIMATABLE_REV).Float(1).Int(0);
    old.Int(RndDrawable::DRAW_REV).Byte(1).Floats({0, 0, 0, 0}).Float(0);
    old.Str("text").Str("").Float(-0.5f).Float(0.25f);
    RndCursor *r0 = Make<RndCursor>("r0");
    r0->Load(old.Stream());
    EXPECT_TRUE(old.AllRead());
    EXPECT_EQ(r0->Text(), mText);
    EXPECT_EQ(r0->Sprite(), nullptr);
    EXPECT_EQ(r0->Stutter(), 0.25f);

    NoticeCatcher notices;
    Image newer;
    // The refused record must leave the cursor as the last load made it, with its stutter still at
    // 0.25.
    newer.Int(RndCursor::CURSOR_REV + 1).Float(9);
    r0->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Cursor"});
    EXPECT_EQ(r0->Stutter(), 0.25f);

    RndCursor *c = Make<RndCursor>("c");
    c->Copy(mCursor, Orv::kCopyFull);
    EXPECT_EQ(c->Text(), mText);
    EXPECT_EQ(c->Stutter(), 0.5f);
    EXPECT_TRUE(c->Mask());
    EXPECT_TRUE(c->Sprite());
    // The copy shares the text but has a sprite of its own, so two cursors do not move the same
    // one.
    EXPECT_NE(c->Sprite(), mCursor->Sprite());
}

}
