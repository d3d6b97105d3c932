#include "RndTestSupport.h"
#include "render/Generator.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/MultiMesh.h"
#include "render/Part.h"
#include "render/TransAnim.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"

namespace {

class GeneratorTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        // A path of 30 frames along x, from 0 to 30.
        mPath = Make<RndTransAnim>("path.tnm");
        mPath->TransKeys().push_back(Key<Vector3>(Vector3(0, 0, 0), 0));
        mPath->TransKeys().push_back(Key<Vector3>(Vector3(30, 0, 0), 30));
        mGen = Make<RndGenerator>("gen");
        mGen->SetPath(mPath, -1, -1);
        mGen->SetRateVar(10, 10);
    }
    // Frames set one by one from `from` to `to`.
    void Run(int from, int to) {
        for (int f = from; f <= to; f++) mGen->SetFrame((float)f, 1);
    }
    std::vector<float> Births() const {
        std::vector<float> out;
        for (const RndGenerator::Instance &i : mGen->Instances()) out.push_back(i.frame);
        return out;
    }
    RndMesh *Box(const char *name) {
        return Make<NullMesh>(name);
    }

    RndTransAnim *mPath;
    RndGenerator *mGen;
};

TEST_F(GeneratorTest, BirthsComeAtTheRateAndEndWithThePath) {
    EXPECT_FLOAT_EQ(mGen->PathStart(), 0);
    EXPECT_FLOAT_EQ(mGen->PathEnd(), 30);
    // The first frame only records where time is.
    mGen->SetFrame(0, 1);
    EXPECT_TRUE(mGen->Instances().empty());
    Run(1, 1);
    EXPECT_EQ(Births(), std::vector<float>{0});
    Run(2, 30);
    EXPECT_EQ(Births(), (std::vector<float>{30, 20, 10, 0}));
    Run(31, 31);
    EXPECT_EQ(Births(), (std::vector<float>{30, 20, 10}));
    Run(32, 45);
    EXPECT_EQ(Births(), (std::vector<float>{40, 30, 20}));
}

TEST_F(GeneratorTest, AFarJumpMakesOnlyWhatWouldStillLive) {
    Run(0, 10);
    mGen->SetFrame(1000, 1);
    EXPECT_EQ(Births(), (std::vector<float>{1000, 990, 980, 970}));
}

TEST_F(GeneratorTest, AStepBackEndsTheUnbornAndBirthsResumeAtTheOldestOfThem) {
    Run(0, 40);
    ASSERT_EQ(Births(), (std::vector<float>{40, 30, 20, 10}));
    mGen->SetFrame(25, 1);
    EXPECT_EQ(Births(), (std::vector<float>{20, 10}));
    EXPECT_FLOAT_EQ(mGen->NextFrame(), 30);
    Run(26, 30);
    EXPECT_EQ(Births(), (std::vector<float>{30, 20, 10}));
}

TEST_F(GeneratorTest, TheRateStopsOrSlowsBirths) {
    // A negative low end stops births; the living run out.
    Run(0, 15);
    mGen->SetRateVar(-1, 10);
    Run(16, 40);
    EXPECT_EQ(Births(), std::vector<float>{10});
    Run(41, 41);
    EXPECT_TRUE(mGen->Instances().empty());
    // No interval at all: one birth a step, not a loop that never ends.
    RndGenerator *every = Make<RndGenerator>("every");
    every->SetPath(mPath, -1, -1);
    every->SetRateVar(0, 0);
    every->SetFrame(0, 1);
    every->SetFrame(1, 1);
    every->SetFrame(2, 1);
    EXPECT_EQ(every->Instances().size(), 2u);
}

TEST_F(GeneratorTest, MeshesFollowThePathForwardsOrBackwards) {
    mGen->SetMesh(Box("box.mesh"));
    mGen->SetLocalXfm(Translation(0, 100, 0));
    Run(0, 16);
    TakeLog();
    mGen->Draw(RndDrawable::kDrawNormal);
    // Born at 0 and 10: 16 and 6 frames along.
    EXPECT_EQ(Starting(TakeLog(), "mesh "), (std::vector<std::string>{"mesh \"box.mesh\" - 6 100 0",
                                                                        "mesh \"box.mesh\" - 16 100 0"}));
    mGen->SetPath(mPath, 30, 0);
    mGen->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "mesh "), (std::vector<std::string>{"mesh \"box.mesh\" - 24 100 0",
                                                                        "mesh \"box.mesh\" - 14 100 0"}));
    // Scale and placement are fixed at birth.
    mGen->SetScaleVar(2, 2);
    mGen->SetLocalXfm(Translation(0, 0, 0));
    mGen->SetPath(mPath, -1, -1);
    mGen->SetFrame(20, 1);
    mGen->Draw(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "mesh "),
              (std::vector<std::string>{"mesh \"box.mesh\" - 0 0 0", "mesh \"box.mesh\" - 10 100 0",
                                        "mesh \"box.mesh\" - 20 100 0"}));
    EXPECT_FLOAT_EQ(mGen->Instances().front().scale.x, 2);
}

TEST_F(GeneratorTest, AMultiMeshTakesATransformAnInstanceAndAParticleSystemAParticle) {
    RndMultiMesh *mm = Make<RndMultiMesh>("many.mm");
    mm->SetMesh(Box("one.mesh"));
    mGen->SetMultiMesh(mm);
    Run(0, 25);
    mGen->Draw(RndDrawable::kDrawNormal);
    std::vector<float> xs;
    for (const Transform &t : mm->Instances()) xs.push_back(t.v.x);
    EXPECT_EQ(xs, (std::vector<float>{5, 15, 25}));

    RndParticleSys *ps = Make<RndParticleSys>("dots.part");
    ps->SetPool(10, RndParticleSys::kBasicParticle, nullptr);
    ps->mEmitRate.Set(0, 0);
    RndGenerator *dots = Make<RndGenerator>("dots");
    dots->SetPath(mPath, -1, -1);
    dots->SetRateVar(10, 10);
    dots->SetParticleSys(ps);
    for (int f = 0; f <= 30; f++) dots->SetFrame((float)f, 1);
    EXPECT_EQ(ps->CalcActive(), 4);
    // The oldest ends and its particle, the last of the live list, goes back to the pool.
    dots->SetFrame(31, 1);
    EXPECT_EQ(dots->Instances().size(), 3u);
    EXPECT_EQ(ps->CalcActive(), 3);
    dots->Draw(RndDrawable::kDrawNormal);
    std::vector<float> px;
    for (RndParticle *p = ps->ActiveParticles(); p; p = p->next) px.push_back(p->pos.x);
    EXPECT_EQ(px, (std::vector<float>{1, 11, 21}));

    // A pool that runs dry leaves the later instances without a particle.
    RndParticleSys *few = Make<RndParticleSys>("few.part");
    few->SetPool(2, RndParticleSys::kBasicParticle, nullptr);
    dots->SetParticleSys(few);
    dots->ResetInstances();
    for (int f = 32; f <= 60; f++) dots->SetFrame((float)f, 1);
    EXPECT_EQ(dots->Instances().size(), 3u);
    EXPECT_EQ(few->CalcActive(), 2);
}

TEST_F(GeneratorTest, WithoutAPathNothingIsDrawnAndTheSphereIsEmpty) {
    RndGenerator *bare = Make<RndGenerator>("bare");
    bare->SetMesh(Box("lone.mesh"));
    bare->SetRateVar(1, 1);
    for (int f = 0; f <= 3; f++) bare->SetFrame((float)f, 1);
    TakeLog();
    bare->Draw(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "mesh ").empty());
    Sphere s;
    EXPECT_TRUE(bare->MakeWorldSphere(s, true));
    EXPECT_EQ(s.radius, 0);
    // With the path: around its keys, and the mesh's reach at the largest scale.
    RndMesh *m = Box("reach.mesh");
    m->SetSphere(Sphere(Vector3(3, 4, 0), 1));
    mGen->SetMesh(m);
    mGen->SetScaleVar(1, 2);
    ASSERT_TRUE(mGen->MakeWorldSphere(s, true));
    EXPECT_TRUE(Near(s.center, Vector3(15, 0, 0)));
    EXPECT_FLOAT_EQ(s.radius, 15 + (1 + 5) * 2);
    // A path deleted under the generator leaves it without one.
    delete mPath;
    EXPECT_EQ(mGen->Path(), nullptr);
    mGen->Draw(RndDrawable::kDrawNormal);
}

TEST_F(GeneratorTest, RecordsOfEveryRevision) {
    RndMesh *mesh = Box("rec.mesh");
    mGen->SetMesh(mesh);
    mGen->SetRateVar(3, 7);
    mGen->SetScaleVar(0.5f, 2);
    mGen->SetPathVar(Vector3(0.1f, 0.2f, 0.3f));
    mGen->SetPath(mPath, 5, 25);
    RndGenerator *back = RoundTrip(mGen, "back");
    EXPECT_EQ(back->Mesh(), mesh);
    EXPECT_EQ(back->Path(), mPath);
    EXPECT_EQ(back->RateVar(), Vector2(3, 7));
    EXPECT_EQ(back->ScaleVar(), Vector2(0.5f, 2));
    EXPECT_EQ(back->PathVar(), Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(back->PathStart(), 5);
    EXPECT_FLOAT_EQ(back->PathEnd(), 25);

    // The transformable, drawable and animatable parts of a new generator, cut from its record:
    // after the revision and the object part, before the two names, seven floats, two floats and
    // two names.
    RndGenerator *plain = Make<RndGenerator>("plain");
    MemStream saved;
    plain->Save(saved);
    int partsEnd = saved.Tell() - 52;
    std::string parts(partsEnd - 13, '\0');
    saved.Seek(13, BinStream::kSeekBegin);
    saved.Read(&parts[0], (int)parts.size());

    // Revision 8: the rotations in degrees, a discarded flag, count and camera, a discarded
    // reference and byte.
    Image r8;
    r8.Int(8);
    for (char ch : parts) r8.Byte((unsigned char)ch);
    r8.Str("rec.mesh").Str("path.tnm");
    r8.Floats({3, 7, 0.5f, 2, 90, 0, 180});
    r8.Str("").Byte(0);
    r8.Floats({25, 5}).Str("").Str("");
    RndGenerator *old = Make<RndGenerator>("old");
    old->Load(r8.Stream());
    EXPECT_TRUE(r8.AllRead());
    EXPECT_FLOAT_EQ(old->PathVar().x, 1.5707963f);
    EXPECT_FLOAT_EQ(old->PathVar().z, 3.1415926f);
    EXPECT_FLOAT_EQ(old->PathEnd(), 25);

    // Revision 5: the child-of-generator byte, the old camera block, the end from the path.
    NoticeCatcher notices;
    Image r5;
    r5.Int(5);
    for (char ch : parts) r5.Byte((unsigned char)ch);
    r5.Str("").Str("path.tnm").Byte(0);
    r5.Byte(1).Int(2).Str("");
    r5.Floats({3, 7, 0.5f, 2, 0, 0, 0});
    r5.Str("").Byte(0);
    RndGenerator *older = Make<RndGenerator>("older");
    older->Load(r5.Stream());
    EXPECT_TRUE(r5.AllRead());
    EXPECT_FLOAT_EQ(older->PathEnd(), 30);
    EXPECT_FLOAT_EQ(older->PathStart(), 0);

    Image newer;
    newer.Int(12);
    back->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"older no longer supports childOfGen",
                                                           "Can't load new Generator"}));
    EXPECT_EQ(back->RateVar(), Vector2(3, 7));
}

}
