#include "CharTestSupport.h"
#include "char/CharHair.h"
#include "char/CharUtlInit.h"
#include "math/Trig.h"
#include "utl/MemStream.h"
#include <cmath>
#include <memory>

namespace {

bool Finite(const Vector3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A head (the root's parent) with a root hanging a three-bone chain straight down its -Z:
// each bone's Y axis points down, 2 apart.
class CharHairTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
        mChar = Make<Character>("dude");
        mHead = Bone("head", mChar, Vector3(0, 0, 10), mChar);
        Transform down;
        down.Reset();
        down.m = Orv::Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0);
        mRoot = Bone("hair01", mChar, Vector3(0, 0, 0), mHead);
        mRoot->SetLocalXfm(down);
        RndTransformable *parent = mRoot;
        for (const char *n : {"hair02", "hair03"}) {
            RndTransformable *b = Bone(n, mChar, Vector3(0, 2, 0), parent);
            mBones.push_back(b);
            parent = b;
        }
        mHair = Make<CharHair>("hair.hair", mChar);
        mHair->Strands().Resize(1);
        Strand().SetRoot(mRoot);
    }
    CharHair::Strand &Strand() { return mHair->Strands()[0]; }
    // Every force but gravity off.
    void OnlyGravity() {
        mHair->mStiffness = mHair->mFriction = mHair->mInertia = mHair->mWeight = 0;
    }

    Character *mChar = nullptr;
    RndTransformable *mHead = nullptr;
    RndTransformable *mRoot = nullptr;
    std::vector<RndTransformable *> mBones;
    CharHair *mHair = nullptr;
};

TEST_F(CharHairTest, SetRootBuildsThePointsFromTheFirstChildChain) {
    ASSERT_EQ(Strand().Points().size(), 3u);
    const float lengths[] = {2, 2, 2};
    const float z[] = {8, 6, 4};
    for (int i = 0; i < 3; i++) {
        const CharHair::Point &p = Strand().Points()[i];
        EXPECT_EQ(p.mBone.Ptr(), i ? mBones[i - 1] : mRoot) << i;
        EXPECT_FLOAT_EQ(p.mLength, lengths[i]) << i;
        EXPECT_TRUE(Near(p.mPos, Vector3(0, 0, z[i]), 1e-4f)) << i;
    }
    // A root without children: one point 5 along its world Y.
    RndTransformable *lone = Bone("lone", mChar, Vector3(1, 0, 0), mHead);
    Strand().SetRoot(lone);
    ASSERT_EQ(Strand().Points().size(), 1u);
    EXPECT_FLOAT_EQ(Strand().Points()[0].mLength, 5);
    EXPECT_TRUE(Near(Strand().Points()[0].mPos, Vector3(1, 5, 10), 1e-4f));
    // No root: no points; the property sets the root the same way.
    Strand().SetRoot(nullptr);
    EXPECT_TRUE(Strand().Points().empty());
    mHair->SetProperty(Array("(strands 0 root)"), DataNode(mRoot));
    EXPECT_EQ(Strand().Points().size(), 3u);
}

TEST_F(CharHairTest, AFreePointFallsByTheGravityStep) {
    OnlyGravity();
    mHair->Poll();
    EXPECT_FALSE(mHair->ResetRequested());
    // Hanging straight down, the fall is taken back by the length; sideways it is not.
    Strand().Points()[2].mPos = Vector3(2, 0, 6);
    Strand().Points()[2].mVel.Zero();
    Vector3 before = Strand().Points()[2].mPos;
    mHair->Poll();
    const CharHair::Point &tip = Strand().Points()[2];
    // The point was put back on the 2-long segment, after falling 0.0643.
    Vector3 fell = before + Vector3(0, 0, -9.8f / 60 / 2.54f);
    Vector3 d = fell - Vector3(0, 0, 6);
    EXPECT_TRUE(Near(tip.mPos, Vector3(0, 0, 6) + d * (2 / Length(d)), 1e-4f));
    EXPECT_NEAR(9.8f / 60 / 2.54f, 0.0643f, 1e-4f);
    // With inertia alone the next velocity is the whole displacement.
    mHair->mInertia = 1;
    Vector3 p = tip.mPos;
    mHair->Poll();
    EXPECT_TRUE(Near(tip.mVel, tip.mPos - p, 1e-5f));
    // The bones follow the points: each sits at the previous point and aims its Y at its own.
    for (int i = 1; i < 3; i++) {
        const Transform &w = mBones[i - 1]->WorldXfm();
        EXPECT_TRUE(Near(w.v, Strand().Points()[i - 1].mPos, 1e-4f)) << i;
        Vector3 aim = Strand().Points()[i].mPos - w.v;
        Normalize(aim, aim);
        EXPECT_TRUE(Near(w.m.y, aim, 1e-3f)) << i;
    }
}

TEST_F(CharHairTest, SimulateOffOrNoStrandsLeavesTheAnimatedPose) {
    Transform before = mBones[1]->WorldXfm();
    mHair->SetProperty(Symbol("simulate"), DataNode(0));
    Strand().Points()[2].mPos = Vector3(5, 5, 5);
    mHair->Poll();
    EXPECT_EQ(mBones[1]->WorldXfm(), before);
    EXPECT_TRUE(mHair->ResetRequested());
    mHair->SetSimulate(true);
    mHair->Strands().Resize(0);
    mHair->Poll();
    EXPECT_EQ(mBones[1]->WorldXfm(), before);
}

TEST_F(CharHairTest, ResetSnapsThePointsToTheRestChainBeforeTheStep) {
    for (CharHair::Point &p : Strand().Points()) {
        p.mPos = Vector3(9, 9, 9);
        p.mVel = Vector3(1, 1, 1);
    }
    mHair->Reset();
    const float z[] = {8, 6, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(Near(Strand().Points()[i].mPos, Vector3(0, 0, z[i]), 1e-4f)) << i;
        EXPECT_EQ(Strand().Points()[i].mVel, Vector3(0, 0, 0));
        EXPECT_TRUE(Near(Strand().Points()[i].mSide, Vector3(0, 1, 0), 1e-4f));
    }
    // The character utility asks for it; the next poll snaps, then steps once.
    mHair->Poll();
    EXPECT_FALSE(mHair->ResetRequested());
    CharUtlResetHair(mChar);
    EXPECT_TRUE(mHair->ResetRequested());
    Strand().Points()[2].mPos = Vector3(9, 9, 9);
    mHair->Poll();
    EXPECT_LT(Length(Strand().Points()[2].mPos - Vector3(0, 0, 4)), 0.2f);
}

TEST_F(CharHairTest, CollisionShapesPushThePointByKind) {
    OnlyGravity();
    mHair->mGravity = 0;
    mHair->Poll();
    RndTransformable *shape = Bone("shape", mChar, Vector3(0, 0, 4));
    // The tip hangs 2 from (0,0,6), put at (0,-2,6): e = (0,-2,2) from the shape's centre, and
    // each shape answers centre + e * scale.
    const float r = std::sqrt(8.0f);
    const struct {
        int type;
        float distance;
        float scale;
    } cases[] = {
        // A plane facing +y: moved along the line from the centre, not along the normal.
        {0, 1, -0.5f},
        {0, -3, 1},
        {1, 3, 3 / r},
        {1, 2, 1},
        // Inside a sphere: an outside point comes back, an inside one stays.
        {2, 2, 2 / r},
        {2, 3, 1},
        // Outside the x axis line through the centre.
        {3, 3, 3 / r},
        {3, 2, 1},
        {5, 3, 1},
    };
    for (const auto &c : cases) {
        CharHair::Point &tip = Strand().Points()[2];
        tip.mCollision = shape;
        tip.mCollideType = c.type;
        tip.mDistance = c.distance;
        tip.mVel.Zero();
        tip.mPos = Vector3(0, -2, 6);
        for (int i = 0; i < 2; i++) {
            Strand().Points()[i].mVel.Zero();
            Strand().Points()[i].mPos = Vector3(0, 0, i ? 6.f : 8.f);
        }
        mHair->Poll();
        Vector3 want = Vector3(0, 0, 4) + Vector3(0, -2, 2) * c.scale;
        EXPECT_TRUE(Near(tip.mPos, want, 1e-3f))
            << c.type << " " << c.distance << ": " << tip.mPos.x << "," << tip.mPos.y << "," << tip.mPos.z;
    }
}

TEST_F(CharHairTest, BandsTurnTheSideAxisTowardsTheShape) {
    OnlyGravity();
    mHair->mGravity = 0;
    mHair->mTorsion = 0;
    mHair->Poll();
    const float h = std::sqrt(0.5f);
    // The tip hangs at (0,0,4) along -z; side axes come out of the bone's frame.
    const struct {
        int type;
        Vector3 at;
        float distance, band;
        Vector3 side, pos, wantSide;
    } cases[] = {
        // Half way into a sphere's band: half way from the old side to the outward normal.
        {2, Vector3(2, 0, 4), 3, 2, Vector3(0, 1, 0), Vector3(0, 0, 4), Vector3(-h, h, 0)},
        // Outside it: back on the sphere, the side is the normal.
        {2, Vector3(2, 0, 4), 1.5f, 1, Vector3(0, 1, 0), Vector3(0.5f, 0, 4), Vector3(-1, 0, 0)},
        // Inside the inner radius: nothing.
        {2, Vector3(2, 0, 4), 5, 1, Vector3(0, 1, 0), Vector3(0, 0, 4), Vector3(0, 1, 0)},
        // Half way into a cylinder's band: towards the axis.
        {3, Vector3(0, 2, 4), 1, 2, Vector3(1, 0, 0), Vector3(0, 0, 4), Vector3(h, h, 0)},
        // Inside the cylinder: pushed out, the side towards the axis.
        {3, Vector3(0, 1, 4), 1.5f, 1, Vector3(1, 0, 0), Vector3(0, -0.5f, 4), Vector3(0, 1, 0)},
    };
    RndTransformable *shape = Bone("shape", mChar, Vector3(0, 0, 0));
    for (const auto &c : cases) {
        Transform x;
        x.Reset();
        x.v = c.at;
        shape->SetLocalXfm(x);
        CharHair::Point &tip = Strand().Points()[2];
        tip.mCollision = shape;
        tip.mCollideType = c.type;
        tip.mDistance = c.distance;
        tip.mAlignDist = c.band;
        for (int i = 0; i < 3; i++) {
            Strand().Points()[i].mVel.Zero();
            Strand().Points()[i].mLastSpring.Zero();
            Strand().Points()[i].mPos = Vector3(0, 0, 8.f - 2 * i);
        }
        tip.mSide = c.side;
        mHair->Poll();
        EXPECT_TRUE(Near(tip.mPos, c.pos, 1e-4f)) << c.type << " " << c.distance;
        EXPECT_TRUE(Near(tip.mSide, c.wantSide, 1e-4f))
            << c.type << " " << c.distance << ": " << tip.mSide.x << "," << tip.mSide.y << "," << tip.mSide.z;
    }
}

TEST_F(CharHairTest, TorsionZeroKeepsTheSideAndOneTakesTheFrame) {
    OnlyGravity();
    mHair->mGravity = 0;
    mHair->Poll();
    // Root frame's Z is world +y (the root turned down); give the tip a different side first.
    const struct {
        float torsion;
        Vector3 side, want;
    } cases[] = {
        {0, Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {1, Vector3(1, 0, 0), Vector3(0, 1, 0)},
    };
    for (const auto &c : cases) {
        mHair->mTorsion = c.torsion;
        mHair->Reset();
        for (CharHair::Point &p : Strand().Points()) p.mSide = c.side;
        mHair->Poll();
        EXPECT_TRUE(Near(Strand().Points()[0].mSide, c.want, 1e-4f)) << c.torsion;
    }
}

TEST_F(CharHairTest, DegenerateStepsStoreNoNaN) {
    RndTransformable *shape = Bone("shape", mChar, Vector3(0, 0, 4));
    for (int type : {0, 1, 2, 3}) {
        mHair->Reset();
        CharHair::Point &tip = Strand().Points()[2];
        tip.mCollision = shape;
        tip.mCollideType = type;
        tip.mDistance = type == 0 ? 1 : 2;
        tip.mAlignDist = type >= 2 ? 1 : 0;
        // The tip on its previous point, the shape at the tip, a side target along the segment.
        Strand().Points()[1].mPos = Vector3(0, 0, 4);
        tip.mPos = Vector3(0, 0, 4);
        tip.mSide = Vector3(0, 0, 1);
        mHair->mTorsion = 0;
        mHair->mGravity = 0;
        for (int k = 0; k < 3; k++) mHair->Poll();
        for (const CharHair::Point &p : Strand().Points()) {
            EXPECT_TRUE(Finite(p.mPos) && Finite(p.mVel) && Finite(p.mSide)) << type;
        }
        EXPECT_TRUE(Finite(mBones[1]->WorldXfm().m.x)) << type;
    }
    // A point without a bone and a root without a parent.
    Strand().Points()[1].mBone = nullptr;
    mRoot->SetTransParent(nullptr, false);
    mHair->Reset();
    mHair->Poll();
    for (const CharHair::Point &p : Strand().Points()) EXPECT_TRUE(Finite(p.mPos));
}

TEST_F(CharHairTest, ReplacingOrDeletingARootOrBoneRemovesOrRebuildsTheStrand) {
    mHair->Strands().Resize(3);
    RndTransformable *other = Bone("other", mChar, Vector3(0, 0, 0), mHead);
    RndTransformable *child = Bone("other2", mChar, Vector3(0, 3, 0), other);
    (void)child;
    mHair->Strands()[1].SetRoot(other);
    mHair->Strands()[2].SetRoot(mRoot);
    // A replaced root rebuilds its strand.
    mHair->Replace(other, mRoot);
    ASSERT_EQ(mHair->Strands().size(), 3u);
    EXPECT_EQ(mHair->Strands()[1].Points().size(), 3u);
    // Deleting a bone takes every strand that uses it, the later ones moving down.
    mHair->Strands()[1].SetRoot(other);
    delete mBones[1];
    mBones.pop_back();
    ASSERT_EQ(mHair->Strands().size(), 1u);
    EXPECT_EQ(mHair->Strands()[0].Root(), other);
    delete other;
    EXPECT_TRUE(mHair->Strands().empty());
}

TEST_F(CharHairTest, RecordsReadEveryRevision) {
    mHair->mStiffness = 0.5f;
    Strand().SetAngle(30);
    Strand().Points()[1].mAlignDist = 0.75f;
    Strand().Points()[1].mCollideType = 2;
    mHair->SetSimulate(false);
    MemStream s;
    mHair->Save(s);
    CharHair *back = Make<CharHair>("back.hair", mChar);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_FLOAT_EQ(back->mStiffness, 0.5f);
    EXPECT_FALSE(back->Simulate());
    ASSERT_EQ(back->Strands().size(), 1u);
    EXPECT_EQ(back->Strands()[0].Root(), mRoot);
    EXPECT_EQ(back->Strands()[0].AngledMat(), Strand().AngledMat());
    EXPECT_FLOAT_EQ(back->Strands()[0].Points()[1].mAlignDist, 0.75f);
    EXPECT_EQ(back->Strands()[0].Points()[1].mCollideType, 2);
    // Hand-made records: revisions 0 and 1 have no band, one above 2 reads as 2.
    MemStream empty;
    CharHair().Save(empty);
    const int objectPart = empty.BufferSize() - 4 - 24 - 4 - 1;
    auto record = [&](int rev, bool band, int strands) {
        MemStream *m = new MemStream;
        *m << rev;
        m->Write(empty.Buffer() + 4, objectPart);
        for (int i = 0; i < 6; i++) *m << 0.25f;
        *m << strands;
        *m << "hair01" << 0.0f << 1;
        *m << Vector3(1, 2, 3) << "hair02" << 2.0f << 1 << "" << 1.5f;
        if (band) *m << 0.5f;
        *m << Orv::Matrix3() << Orv::Matrix3();
        *m << (unsigned char)1;
        m->Seek(0, BinStream::kSeekBegin);
        return m;
    };
    for (int rev : {0, 1, 2, 3}) {
        std::unique_ptr<MemStream> m(record(rev, rev >= 2, 1));
        back->Strands()[0].Points()[0].mAlignDist = 9;
        back->Load(*m);
        EXPECT_TRUE(m->Eof()) << rev;
        ASSERT_EQ(back->Strands()[0].Points().size(), 1u);
        const CharHair::Point &p = back->Strands()[0].Points()[0];
        EXPECT_FLOAT_EQ(p.mAlignDist, rev >= 2 ? 0.5f : 0) << rev;
        EXPECT_EQ(p.mBone.Ptr(), mBones[0]);
        EXPECT_EQ(p.mPos, Vector3(1, 2, 3));
        EXPECT_FLOAT_EQ(back->mFriction, 0.25f);
    }
    // A strand count past the bytes left is a load error, not an allocation.
    std::unique_ptr<MemStream> huge(record(2, true, 1000000));
    EXPECT_FAILS_WITH(back->Load(*huge), "Bad count 1000000");
    std::unique_ptr<MemStream> negative(record(2, true, -3));
    EXPECT_FAILS_WITH(back->Load(*negative), "Bad count -3");
}

TEST_F(CharHairTest, PollDepsNameEachRootAndCopyTakesEverything) {
    mHair->Strands().Resize(2);
    std::list<Orv::Object *> by, ch;
    mHair->PollDeps(by, ch);
    EXPECT_EQ(by, (std::list<Orv::Object *>{mRoot, nullptr}));
    EXPECT_EQ(ch, by);
    mHair->mFriction = 0.9f;
    Strand().Points()[0].mVel = Vector3(1, 2, 3);
    CharHair *c = Make<CharHair>("copy.hair", mChar);
    c->Copy(mHair, Orv::kCopyFull);
    EXPECT_FLOAT_EQ(c->mFriction, 0.9f);
    ASSERT_EQ(c->Strands().size(), 2u);
    EXPECT_EQ(c->Strands()[0].Root(), mRoot);
    EXPECT_EQ(c->Strands()[0].Points()[0].mVel, Vector3(1, 2, 3));
    EXPECT_EQ(c->Strands()[0].Points().Owner(), c);
}

} // namespace
