#include "WorldTestSupport.h"
#include "math/Rot.h"
#include "world/LightPreset.h"
#include "render/Env.h"
#include "render/Flare.h"
#include "render/Mesh.h"

namespace {

class SpotlightTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mSpot = Make<Spotlight>("spot", mVenue);
        mTarget = Marker("t", Vector3(0, 10, 0));
        mSpot->SetProperty(Symbol("target"), DataNode(mTarget));
    }
    Vector3 Aim() { return mSpot->WorldXfm().m.y; }
    void Move(RndTransformable *t, const Vector3 &at) {
        Transform x = t->LocalXfm();
        x.v = at;
        t->SetLocalXfm(x);
    }
    Spotlight *mSpot = nullptr;
    RndTransformable *mTarget = nullptr;
};

TEST_F(SpotlightTest, TheFirstAimSnapsAndLaterOnesAreDamped) {
    mSpot->SetProperty(Symbol("damping_constant"), DataNode(0.5f));
    Clock(0, 0);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    Move(mTarget, Vector3(0, 0, -10));
    // A second at 0.5: half the turn from +y to -z.
    Clock(1, 0);
    Clock(2, 0);
    mSpot->Poll();
    float h = std::sqrt(0.5f);
    EXPECT_TRUE(Near(Aim(), Vector3(0, h, -h), 1e-3f));
    // Undamped, it turns all the way at once.
    mSpot->SetProperty(Symbol("damping_constant"), DataNode(1.0f));
    Move(mTarget, Vector3(0, 0, -11));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, -1)));
}

TEST_F(SpotlightTest, DarkLampsAndUnmovedTargetsAreLeftAlone) {
    mSpot->Poll();
    // The lamp moves, the target does not: no new aim.
    Move(mSpot, Vector3(5, 0, 0));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    // Dark, it does not aim even when the target moves.
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 0);
    Move(mTarget, Vector3(5, 0, 10));
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0)));
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, 1)));
}

TEST_F(SpotlightTest, DirectionsWithoutLengthOrUpKeepTheRotation) {
    const Vector3 kAts[] = {Vector3(0, 0, 0), Vector3(7, 0, 0), Vector3(-3, 0, 0)};
    for (const Vector3 &at : kAts) {
        SCOPED_TRACE(at.x);
        RndTransformable *t = Marker("odd", at);
        Orv::Matrix3 m;
        m.Identity();
        m.x.x = 42;
        EXPECT_FALSE(mSpot->CalculateDirection(t, m));
        EXPECT_EQ(m.x.x, 42);
        delete t;
    }
    // A lamp aimed at itself keeps its rotation and stays finite.
    mSpot->SetProperty(Symbol("target"), DataNode(mSpot));
    mSpot->Poll();
    EXPECT_TRUE(std::isfinite(Aim().x));
}

TEST_F(SpotlightTest, PresetsBlendTheRotationInAtTheNextPoll) {
    LightPreset::SpotlightEntry e(mSpot);
    e.mIntensity = 0;
    e.mColor = 0xff0000;
    Orv::Matrix3 down;
    MakeRotMatrix(Vector3(0, 0, -1), Vector3(0, 1, 0), down);
    e.mDirection.Set(down);
    mSpot->AnimateFromPreset(e, 0.5f);
    EXPECT_FLOAT_EQ(mSpot->Intensity(), 0.5f);
    EXPECT_FLOAT_EQ(mSpot->Color().b, 1);
    EXPECT_FLOAT_EQ(mSpot->Color().r, 0.5f);
    EXPECT_EQ(mSpot->Target(), mTarget); // taken over only at 1
    Vector3 before = Aim();
    mSpot->AnimateFromPreset(e, 1);
    EXPECT_TRUE(Near(Aim(), before)); // not yet
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 0, -1), 1e-3f));
    EXPECT_EQ(mSpot->Target(), nullptr);
    // An entry whose direction is not valid turns the lamp to the identity and loses the target.
    e.mFlags &= ~2;
    mSpot->AnimateFromPreset(e, 1);
    mSpot->SetColorIntensity(Orv::Color(1, 1, 1, 1), 1);
    mSpot->Poll();
    EXPECT_TRUE(Near(Aim(), Vector3(0, 1, 0), 1e-3f));
    EXPECT_FALSE(mSpot->TargetFound());
}

TEST_F(SpotlightTest, EditsPropagateIntoThePresetsOfItsDirectory) {
    LightPreset *p = Make<LightPreset>("preset", mVenue);
    p->AddSpotlight(mSpot, true);
    LightPreset::sLoading = true;
    p->mKeyframes.push_back(LightPreset::Keyframe(p));
    LightPreset::sLoading = false;
    p->mKeyframes[0].mSpotlightEntries.assign(1, LightPreset::SpotlightEntry(p));
    mSpot->SetColorIntensity(Orv::Color(0, 1, 0, 1), 0.5f);
    Msg(mSpot, "(propogate_coloring_to_presets)");
    const LightPreset::SpotlightEntry &e = p->mKeyframes[0].mSpotlightEntries[0];
    EXPECT_EQ(e.mColor, 0x00ff00u);
    EXPECT_EQ(e.mIntensity, 127);
    EXPECT_EQ(e.mTarget.Ptr(), nullptr);
    Msg(mSpot, "(propogate_targeting_to_presets)");
    EXPECT_EQ(e.mTarget.Ptr(), mTarget);
    EXPECT_EQ(e.mDirection, Orv::Quat(0, 0, 0, 0));
}

// A spotlight record of revision `rev` with one cone 40 long, target `target`, colour (0.5, 0.25,
// 1) at intensity 0.5 and `mat` for every material; fields the revision lacks are not written.
Image SpotRecord(int rev, const char *target, const char *mat) {
    Image im;
    im.Int(rev).ObjectPart();
    im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
    WriteTransPart(im);
    im.Float(12).Float(0.5f).Int(1);
    im.Byte(1).Floats({40, 30, 4, 0.1f, 0.3f, 0.5f}).Str(mat);
    if (rev == 18) im.Str("dropped");
    im.Float(2);
    if (rev < 10) im.Floats({9, 9, 9, 9});
    im.Floats({0, 0});
    im.Str("").Str(target).Float(3).Floats({0.5f, 0.25f, 1, 0.2f});
    if (rev >= 10) im.Float(0.5f);
    im.Str(mat);
    if (rev == 18) im.Str("spot18.mat");
    im.Float(0.75f).Str("");
    if (rev >= 11) {
        im.Str(mat);
        if (rev == 18) im.Str("flare18.mat");
        im.Floats({2, 3}).Floats({10, 20}).Int(4).Float(6);
    }
    if (rev >= 14) im.Byte(0);
    if (rev >= 15) im.Byte(0);
    if (rev >= 12) {
        im.Float(7).Float(8).Str(mat);
        if (rev == 18) im.Str("lens18.mat");
    }
    if (rev >= 13) im.Int(1).Str("extra");
    if (rev >= 16) im.Byte(1);
    if (rev >= 17) im.Byte(0);
    return im;
}

TEST_F(SpotlightTest, RecordsOfEveryRevisionReadWhole) {
    RndMat *mat = Make<RndMat>("beam.mat", mVenue);
    Make<TestDraw>("extra", mVenue);
    for (int rev = 9; rev <= Spotlight::REV; rev++) {
        SCOPED_TRACE(rev);
        Spotlight *s = Make<Spotlight>("loaded", mVenue);
        Image im = SpotRecord(rev, "t", "beam.mat");
        s->Load(im.Stream());
        EXPECT_TRUE(im.AllRead());
        ASSERT_EQ(s->Beams().size(), 1u);
        EXPECT_TRUE(s->Beams()[0].mIsCone);
        EXPECT_EQ(s->Beams()[0].mLength, 40);
        EXPECT_EQ(s->Beams()[0].mMat.Ptr(), mat);
        ASSERT_TRUE(s->Beams()[0].mBeam); // generated after loading
        EXPECT_EQ(s->Target(), mTarget);
        EXPECT_TRUE(s->TargetFound());
        EXPECT_EQ(s->Color().a, 1); // the stored alpha is not kept
        EXPECT_EQ(s->Intensity(), rev >= 10 ? 0.5f : 1.0f);
        EXPECT_EQ(s->Flare()->Steps(), rev >= 11 ? 4 : 1);
        EXPECT_EQ(s->Flare()->Mat(), rev >= 11 ? mat : nullptr);
        EXPECT_EQ(s->LensMaterial(), rev >= 12 ? mat : nullptr);
        EXPECT_EQ(s->AdditionalObjects().size(), rev >= 13 ? 1 : 0);
        EXPECT_EQ(s->TargetShadow(), rev >= 16);
        EXPECT_EQ(s->AnimateFromPreset(), rev < 17);
        DataNode flare = *s->Property(Symbol("flare_enabled"));
        EXPECT_EQ(flare.Int(), rev >= 14 ? 0 : 1);
        EXPECT_EQ(s->Flare()->Disabled(), rev >= 14);
        delete s;
    }
    // Saved and read back whole.
    Spotlight *a = Make<Spotlight>("a", mVenue);
    Image im = SpotRecord(20, "t", "beam.mat");
    a->Load(im.Stream());
    a->SetColorIntensity(Orv::Color(1, 0, 0, 0.5f), 2);
    MemStream rec;
    a->Save(rec);
    Spotlight *back = Make<Spotlight>("back", mVenue);
    rec.Seek(0, BinStream::kSeekBegin);
    back->Load(rec);
    EXPECT_TRUE(rec.Eof());
    EXPECT_EQ(back->Color().r, 1);
    EXPECT_EQ(back->Intensity(), 2);
    EXPECT_EQ(back->Flare()->Range().y, 20);
    EXPECT_EQ(back->Beams()[0].mOffset, 2);
    EXPECT_EQ(back->Target(), mTarget);
}

TEST_F(SpotlightTest, OldRecordsMakeMaterialsByNameAndLoseMissingTargets) {
    Spotlight *s = Make<Spotlight>("loaded", mVenue);
    NoticeCatcher notices;
    Image im = SpotRecord(18, "nobody", "missing.mat");
    s->Load(im.Stream());
    EXPECT_TRUE(im.AllRead());
    EXPECT_EQ(s->Target(), nullptr);
    EXPECT_FALSE(s->TargetFound());
    ASSERT_TRUE(s->SpotMaterial());
    EXPECT_STREQ(s->SpotMaterial()->Name(), "spot18.mat");
    EXPECT_STREQ(s->LensMaterial()->Name(), "lens18.mat");
    ASSERT_TRUE(s->Flare()->Mat());
    EXPECT_STREQ(s->Flare()->Mat()->Name(), "flare18.mat");
    // The beam's second name is only read past.
    EXPECT_EQ(s->Beams()[0].mMat.Ptr(), nullptr);
    // Without a target nothing but the light can is drawn, even in the highlight draw.
    TakeLog();
    s->DrawShowing(RndDrawable::kDrawHighlight);
    EXPECT_TRUE(Starting(TakeLog(), "mesh").empty());
    for (int rev : {8, 21}) {
        Image bad = SpotRecord(20, "", "");
        MemStream &st = bad.Stream();
        st << rev;
        st.Seek(0, BinStream::kSeekBegin);
        EXPECT_FAILS_WITH(s->Load(st), rev > 20 ? "Spotlight: not forward compatable!" : "Unsupported spotlight version");
    }
}

TEST_F(SpotlightTest, ColourIsPackedAsAnInteger) {
    mSpot->SetProperty(Symbol("color"), DataNode(255));
    EXPECT_EQ(mSpot->Color(), Orv::Color(1, 0, 0, 1));
    EXPECT_EQ(mSpot->Property(Symbol("color"))->Int(), 255);
    mSpot->SetProperty(Symbol("color"), DataNode(0x8040ff));
    EXPECT_EQ(mSpot->Property(Symbol("color"))->Int(), 0x8040ff);
    mSpot->SetProperty(Symbol("intensity"), DataNode(0.5f));
    EXPECT_EQ(mSpot->EffectiveColor().r, 0.5f);
}

TEST_F(SpotlightTest, TheFloorSpotLiesWhereTheAimMeetsTheFloor) {
    RndMat *mat = Make<RndMat>("floor.mat", mVenue);
    Move(mSpot, Vector3(0, 0, 20));
    Move(mTarget, Vector3(0, 20, 0));
    mSpot->SetProperty(Symbol("spot_height"), DataNode(0.0f));
    mSpot->SetProperty(Symbol("spot_material"), DataNode(mat));
    mSpot->Poll();
    RndMesh *floor = mSpot->FloorSpotMesh();
    ASSERT_TRUE(floor);
    EXPECT_TRUE(Near(floor->LocalXfm().v, Vector3(0, 20, 0), 1e-3f));
    // Stretched along the beam by 1 / sin 45 degrees, across it by the scale.
    EXPECT_NEAR(Length(floor->LocalXfm().m.y), 30 * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(Length(floor->LocalXfm().m.x), 30, 1e-3f);
    // Straight down the spot is round, under the lamp.
    Move(mTarget, Vector3(0, 0, 0));
    mSpot->Poll();
    EXPECT_TRUE(Near(floor->LocalXfm().v, Vector3(0, 0, 0), 1e-3f));
    EXPECT_NEAR(Length(floor->LocalXfm().m.y), 30, 1e-3f);
    // Level with the lamp: left where it was, nothing infinite.
    Move(mTarget, Vector3(0, 20, 20));
    mSpot->Poll();
    EXPECT_TRUE(Near(floor->LocalXfm().v, Vector3(0, 0, 0), 1e-3f));
}

// Records the shared environment's ambient colour each time it is drawn.
class AmbientDraw : public RndDrawable {
public:
    void Highlight() override {}
    void DrawShowing(DrawType) override {
        seen.push_back(RndEnviron::sCurrent ? RndEnviron::sCurrent->AmbientColor() : Orv::Color(-1, -1, -1, -1));
    }
    std::vector<Orv::Color> seen;
};

class SpotlightDrawTest : public SpotlightTest {
protected:
    // A lamp of colour c with a lens, a beam and a floor spot whose materials carry its name, and
    // an additional object that notes the ambient colour.
    Spotlight *Lamp(const char *name, const Orv::Color &c) {
        Spotlight *s = Make<Spotlight>(name, mVenue);
        s->SetProperty(Symbol("target"), DataNode(mTarget));
        std::string n(name);
        s->SetProperty(Symbol("lens_material"), DataNode(Make<RndMat>((n + ".lens").c_str(), mVenue)));
        s->SetProperty(Symbol("spot_material"), DataNode(Make<RndMat>((n + ".floor").c_str(), mVenue)));
        s->Beams().push_back(Spotlight::BeamDef(s));
        s->Beams()[0].mMat = Make<RndMat>((n + ".beam").c_str(), mVenue);
        s->Generate();
        AmbientDraw *extra = new AmbientDraw;
        extra->SetName((n + ".extra").c_str(), mVenue);
        s->AdditionalObjects().push_back(extra);
        mExtras.push_back(extra);
        s->SetColorIntensity(c, 1);
        return s;
    }
    // The materials of the meshes drawn, in order.
    std::vector<std::string> Drawn() {
        std::vector<std::string> out;
        for (const std::string &l : Starting(TakeLog(), "mesh")) {
            size_t q = l.find("\" \"");
            out.push_back(l.substr(q + 3, l.find('"', q + 3) - q - 3));
        }
        return out;
    }
    std::vector<AmbientDraw *> mExtras;
};

TEST_F(SpotlightDrawTest, TheVenueDrawsEachColourGroupPartByPart) {
    Spotlight *a = Lamp("a", Orv::Color(1, 0, 0, 1));
    Lamp("b", Orv::Color(1, 0, 0, 0.5f)); // differs only in alpha: the same group
    Lamp("c", Orv::Color(0, 0, 1, 1));
    Spotlight *hidden = Lamp("d", Orv::Color(0, 0, 1, 1));
    hidden->SetShowing(false);
    RndEnviron *before = RndEnviron::sCurrent;
    TakeLog();
    Spotlight::DrawWorld(mVenue, RndDrawable::kDrawNormal);
    std::vector<std::string> drawn = Drawn();
    EXPECT_EQ(RndEnviron::sCurrent, before);
    ASSERT_EQ(drawn.size(), 9u);
    // Whichever group comes first, each draws its lenses, then beams, then floor spots.
    bool redFirst = drawn[0][0] != 'c';
    std::vector<std::string> red = {"?.lens", "?.lens", "?.beam", "?.beam", "?.floor", "?.floor"};
    std::vector<std::string> blue = {"c.lens", "c.beam", "c.floor"};
    std::vector<std::string> redDrawn(drawn.begin() + (redFirst ? 0 : 3), drawn.begin() + (redFirst ? 6 : 9));
    std::vector<std::string> blueDrawn(drawn.begin() + (redFirst ? 6 : 0), drawn.begin() + (redFirst ? 9 : 3));
    EXPECT_EQ(blueDrawn, blue);
    for (size_t i = 0; i < red.size(); i++) {
        EXPECT_EQ(redDrawn[i].substr(1), red[i].substr(1)) << i;
        EXPECT_NE(redDrawn[i][0], 'c');
    }
    EXPECT_NE(redDrawn[0][0], redDrawn[1][0]);
    // The additional objects see their group's first key as the ambient colour.
    ASSERT_EQ(mExtras[0]->seen.size(), 1u);
    EXPECT_EQ(mExtras[0]->seen[0].r, 1);
    EXPECT_EQ(mExtras[0]->seen[0].b, 0);
    EXPECT_EQ(mExtras[2]->seen[0].b, 1);
    EXPECT_TRUE(mExtras[3]->seen.empty());
    // In a venue a lamp's own normal draw leaves the rest to the venue.
    a->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(SpotlightDrawTest, ItsOwnDrawTintsByItsColourAndStopsAtLampsDrawingEachOther) {
    Spotlight *a = Lamp("a", Orv::Color(0, 1, 0, 1));
    Spotlight *b = Lamp("b", Orv::Color(1, 0, 0, 1));
    a->SetColorIntensity(Orv::Color(0, 1, 0, 1), 0.5f);
    a->AdditionalObjects().push_back(b);
    b->AdditionalObjects().push_back(a);
    TakeLog();
    a->DrawShowing(RndDrawable::kDrawHighlight);
    std::vector<std::string> drawn = Drawn();
    std::vector<std::string> want = {"b.lens", "b.beam", "b.floor", "a.lens", "a.beam", "a.floor"};
    EXPECT_EQ(drawn, want);
    ASSERT_EQ(mExtras[0]->seen.size(), 1u);
    EXPECT_EQ(mExtras[0]->seen[0].g, 0.5f);
    // Dark, the highlight still draws everything.
    a->SetColorIntensity(Orv::Color(0, 1, 0, 1), 0);
    a->AdditionalObjects().clear();
    a->DrawShowing(RndDrawable::kDrawHighlight);
    EXPECT_EQ(Drawn().size(), 3u);
}

TEST_F(SpotlightDrawTest, ColoursOutOfRangeKeepTheTableWholeAndTheDrawEnding) {
    Spotlight *a = Lamp("a", Orv::Color(std::nanf(""), 1, 0, 1));
    Lamp("b", Orv::Color(1000, 0, 0, 1));
    // A key that is not a number: the old entry is still found and replaced.
    a->SetColorIntensity(Orv::Color(std::nanf(""), 0.5f, 0, 1), 1);
    int entries = 0;
    for (auto &e : mVenue->ColorSpots()) entries += e.second == a;
    EXPECT_EQ(entries, 1);
    TakeLog();
    Spotlight::DrawWorld(mVenue, RndDrawable::kDrawNormal);
    EXPECT_EQ(Drawn().size(), 6u);
}

TEST_F(SpotlightDrawTest, PickingHitsTheBeamOfALitLamp) {
    Spotlight *a = Lamp("a", Orv::Color(1, 1, 1, 1));
    a->Beams()[0].mIsCone = true;
    a->Generate();
    mSpot->Poll();
    a->Poll();
    // The lamp at the origin shines along +y at the target; a segment across the cone 50 out.
    Segment across(Vector3(-100, 50, 0), Vector3(100, 50, 0));
    float dist;
    Plane plane;
    EXPECT_EQ(a->CollideShowing(across, dist, plane), a);
    Segment beside(Vector3(-100, 50, 200), Vector3(100, 50, 200));
    EXPECT_EQ(a->CollideShowing(beside, dist, plane), nullptr);
    a->SetColorIntensity(Orv::Color(1, 1, 1, 1), 0);
    EXPECT_EQ(a->CollideShowing(across, dist, plane), nullptr);
    EXPECT_EQ(a->CollidePlane(Plane()), -1);
}

} // namespace
