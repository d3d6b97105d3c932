/*
 * Polls a mirror that copies channels from one servo into another by a list of mappings, and reads
 * the samples through pointers into the servos' storage. The mappings live in a type definition,
 * so a test writes them into the config, sets the type and then binds both servos, from which the
 * mirror builds a block of channels with an operation for each. Later tests swap, grow or delete a
 * servo, or save and copy the mirror, and check that the block follows.
 */
#include "CharTestSupport.h"
#include "char/CharMirror.h"
#include "char/CharServoBone.h"
#include "math/Quat.h"
#include "support/Capture.h"
#include "utl/MemStream.h"

namespace {

// Two servos; the mirror copies the source's left arm onto the destination's right.
class CharMirrorTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        mDest = Make<CharServoBone>("bone.servo", mChar);
        mSrc = Make<CharServoBone>("mirror.servo", mChar);
        std::vector<Symbol> channels;
        for (const char *n : {"bone_L-arm.pos", "bone_L-arm.quat", "bone_L-arm.scale", "bone_L-arm.rotz"})
            channels.push_back(Symbol(n));
        mSrc->AddBones(channels);
        channels.clear();
        for (const char *n :
             {"bone_R-arm.pos", "bone_R-arm.quat", "bone_R-arm.scale", "bone_R-arm.rotz", "bone_head.quat"})
            channels.push_back(Symbol(n));
        mDest->AddBones(channels);
        mMirror = Make<CharMirror>("arm.mirror", mChar);
        *SrcVec("bone_L-arm.pos") = Vector3(1, 2, 3);
        *SrcQuat() = Orv::Quat(0.1f, 0.2f, 0.3f, 0.9f);
        *(Vector3 *)mSrc->FindPtr(Symbol("bone_L-arm.scale")) = Vector3(2, 2, 2);
        *(float *)mSrc->FindPtr(Symbol("bone_L-arm.rotz")) = 0.5f;
    }
    // The mirror's type "mirror_arm" with these mappings.
    void Type(const char *mappings) {
        // The mappings are spliced in at the "(objects" of the test config, which is 8 characters
        // long. That text has to be there, as replace throws when find has no match. The config
        // must also be in use before SetType looks the type up in it.
        std::string config = RndTestConfig();
        config.replace(config.find("(objects"), 8,
                       std::string("(objects (CharMirror (types (mirror_arm (mappings ") + mappings + "))))");
        UseConfig(config.c_str());
        mMirror->SetType(Symbol("mirror_arm"));
    }
    void Map(const char *mappings) {
        Type(mappings);
        mMirror->SetServo(mDest);
        mMirror->SetMirrorServo(mSrc);
        // Setting a servo that is already set rebuilds nothing, so without this a second call with
        // new mappings would keep the old block.
        mMirror->SyncBones();
    }
    Vector3 *SrcVec(const char *n) { return (Vector3 *)mSrc->FindPtr(Symbol(n)); }
    Orv::Quat *SrcQuat() { return (Orv::Quat *)mSrc->FindPtr(Symbol("bone_L-arm.quat")); }
    Vector3 &DestPos() { return *(Vector3 *)mDest->FindPtr(Symbol("bone_R-arm.pos")); }
    Orv::Quat &DestQuat() { return *(Orv::Quat *)mDest->FindPtr(Symbol("bone_R-arm.quat")); }
    static bool NearQuat(const Orv::Quat &a, const Orv::Quat &b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f &&
               std::fabs(a.w - b.w) < 1e-5f;
    }

    Character *mChar = nullptr;
    CharServoBone *mDest = nullptr, *mSrc = nullptr;
    CharMirror *mMirror = nullptr;
};

TEST_F(CharMirrorTest, OperationsAtWeightOne) {
    // For quaternions, xy and zw negate the parts they name, and mirror_x swaps the pairs: (0.1,
    // 0.2, 0.3, 0.9) becomes (0.3, 0.9, 0.1, 0.2). A position ignores xy, and an unknown operation
    // copies the value with a notice. The source's squared length is 0.95 and the expected results
    // keep it, so normalizing them would fail the test.
    const struct {
        const char *posOp, *quatOp;
        Vector3 pos;
        Orv::Quat quat;
        const char *notice;
    } cases[] = {
        {"x", "", Vector3(-1, 2, 3), Orv::Quat(0.1f, 0.2f, 0.3f, 0.9f), ""},
        {"xy", "xy", Vector3(1, 2, 3), Orv::Quat(-0.1f, -0.2f, 0.3f, 0.9f), ""},
        {"", "zw", Vector3(1, 2, 3), Orv::Quat(0.1f, 0.2f, -0.3f, -0.9f), ""},
        {"", "mirror_x", Vector3(1, 2, 3), Orv::Quat(0.3f, 0.9f, 0.1f, 0.2f), ""},
        {"", "flip", Vector3(1, 2, 3), Orv::Quat(0.1f, 0.2f, 0.3f, 0.9f), "Unknown operation flip"},
    };
    for (const auto &c : cases) {
        std::string m = std::string("(bone_R-arm.pos bone_L-arm.pos ") + c.posOp + ")(bone_R-arm.quat bone_L-arm.quat " +
                        c.quatOp + ")";
        Map(m.c_str());
        DestPos() = Vector3(9, 9, 9);
        DestQuat() = Orv::Quat(0, 0, 0, 1);
        // Created after Map, so it gathers the notices of the poll and not those of the set-up.
        NoticeCatcher caught;
        mMirror->Poll();
        std::string notices;
        for (const std::string &n : caught.Notices()) notices += n;
        EXPECT_TRUE(Near(DestPos(), c.pos, 1e-5f)) << c.posOp;
        // The sum lands in the servo's hemisphere: the result or its negation.
        Orv::Quat got = DestQuat(), neg(-got.x, -got.y, -got.z, -got.w);
        EXPECT_TRUE(NearQuat(got, c.quat) || NearQuat(neg, c.quat)) << c.quatOp;
        if (*c.notice) {
            EXPECT_NE(notices.find(c.notice), std::string::npos) << notices;
        } else {
            EXPECT_EQ(notices, "") << c.quatOp;
        }
    }
}

TEST_F(CharMirrorTest, WeightsBlendAndLeaveUnmappedChannels) {
    Map("(bone_R-arm.pos bone_L-arm.pos)(bone_R-arm.rotz bone_L-arm.rotz)(bone_R-arm.scale bone_L-arm.scale)");
    Orv::Quat *head = (Orv::Quat *)mDest->FindPtr(Symbol("bone_head.quat"));
    *head = Orv::Quat(0, 0, 0.6f, 0.8f);
    float *rotz = (float *)mDest->FindPtr(Symbol("bone_R-arm.rotz"));
    Vector3 *scale = (Vector3 *)mDest->FindPtr(Symbol("bone_R-arm.scale"));
    // The result is destination * (1 - weight) + source * weight. At 0.5 the position's x is (5 +
    // 1) / 2 = 3, its y (5 + 2) / 2 = 3.5, and the angle (1 + 0.5) / 2 = 0.75.
    const struct {
        float weight;
        Vector3 pos;
        float rotz;
    } cases[] = {
        {0, Vector3(5, 5, 5), 1},
        {1, Vector3(1, 2, 3), 0.5f},
        {0.5f, Vector3(3, 3.5f, 4), 0.75f},
    };
    for (const auto &c : cases) {
        // The poll blends into the destination in place, so the values must be put back before the
        // next weight.
        DestPos() = Vector3(5, 5, 5);
        *rotz = 1;
        *scale = Vector3(1, 1, 1);
        mMirror->SetWeight(c.weight);
        mMirror->Poll();
        EXPECT_TRUE(Near(DestPos(), c.pos, 1e-5f)) << c.weight;
        EXPECT_FLOAT_EQ(*rotz, c.rotz) << c.weight;
        // A mapped scale channel is copied as it is, the later angle channel still its own.
        float s = 1 + (2 - 1) * c.weight;
        EXPECT_TRUE(Near(*scale, Vector3(s, s, s), 1e-5f)) << c.weight;
        EXPECT_EQ(*head, Orv::Quat(0, 0, 0.6f, 0.8f));
    }
}

TEST_F(CharMirrorTest, MappingsWithoutASourceOrRepeatedAreOneChannelEach) {
    // Three mappings leave one channel: the second names a destination that is already taken, so
    // the first and its x stay, and the third has no source channel.
    Map("(bone_R-arm.pos bone_L-arm.pos x)(bone_R-arm.pos bone_L-arm.quat)(bone_head.quat bone_nothing.quat)");
    ASSERT_EQ(mMirror->Block().Bones().size(), 1u);
    EXPECT_EQ(mMirror->Ops()[0].mOp, Symbol("x"));
    EXPECT_EQ(mMirror->Ops()[0].mSource, SrcVec("bone_L-arm.pos"));
    // The same servo again rebuilds nothing; no type definition or servo, no channels.
    const void *source = mMirror->Ops()[0].mSource;
    // Neither the new type alone nor setting the same servo replaces the block, so the old source
    // pointer has to survive both.
    Type("(bone_head.quat bone_L-arm.quat)");
    mMirror->SetServo(mDest);
    EXPECT_EQ(mMirror->Block().Bones().size(), 1u);
    EXPECT_EQ(mMirror->Ops()[0].mSource, source);
    mMirror->SetServo(nullptr);
    EXPECT_TRUE(mMirror->Block().Bones().empty());
    std::list<Orv::Object *> by, ch;
    mMirror->PollDeps(by, ch);
    EXPECT_TRUE(by.empty());
    EXPECT_EQ(ch, (std::list<Orv::Object *>{nullptr}));
}

TEST_F(CharMirrorTest, ADeletedOrReallocatedSourceIsNeverReadThroughOldPointers) {
    Map("(bone_R-arm.pos bone_L-arm.pos x)");
    // The source gains channels: its sample moves; the next poll reads the new one.
    std::vector<Symbol> more{Symbol("bone_spine.pos"), Symbol("bone_spine2.pos")};
    // The operations hold raw pointers into the source's storage, which moves when the servo
    // grows. The poll has to look the sample up again before reading, just as the test does on the
    // next line.
    mSrc->AddBones(more);
    *SrcVec("bone_L-arm.pos") = Vector3(4, 5, 6);
    mMirror->Poll();
    EXPECT_TRUE(Near(DestPos(), Vector3(-4, 5, 6), 1e-5f));
    delete mSrc;
    DestPos() = Vector3(7, 7, 7);
    mMirror->Poll();
    EXPECT_EQ(DestPos(), Vector3(7, 7, 7));
    EXPECT_TRUE(mMirror->Block().Bones().empty());
}

TEST_F(CharMirrorTest, RecordsAndCopiesRebuildTheBlock) {
    Map("(bone_R-arm.pos bone_L-arm.pos x)");
    mMirror->SetWeight(0.5f);
    MemStream s;
    mMirror->Save(s);
    CharMirror *back = Make<CharMirror>("back.mirror", mChar);
    // The new mirror gets no SetType call, so the type has to travel in the record for the block
    // to have its channel. The end-of-stream check after Load shows that nothing Save wrote is
    // left unread.
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Servo(), mDest);
    EXPECT_EQ(back->MirrorServo(), mSrc);
    EXPECT_FLOAT_EQ(back->Weight(), 0.5f);
    EXPECT_EQ(back->Block().Bones().size(), 1u);
    CharMirror *c = Make<CharMirror>("copy.mirror", mChar);
    c->Copy(mMirror, Orv::kCopyFull);
    EXPECT_EQ(c->Block().Bones().size(), 1u);
    EXPECT_EQ(c->Property(Symbol("mirror_servo"))->GetObj(), mSrc);
    // Writing the property has to act like SetServo, dropping the channels along with the servo.
    c->SetProperty(Symbol("servo"), DataNode((Orv::Object *)nullptr));
    EXPECT_TRUE(c->Block().Bones().empty());
}

} // namespace
