/*
 * Checks how a weightable object picks the weight in effect: its own, or that of another
 * weightable it names as owner. Following goes one level deep, and an object without a usable
 * owner falls back to itself. The copy and record tests then check which of the two values, owner
 * and own weight, passes on in each case.
 */
#include "CharTestSupport.h"
#include "char/CharWeightable.h"
#include "obj/Msg.h"
#include "utl/MemStream.h"

namespace {

class CharWeightableTest : public CharTest {};

TEST_F(CharWeightableTest, TheWeightInEffectIsTheOwnersOwnOneLevelDeep) {
    CharWeightable *a = Make<CharWeightable>("a");
    CharWeightable *b = Make<CharWeightable>("b");
    CharWeightable *e = Make<CharWeightable>("e");
    EXPECT_EQ(a->WeightOwner(), a);
    b->SetWeight(0.25f);
    a->SetWeightOwner(b);
    // Sets a's own weight, which stays hidden while b is the owner; it shows again at the end,
    // once b is deleted.
    a->SetWeight(0);
    EXPECT_FLOAT_EQ(a->Weight(), 0.25f);
    // b following e does not reach a.
    e->SetWeight(0.5f);
    b->SetWeightOwner(e);
    EXPECT_FLOAT_EQ(a->Weight(), 0.25f);
    // An owner that is no weightable, or none, is the object itself.
    a->SetWeightOwner(Make<RndTransformable>("t"));
    EXPECT_EQ(a->WeightOwner(), a);
    a->SetWeightOwner(b);
    // Deleting the owner must not leave a pointing at it, so a becomes its own owner again.
    delete b;
    EXPECT_EQ(a->WeightOwner(), a);
    EXPECT_FLOAT_EQ(a->Weight(), 0);
}

TEST_F(CharWeightableTest, CopiesTakeTheOwnerOrTheWeightByCopyType) {
    CharWeightable *a = Make<CharWeightable>("a");
    CharWeightable *b = Make<CharWeightable>("b");
    b->SetWeight(0.25f);
    a->SetWeightOwner(b);
    const struct {
        Orv::CopyType type;
        const char *owner;
        // A full copy owns itself and takes the weight in effect, the 0.25 that a gets from b. An
        // instance follows b as a does, and its own weight stays 1.
        float weight;
    } cases[] = {{Orv::kCopyFull, "d", 0.25f}, {Orv::kCopyInstance, "b", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        CharWeightable *d = Make<CharWeightable>("d");
        d->Copy(a, c.type);
        EXPECT_STREQ(d->WeightOwner()->Name(), c.owner);
        EXPECT_FLOAT_EQ(d->OwnWeight(), c.weight);
        delete d;
    }
    // A source that follows itself is the instance's owner.
    CharWeightable *d = Make<CharWeightable>("d");
    d->Copy(b, Orv::kCopyInstance);
    EXPECT_EQ(d->WeightOwner(), b);
}

TEST_F(CharWeightableTest, RecordsOfBothRevisions) {
    CharWeightable *b = Make<CharWeightable>("b");
    CharWeightable *a = Make<CharWeightable>("a");
    a->SetWeight(0.5f);
    a->SetWeightOwner(b);
    CharWeightable *back = RoundTrip(a, "back");
    EXPECT_FLOAT_EQ(back->OwnWeight(), 0.5f);
    EXPECT_EQ(back->WeightOwner(), b);
    // Revision 1 has no owner.
    MemStream s;
    // The older record is a revision and a weight. The object followed b before this load, so the
    // missing owner must reset it to itself.
    s << 1 << 0.75f;
    s.Seek(0, BinStream::kSeekBegin);
    back->Load(s);
    EXPECT_TRUE(s.Eof());
    EXPECT_FLOAT_EQ(back->OwnWeight(), 0.75f);
    EXPECT_EQ(back->WeightOwner(), back);
    EXPECT_EQ(Send(back, "(get weight)").Float(), 0.75f);
    back->Handle(Message(Symbol("set"), DataNode(Symbol("weight_owner")), DataNode(b)), true);
    EXPECT_EQ(back->WeightOwner(), b);
}

} // namespace
