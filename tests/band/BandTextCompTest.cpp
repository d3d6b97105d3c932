/*
 * Runs the component that fits, aligns, kerns and jitters a string over a real text, and reads the
 * outcome from the text's mesh, transform and saved bytes. The fixture makes a font with known
 * letter sizes, a text on it and a TestComp over that text, whose SetText passes on a string
 * chosen by the test. Setters take a last flag: false just stores the value, true also shows the
 * string again. A test therefore sets several values quietly and lets the last call, or
 * UpdateText, build the mesh it then compares with the one Plain builds without jitter.
 */
#include "BandTestSupport.h"
#include "band/BandTextComp.h"
#include "render/Bitmap.h"
#include "render/Font.h"
#include "render/Tex.h"
#include "render/Text.h"
#include <cmath>
#include <cstring>

namespace {

// A component over a text of the test's own, showing a string of the test's choosing.
class TestComp : public BandTextComp {
public:
    explicit TestComp(RndText *t) : BandTextComp(t) {}
    // The component calls this whenever it shows its string, so mShown tells a test whether a
    // setter did so.
    void SetText() override {
        mShown++;
        SetLocalizedText(mStr.c_str());
    }
    using BandTextComp::CopyComp;
    std::string mStr = "abcd";
    int mShown = 0;
};

class BandTextCompTest : public BandTest {
protected:
    void SetUp() override {
        BandTest::SetUp();
        mFont = MakeFont();
        mText = Make<RndText>("comp.text");
        mText->SetFont(mFont);
        mComp.reset(new TestComp(mText));
    }
    void TearDown() override {
        // The component is built on a raw pointer to the text, so it goes before the base teardown
        // runs.
        mComp.reset();
        BandTest::TearDown();
    }
    // Letters and digits one unit wide on a cell two high; the space advances half.
    RndFont *MakeFont() {
        RndBitmap bm;
        // The pixel contents don't matter, as the tests look at geometry only.
        bm.Create(8, 8, 0, 32, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        RndTex *tex = Make<RndTex>("comp.tex");
        tex->SetBitmap(bm);
        RndMat *mat = Make<RndMat>("comp.mat");
        mat->SetDiffuseTex(tex);
        RndFont *f = Make<RndFont>("comp.font");
        f->SetMat(mat);
        // A sheet of 256 by 512 in cells of 16 by 32 has 16 columns and 16 rows, one cell for each
        // of the 256 codes set up below.
        f->SetBitmapSize(Vector2(16, 32), 256, 512);
        for (int c = 0; c < 256; c++) {
            // The low four bits of the code pick the column and the high four the row, as
            // fractions of the sheet: 'a' is 97, so column 1 and row 6, giving 0.0625 and 0.375.
            if (isalnum(c)) f->OwnCharInfo(c) = {(c % 16) / 16.0f, (c / 16) / 16.0f, 1, 1};
        }
        f->OwnCharInfo(' ') = {0, 0, 0, 0.5f};
        return f;
    }
    // Returns a copy, so a snapshot survives the next rebuild of the mesh. Four entries in a row
    // are one character's quad.
    std::vector<Vector3> Positions() const {
        std::vector<Vector3> out;
        for (const RndMesh::Vert &v : mText->Mesh()->Verts()) out.push_back(v.pos);
        return out;
    }
    // What the text builds for the string with no jitter at all.
    std::vector<Vector3> Plain(const char *str) {
        // A callback still attached would move the vertices of this build too. The component's
        // alignment is taken over so that a difference from its own mesh can come from jitter
        // alone.
        mText->SetJitterCallback(nullptr);
        mText->SetAlignment(mComp->Alignment());
        mText->SetText(str);
        return Positions();
    }
    // Quad q owns entries 4q to 4q + 3: quad 2 is the mean of entries 8 to 11.
    static Vector3 Centre(const std::vector<Vector3> &p, int quad) {
        Vector3 c;
        for (int i = 0; i < 4; i++) c += p[4 * quad + i];
        return c * 0.25f;
    }

    RndFont *mFont = nullptr;
    RndText *mText = nullptr;
    std::unique_ptr<TestComp> mComp;
};

// The length is passed along, so zero bytes within a record don't cut it short.
static std::string Bytes(const MemStream &s) { return std::string(s.Buffer(), s.BufferSize()); }

static float Dist(const Vector3 &a, const Vector3 &b) {
    Vector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

TEST_F(BandTextCompTest, ShowingTheSameStringWithTheSameSeedJittersAlike) {
    mComp->SetTextSize(1, false);
    std::vector<Vector3> plain = Plain("abcd");
    mComp->UpdateText();
    EXPECT_EQ(Positions(), plain) << "no jitter amounts leave the mesh as built";

    mComp->SetJitter(0.3f, 0.2f, 10, true);
    std::vector<Vector3> first = Positions();
    EXPECT_NE(first, plain);
    mComp->UpdateText();
    EXPECT_EQ(Positions(), first);
    // UpdateSeed moves the seed on by one, from 0 to 1 here, and shows the string again itself, so
    // no UpdateText is needed before reading the mesh.
    mComp->UpdateSeed();
    EXPECT_EQ(mComp->Seed(), 1);
    EXPECT_NE(Positions(), first);
    // The callback is ours only while a string is set: the text's own rebuilds are plain.
    mText->SetText("abcd");
    EXPECT_EQ(Positions(), plain);
}

TEST_F(BandTextCompTest, EachJitterAmountStaysInsideItsLimit) {
    mComp->SetTextSize(1, false);
    mComp->mStr = "abcdefgh";
    std::vector<Vector3> plain = Plain("abcdefgh");
    const struct {
        float x, z, rot;
    } cases[] = {{0, 0, 20}, {0.4f, 0, 0}, {0, 0.25f, 0}, {0.4f, 0.25f, 20}};
    for (const auto &c : cases) {
        mComp->SetJitter(c.x, c.z, c.rot, true);
        std::vector<Vector3> p = Positions();
        ASSERT_EQ(p.size(), plain.size());
        for (int q = 0; q < (int)p.size() / 4; q++) {
            Vector3 before = Centre(plain, q), after = Centre(p, q);
            // The quad turns about its centre: its corners keep their distances from it (as far
            // as the table sine is a true one).
            for (int i = 0; i < 4; i++) {
                EXPECT_NEAR(Dist(p[4 * q + i], after), Dist(plain[4 * q + i], before), 2e-3f) << c.rot;
                EXPECT_FLOAT_EQ(p[4 * q + i].y, plain[4 * q + i].y);
            }
            // The centre moves by the drawn shift turned with the quad: within the amounts on
            // each axis when nothing turns, within their diagonal when it does.
            if (c.rot == 0) {
                EXPECT_LE(std::fabs(after.x - before.x), c.x + 1e-5f);
                EXPECT_LE(std::fabs(after.z - before.z), c.z + 1e-5f);
            }
            // For 0.4 and 0.25 the diagonal is sqrt(0.16 + 0.0625), about 0.472; the one percent
            // on top covers the table sine.
            EXPECT_LE(Dist(after, before), std::sqrt(c.x * c.x + c.z * c.z) * 1.01f + 1e-5f);
            if (c.rot == 0) {
                // No turn: the shape moves as one.
                Vector3 d = p[4 * q] - plain[4 * q];
                for (int i = 1; i < 4; i++) EXPECT_NEAR(Dist(p[4 * q + i] - plain[4 * q + i], d), 0, 1e-5f);
            } else {
                // The turn is the change in direction of the edge from corner 0 to corner 1 in the
                // xz plane. The difference isn't wrapped, so the edge must not point near minus x,
                // where atan2 jumps by a full turn.
                float ang = std::atan2(p[4 * q + 1].z - p[4 * q].z, p[4 * q + 1].x - p[4 * q].x) -
                            std::atan2(plain[4 * q + 1].z - plain[4 * q].z, plain[4 * q + 1].x - plain[4 * q].x);
                EXPECT_LE(std::fabs(ang) * 180 / 3.14159265f, c.rot + 0.5f);
            }
        }
    }
}

TEST_F(BandTextCompTest, AShortTailOfVerticesIsLeftAlone) {
    mComp->SetTextSize(1, false);
    mComp->UpdateText();
    RndMesh::VertVector &v = mText->Mesh()->Verts();
    // This is the number of vertices, so it is also the index of the first one added below.
    int quads = v.size();
    v.resize(quads + 3);
    for (int i = 0; i < 3; i++) v[quads + i].pos.Set(5.0f + i, 0, 1);
    mComp->SetJitter(0.5f, 0.5f, 30, false);
    // Called directly on the mesh, because showing the string again would rebuild it without the
    // three extra vertices.
    mComp->OnJitter(mText->Mesh());
    for (int i = 0; i < 3; i++) EXPECT_EQ(v[quads + i].pos, Vector3(5.0f + i, 0, 1));
}

TEST_F(BandTextCompTest, SettersStoreWhatTheyShould) {
    mComp->SetJitter(-2, 1, -5, false);
    EXPECT_EQ(mComp->JitterX(), 2);
    EXPECT_EQ(mComp->JitterZ(), 1);
    EXPECT_EQ(mComp->JitterRot(), 5);
    int shown = mComp->mShown;
    // A size of zero or less is refused before anything is shown: the default 30 stays and the
    // count doesn't move, although the flag asks for a showing.
    mComp->SetTextSize(0, true);
    mComp->SetTextSize(-3, true);
    EXPECT_EQ(mComp->TextSize(), 30);
    EXPECT_EQ(mComp->mShown, shown);
    mComp->SetAllCaps(true, false);
    EXPECT_EQ(mText->GetCapsMode(), RndText::kForceUpper);
    mComp->SetAllCaps(false, true);
    EXPECT_EQ(mText->GetCapsMode(), RndText::kCapsModeNone);
    EXPECT_EQ(mComp->mShown, shown + 1);
}

TEST_F(BandTextCompTest, TheFontKeepsItsOwnKerningAfterAString) {
    mFont->SetBaseKerning(0.25f);
    mComp->SetTextSize(1, false);
    mComp->SetBaseKerning(1, true);
    // The component puts its kerning of 1 on the font for the layout and the old 0.25 back
    // afterwards, so other texts on that font aren't affected.
    EXPECT_EQ(mFont->BaseKerning(), 0.25f);
    // The wider kerning was there while the string was laid out.
    float kerned = mText->MaxLineWidth();
    mText->SetText("abcd");
    EXPECT_GT(kerned, mText->MaxLineWidth());
}

TEST_F(BandTextCompTest, FittingScalesTheTextIntoTheBox) {
    // At size 1 "abcd" is 4 wide and one line, 1, high.
    const struct {
        // Shrinking takes one factor for both axes, the least of 1, width / 4 and height / 1: a
        // box of 8 by 0.5 gives 0.5. Stretching treats each axis by itself, so the same box gives
        // 8 / 4 = 2 and 0.5. A height of 0 leaves z at 1.
        BandTextComp::FitTextType type;
        float width, height;
        float sx, sz;
    } cases[] = {
        {BandTextComp::kFitShrink, 10, 5, 1, 1},  {BandTextComp::kFitShrink, 2, 5, 0.5f, 0.5f},
        {BandTextComp::kFitShrink, 8, 0.5f, 0.5f, 0.5f}, {BandTextComp::kFitStretch, 8, 0.5f, 2, 0.5f},
        {BandTextComp::kFitStretch, 8, 0, 2, 1},  {BandTextComp::kFitStretch, 2, 4, 0.5f, 4},
        {BandTextComp::kFitNone, 2, 1, 1, 1},
    };
    mComp->SetTextSize(1, false);
    mText->LocalXfm().v.Set(3, 0, 7);
    for (const auto &c : cases) {
        // From a fitted scale: type 0 must put it back.
        mText->LocalXfm().m.x.Set(3, 0, 0);
        mComp->SetFitText(c.type, false);
        mComp->SetSize(c.width, c.height, true);
        const Transform &x = mText->LocalXfm();
        EXPECT_FLOAT_EQ(x.m.x.x, c.sx) << c.type << " " << c.width << " " << c.height;
        EXPECT_FLOAT_EQ(x.m.z.z, c.sz) << c.type << " " << c.width << " " << c.height;
        EXPECT_EQ(x.m.y, Vector3(0, 1, 0));
        EXPECT_EQ(x.v, Vector3(3, 0, 7));
    }
    // Nothing to fit: the scale stays as it was.
    mText->LocalXfm().m.x.Set(3, 0, 0);
    mComp->mStr = "";
    mComp->SetFitText(BandTextComp::kFitStretch, true);
    EXPECT_EQ(mText->LocalXfm().m.x.x, 3);
}

TEST_F(BandTextCompTest, TheBoxFollowsTheAlignment) {
    mText->LocalXfm().v.Set(10, 2, 20);
    mComp->SetSize(100, 40, false);
    const struct {
        RndText::Alignment align;
        // The alignment names the point of the box that lies on the text's position (10, 2, 20).
        // Centred, the 100 by 40 box starts at 10 - 50 = -40 and 20 - 20 = 0; by its top left
        // corner it starts at x 10 and z 20 - 40 = -20.
        Vector3 min;
    } cases[] = {{RndText::kMiddleCenter, {-40, 2, 0}},
                 {RndText::kTopLeft, {10, 2, -20}},
                 {RndText::kBottomRight, {-90, 2, 20}}};
    for (const auto &c : cases) {
        mComp->SetAlignment(c.align, false);
        Box b = mComp->FitBox();
        EXPECT_EQ(b.min, c.min) << c.align;
        EXPECT_EQ(b.max, c.min + Vector3(100, 0, 40)) << c.align;
    }
}

TEST_F(BandTextCompTest, TheRecordHoldsEveryFieldInOrder) {
    mComp->SetFitText(BandTextComp::kFitShrink, false);
    mComp->SetSize(120, 30, false);
    mComp->SetLeading(1.5f, false);
    mComp->SetAlignment(RndText::kTopLeft, false);
    mComp->UpdateSeed();
    mComp->SetJitter(1, 2, 3, false);
    mComp->SetAllCaps(true, false);
    mComp->SetBaseKerning(0.5f, false);
    mComp->SetTextSize(12, false);
    mComp->SetWrapWidth(250, false);
    MemStream s;
    mComp->Save(s);
    Image im;
    // The fit type, size, leading, alignment, seed and jitter amounts take 36 bytes, the caps byte
    // is the 37th, and kerning, text size and wrap width bring the record to 49.
    im.Int(2).Floats({120, 30, 1.5f}).Int(0x11).Int(1).Floats({1, 2, 3}).Byte(1).Floats({0.5f, 12, 250});
    std::string want = Bytes(im.Stream());
    EXPECT_EQ(Bytes(s), want);

    TestComp back(mText);
    s.Seek(0, BinStream::kSeekBegin);
    // The component's record carries no revision of its own, so LoadFields starts right at the fit
    // type.
    back.LoadFields(s);
    MemStream again;
    back.Save(again);
    EXPECT_EQ(Bytes(again), want);
    TestComp copy(mText);
    copy.CopyComp(*mComp);
    MemStream copied;
    copy.Save(copied);
    EXPECT_EQ(Bytes(copied), want);
}

} // namespace
