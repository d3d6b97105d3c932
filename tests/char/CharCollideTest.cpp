#include "CharTestSupport.h"
#include "char/CharCollide.h"
#include "utl/MemStream.h"

namespace {

// The arm's hand, resting at (20, 0, 0), kept out of spheres about a body 3 above it.
class CharCollideTest : public CharArmTest {
protected:
    void SetUp() override {
        CharArmTest::SetUp();
        mBody = Bone("body", Main(), Vector3(20, 0, 3));
        mCol = Make<CharCollide>("hand.col");
        mCol->SetHand(mHand);
        mCol->SetRadius(1);
    }
    RndTransformable *mBody;
    CharCollide *mCol;
};

TEST_F(CharCollideTest, AHandInsideASphereIsPushedOntoItsSurface) {
    RndTransformable *scaler = Bone("scaler", Main(), Vector3(0, 0, 0));
    Transform twice;
    twice.Reset();
    twice.m.z = Vector3(0, 0, 2);
    scaler->SetLocalXfm(twice);
    const struct {
        const char *what;
        Vector3 offset;
        float radius;
        RndTransformable *scale;
        float weight;
    } cases[] = {
        // The hand is 3 below the centre: radius 1 + hand 1 does not reach it.
        {"clear of the sphere", Vector3(0, 0, 0), 1, nullptr, 0},
        // Radius 4 + 1: the hand goes 5 below the centre.
        {"inside", Vector3(0, 0, 0), 4, nullptr, 1},
        // The offset is in the body's frame; the sphere centred 1 lower, radius 2 doubled.
        {"offset and scaled", Vector3(0, 0, -1), 2, scaler, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Rest();
        mCol->Spheres() = {{c.offset, c.radius, mBody, c.scale}};
        mCol->Poll();
        EXPECT_FLOAT_EQ(mCol->OwnWeight(), c.weight);
        EXPECT_EQ(mCol->Dest(), mCol->OwnTarget());
        if (c.weight == 0) {
            EXPECT_TRUE(Near(ChainHand(), Vector3(20, 0, 0), 1e-4f));
            continue;
        }
        Vector3 centre = Vector3(20, 0, 3) + c.offset;
        float reach = c.radius * (c.scale ? 2 : 1) + 1;
        Vector3 want = centre + Vector3(0, 0, -reach);
        EXPECT_TRUE(Near(mCol->OwnTarget()->WorldXfm().v, want, 1e-4f));
        // Pulled there by the arm.
        EXPECT_TRUE(Near(mHand->WorldXfm().v, want, 1e-3f));
    }
    // A hand at the very centre is pushed up, never along a vector that is not a number.
    Rest();
    mCol->Spheres() = {{Vector3(0, 0, -3), 1, mBody, nullptr}};
    mCol->Poll();
    EXPECT_TRUE(Near(mCol->OwnTarget()->WorldXfm().v, Vector3(20, 0, 2), 1e-4f));
}

TEST_F(CharCollideTest, ItsWeightIsItsOwnEveryPollAndWithoutSpheresTheArmIsAsAnimated) {
    mCol->Poll();
    mCol->SetProperty(Symbol("weight"), DataNode(1.0f));
    EXPECT_FLOAT_EQ(mCol->OwnWeight(), 1);
    Rest();
    mCol->Poll();
    EXPECT_FLOAT_EQ(mCol->OwnWeight(), 0);
    EXPECT_TRUE(Near(ChainHand(), Vector3(20, 0, 0), 1e-4f));
    mCol->SetWeight(1);
    mCol->Enter();
    EXPECT_FLOAT_EQ(mCol->OwnWeight(), 0);
    // Without a hand nothing runs, not even the weight.
    mCol->SetHand(nullptr);
    mCol->SetWeight(0.5f);
    mCol->Poll();
    EXPECT_FLOAT_EQ(mCol->OwnWeight(), 0.5f);
}

TEST_F(CharCollideTest, RecordsOldAndNew) {
    mCol->SetRadius(2.5f);
    mCol->SetStretch(true);
    MemStream s;
    mCol->Save(s);
    CharCollide *back = Make<CharCollide>("back.col");
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_FLOAT_EQ(back->Radius(), 2.5f);
    EXPECT_EQ(back->Hand(), mHand);
    EXPECT_TRUE(back->Stretch());
    // Revision 1: the object part and the radius alone; the hand's part keeps its defaults.
    CharCollide *fresh = Make<CharCollide>("fresh.col");
    MemStream obj;
    static_cast<Orv::Object *>(fresh)->Orv::Object::Save(obj);
    MemStream old;
    old << 1;
    old.Write(obj.Buffer(), obj.BufferSize());
    old << 4.0f;
    old.Seek(0, BinStream::kSeekBegin);
    fresh->Load(old);
    EXPECT_TRUE(old.Eof());
    EXPECT_FLOAT_EQ(fresh->Radius(), 4);
    EXPECT_EQ(fresh->Hand(), nullptr);
    EXPECT_EQ(fresh->Dest(), nullptr);
    CharCollide *copy = Make<CharCollide>("copy.col");
    copy->Copy(mCol, Orv::kCopyFull);
    EXPECT_FLOAT_EQ(copy->Radius(), 2.5f);
    EXPECT_EQ(copy->Hand(), mHand);
}

} // namespace
