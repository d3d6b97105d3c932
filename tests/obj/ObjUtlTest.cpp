// Replacing, cloning, merging and naming objects.
#include "ObjectTestSupport.h"
#include "obj/ObjUtl.h"

using Orv::Object;
using ObjUtlTest = ObjectTest;

namespace {

// Remembers the kind of the last copy it was given.
class CopyRecorder : public TestObj {
    ORV_DECLARE_OBJECT(CopyRecorder)
public:
    CopyRecorder() : mLastCopy(-1) {}
    virtual void Copy(const Object *from, Orv::CopyType type) {
        // Only the root Object part is copied by the base call. mInt is handled below, where the
        // copy type can decide about it.
        Object::Copy(from, type);
        mLastCopy = type;
        const TestObj *t = dynamic_cast<const TestObj *>(from);
        // A merge leaves mInt alone, which is how the merge test sees whether the target's own
        // value survived. The cast asks only for a TestObj because that test copies from a plain
        // TestObj into a CopyRecorder.
        if (t && type != Orv::kCopyMerge) mInt = t->mInt;
    }
    int mLastCopy;
};

}

TEST_F(ObjUtlTest, ReplaceObjectTakesNameReferencesTypeAndValues) {
    TestObj *old = Make<TestObj>("old");
    old->SetType("fast");
    old->SetProperty("extra", DataNode(4));
    TestObj *holder = Make<TestObj>("holder");
    holder->mRef = old;
    Object *props = Make<Object>("props");
    // This reference sits in a stored property value, not in a member, so both kinds of holder
    // have to be redirected to the replacement.
    props->SetProperty("who", DataNode(old));

    TestObj *replacement = Make<TestObj>("elsewhere");
    ReplaceObject(old, replacement);
    EXPECT_EQ(Main()->FindObject("old", false), replacement);
    EXPECT_EQ(Main()->FindObject("elsewhere", false), nullptr);
    EXPECT_EQ(holder->mRef.Ptr(), replacement);
    EXPECT_EQ(props->Property("who")->GetObj(), replacement);
    EXPECT_STREQ(replacement->Type().Str(), "fast");
    EXPECT_EQ(replacement->Property("extra")->Int(), 4);

    TestObj *unnamed = new TestObj;
    TestObj *other = Make<TestObj>("other");
    // Names are taken over even when there is none: unnamed has an empty name, so other loses the
    // one it had.
    ReplaceObject(unnamed, other);
    EXPECT_STREQ(other->Name(), "");
    delete other;
}

TEST_F(ObjUtlTest, CloneObject) {
    // The class is local to this test, so its creator has to be registered under its class name
    // before an object can be made by that name.
    Object::RegisterFactory(CopyRecorder::StaticClassName(), CopyRecorder::NewObject);
    CopyRecorder *from = Make<CopyRecorder>("from");
    from->mInt = 12;
    for (bool instance : {false, true}) {
        Object *clone = CloneObject(from, instance);
        CopyRecorder *c = dynamic_cast<CopyRecorder *>(clone);
        ASSERT_NE(c, nullptr);
        // The flag picks the copy type: false asks for kCopyFull and true for kCopyInstance. The
        // clone comes back with no name and no directory, so the caller owns it and deletes it.
        EXPECT_EQ(c->mLastCopy, instance ? Orv::kCopyInstance : Orv::kCopyFull);
        EXPECT_EQ(c->mInt, 12);
        EXPECT_EQ(c->Dir(), nullptr);
        EXPECT_STREQ(c->Name(), "");
        delete clone;
    }
    EXPECT_FAILS_WITH(CloneObject(nullptr, false), "Error: from\n");
}

namespace {

// Gives the same answer for whatever pair it is asked about, so the outcome of a merge depends on
// the action alone. It reads the name of from, which must not be null, and never touches to.
class FixedFilter : public MergeFilter {
public:
    explicit FixedFilter(int action) : mAction(action) {}
    virtual int Filter(Object *from, Object *to) {
        mSeen.push_back(from->Name());
        return mAction;
    }
    int mAction;
    std::vector<std::string> mSeen;
};

}

TEST_F(ObjUtlTest, MergeDirsMovesReferencesThenFollowsTheFilter) {
    struct Case {
        int action;
        bool moved;   // the object the target lacks ends in the target
        int copied;   // the same-named target's i afterwards
    } cases[] = {
        {kMergeIgnore, false, 1},
        {kMergeInto, true, 1},
        {kMergeReplace, true, 2},
        {17, true, 1}, // unknown: ignore when the target has the name, move when it has not
    };
    // Each round builds fresh directories in which "shared" exists on both sides and "lone" only
    // in the source. The values 2 in the source and 1 in the target show afterwards whether the
    // target was overwritten.
    for (const Case &c : cases) {
        ObjectDir *from = Make<ObjectDir>("from");
        ObjectDir *to = Make<ObjectDir>("to");
        TestObj *shared = Make<TestObj>("shared", from);
        shared->mInt = 2;
        Object::RegisterFactory(CopyRecorder::StaticClassName(), CopyRecorder::NewObject);
        CopyRecorder *target = Make<CopyRecorder>("shared", to);
        target->mInt = 1;
        TestObj *lone = Make<TestObj>("lone", from);
        TestObj *watcher = Make<TestObj>("watcher");
        watcher->mRef = shared;

        FixedFilter filter(c.action);
        MergeDirs(from, to, filter);
        // References always move to the same-named target.
        EXPECT_EQ(watcher->mRef.Ptr(), target) << c.action;
        EXPECT_EQ(lone->Dir() == to, c.moved) << c.action;
        EXPECT_EQ(target->mInt, c.copied) << c.action;
        // Frees the names "from", "to" and "watcher" for the next round. lone goes with whichever
        // directory holds it by now.
        delete from;
        delete to;
        delete watcher;
    }
}

TEST_F(ObjUtlTest, MergeDirsBuiltIn) {
    ObjectDir *from = Make<ObjectDir>("from");
    ObjectDir *to = Make<ObjectDir>("to");
    Make<TestObj>("a", from);
    Make<TestObj>("b", from);
    Make<TestObj>("b", to);
    // A script-defined function decides: move a, ignore b.
    Run("{func pick ($from $to) {if_else $to 2 0}}");
    // For a the target has no namesake, so $to is empty, pick answers 0 and a moves. For b it
    // answers 2, and b stays in the source.
    Run("{merge_dirs from to pick}");
    EXPECT_NE(to->FindObject("a", false), nullptr);
    EXPECT_NE(from->FindObject("b", false), nullptr);
    // The filter argument may be an int, a function, an object or a name. An unknown name, a float
    // and a missing directory are each refused with their own message.
    EXPECT_FAILS_WITH(Run("{merge_dirs from to no_such_filter}"), "func != gDataFuncs.end()");
    EXPECT_FAILS_WITH(Run("{merge_dirs from to 1.5}"), "merge_dirs filter 1.50 is not an int, function, object or name");
    EXPECT_FAILS_WITH(Run("{merge_dirs from nothing 1}"), "Could not find nothing");
}

TEST_F(ObjUtlTest, NextNameNumbersFreeNames) {
    Make<Object>("box");
    Make<Object>("lamp07.mesh");
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {
        {"free", "free"},
        {"box", "box1"},
        {"lamp07.mesh", "lamp8.mesh"},
    };
    // The number is read from the digits before the extension and raised by one: "lamp07.mesh"
    // gives 7, then 8, and the leading zero is lost while ".mesh" stays. A name that is free comes
    // back unchanged.
    for (const Case &c : cases) EXPECT_STREQ(NextName(c.name, Main()), c.expected) << c.name;
    Make<Object>("box1");
    // With "box" and "box1" both taken, counting goes on to the first free number.
    EXPECT_STREQ(NextName("box", Main()), "box2");
    Make<Object>("n2147483647");
    // 2147483647 is the largest 32-bit signed integer, so the step to the next number must not
    // wrap round to a negative one.
    EXPECT_STREQ(NextName("n2147483647", Main()), "n2147483648");
}
