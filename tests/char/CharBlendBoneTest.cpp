/*
 * These tests drive a blend that poses one destination bone from a weighted list of source bones.
 * The fixture builds two sources and a destination under one character, and a test then lists
 * sources with weights and calls Poll, which writes the destination's transform. Results are read
 * back from world transforms and compared as quaternions. The later tests follow the source list
 * through deletion, replacement, saving, loading and copying.
 */
#include "CharTestSupport.h"
#include "char/CharBlendBone.h"
#include "math/Quat.h"
#include "math/Rot.h"
#include "math/Trig.h"
#include "utl/MemStream.h"

namespace {

// Source mA sits at the origin and mB at (4, 2, 0), so a blended position is simply mB's share of
// that offset. The destination starts at (7, 7, 7), which no mix of the two gives, so a position
// that was left alone can be told from a blended one.
class CharBlendBoneTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        TrigTableTerminate();
        TrigTableInitSize(4096);
        mChar = Make<Character>("dude");
        mA = Bone("a", mChar, Vector3(0, 0, 0));
        mB = Bone("b", mChar, Vector3(4, 2, 0));
        mDest = Bone("dest", mChar, Vector3(7, 7, 7));
        mBlend = Make<CharBlendBone>("shoulder.blend", mChar);
        mBlend->SetDest(mDest);
    }
    // A world rotation about z for a source.
    void Turn(RndTransformable *t, float angle) {
        Transform x = t->LocalXfm();
        // The old rotation is cleared first, so angles replace each other instead of adding up
        // over repeated calls; the position is kept.
        x.m.Identity();
        RotateAboutZ(x.m, angle, x.m);
        t->SetLocalXfm(x);
    }
    static Orv::Quat QuatOf(RndTransformable *t) {
        Orv::Quat q;
        q.Set(t->WorldXfm().m);
        return q;
    }

    Character *mChar = nullptr;
    RndTransformable *mA = nullptr, *mB = nullptr, *mDest = nullptr;
    CharBlendBone *mBlend = nullptr;
};

TEST_F(CharBlendBoneTest, WeightsBlendRotationsAndPositionsWhenAsked) {
    Turn(mB, 1.0f);
    // Weights count relative to their sum: 1 and 1 give (4, 2, 0) / 2 = (2, 1, 0) and half of mB's
    // one radian, just as 0.5 and 0.5 do. An angle of -1 marks the case whose rotation is checked
    // against a computed sum instead.
    const struct {
        float wa, wb;
        bool pos;
        Vector3 at;
        float angle;
    } cases[] = {
        {0.5f, 0.5f, true, Vector3(2, 1, 0), 0.5f},
        {1, 1, true, Vector3(2, 1, 0), 0.5f},
        {0.25f, 0.75f, false, Vector3(7, 7, 7), -1},
        {1, 0, true, Vector3(0, 0, 0), 0},
    };
    for (const auto &c : cases) {
        // The blend is shared by the cases, so the entries of the previous one must go or they
        // would weigh in again.
        mBlend->Bones().Resize(0);
        mBlend->AddBone(mA, c.wa);
        mBlend->AddBone(mB, c.wb);
        mBlend->SetPos(c.pos);
        Transform start;
        start.Reset();
        start.v = Vector3(7, 7, 7);
        mDest->SetLocalXfm(start);
        mBlend->Poll();
        EXPECT_TRUE(Near(mDest->WorldXfm().v, c.at, 1e-4f)) << c.wa << " " << c.wb;
        Orv::Quat got = QuatOf(mDest);
        if (c.angle >= 0) {
            Orv::Quat want;
            want.Set(Vector3(0, 0, 1), c.angle);
            // A quaternion and its negative are the same rotation, so the dot product is compared
            // without its sign.
            EXPECT_NEAR(std::fabs(Dot(got, want)), 1, 1e-4f) << c.wa << " " << c.wb;
        } else {
            // The normalised weighted sum of the two.
            Orv::Quat qa = QuatOf(mA), qb = QuatOf(mB), want;
            want.Set(qa.x * c.wa + qb.x * c.wb, qa.y * c.wa + qb.y * c.wb, qa.z * c.wa + qb.z * c.wb,
                     qa.w * c.wa + qb.w * c.wb);
            // A weighted sum of two different unit quaternions is shorter than one, and the dot
            // product reaches 1 only between unit quaternions.
            Normalize(want, want);
            EXPECT_NEAR(std::fabs(Dot(got, want)), 1, 1e-4f);
        }
    }
}

TEST_F(CharBlendBoneTest, NoWeightLeavesTheDestinationAndHemispheresBlendAlike) {
    Transform before = mDest->WorldXfm();
    Turn(mB, 2.0f);
    mBlend->AddBone(mA, 0);
    // The one entry with weight has no bone and the one with a bone has no weight, so nothing
    // remains to blend, and even with positions on the transform must stay equal.
    mBlend->AddBone(nullptr, 1);
    mBlend->SetPos(true);
    mBlend->Poll();
    EXPECT_EQ(mDest->WorldXfm(), before);
    // A turn past half a circle has its quaternion in the other hemisphere: still the mean.
    mBlend->Bones().Resize(0);
    // At 3 and -3 radians the quaternions have z near 0.997 and -0.997 with w near 0.07. Added as
    // they are, z cancels and no turn is left; with one negated first, w cancels and the half turn
    // about z remains.
    Turn(mA, 3.0f);
    Turn(mB, -3.0f);
    mBlend->AddBone(mA, 0.5f);
    mBlend->AddBone(mB, 0.5f);
    mBlend->Poll();
    Orv::Quat want;
    want.Set(Vector3(0, 0, 1), 3.14159265f);
    EXPECT_NEAR(std::fabs(Dot(QuatOf(mDest), want)), 1, 1e-3f);
}

TEST_F(CharBlendBoneTest, ADeletedSharedSourceTakesEveryEntryOnIt) {
    mBlend->AddBone(mA, 0.5f);
    mBlend->AddBone(mB, 0.5f);
    mBlend->AddBone(mA, 0.25f);
    std::list<Orv::Object *> by, ch;
    // Dependencies come out per entry, in list order, so a bone listed twice is reported twice.
    mBlend->PollDeps(by, ch);
    EXPECT_EQ(by, (std::list<Orv::Object *>{mA, mB, mA}));
    EXPECT_EQ(ch, (std::list<Orv::Object *>{mDest}));
    delete mA;
    ASSERT_EQ(mBlend->Bones().size(), 1u);
    EXPECT_EQ(mBlend->Bones()[0].mBone.Ptr(), mB);
    mBlend->Replace(mB, mDest);
    EXPECT_EQ(mBlend->Bones()[0].mBone.Ptr(), mDest);
}

TEST_F(CharBlendBoneTest, RecordsOfBothRevisionsAndCopies) {
    mBlend->AddBone(mA, 0.5f);
    mBlend->AddBone(mB, 0.25f);
    mBlend->SetPos(true);
    MemStream s;
    mBlend->Save(s);
    CharBlendBone *back = Make<CharBlendBone>("back.blend", mChar);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Dest(), mDest);
    EXPECT_TRUE(back->Pos());
    ASSERT_EQ(back->Bones().size(), 2u);
    EXPECT_EQ(back->Bones()[1].mBone.Ptr(), mB);
    EXPECT_FLOAT_EQ(back->Bones()[1].mWeight, 0.25f);
    // Revision 1: no pos byte, and 48 dropped bytes after each entry.
    MemStream empty;
    CharBlendBone().Save(empty);
    // The blend's own fields in an empty record are the revision (4), the length of an empty
    // destination name (4), the pos byte (1) and the entry count (4). What is left is the object
    // part, reused below behind other revisions.
    int objectPart = empty.BufferSize() - 4 - 4 - 1 - 4;
    MemStream old;
    old << 1;
    old.Write(empty.Buffer() + 4, objectPart);
    old << "dest" << 1 << "b" << 0.75f;
    for (int i = 0; i < 12; i++) old << 9.0f;
    old.Seek(0, BinStream::kSeekBegin);
    back->Load(old);
    EXPECT_TRUE(old.Eof());
    // The target still holds two entries and pos set from the load before, so this also shows that
    // loading replaces the old state.
    EXPECT_FALSE(back->Pos());
    ASSERT_EQ(back->Bones().size(), 1u);
    EXPECT_FLOAT_EQ(back->Bones()[0].mWeight, 0.75f);
    MemStream bad;
    bad << 2;
    bad.Write(empty.Buffer() + 4, objectPart);
    // The count is the last thing in the stream, so no bytes stand behind the 100000 entries it
    // promises.
    bad << "dest" << (unsigned char)0 << 100000;
    bad.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(back->Load(bad), "Bad count 100000");
    // A copy takes everything whatever its type.
    CharBlendBone *c = Make<CharBlendBone>("copy.blend", mChar);
    c->Copy(mBlend, Orv::kCopyInstance);
    EXPECT_EQ(c->Dest(), mDest);
    ASSERT_EQ(c->Bones().size(), 2u);
    EXPECT_EQ(c->Bones()[0].mBone.Ptr(), mA);
    // The copy's entries follow the bone's deletion on their own, without help from the blend they
    // were copied from.
    delete mA;
    EXPECT_EQ(c->Bones().size(), 1u);
}

} // namespace
