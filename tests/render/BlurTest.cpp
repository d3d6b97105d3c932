/*
 * Draws an RndBlur over a mesh that records instead of rendering, and checks which trailing copies
 * appear and with what alpha. DrawAt moves the mesh, draws through the blur and returns the alphas
 * of the copies; ExpectAlphas compares them with the wanted list. The blur's history carries over
 * from one draw to the next, so the order of DrawAt calls within a test is part of its
 * expectations. The last test covers clamping through messages and through records of several
 * revisions.
 */
#include "RndTestSupport.h"
#include "render/Blur.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"

namespace {

// A mesh that records, for every draw, its material's alpha and depth mode and where it stood.
class TrailMesh : public RndMesh {
public:
    struct Drawn {
        float alpha;
        int zmode;
        float x;
    };
    // The values are copied at the moment of the call because the blur alters the shared material
    // and the transform for each copy and puts them back afterwards; reading them after Draw would
    // show only the restored state.
    void DrawShowing(DrawType type) override { drawn.push_back({Mat()->GetColor().a, (int)Mat()->GetZMode(), WorldXfm().v.x}); }
    std::vector<Drawn> drawn;
};

class BlurTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mMat = Make<RndMat>("trail.mat");
        mMesh = Make<TrailMesh>("mesh");
        mMesh->SetMat(mMat);
        mBlur = Make<RndBlur>("blur");
        mBlur->SetMesh(mMesh);
    }
    // One draw with the mesh at x; the alphas of the copies drawn after the mesh itself.
    std::vector<float> DrawAt(float x) {
        mMesh->SetLocalXfm(Translation(x, 0, 0));
        // Empties the recording first, so index 0 is the mesh itself and the copies start at 1.
        mMesh->drawn.clear();
        mBlur->Draw(RndDrawable::kDrawNormal);
        EXPECT_FALSE(mMesh->drawn.empty());
        EXPECT_EQ(mMesh->drawn[0].x, x);
        std::vector<float> alphas;
        for (size_t i = 1; i < mMesh->drawn.size(); i++) alphas.push_back(mMesh->drawn[i].alpha);
        return alphas;
    }
    static void ExpectAlphas(const std::vector<float> &got, const std::vector<float> &want, int draw) {
        // A failed ASSERT returns from this helper only, which keeps the loop below from indexing
        // past a shorter list; the calling test goes on.
        ASSERT_EQ(got.size(), want.size()) << "draw " << draw;
        for (size_t i = 0; i < want.size(); i++) EXPECT_FLOAT_EQ(got[i], want[i]) << "draw " << draw << " copy " << i;
    }

    RndMat *mMat;
    TrailMesh *mMesh;
    RndBlur *mBlur;
};

TEST_F(BlurTest, AMovingObjectTrailsCopiesOfFallingAlpha) {
    mBlur->SetLength(4);
    // Copy k gets alpha 1 - k / 4. The newest of the four entries is where the mesh stands now and
    // draws no copy, so a full history gives three copies: 0.75, 0.5 and 0.25.
    std::vector<std::vector<float>> want = {{}, {0.75f}, {0.75f, 0.5f}, {0.75f, 0.5f, 0.25f}, {0.75f, 0.5f, 0.25f},
                                            {0.75f, 0.5f, 0.25f}};
    for (int i = 0; i < (int)want.size(); i++) ExpectAlphas(DrawAt((float)i), want[i], i);
    EXPECT_EQ(mBlur->History().size(), 4u);
    EXPECT_EQ(mMat->GetColor().a, 1.0f);
    EXPECT_EQ(mMesh->WorldXfm().v.x, 5.0f);
    // Standing still, the copies where it stood last go as the history fills with where it
    // stands now, which draw none.
    std::vector<std::vector<float>> still = {{0.5f, 0.25f}, {0.25f}, {}, {}, {}};
    for (int i = 0; i < (int)still.size(); i++) ExpectAlphas(DrawAt(5), still[i], 10 + i);
}

TEST_F(BlurTest, ARateAddsEntriesEveryFewDraws) {
    mBlur->SetLength(4);
    mBlur->SetRate(2);
    mBlur->SetFalloff(0.5f);
    // Falloff 0.5: step 0.125; between entries the copies start half a step higher.
    std::vector<std::vector<float>> want = {{}, {0.4375f}, {0.375f}, {0.4375f, 0.3125f}, {0.375f, 0.25f},
                                            {0.4375f, 0.3125f, 0.1875f}};
    for (int i = 0; i < (int)want.size(); i++) ExpectAlphas(DrawAt((float)i), want[i], i);
}

TEST_F(BlurTest, CopiesTestDepthWithoutWritingItAndTheModeComesBack) {
    struct Case {
        RndMat::ZMode mode;
        int copies;
    } cases[] = {{RndMat::kZModeDisable, 0}, {RndMat::kZModeNormal, 2}};
    for (const Case &c : cases) {
        mMat->SetZMode(c.mode);
        // Two entries leave room for one copy whatever the previous round left behind, so exactly
        // two draws are recorded.
        mBlur->SetLength(2);
        DrawAt(0);
        DrawAt(1);
        ASSERT_EQ(mMesh->drawn.size(), 2u);
        EXPECT_EQ(mMesh->drawn[0].zmode, c.mode);
        EXPECT_EQ(mMesh->drawn[1].zmode, c.copies);
        EXPECT_EQ(mMat->GetZMode(), c.mode);
    }
}

TEST_F(BlurTest, LengthAndRateClampInMessagesAndRecords) {
    mBlur->SetLength(3);
    // These draws put entries into the history, so finding it empty after the negative length
    // means something.
    DrawAt(0);
    DrawAt(1);
    Send(mBlur, "(set_length -3)");
    EXPECT_EQ(mBlur->Length(), 0);
    EXPECT_TRUE(mBlur->History().empty());
    ExpectAlphas(DrawAt(2), {}, 2);
    Send(mBlur, "(set_rate 0)");
    EXPECT_EQ(mBlur->Rate(), 1);
    Send(mBlur, "(set_falloff 0.5)");
    EXPECT_EQ(mBlur->Falloff(), 0.5f);

    mBlur->SetLength(5);
    mBlur->SetRate(3);
    RndBlur *back = RoundTrip(mBlur, "back");
    EXPECT_EQ(back->Mesh(), mMesh);
    EXPECT_EQ(back->Length(), 5);
    EXPECT_EQ(back->Rate(), 3);
    EXPECT_EQ(back->Falloff(), 0.5f);

    MemStream draw;
    // Writes only the drawable part of the record, which the loop below places inside hand-built
    // images of several revisions.
    mBlur->RndDrawable::Save(draw);
    struct Case {
        int rev, length, rate;
        int wantLength, wantRate;
    } cases[] = {{0, -5, 0, 0, 1}, {2, 7, -2, 7, 1}, {3, 2, 4, 2, 4}};
    for (const Case &c : cases) {
        Image im;
        im.Int(c.rev);
        // The layout grows with the revision: falloff arrives with 1, a string with 2, the object
        // part with 3. A field read for the wrong revision would shift the rest, which AllRead
        // would show.
        if (c.rev >= 3) im.ObjectPart();
        for (int i = 0; i < draw.BufferSize(); i++) im.Byte(draw.Buffer()[i]);
        im.Str("mesh").Int(c.length).Int(c.rate);
        if (c.rev >= 1) im.Float(0.25f);
        if (c.rev >= 2) im.Str("");
        RndBlur *b = Make<RndBlur>(MakeString("b%d", c.rev));
        b->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_EQ(b->Length(), c.wantLength) << c.rev;
        EXPECT_EQ(b->Rate(), c.wantRate) << c.rev;
    }
    NoticeCatcher notices;
    Image newer;
    // The image holds nothing after the revision, so Load has to give up before reading further.
    newer.Int(4);
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Blur"});
}

}
