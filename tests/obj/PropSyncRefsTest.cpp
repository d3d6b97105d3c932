/*
 * Drives property paths such as (list 2) or (recs 1 a) through an object that has one member for
 * each kind of reference or container under test, then checks both the answer and the member
 * behind it. SyncProperty matches the first path element to a member and passes index 1 on; each
 * PropSync below it takes what it needs and hands the next index down until the path ends. The
 * fixture builds new objects for each test and gives them names, because references are set by
 * name. Reference checks also count entries in the target's Refs(), so a stale or doubled
 * registration shows up.
 */
#include "ObjectTestSupport.h"
#include "obj/PropSyncRefs.h"
#include <algorithm>
#include <functional>

namespace {

// A record with named parts and an action part that answers only a handle.
struct Rec {
    // The value given to an insert never reaches a Rec, so these zeros are what a newly inserted
    // record holds.
    Rec() : a(0), b(0) {}
    int a;
    float b;
};

// A record with a reference, built from its owner.
struct RefRec {
    // The owner goes to target, so a container of RefRec must build its elements from the owner.
    // The 5 differs from the 0 that the tests pass to an insert, which shows that the value is not
    // stored in n.
    explicit RefRec(Orv::Object *owner) : target(owner), n(5) {}
    ObjPtr<TestObj> target;
    int n;
};

// i is the index of the path element still to be read. For (refrecs 0 target) the container takes
// element 1, this call reads target at 2, and the call for r.target gets 3, the end of the path.
bool PropSync(RefRec &r, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol target("target"), n("n");
    // A path that ends on the record itself succeeds without touching val or r. That lets an
    // insert of a whole record work while its value is dropped.
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == target) return PropSync(r.target, val, prop, i + 1, op);
    if (name == n) return PropSync(r.n, val, prop, i + 1, op);
    return false;
}

bool PropSync(Rec &r, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol a("a"), b("b"), twice("twice");
    // The same rule as for RefRec: stopping at the whole record is a success that changes nothing.
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == a) return PropSync(r.a, val, prop, i + 1, op);
    if (name == b) return PropSync(r.b, val, prop, i + 1, op);
    // A computed part with no storage behind it, so it answers here instead of passing the path
    // on. With a at 21 it gives 42.
    if (name == twice) {
        // EXPECT_EQ does not return, so another op would mark the test as failed and still get the
        // value.
        EXPECT_EQ(op, kPropHandle);
        val = DataNode(r.a * 2);
        return true;
    }
    return false;
}

class RefsObj : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(RefsObj)
public:
    // Members that hold references get this as their owner, which the tests read back through
    // Owner(). kNullDeleted is what lets mNullList hold a null entry, unlike mList, which is built
    // without it.
    RefsObj() : mPtr(this), mOwnerPtr(this), mList(this), mNullList(this, ObjPtrList<Orv::Object>::kNullDeleted), mPtrs(this), mRefRecs(this),
          mRefRecList(this) {}
    // Each name leads to a different overload of PropSync, chosen by the member's type. The 1
    // skips the name just matched.
    virtual bool SyncProperty(DataArray *prop, DataNode &val, PropOp op) {
        static Symbol ptr("ptr"), owner("owner"), list("list"), nulls("nulls"), syms("syms"), symlist("symlist"),
            recs("recs"), reclist("reclist"), keys("keys"), nested("nested"), ptrs("ptrs"), refrecs("refrecs"),
            refreclist("refreclist");
        Symbol name = prop->Sym(0);
        if (name == ptr) return PropSync(mPtr, val, prop, 1, op);
        if (name == owner) return PropSync(mOwnerPtr, val, prop, 1, op);
        if (name == list) return PropSync(mList, val, prop, 1, op);
        if (name == nulls) return PropSync(mNullList, val, prop, 1, op);
        if (name == syms) return PropSync(mSyms, val, prop, 1, op);
        if (name == symlist) return PropSync(mSymList, val, prop, 1, op);
        if (name == recs) return PropSync(mRecs, val, prop, 1, op);
        if (name == reclist) return PropSync(mRecList, val, prop, 1, op);
        if (name == keys) return PropSync(mKeys, val, prop, 1, op);
        if (name == nested) return PropSync(mNested, val, prop, 1, op);
        if (name == ptrs) return PropSync(mPtrs, val, prop, 1, op);
        if (name == refrecs) return PropSync(mRefRecs, val, prop, 1, op);
        if (name == refreclist) return PropSync(mRefRecList, val, prop, 1, op);
        // A name not listed above is left to the base class, so its own properties stay reachable.
        return Orv::Object::SyncProperty(prop, val, op);
    }
    // Only mOwnerPtr is handled here. It is set to null when it points at from, and to is ignored,
    // so it never moves on to a replacement object.
    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        if (mOwnerPtr.Ptr() == from) mOwnerPtr = nullptr;
    }
    ObjPtr<TestObj> mPtr;
    ObjOwnerPtr<TestObj> mOwnerPtr;
    ObjPtrList<TestObj> mList;
    ObjPtrList<Orv::Object> mNullList;
    std::vector<Symbol> mSyms;
    std::list<Symbol> mSymList;
    std::vector<Rec> mRecs;
    std::list<Rec> mRecList;
    Keys<float, float> mKeys;
    std::vector<std::vector<int>> mNested;
    ObjVector<ObjPtr<TestObj>> mPtrs;
    ObjVector<RefRec> mRefRecs;
    ObjList<RefRec> mRefRecList;
};

class PropSyncRefsTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        // The names matter as much as the pointers: DataNode("a") in a test finds mA by name.
        // mOther is of another class, for references that accept only a TestObj.
        mObj = Make<RefsObj>("r");
        mA = Make<TestObj>("a");
        mB = Make<TestObj>("b");
        mOther = Make<OtherObj>("other");
    }
    DataNode Get(const char *path) { return *mObj->Property(Array(path)); }
    int Size(const char *path) { return mObj->PropertySize(Array(path)); }
    // Counts registrations rather than testing for one, since a list that holds the same object
    // twice is expected in Refs() twice, and a repeated set must not add a second.
    static int RefsFrom(Orv::Object *target, ObjRef *ref) {
        return (int)std::count(target->Refs().begin(), target->Refs().end(), ref);
    }
    // Copies the entries out in order, so that a whole list can be compared in one expectation.
    template <class T> static std::vector<T *> Entries(const ObjPtrList<T> &l) {
        std::vector<T *> out;
        for (auto it = l.begin(); it != l.end(); ++it) out.push_back(*it);
        return out;
    }
    std::vector<std::string> Syms() {
        std::vector<std::string> out;
        for (Symbol s : mObj->mSyms) out.push_back(s.Str());
        return out;
    }
    // Takes the frames alone, as they decide the order of the track; values are checked
    // separately.
    std::vector<float> Frames() {
        std::vector<float> out;
        for (auto &k : mObj->mKeys) out.push_back(k.frame);
        return out;
    }
    RefsObj *mObj;
    TestObj *mA, *mB;
    OtherObj *mOther;
};

TEST_F(PropSyncRefsTest, ReferenceGetAndSet) {
    // An unset reference reads as a null object, not as the number 0.
    EXPECT_EQ(Get("(ptr)"), DataNode((Orv::Object *)nullptr));
    mObj->SetProperty(Array("(ptr)"), DataNode("a"));
    EXPECT_EQ(mObj->mPtr.Ptr(), mA);
    EXPECT_EQ(RefsFrom(mA, &mObj->mPtr), 1);
    EXPECT_EQ(Get("(ptr)"), DataNode((Orv::Object *)mA));
    // The same object again changes nothing.
    mObj->SetProperty(Array("(ptr)"), DataNode(static_cast<Orv::Object *>(mA)));
    EXPECT_EQ(RefsFrom(mA, &mObj->mPtr), 1);
    // Another class leaves it null and lets go of the old target.
    mObj->SetProperty(Array("(ptr)"), DataNode("other"));
    EXPECT_EQ(mObj->mPtr.Ptr(), nullptr);
    EXPECT_EQ(RefsFrom(mA, &mObj->mPtr), 0);
    // For a single reference an insert acts as a set.
    mObj->InsertProperty(Array("(ptr)"), DataNode("b"));
    EXPECT_EQ(mObj->mPtr.Ptr(), mB);
    mObj->SetProperty(Array("(ptr)"), DataNode(""));
    EXPECT_EQ(mObj->mPtr.Ptr(), nullptr);

    // The number 0 is not taken as a null reference; the node must hold a string or an object.
    EXPECT_FAILS_WITH(mObj->SetProperty(Array("(ptr)"), DataNode(0)), "is not String");
    EXPECT_FAILS_WITH(mObj->SetProperty(Array("(ptr)"), DataNode("nobody")), "Could not find nobody");
#ifdef ORV_DEBUG
    // The path has one element too many here: i is 1 while the size is 2. In the next check the
    // path is complete and the op is what fails.
    EXPECT_FAILS_WITH(Get("(ptr x)"), "i == prop->Size() && op <= kPropInsert");
    EXPECT_FAILS_WITH(Size("(ptr)"), "i == prop->Size() && op <= kPropInsert");
    // This message has no test of i, in keeping with the owner path below that carries extra
    // elements.
    EXPECT_FAILS_WITH(Size("(owner)"), "op <= kPropInsert");
#endif
    // An owner handle ignores what follows it.
    mObj->SetProperty(Array("(owner extra 3)"), DataNode("a"));
    EXPECT_EQ(mObj->mOwnerPtr.Ptr(), mA);
    EXPECT_EQ(Get("(owner)"), DataNode((Orv::Object *)mA));
    // mA dangles from here on, so nothing later in the test may use it.
    delete mA;
    EXPECT_EQ(mObj->mOwnerPtr.Ptr(), nullptr);
}

TEST_F(PropSyncRefsTest, ReferenceList) {
    ObjPtrList<TestObj> &l = mObj->mList;
    EXPECT_EQ(Size("(list)"), 0);
    mObj->InsertProperty(Array("(list 0)"), DataNode("a"));
    mObj->InsertProperty(Array("(list 0)"), DataNode("b"));  // first
    mObj->InsertProperty(Array("(list 2)"), DataNode("a"));  // appended
    mObj->InsertProperty(Array("(list 1)"), DataNode("b"));  // between
    // Step by step: {a}, then {b, a}, then {b, a, a} since index 2 equals the size, then {b, b, a,
    // a}.
    EXPECT_EQ(Entries(l), (std::vector<TestObj *>{mB, mB, mA, mA}));
    EXPECT_EQ(Size("(list)"), 4);
    EXPECT_EQ(Get("(list 2)"), DataNode((Orv::Object *)mA));
    EXPECT_EQ(RefsFrom(mA, &l), 2);

    // The list becomes {b, b, a, b}, so one of the two registrations with mA must go. Removing
    // index 2 then drops the last one.
    mObj->SetProperty(Array("(list 3)"), DataNode("b"));
    EXPECT_EQ(RefsFrom(mA, &l), 1);
    mObj->RemoveProperty(Array("(list 2)"));
    EXPECT_EQ(RefsFrom(mA, &l), 0);
    EXPECT_EQ(Entries(l), (std::vector<TestObj *>{mB, mB, mB}));

    // A null entry where the list allows one.
    mObj->InsertProperty(Array("(nulls 0)"), DataNode("other"));
    mObj->InsertProperty(Array("(nulls 1)"), DataNode(""));
    EXPECT_EQ(Get("(nulls 1)"), DataNode((Orv::Object *)nullptr));
    EXPECT_EQ(Get("(nulls 0)"), DataNode((Orv::Object *)mOther));

    DataNode val;
    // PropSync is called directly to see its return value: a list entry does not answer a handle.
    EXPECT_FALSE(PropSync(l, val, Array("(list 0)"), 1, kPropHandle));
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Get("(list 0 x)"), "i == prop->Size()");
#endif
    // This check sits outside the debug block because the type of an index is tested in every
    // configuration.
    EXPECT_FAILS_WITH(Get("(list x)"), "is not Int");
}

TEST_F(PropSyncRefsTest, RecordContainersInsertAndRemove) {
    const struct {
        const char *insert;
        std::vector<std::string> expect;
    } inserts[] = {
        {"(syms 0)", {"new", "p", "q"}},
        {"(syms 2)", {"p", "q", "new"}},
        {"(syms 1)", {"p", "new", "q"}},
    };
    for (auto &c : inserts) {
        // Each row starts again from {p, q}, so the expected lists do not depend on the order of
        // the rows. Index 2 equals the size and appends.
        mObj->mSyms = {Symbol("p"), Symbol("q")};
        mObj->InsertProperty(Array(c.insert), DataNode("new"));
        EXPECT_EQ(Syms(), c.expect) << c.insert;
    }
    mObj->mSyms = {Symbol("p"), Symbol("q"), Symbol("r")};
    mObj->RemoveProperty(Array("(syms 2)"));
    EXPECT_EQ(Syms(), (std::vector<std::string>{"p", "q"}));
    mObj->RemoveProperty(Array("(syms 0)"));
    EXPECT_EQ(Syms(), (std::vector<std::string>{"q"}));
    mObj->SetProperty(Array("(syms 0)"), DataNode("z"));
    EXPECT_EQ(Get("(syms 0)"), DataNode(Symbol("z")));

    // The list form walks to its index.
    mObj->InsertProperty(Array("(symlist 0)"), DataNode("x"));
    mObj->InsertProperty(Array("(symlist 1)"), DataNode("z"));
    mObj->InsertProperty(Array("(symlist 1)"), DataNode("y"));
    // The list went {x}, {x, z}, {x, y, z}: the second insert at 1 pushed z back.
    EXPECT_EQ(Size("(symlist)"), 3);
    EXPECT_EQ(Get("(symlist 1)"), DataNode(Symbol("y")));
    mObj->RemoveProperty(Array("(symlist 0)"));
    EXPECT_EQ(Get("(symlist 0)"), DataNode(Symbol("y")));
}

TEST_F(PropSyncRefsTest, RecordsAndNestedPaths) {
    EXPECT_EQ(Size("(recs)"), 0);
    mObj->InsertProperty(Array("(recs 0)"), DataNode(0));
    mObj->InsertProperty(Array("(recs 1)"), DataNode(0));
    EXPECT_EQ(mObj->mRecs.size(), 2u);
    EXPECT_EQ(mObj->mRecs[1].a, 0);
    mObj->SetProperty(Array("(recs 1 a)"), DataNode(21));
    // An insert that names a part stores into the existing record.
    mObj->InsertProperty(Array("(recs 0 b)"), DataNode(2.5f));
    EXPECT_EQ(mObj->mRecs.size(), 2u);
    EXPECT_EQ(mObj->mRecs[0].b, 2.5f);
    EXPECT_EQ(Get("(recs 1 a)"), DataNode(21));
    // The record's a was set to 21, and twice doubles it. The message array is not used by that
    // part.
    EXPECT_EQ(mObj->HandleProperty(Array("(recs 1 twice)"), Array("(msg)"), true), DataNode(42));
    DataNode val;
    // Rec's own PropSync would return true at the end of the path, so this false has to come from
    // the vector's overload, before the record is asked.
    EXPECT_FALSE(PropSync(mObj->mRecs, val, Array("(recs 1)"), 1, kPropHandle));

    mObj->InsertProperty(Array("(reclist 0)"), DataNode(0));
    mObj->SetProperty(Array("(reclist 0 a)"), DataNode(7));
    EXPECT_EQ(Get("(reclist 0 a)"), DataNode(7));

    // A size past an index reaches a nested container.
    mObj->mNested = {{1, 2, 3}, {}};
    EXPECT_EQ(Size("(nested 0)"), 3);
    EXPECT_EQ(Size("(nested 1)"), 0);
    // The inner vector is empty, so index 0 equals its size and the insert appends.
    mObj->InsertProperty(Array("(nested 1 0)"), DataNode(9));
    EXPECT_EQ(Get("(nested 1 0)"), DataNode(9));
}

TEST_F(PropSyncRefsTest, OwnerContainersBuildFromTheOwner) {
    // A vector of references: the new element refers to the object named and belongs to the owner.
    mObj->InsertProperty(Array("(ptrs 0)"), DataNode("a"));
    // Inserting in front moves the reference to a from index 0 to 1. The checks below make sure
    // that it keeps its owner and is registered once under its new address.
    mObj->InsertProperty(Array("(ptrs 0)"), DataNode("b"));
    ASSERT_EQ(mObj->mPtrs.size(), 2u);
    EXPECT_EQ(mObj->mPtrs[0].Ptr(), mB);
    EXPECT_EQ(mObj->mPtrs[1].Ptr(), mA);
    EXPECT_EQ(mObj->mPtrs[1].Owner(), mObj);
    EXPECT_EQ(RefsFrom(mA, &mObj->mPtrs[1]), 1);
    EXPECT_EQ(Get("(ptrs 1)"), DataNode((Orv::Object *)mA));
    mObj->SetProperty(Array("(ptrs 1)"), DataNode("b"));
    EXPECT_EQ(mObj->mPtrs[1].Ptr(), mB);
    mObj->RemoveProperty(Array("(ptrs 0)"));
    EXPECT_EQ(Size("(ptrs)"), 1);
    // Both elements referred to mB before the removal. The one left must still be known to mB at
    // its present place, or it would not become null here.
    delete mB;
    EXPECT_EQ(mObj->mPtrs[0].Ptr(), nullptr);

    // A vector of records: built by T(owner) with its default parts, then set part by part.
    mObj->InsertProperty(Array("(refrecs 0)"), DataNode(0));
    ASSERT_EQ(mObj->mRefRecs.size(), 1u);
    // Still 5 although the insert was given 0.
    EXPECT_EQ(mObj->mRefRecs[0].n, 5);
    EXPECT_EQ(mObj->mRefRecs[0].target.Owner(), mObj);
    mObj->SetProperty(Array("(refrecs 0 target)"), DataNode("a"));
    EXPECT_EQ(Get("(refrecs 0 target)"), DataNode((Orv::Object *)mA));
    mObj->InsertProperty(Array("(refreclist 0)"), DataNode(0));
    mObj->SetProperty(Array("(refreclist 0 n)"), DataNode(8));
    EXPECT_EQ(mObj->mRefRecList.front().n, 8);
    EXPECT_EQ(mObj->mRefRecList.front().target.Owner(), mObj);
}

// Indices come from scripts: out of range is refused in every configuration.
TEST_F(PropSyncRefsTest, IndicesOutOfRangeFail) {
    // The sizes set the limits: syms and recs hold two, keys and list one, symlist none. Get, set
    // and remove are refused from the size upward. An insert may also name the size, which
    // appends, so (syms 3) is the first one refused. An insert that names a part, such as (recs 2
    // a), needs an existing record and gets no such extra index.
    mObj->mSyms = {Symbol("p"), Symbol("q")};
    mObj->mRecs.resize(2);
    mObj->mKeys.push_back(Key<float>(1, 0));
    mObj->mList.push_back(mA);
    const struct {
        std::function<void()> op;
    } cases[] = {
        {[&] { Get("(syms 2)"); }},
        {[&] { Get("(syms -1)"); }},
        {[&] { mObj->InsertProperty(Array("(syms 3)"), DataNode("x")); }},
        {[&] { mObj->RemoveProperty(Array("(syms 2)")); }},
        {[&] { mObj->SetProperty(Array("(recs 2 a)"), DataNode(1)); }},
        {[&] { mObj->InsertProperty(Array("(recs 2 a)"), DataNode(1)); }},
        {[&] { mObj->InsertProperty(Array("(symlist 1)"), DataNode("x")); }},
        {[&] { Get("(keys 1 frame)"); }},
        {[&] { mObj->RemoveProperty(Array("(keys 1)")); }},
        {[&] { Get("(list 1)"); }},
        {[&] { mObj->InsertProperty(Array("(list 2)"), DataNode("a")); }},
        {[&] { mObj->RemoveProperty(Array("(list -1)")); }},
    };
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); n++) {
        EXPECT_NE(FailureText(cases[n].op).find("out of range"), std::string::npos) << "case " << n;
    }
    // A refused operation must leave the containers as they were.
    EXPECT_EQ(Syms(), (std::vector<std::string>{"p", "q"}));
    EXPECT_EQ(mObj->mList.size(), 1);
}

TEST_F(PropSyncRefsTest, KeyTracksStaySorted) {
    Keys<float, float> &k = mObj->mKeys;
    EXPECT_EQ(Size("(keys)"), 0);
    k = {};
    k.push_back(Key<float>(1, 5));
    k.push_back(Key<float>(2, 10));
    // The new key has frame 0, so it goes ahead of 5 and 10 although the path asks for index 1.
    // Sorting takes precedence over the index.
    mObj->InsertProperty(Array("(keys 1)"), DataNode(0));
    EXPECT_EQ(Frames(), (std::vector<float>{0, 5, 10}));
    EXPECT_EQ(Size("(keys)"), 3);

    k.clear();
    k.push_back(Key<float>(100, 0));
    k.push_back(Key<float>(105, 5));
    k.push_back(Key<float>(110, 10));
    // Moving the first key from frame 0 to 20 carries it to the end of the track. Its value of 100
    // is therefore read at index 2 below, and an index held from before the set would name another
    // key.
    mObj->SetProperty(Array("(keys 0 frame)"), DataNode(20));
    EXPECT_EQ(Frames(), (std::vector<float>{5, 10, 20}));
    EXPECT_EQ(Get("(keys 2 value)"), DataNode(100.0f));
    mObj->SetProperty(Array("(keys 1 value)"), DataNode(7));
    EXPECT_EQ(k[1].value, 7.0f);
    mObj->RemoveProperty(Array("(keys 0)"));
    EXPECT_EQ(Frames(), (std::vector<float>{10, 20}));
    DataNode val;
    // A part the key does not have gives false, while a path that stops at the key itself gives
    // true.
    EXPECT_FALSE(PropSync(k, val, Array("(keys 0 bogus)"), 1, kPropGet));
    EXPECT_TRUE(PropSync(k, val, Array("(keys 0)"), 1, kPropGet));
}

}
