/*
 * Exercises a linked list of object handles: inserting and erasing, registering with the targets,
 * deletion, replacement and assignment. Most tests fill a list with push_back, change it and
 * compare the names Walk prints. Walk also checks the node links and the size on each pass, while
 * RefCount reads the registrations from the target's side. The list's owner and mode are given
 * when it is built, and the mode decides what happens to an entry whose target goes away.
 */
#include "ObjectTestSupport.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjUtl.h"

namespace {

typedef ObjPtrList<Orv::Object> List;
typedef ObjPtrList<TestObj> TestList;

class ObjPtrListTest : public ObjectTest {
protected:
    // The list walked forward, as names ("-" for a null entry), checking the links.
    template <class L> std::string Walk(const L &l) {
        std::string out;
        int n = 0;
        typename L::Node *last = nullptr;
        for (auto it = l.begin(); it != l.end(); ++it) {
            Orv::Object *obj = *it;
            if (!out.empty()) out += ' ';
            out += obj ? obj->Name() : "-";
            last = it.GetNode();
            n++;
        }
        EXPECT_EQ(n, l.size());
        // In an empty list last is still null, so the link checks must be skipped.
        if (l.begin() != l.end()) {
            EXPECT_EQ(l.begin().GetNode()->prev, last) << "the first node points back at the last";
            EXPECT_EQ(last->next, nullptr);
        }
        return out;
    }
    // Counts registrations, not holders: a list that has the object twice adds two.
    static int RefCount(Orv::Object *obj) { return (int)obj->Refs().size(); }
};

TEST_F(ObjPtrListTest, InsertAndEraseKeepTheLinks) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *a = Make<TestObj>("a"), *b = Make<TestObj>("b"), *c = Make<TestObj>("c"), *d = Make<TestObj>("d");
    List l(owner);
    l.push_back(b);
    EXPECT_EQ(Walk(l), "b");
    l.insert(l.begin(), a);
    EXPECT_EQ(Walk(l), "a b");
    l.insert(l.end(), d);
    EXPECT_EQ(Walk(l), "a b d");
    // The new node goes before the given position, so c lands between b and d.
    l.insert(l.find(d), c);
    EXPECT_EQ(Walk(l), "a b c d");
    EXPECT_EQ(l.front(), a);
    EXPECT_EQ(l.back(), d);

    l.erase(l.find(d));
    EXPECT_EQ(Walk(l), "a b c");
    // Erasing the head must hand its link to the last node over to the new first node, which Walk
    // checks.
    l.erase(l.begin());
    EXPECT_EQ(Walk(l), "b c");
    l.erase(l.find(b));
    EXPECT_EQ(Walk(l), "c");
    l.erase(l.begin());
    EXPECT_EQ(l.size(), 0);
    EXPECT_EQ(l.begin().GetNode(), nullptr);

    l.push_back(a);
    // b was erased above, so removing it must change nothing.
    l.remove(b);
    EXPECT_EQ(Walk(l), "a");
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(l.erase(l.end()), "n && mNodes");
    // A null entry is refused in kRemoveDeleted mode, and kOwnerReplaces needs an owner to ask.
    EXPECT_FAILS_WITH(List(owner, List::kRemoveDeleted).push_back(nullptr), "Error: obj");
    EXPECT_FAILS_WITH(List(nullptr, List::kOwnerReplaces), "Error: owner");
#else
    // Without the checks nothing is touched.
    EXPECT_EQ(l.erase(l.end()), l.end());
    EXPECT_EQ(Walk(l), "a");
#endif
}

TEST_F(ObjPtrListTest, EveryEntryIsOneRegistration) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *a = Make<TestObj>("a"), *b = Make<TestObj>("b");
    {
        List l(owner);
        l.push_back(a);
        l.push_back(a);
        l.push_back(b);
        EXPECT_EQ(RefCount(a), 2);
        // Setting an entry to the object it already holds must not register it a second time.
        l.Set(l.find(b), b);
        EXPECT_EQ(RefCount(b), 1);
        // Takes out both entries of a, so its count falls from 2 to 0.
        l.remove(a);
        EXPECT_EQ(RefCount(a), 0);
        // Leaves a and b registered once each, so the list's destructor has something to release.
        l.push_back(a);
    }
    // Gone with the list, and neither target deleted.
    EXPECT_EQ(RefCount(a), 0);
    EXPECT_EQ(RefCount(b), 0);
    EXPECT_EQ(Main()->FindObject("a", false), a);
}

TEST_F(ObjPtrListTest, DeletedTargetsByMode) {
    struct Case {
        List::Mode mode;
        const char *after;
    };
    const Case cases[] = {
        {List::kRemoveDeleted, "b"},
        {List::kNullDeleted, "- b -"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        TestObj *owner = Make<TestObj>("owner");
        TestObj *a = Make<TestObj>("a"), *b = Make<TestObj>("b");
        List l(owner, c.mode);
        // a sits at both ends, so its deletion must reach two nodes, the head among them.
        l.push_back(a);
        l.push_back(b);
        l.push_back(a);
        delete a;
        EXPECT_EQ(Walk(l), c.after);
        // The list is destroyed only at the end of the pass, after b and owner are gone, so it
        // lets go of its targets first.
        l.clear();
        delete b;
        delete owner;
    }
}

TEST_F(ObjPtrListTest, ReplacementRepointsInPlace) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *a = Make<TestObj>("a"), *b = Make<TestObj>("b");
    TestObj *fresh = new SubTestObj;
    TestList l(owner);
    l.push_back(a);
    l.push_back(b);
    ReplaceObject(a, fresh);
    // fresh has taken over the name a, so the names read as before and only front() tells the two
    // objects apart.
    EXPECT_EQ(Walk(l), "a b");
    EXPECT_EQ(l.front(), fresh);
    EXPECT_EQ(RefCount(fresh), 1);

    // Not a T: the entry is left empty.
    OtherObj *other = Make<OtherObj>("other");
    l.Replace(b, other);
    EXPECT_EQ(Walk(l), "a -");
    EXPECT_EQ(RefCount(b), 0);
}

TEST_F(ObjPtrListTest, TheOwnerDecidesInItsMode) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *a = Make<TestObj>("a");
    List l(owner, List::kOwnerReplaces);
    l.push_back(a);
    int before = owner->mReplaceCalls;
    // The call is passed to the owner, whose counter rises by one, and the list leaves its own
    // entry in place.
    l.Replace(a, nullptr);
    EXPECT_EQ(owner->mReplaceCalls, before + 1);
    EXPECT_EQ(Walk(l), "a");
}

TEST_F(ObjPtrListTest, AssignmentKeepsOwnerAndMode) {
    TestObj *owner = Make<TestObj>("owner"), *other = Make<TestObj>("other");
    std::vector<TestObj *> objs;
    for (const char *n : {"a", "b", "c", "d", "e"}) objs.push_back(Make<TestObj>(n));
    List big(owner, List::kNullDeleted);
    for (TestObj *o : objs) big.push_back(o);
    List small(other);
    small.push_back(objs[3]);
    small.push_back(objs[4]);
    // Shrinks five entries to two; the three targets that drop out must lose their registrations.
    big = small;
    EXPECT_EQ(Walk(big), "d e");
    EXPECT_EQ(big.Owner(), owner);
    EXPECT_EQ(big.GetMode(), List::kNullDeleted);
    for (int i = 0; i < 3; i++) EXPECT_EQ(RefCount(objs[i]), 0);
    // Held by both big and small, one registration each.
    EXPECT_EQ(RefCount(objs[3]), 2);

    List grow(owner);
    grow.push_back(objs[0]);
    // The opposite case: one entry has to grow to two.
    grow = big;
    EXPECT_EQ(Walk(grow), "d e");
    EXPECT_EQ(RefCount(objs[0]), 0);
    // Self-assignment must not empty the list while reading from it.
    grow = grow;
    EXPECT_EQ(Walk(grow), "d e");
}

}
