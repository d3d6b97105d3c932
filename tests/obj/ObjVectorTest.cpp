/*
 * Checks that containers of object handles keep two things right while they are copied, assigned,
 * grown and shrunk: the owner each handle reports, and the registration each handle holds with its
 * target. The tests change a container and then read both back, through Owners and RefCount. A
 * copied container takes over the owner of its source, whereas an assigned one keeps its own and
 * gives it to the records it receives. Records made by Resize get the container's owner, and
 * records that go must give up their registrations.
 */
#include "ObjectTestSupport.h"
#include "obj/ObjList.h"
#include "obj/ObjVector.h"
#include <algorithm>

namespace {

class ObjVectorTest : public ObjectTest {
protected:
    // Counts registrations, not distinct owners: two handles of one owner to the same object count
    // as two.
    static int RefCount(Orv::Object *obj) { return (int)obj->Refs().size(); }
    template <class C> static std::vector<Orv::Object *> Owners(const C &c) {
        std::vector<Orv::Object *> out;
        for (const auto &h : c) out.push_back(h.Owner());
        return out;
    }
};

// Drops every handle to an object that goes, as a waypoint drops its connections to it.
class Dropper : public TestObj {
public:
    // The vector is given this object as its owner, so the handles report to the Replace below.
    Dropper() : mHeld(this) {}
    void Replace(Orv::Object *from, Orv::Object *to) override {
        // The handles that stay are moved forward over the dropped ones, and the erase then
        // destroys the tail. The argument to is ignored, so a handle is dropped even when a
        // replacement is offered.
        mHeld.erase(std::remove_if(mHeld.begin(), mHeld.end(),
                                   [from](const ObjOwnerPtr<Orv::Object> &h) { return h.Target() == from; }),
                    mHeld.end());
    }
    ObjVector<ObjOwnerPtr<Orv::Object>> mHeld;
};

TEST_F(ObjVectorTest, AnOwnerMayDropEveryHandleToADeletedTargetWhenTheFirstIsTold) {
    Dropper *d = Make<Dropper>("dropper");
    TestObj *t = Make<TestObj>("t"), *other = Make<TestObj>("other");
    // The handle to other sits between those to t, so it has to be moved and must still point at
    // other, registered once, afterwards.
    for (TestObj *o : {t, other, t, t}) d->mHeld.push_back(ObjOwnerPtr<Orv::Object>(d, o));
    // The first Replace call removes all three handles to t, so the walk over its references must
    // not go on to the two that have vanished.
    delete t;
    ASSERT_EQ(d->mHeld.size(), 1u);
    EXPECT_EQ(d->mHeld[0].Ptr(), other);
    EXPECT_EQ(RefCount(other), 1);
}

TEST_F(ObjVectorTest, CopiesRegisterAgainWithTheSourcesOwner) {
    TestObj *holder = Make<TestObj>("holder");
    TestObj *a = Make<TestObj>("a"), *b = Make<TestObj>("b");
    ObjVector<ObjPtr<Orv::Object>> v(holder);
    v.push_back(ObjPtr<Orv::Object>(holder, a));
    v.push_back(ObjPtr<Orv::Object>(holder, b));
    {
        ObjVector<ObjPtr<Orv::Object>> copy(v);
        EXPECT_EQ(copy.Owner(), holder);
        // The copy's handles register themselves, which takes a from 1 to 2. The end of the block
        // destroys them and brings it back to 1.
        EXPECT_EQ(RefCount(a), 2);
        EXPECT_EQ(copy[1].Ptr(), b);
        EXPECT_EQ(Owners(copy), (std::vector<Orv::Object *>{holder, holder}));
    }
    EXPECT_EQ(RefCount(a), 1);
}

TEST_F(ObjVectorTest, AssignmentKeepsTheReceiversOwner) {
    TestObj *from = Make<TestObj>("from"), *to = Make<TestObj>("to");
    std::vector<TestObj *> targets = {Make<TestObj>("a"), Make<TestObj>("b"), Make<TestObj>("c")};
    ObjVector<ObjOwnerPtr<Orv::Object>> src(from);
    for (TestObj *t : targets) src.push_back(ObjOwnerPtr<Orv::Object>(from, t));
    ObjVector<ObjOwnerPtr<Orv::Object>> dst(to);
    dst = src;
    ASSERT_EQ(dst.size(), 3u);
    // The incoming handles were owned by from. Had they kept that owner, the wrong object would be
    // told when a target goes.
    EXPECT_EQ(Owners(dst), (std::vector<Orv::Object *>{to, to, to}));
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(dst[i].Ptr(), targets[i]);

    // Shorter: the surplus records go and let go of their targets.
    ObjVector<ObjOwnerPtr<Orv::Object>> one(from);
    one.push_back(ObjOwnerPtr<Orv::Object>(from, targets[0]));
    dst = one;
    ASSERT_EQ(dst.size(), 1u);
    // The third target was held by both src and dst, so its count falls from 2 to 1 when dst
    // shrinks.
    EXPECT_EQ(RefCount(targets[2]), 1);
    EXPECT_EQ(dst.Owner(), to);
}

TEST_F(ObjVectorTest, GrowingBuildsRecordsFromTheOwner) {
    TestObj *holder = Make<TestObj>("holder");
    TestObj *a = Make<TestObj>("a");
    ObjVector<ObjVector<ObjPtr<Orv::Object>>> nested(holder);
    nested.Resize(2);
    // The owner is passed down through the nesting: the inner vectors made by Resize have it, and
    // so do the handles made inside them.
    EXPECT_EQ(nested[1].Owner(), holder);
    nested[0].Resize(3);
    nested[0][2] = a;
    EXPECT_EQ(Owners(nested[0]), (std::vector<Orv::Object *>{holder, holder, holder}));
    nested[0].Resize(1);
    // Shrinking from 3 to 1 destroys the record that held a.
    EXPECT_EQ(RefCount(a), 0);

    ObjList<ObjPtr<Orv::Object>> list(holder);
    list.Resize(2);
    list.back() = a;
    EXPECT_EQ(Owners(list), (std::vector<Orv::Object *>{holder, holder}));
    ObjList<ObjPtr<Orv::Object>> other(a);
    other = list;
    EXPECT_EQ(Owners(other), (std::vector<Orv::Object *>{a, a}));
    list.Resize(0);
    EXPECT_TRUE(list.empty());

#ifdef ORV_DEBUG
    // Owner-decided handles need an owner to be made.
    ObjVector<ObjOwnerPtr<Orv::Object>> orphan(nullptr);
    // A container without an owner can be built. The check comes when it has to make a handle.
    EXPECT_FAILS_WITH(orphan.Resize(1), "Error: owner");
#endif
}

}
