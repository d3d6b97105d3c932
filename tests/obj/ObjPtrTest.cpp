// Reference handles: registration, clearing on delete, re-pointing on replace, the owner
// deciding, and directory handles.
#include "ObjectTestSupport.h"
#include "obj/ObjUtl.h"

using Orv::Object;
using ObjPtrTest = ObjectTest;

TEST_F(ObjPtrTest, DeletingTheTargetEmptiesEveryHandle) {
    Object *target = Make<Object>("target");
    TestObj *a = Make<TestObj>("a");
    TestObj *b = Make<TestObj>("b");
    ObjPtr<Object> loose(nullptr, target);
    a->mRef = target;
    b->mRef = target;
    EXPECT_EQ(target->Refs().size(), 3u);
    delete target;
    EXPECT_EQ(a->mRef.Ptr(), nullptr);
    EXPECT_EQ(b->mRef.Ptr(), nullptr);
    EXPECT_EQ(loose.Ptr(), nullptr);
}

TEST_F(ObjPtrTest, AssignmentRegistersOncePerTarget) {
    TestObj *a = Make<TestObj>("a");
    Object *x = Make<Object>("x");
    Object *y = Make<Object>("y");
    a->mRef = x;
    a->mRef = x;
    EXPECT_EQ(x->Refs().size(), 1u);
    a->mRef = y;
    EXPECT_TRUE(x->Refs().empty());
    EXPECT_EQ(y->Refs().size(), 1u);

    // Copying keeps each handle's own owner and is a registration of its own.
    TestObj *b = Make<TestObj>("b");
    b->mRef = a->mRef;
    EXPECT_EQ(b->mRef.Owner(), b);
    EXPECT_EQ(y->Refs().size(), 2u);
    ObjPtr<Object> copy(a->mRef);
    EXPECT_EQ(copy.Owner(), a);
    EXPECT_EQ(y->Refs().size(), 3u);
}

TEST_F(ObjPtrTest, AHandleToItsOwnOwnerIsNotRecorded) {
    TestObj *a = Make<TestObj>("a");
    a->mRef = a;
    EXPECT_TRUE(a->Refs().empty());
    delete a; // the handle's own release changes nothing
}

TEST_F(ObjPtrTest, ReplacingRepointsHandlesOfASuitableClass) {
    TestObj *old = Make<TestObj>("old");
    SubTestObj *sub = new SubTestObj;
    OtherObj *other = new OtherObj;
    TestObj *holder = Make<TestObj>("holder");
    ObjPtr<TestObj> typed(holder, old);
    holder->mRef = old;

    ReplaceObject(old, sub);
    EXPECT_EQ(typed.Ptr(), sub);
    EXPECT_EQ(holder->mRef.Ptr(), sub);
    EXPECT_EQ(Main()->FindObject("old", false), sub);

    // Not a TestObj: the typed handle empties, the general one follows.
    ReplaceObject(sub, other);
    EXPECT_EQ(typed.Ptr(), nullptr);
    EXPECT_EQ(holder->mRef.Ptr(), other);
    EXPECT_EQ(other->Refs().size(), 1u);
}

TEST_F(ObjPtrTest, OwnerDecides) {
    TestObj *owner = Make<TestObj>("owner");
    Object *target = Make<Object>("target");
    owner->mOwnerRef = target;
    delete target;
    EXPECT_EQ(owner->mReplaceCalls, 1);
    EXPECT_EQ(owner->mOwnerRef.Ptr(), nullptr);

    // An owner that does not let go makes the replacement stop with a clear failure.
    struct Stubborn : public TestObj {
        virtual void Replace(Object *from, Object *to) {}
    };
    Stubborn *stubborn = Make<Stubborn>("stubborn");
    Object *from = Make<Object>("from");
    Object *to = new Object;
    stubborn->mOwnerRef = from;
    EXPECT_FAILS_WITH(ReplaceObject(from, to), "a reference held by main/stubborn does not let go");
    // The old object stays alive for the handle that still holds it.
    EXPECT_EQ(stubborn->mOwnerRef.Ptr(), from);
    stubborn->mOwnerRef = nullptr;
    delete from;
}

TEST_F(ObjPtrTest, DirectoryHandlesShareAndDeleteWithTheLastReference) {
    ObjectDir *dir = new ObjectDir;
    TestObj *inside = Make<TestObj>("inside", dir);
    inside->mRef = dir; // from inside: does not keep it alive
    {
        ObjDirPtr<ObjectDir> first;
        first = dir;
        {
            ObjDirPtr<ObjectDir> second(first);
            EXPECT_EQ((ObjectDir *)second, dir);
        }
        EXPECT_EQ(Main()->FindObject("inside", false), nullptr);
        EXPECT_EQ(dir->FindObject("inside", false), inside);
    }
    // Gone with the last outside reference (asan reports any use after this).

    ObjectDir *kept = new ObjectDir;
    TestObj *outside = Make<TestObj>("outside");
    outside->mRef = kept;
    {
        ObjDirPtr<ObjectDir> handle;
        handle = kept;
    }
    EXPECT_EQ(outside->mRef.Ptr(), kept);
    ObjDirPtr<ObjectDir> handle;
    handle = kept;
    delete kept;
    EXPECT_EQ((ObjectDir *)handle, nullptr);
    EXPECT_EQ(outside->mRef.Ptr(), nullptr);

    // Without a scene-file loader a path loads nothing.
    CaptureDebug debug;
    handle.LoadFile(FilePath("a.pexa"), false);
    EXPECT_EQ((ObjectDir *)handle, nullptr);
    // With the scene-file loader installed, the loader reports the missing file itself.
    EXPECT_TRUE(debug.Text().find("Couldn't load a.pexa") != std::string::npos ||
                debug.Text().find("Could not load: a.pexa") != std::string::npos);
    handle.LoadFile(FilePath(""), false);
}
