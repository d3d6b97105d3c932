/*
 * These tests check how a bone's position, scale and rotation settings become the list of channel
 * names it asks for, and how those settings survive records, copies and script messages. Names
 * reads the list through StuffBones, while the record tests save a bone and load it into another.
 * Loading also raises notices, which are caught and counted.
 */
#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <list>

namespace {

class CharBoneTest : public CharTest {
protected:
    static std::vector<std::string> Names(const CharBone *b) {
        std::list<Symbol> names;
        b->StuffBones(names);
        std::vector<std::string> out;
        for (Symbol s : names) out.push_back(s.Str());
        return out;
    }
};

TEST_F(CharBoneTest, ChannelNamesFollowTheBonesSettingsInOrder) {
    // The numbers are channel types: 2 is the quaternion, 4 is roty, 6 to 8 are the delta
    // rotations about x, y and z, and 9 is none. In the fifth case 6 is a delta type given as the
    // rotation and 3 a plain one given as the delta, so neither yields a name.
    const struct {
        bool pos, scale;
        int rot, drot;
        std::vector<std::string> names;
    } cases[] = {
        {false, false, 9, 9, {}},
        {true, true, 2, 8, {"bone_pelvis.pos", "bone_pelvis.scale", "bone_pelvis.quat", "bone_pelvis.drotz"}},
        {false, false, 4, 6, {"bone_pelvis.roty", "bone_pelvis.drotx"}},
        {true, false, 9, 7, {"bone_pelvis.pos", "bone_pelvis.droty"}},
        // Types outside their own kind, or past every kind, name nothing.
        {false, false, 6, 3, {}},
        {false, false, 42, -1, {}},
    };
    // One bone serves all the cases, so the four settings are written anew for each.
    CharBone *b = Make<CharBone>("bone_pelvis");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rot << " " << c.drot);
        b->SetPosition(c.pos);
        b->SetScale(c.scale);
        b->SetRotation(c.rot);
        b->SetDeltaRotation(c.drot);
        EXPECT_EQ(Names(b), c.names);
    }
}

TEST_F(CharBoneTest, RecordsOfBothRevisionsAndTheirNotices) {
    CharBone *b = Make<CharBone>("bone_spine");
    Transform x;
    x.Reset();
    x.v = Vector3(1, 2, 3);
    b->SetLocalXfm(x);
    b->SetScale(true);
    b->SetRotation(5);
    b->SetDeltaRotation(8);
    CharBone *back = RoundTrip(b, "bone_back");
    EXPECT_EQ(back->LocalXfm().v, Vector3(1, 2, 3));
    EXPECT_FALSE(back->Position());
    EXPECT_TRUE(back->Scale());
    EXPECT_EQ(back->Rotation(), 5);
    EXPECT_EQ(back->DeltaRotation(), 8);

    // Revision 1 counted the types without scale: 1 is a quaternion, 8 is none.
    MemStream old;
    {
        MemStream whole;
        b->Save(whole);
        // The object and transformable parts of the record, between its revision and the bone's fields.
        old << 1;
        // The 10 bytes cut from the end are the bone's own fields: one byte each for position and
        // scale, and four each for the two types. Revision 1 has no scale byte, so nine bytes are
        // written in their place.
        old.Write(whole.Buffer() + 4, whole.BufferSize() - 4 - 10);
        old << (unsigned char)1 << 1 << 8;
    }
    old.Seek(0, BinStream::kSeekBegin);
    {
        NoticeCatcher notices;
        back->Load(old);
        EXPECT_TRUE(notices.Notices().empty());
    }
    EXPECT_TRUE(old.Eof());
    EXPECT_TRUE(back->Position());
    // The bone had scale set from the earlier round trip, so the old record must clear it.
    EXPECT_FALSE(back->Scale());
    // Scale's place in the numbering moves later types up by one: a stored 1 becomes 2 and a
    // stored 8 becomes 9.
    EXPECT_EQ(back->Rotation(), 2);
    EXPECT_EQ(back->DeltaRotation(), 9);

    // A type that names no channel loads, with a notice.
    b->SetRotation(7);
    NoticeCatcher notices;
    back = RoundTrip(b, "bone_odd");
    // The odd type is kept as it was stored; the notice does not change it.
    EXPECT_EQ(back->Rotation(), 7);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("rotation type 7 names no channel"), std::string::npos);
}

TEST_F(CharBoneTest, PropertiesCopiesAndMessages) {
    CharBone *b = Make<CharBone>("bone_head");
    Send(b, "(set position 1)");
    Send(b, "(set rotation 3)");
    // The property takes a number past every type without complaint, and the copy below carries it
    // along unchanged.
    Send(b, "(set delta_rotation 99)");
    EXPECT_TRUE(b->Position());
    EXPECT_EQ(Send(b, "(get rotation)").Int(), 3);
    EXPECT_EQ(b->DeltaRotation(), 99);
    EXPECT_EQ(Send(b, "(get scale)").Int(), 0);
    // Transform messages still reach the transformable.
    Send(b, "(set_local_pos 4 5 6)");
    EXPECT_EQ(b->LocalXfm().v, Vector3(4, 5, 6));

    CharBone *c = Make<CharBone>("bone_copy");
    c->Copy(b, Orv::kCopyFull);
    EXPECT_TRUE(c->Position());
    EXPECT_EQ(c->Rotation(), 3);
    EXPECT_EQ(c->DeltaRotation(), 99);
    EXPECT_EQ(c->LocalXfm().v, Vector3(4, 5, 6));
}

} // namespace
