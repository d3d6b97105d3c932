/*
 * Holds target transforms inside a box placed around a source transform and checks where they end
 * up. The fixture links one source and two targets to a constraint; the first test swaps the
 * bounds, calls Poll and reads back world positions. Bounds are offsets from the source, and an
 * axis whose min exceeds its max is left free. The second test covers dependencies, properties,
 * saved records, copying and deleted targets.
 */
#include "CharTestSupport.h"
#include "char/CharPosConstraint.h"
#include "utl/MemStream.h"

namespace {

class CharPosConstraintTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        mSource = Bone("floor", mChar, Vector3(1, 2, 3));
        mLow = Bone("bone_L-hand", mChar, Vector3(5, -4, 1));
        mHigh = Bone("bone_R-hand", mChar, Vector3(-5, 4, 9));
        mCon = Make<CharPosConstraint>("hands.pc", mChar);
        mCon->SetSource(mSource);
        mCon->Targets().push_back(mLow);
        mCon->Targets().push_back(mHigh);
    }
    Character *mChar = nullptr;
    RndTransformable *mSource = nullptr, *mLow = nullptr, *mHigh = nullptr;
    CharPosConstraint *mCon = nullptr;
};

TEST_F(CharPosConstraintTest, BoxesClampOnlyTheirConstrainedAxes) {
    const struct {
        Box box;
        Vector3 low, high;
    } cases[] = {
        // The default box constrains nothing.
        {Box(Vector3(1, 1, 1), Vector3(-1, -1, -1)), Vector3(5, -4, 1), Vector3(-5, 4, 9)},
        // Height only: lifted to the source, the higher one stays.
        {Box(Vector3(1, 1, 0), Vector3(-1, -1, 1000)), Vector3(5, -4, 3), Vector3(-5, 4, 9)},
        // A flat x range puts everyone on the source's x.
        {Box(Vector3(0, 1, 1), Vector3(0, -1, -1)), Vector3(1, -4, 1), Vector3(1, 4, 9)},
        // Every axis, both ends.
        {Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)), Vector3(2, 1, 2), Vector3(0, 3, 4)},
    };
    for (const auto &c : cases) {
        // Poll overwrites world transforms, so both targets are put back before each box. The
        // quarter turn on mHigh shows that clamping keeps rotation; an identity matrix could not
        // tell kept from reset.
        mLow->SetWorldXfm(Transform(Orv::Matrix3(), Vector3(5, -4, 1)));
        mHigh->SetWorldXfm(Transform(Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1), Vector3(-5, 4, 9)));
        mCon->Bounds() = c.box;
        // With the last box the allowed range is the source plus or minus 1, that is x 0..2, y
        // 1..3, z 2..4, so (5, -4, 1) becomes (2, 1, 2).
        mCon->Poll();
        EXPECT_TRUE(Near(mLow->WorldXfm().v, c.low, 1e-5f)) << c.low.x << "," << c.low.y << "," << c.low.z;
        EXPECT_TRUE(Near(mHigh->WorldXfm().v, c.high, 1e-5f)) << c.high.x << "," << c.high.y << "," << c.high.z;
        EXPECT_EQ(mHigh->WorldXfm().m, Orv::Matrix3(0, 1, 0, -1, 0, 0, 0, 0, 1));
    }
    // Without a source nothing moves.
    mCon->SetSource(nullptr);
    // The last box, closed on every axis, is still set, so this position would be pulled in if the
    // old source were still used.
    mLow->SetWorldXfm(Transform(Orv::Matrix3(), Vector3(50, 50, 50)));
    mCon->Poll();
    EXPECT_EQ(mLow->WorldXfm().v, Vector3(50, 50, 50));
}

TEST_F(CharPosConstraintTest, DepsRecordsPropertiesAndCopies) {
    std::list<Orv::Object *> by, ch;
    mCon->PollDeps(by, ch);
    // Targets are in both lists because a free axis keeps the target's incoming value.
    EXPECT_EQ(by, (std::list<Orv::Object *>{mSource, mLow, mHigh}));
    EXPECT_EQ(ch, (std::list<Orv::Object *>{mLow, mHigh}));
    mCon->SetProperty(Array("(box min_z)"), DataNode(-2.0f));
    mCon->SetProperty(Array("(box max_z)"), DataNode(2.0f));
    EXPECT_FLOAT_EQ(mCon->Bounds().min.z, -2);
    MemStream s;
    mCon->Save(s);
    CharPosConstraint *back = Make<CharPosConstraint>("back.pc", mChar);
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Source(), mSource);
    EXPECT_EQ(back->Targets().size(), 2);
    EXPECT_EQ(back->Bounds().max, Vector3(-1, -1, 2));
    // Revision 1 has no box: the height-only one.
    MemStream old;
    old << 1;
    // Skips the saved 4-byte revision, replaced by the 1 above, and drops the last 24 bytes, the
    // box's six floats.
    old.Write(s.Buffer() + 4, s.BufferSize() - 4 - 24);
    old.Seek(0, BinStream::kSeekBegin);
    back->Load(old);
    EXPECT_TRUE(old.Eof());
    EXPECT_EQ(back->Bounds().min, Vector3(1, 1, 0));
    EXPECT_EQ(back->Bounds().max, Vector3(-1, -1, 1000));
    CharPosConstraint *c = Make<CharPosConstraint>("copy.pc", mChar);
    c->Copy(mCon, Orv::kCopyFull);
    EXPECT_EQ(c->Source(), mSource);
    EXPECT_EQ(c->Targets().size(), 2);
    EXPECT_FLOAT_EQ(c->Bounds().min.z, -2);
    // Deleting a target takes it out of the copy's list too, leaving no dangling pointer there.
    delete mLow;
    EXPECT_EQ(c->Targets().size(), 1);
}

} // namespace
