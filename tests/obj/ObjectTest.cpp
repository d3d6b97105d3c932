// The root object class: factories, names, types, message handling, class relations, the
// common record, copying and the reference list.
#include "ObjectTestSupport.h"
#include "utl/MemStream.h"
#include <cstring>

using Orv::Object;

TEST_F(ObjectTest, FactoriesCreateByClassName) {
    Object *obj = Object::NewObject("TestObj");
    ASSERT_NE(dynamic_cast<TestObj *>(obj), nullptr);
    EXPECT_STREQ(obj->ClassName().Str(), "TestObj");
    EXPECT_STREQ(obj->Name(), "");
    EXPECT_EQ(obj->Dir(), nullptr);
    EXPECT_EQ(obj->TypeDef(), nullptr);
    // The object is in no directory, so nothing else would delete it.
    delete obj;

    EXPECT_TRUE(Object::RegisteredFactory("ObjectDir"));
    EXPECT_FALSE(Object::RegisteredFactory("NoSuchClass"));
    EXPECT_FAILS_WITH(Object::NewObject("NoSuchClass"), "Unknown class NoSuchClass");

    // Registering again replaces the creator.
    Object::RegisterFactory("TestObj", SubTestObj::NewObject);
    obj = Object::NewObject("TestObj");
    // The name "TestObj" now creates a SubTestObj: the creator is looked up by name at each call.
    EXPECT_NE(dynamic_cast<SubTestObj *>(obj), nullptr);
    delete obj;
}

TEST_F(ObjectTest, NamesLiveInTheirDirectory) {
    TestObj *a = Make<TestObj>("a");
    EXPECT_EQ(a->Dir(), Main());
    EXPECT_EQ(Main()->FindObject("a", false), a);

    a->SetName("b", Main());
    // Renaming must take the object out from under the old name as well as enter it under the new
    // one.
    EXPECT_EQ(Main()->FindObject("a", false), nullptr);
    EXPECT_EQ(Main()->FindObject("b", false), a);
    // The old name keeps its entry, now empty.
    ASSERT_NE(Main()->FindEntry("a", false), nullptr);
    // Finding an entry is therefore not enough for a caller, who must also check that its obj is
    // set.
    EXPECT_EQ(Main()->FindEntry("a", false)->obj, nullptr);

    a->SetName("", Main());
    // An empty name takes the object out of its directory, even though the main directory is
    // passed in. The test then has to delete it.
    EXPECT_EQ(a->Dir(), nullptr);
    EXPECT_STREQ(a->Name(), "");
    EXPECT_EQ(Main()->FindObject("b", false), nullptr);
    delete a;

#ifdef ORV_DEBUG
    TestObj *c = Make<TestObj>("c");
    TestObj d;
    // A taken name is refused and the object that holds it stays where it is.
    EXPECT_FAILS_WITH(d.SetName("c", Main()), "c already exists");
    EXPECT_EQ(Main()->FindObject("c", false), c);
#endif
}

TEST_F(ObjectTest, PathNames) {
    TestObj unnamed;
    EXPECT_STREQ(PathName(&unnamed), "TestObj");
    TestObj *a = Make<TestObj>("a");
    EXPECT_STREQ(PathName(a), "main/a");
    // The main directory is its own directory and shows its name once, not as "main/main".
    EXPECT_STREQ(PathName(Main()), "main");

    // A directory that is nobody's and has no name shows its objects bare.
    ObjectDir loose;
    TestObj *b = Make<TestObj>("b", &loose);
    EXPECT_STREQ(PathName(b), "b");
    // A proxy: a directory entered in another one.
    ObjectDir *proxy = Make<ObjectDir>("proxy");
    TestObj *c = Make<TestObj>("c", proxy);
    // Only the nearest directory appears, so the result does not begin with "main".
    EXPECT_STREQ(PathName(c), "proxy/c");
}

TEST_F(ObjectTest, TypesComeFromTheConfiguration) {
    Object *obj = Make<Object>("o");
    obj->SetType("speedy");
    EXPECT_STREQ(obj->Type().Str(), "speedy");
    EXPECT_FLOAT_EQ(obj->Property("speed")->Float(), 3.5f);

    {
        CaptureDebug debug;
        obj->SetType("nosuch");
#ifdef ORV_DEBUG
        EXPECT_NE(debug.Text().find("Object:main/o couldn't find type nosuch"), std::string::npos) << debug.Text();
#endif
    }
    // A failed lookup leaves the object without a type. The earlier "speedy" is not kept.
    EXPECT_EQ(obj->TypeDef(), nullptr);
    EXPECT_STREQ(obj->Type().Str(), "");

    obj->SetType("speedy");
    obj->SetProperty("speed", DataNode(7));
    obj->SetType("");
    EXPECT_EQ(obj->TypeDef(), nullptr);
    // Changing the definition clears the stored values.
    EXPECT_EQ(obj->GetTypeProps().Size(), 0);

    // Each class looks in its own section.
    TestObj *t = Make<TestObj>("t");
    t->SetType("fast");
    // "fast" is declared for TestObj, so the lookup must start from the object's real class.
    EXPECT_EQ(t->Property("speed")->Int(), 10);
}

TEST_F(ObjectTest, HandleAsksClassThenBasesThenType) {
    TestObj *t = Make<TestObj>("t");
    t->SetType("fast");
    struct Case {
        const char *script;
        std::string printed;
    } cases[] = {
        {"{t own}", "7"},                    // the class's own message
        {"{t get magic}", "99"},             // the class answers this get itself
        {"{t get speed}", "10"},             // the class lets get go on to the base
        {"{t class_name}", "'TestObj'"},
        {"{t name}", "\"t\""},
        {"{t get_type}", "'fast'"},
        {"{t ping}", "'pong'"},              // only the type definition knows it
        {"{t get pinged}", "1"},
        {"{t is_a Object}", "1"},
        {"{t is_a OtherObj}", "0"},
        {"{t has (speed)}", "1"},
        {"{t has (nothing)}", "0"},
        {"{t get nothing 5}", "5"},
        {"{t dir}", "main"},
    };
    // Printed output shows the kind of a value as well: symbols come in single quotes, strings in
    // double quotes, and objects as their bare name. In "{t get nothing 5}" the 5 is the fallback
    // for a property that does not exist.
    for (const Case &c : cases) EXPECT_EQ(Printed(Run(c.script)), c.printed) << c.script;
}

TEST_F(ObjectTest, TypeHandlersTakeArguments) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
    // The 4 reaches the handler as its argument, and the handler's value comes back as the result
    // of the message.
    EXPECT_EQ(Run("{o bump 4}").Int(), 5);
}

// A handler may delete the object it runs for, or the one whose handler called it: what runs
// afterwards looks names up in a living directory, and $this comes back empty.
TEST_F(ObjectTest, HandlersThatDeleteWhatIsRunning) {
    Run("{new Object a (die {delete $this} {set $obj_after {+ 1 2}} $this)}");
    // The handler ends with $this, which is empty once the object has deleted itself, so the
    // result is a null object node.
    EXPECT_EQ(Run("{a die}"), DataNode((Object *)nullptr));
    // The 3 shows that the command after the deletion still ran.
    EXPECT_EQ(Var("obj_after").LiteralInt(), 3);
    EXPECT_EQ(DataThis(), Main());

    // Here the deletion happens one call deeper: b calls c, and c deletes b while b's handler is
    // still waiting to go on. The handler must finish all the same and give 4.
    Run("{new Object b (run {c killer} {set $obj_after {+ 2 2}} $this)} {new Object c (killer {delete b})}");
    EXPECT_EQ(Run("{b run}"), DataNode((Object *)nullptr));
    EXPECT_EQ(Var("obj_after").LiteralInt(), 4);
    // The caller's $this has to be put back even though the object that replaced it is gone.
    EXPECT_EQ(DataThis(), Main());
    EXPECT_EQ(Main()->FindObject("b", false), nullptr);

    // A handler that deletes the directory of its object, and so the object: names are then
    // looked up from the main directory.
    Run("{new ObjectDir d} {set_this d} {new Object e (run {delete d} {set $obj_after {+ 3 3}})} {e run} "
        "{set_this main}");
    // e is created while $this is d, so it lives in d and goes with it. The handler still reaches
    // 3 + 3.
    EXPECT_EQ(Var("obj_after").LiteralInt(), 6);
    EXPECT_EQ(DataThis(), Main());
}

TEST_F(ObjectTest, UnhandledMessagesAreReportedWhenAsked) {
    Object *o = Make<Object>("o");
    o->SetType("speedy");
    DataArray *bogus = Array("(o bogus)");
    DataArray *nope = Array("(o nope)");
    for (DataArray *msg : {bogus, nope}) {
        {
            CaptureDebug debug;
            // Both calls return the unhandled marker. The second argument only decides whether a
            // message is written as well.
            EXPECT_EQ(o->Handle(msg, false).Type(), kDataUnhandled);
            EXPECT_EQ(debug.Text(), "");
        }
        CaptureDebug debug;
        EXPECT_EQ(o->Handle(msg, true).Type(), kDataUnhandled);
#ifdef ORV_DEBUG
        // Node 0 of a message is its target, so the message name is node 1.
        std::string expected = std::string("Unhandled msg: ") + msg->Sym(1).Str();
        EXPECT_NE(debug.Text().find(expected), std::string::npos) << debug.Text();
#endif
    }
}

TEST_F(ObjectTest, MalformedGetAndSet) {
    Make<Object>("o");
#ifdef ORV_DEBUG
    // A property is named by a symbol or by a path array, and a number is neither.
    EXPECT_FAILS_WITH(Run("{o get 3}"), "Data 3 is not array or symbol (file <unnamed>, line 1)");
    // Names and values come in pairs, and the b is left without a value.
    EXPECT_FAILS_WITH(Run("{o set a 1 b}"), "Uneven number of properties (file <unnamed>, line 1)");
#endif
    // A path array with a single symbol names the same property as the symbol alone, and both
    // forms may be mixed in one set.
    Run("{o set a 1 (b) 2}");
    EXPECT_EQ(Run("{o get a}").Int(), 1);
    EXPECT_EQ(Run("{o get (b)}").Int(), 2);
}

TEST_F(ObjectTest, SetNameAndTypeByMessage) {
    Object *o = Make<Object>("o");
    ObjectDir *sub = Make<ObjectDir>("sub");
    Run("{o set_name p}");
    EXPECT_EQ(Main()->FindObject("p", false), o);
    // With a second argument the object moves to that directory and is renamed in the same step.
    Run("{p set_name q sub}");
    EXPECT_EQ(o->Dir(), sub);
    EXPECT_STREQ(o->Name(), "q");
    // q is no longer in the main directory, so the script has to reach it through sub.
    Run("{{sub find q} set_type speedy}");
    EXPECT_STREQ(o->Type().Str(), "speedy");
}

TEST_F(ObjectTest, ClassRelations) {
    struct Case {
        const char *child, *parent;
        bool expected;
    } cases[] = {
        {"TestObj", "Object", true},
        {"Unconfigured", "Object", true}, // no configuration lookup for Object
        {"TestObj", "TestObj", true},
        {"SubTestObj", "TestObj", true},
        {"SubTestObj", "Object", true},
        {"OtherObj", "TestObj", false},
        {"TestObj", "SubTestObj", false},
    };
    for (const Case &c : cases) EXPECT_EQ(IsASubclass(c.child, c.parent), c.expected) << c.child << " " << c.parent;

    UseConfig("(objects (A (superclasses B)) (B (superclasses C A)) (C))");
    // A leads to B, and B lists C before A, so the answer is found before the loop is met.
    EXPECT_TRUE(IsASubclass("A", "C"));
    // No class is called D, so the search follows every superclass and comes back to A. It must
    // report this instead of running for ever.
    EXPECT_FAILS_WITH(IsASubclass("A", "D"), "Superclasses of B lead back to A");
}

TEST_F(ObjectTest, SaveWritesTheCommonRecord) {
    Object plain;
    MemStream s;
    plain.Save(s);
    // The nine bytes are the revision as a four-byte integer, the four-byte length of an empty
    // type name, and one byte saying that no values follow.
    const char expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(s.BufferSize(), (int)sizeof(expected));
    EXPECT_EQ(memcmp(s.Buffer(), expected, sizeof(expected)), 0);

    Object *from = Make<Object>("from");
    // held stays in the main directory, where loading can find it again for the property "who".
    TestObj *held = Make<TestObj>("held");
    from->SetType("speedy");
    from->SetProperty("speed", DataNode(7));
    from->SetProperty("who", DataNode(held));
    MemStream t;
    from->Save(t);

    Object *to = Make<Object>("to");
    // One stream is used for writing and reading, so it has to be rewound first.
    t.Seek(0, BinStream::kSeekBegin);
    to->Load(t);
    EXPECT_STREQ(to->Type().Str(), "speedy");
    EXPECT_EQ(to->Property("speed")->Int(), 7);
    EXPECT_EQ(to->Property("who")->GetObj(), held);
    // The loaded value is registered with the object it holds.
    delete held;
    EXPECT_EQ(to->Property("who")->GetObj(), nullptr);
}

TEST_F(ObjectTest, LoadOfAnUndeclaredType) {
    Object *from = Make<Object>("from");
    from->SetType("speedy");
    from->SetProperty("speed", DataNode(7));
    MemStream s;
    from->Save(s);
    // The type disappears from the configuration between saving and loading, as when a declaration
    // is removed after a file was written.
    UseConfig("(system (main_dir 50 2048)) (objects (Object (types)))");
    Object *to = Make<Object>("to");
    s.Seek(0, BinStream::kSeekBegin);
    CaptureDebug debug;
    to->Load(s);
#ifdef ORV_DEBUG
    EXPECT_NE(debug.Text().find("Object:main/to couldn't find type speedy"), std::string::npos) << debug.Text();
#endif
    EXPECT_EQ(to->TypeDef(), nullptr);
    // The values were read, not checked.
    EXPECT_EQ(to->GetTypeProps().Size(), 1);
}

TEST_F(ObjectTest, CopyTakesTypeAndValues) {
    Object *from = Make<Object>("from");
    from->SetType("speedy");
    from->SetProperty("speed", DataNode(7));
    DataArray *path = Array("(colors 0)");
    // Setting one element stores a whole array in from, which gives the copy below an array that
    // it could wrongly share.
    from->SetProperty(path, DataNode(9));

    Object *to = Make<Object>("to");
    to->Copy(from, Orv::kCopyMerge);
    // A merge does not touch the type, so the object is still untyped here and the full copy
    // starts from nothing.
    EXPECT_EQ(to->TypeDef(), nullptr);
    to->Copy(from, Orv::kCopyFull);
    EXPECT_STREQ(to->Type().Str(), "speedy");
    EXPECT_EQ(to->Property("speed")->Int(), 7);
    // A deep copy: the copy's array is its own.
    to->SetProperty(path, DataNode(5));
    // The write of 5 went to the copy. A shared array would show it here instead of the 9.
    EXPECT_EQ(from->Property(path)->Int(), 9);

    TestObj *other = Make<TestObj>("other");
    {
        CaptureDebug debug;
        other->Copy(from, Orv::kCopyFull);
#ifdef ORV_DEBUG
        EXPECT_NE(debug.Text().find("Can't copy type \"speedy\" or type props of other to from, different classes "
                                    "TestObj and Object"),
                  std::string::npos)
            << debug.Text();
#endif
    }
    // Type definitions belong to a class, so a copy between different classes takes neither the
    // type nor its values and says so.
    EXPECT_EQ(other->TypeDef(), nullptr);
    Object untyped;
    CaptureDebug debug;
    other->Copy(&untyped, Orv::kCopyFull);
    // The classes differ here too, but the source has no type that could be lost, so no message is
    // due.
    EXPECT_EQ(debug.Text(), "");
}

// A reference that records the calls it gets and may let go when told.
class CountingRef : public ObjRef {
public:
    // Creating the reference does not register it. The test calls AddRef itself and so controls
    // how often and in what order that happens.
    CountingRef(Object *owner, std::vector<int> *log, int id) : mOwner(owner), mLog(log), mId(id) {}
    virtual Object *RefOwner() { return mOwner; }
    virtual void Replace(Object *from, Object *to) {
        mLog->push_back(mId);
        // Gives up one registration while the target is still walking its list. A reference that
        // was added twice keeps the other one and is called again.
        from->Release(this);
    }
    Object *mOwner;
    std::vector<int> *mLog;
    int mId;
};

TEST_F(ObjectTest, ReferenceList) {
    std::vector<int> log;
    Object *target = new Object;
    CountingRef self(target, &log, 0), first(nullptr, &log, 1), second(nullptr, &log, 2);
    target->AddRef(&self);
    // A reference owned by the target itself is not listed. Releasing it afterwards must do no
    // harm, although it was never entered.
    EXPECT_TRUE(target->Refs().empty());
    target->Release(&self);

    target->AddRef(&first);
    target->AddRef(&second);
    target->AddRef(&first);
    // Duplicates are kept: first is listed twice, once on either side of second.
    EXPECT_EQ(target->Refs().size(), 3u);
    // Takes out the newest registration of first and leaves second and the older first. Adding it
    // again restores the order first, second, first, which the log shows as 1, 2, 1. If the oldest
    // had gone instead, the log would read 1, 1, 2.
    target->Release(&first);
    EXPECT_EQ(target->Refs().size(), 2u);
    target->AddRef(&first);
    // Newest registration first; each referrer hears once per registration, and releasing
    // itself inside the call does not disturb the walk.
    delete target;
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1}));
}

TEST_F(ObjectTest, OutsideRefs) {
    ObjectDir *dir = Make<ObjectDir>("dir");
    TestObj *inside = Make<TestObj>("inside", dir);
    TestObj *outside = Make<TestObj>("outside");
    inside->mRef = dir;
    // inside refers to the directory but also lives in it, so its reference does not count as one
    // from outside.
    EXPECT_FALSE(dir->OutsideRefs());
    outside->mRef = dir;
    EXPECT_TRUE(dir->OutsideRefs());
    // Clearing this reference leaves the unowned pointer below as the only possible reason for a
    // true result.
    outside->mRef = nullptr;
    ObjPtr<Orv::Object> unowned(nullptr, dir);
    // A reference without an owner cannot be placed in the directory, so it counts as outside.
    EXPECT_TRUE(dir->OutsideRefs());
}

TEST_F(ObjectTest, IterateRefsVisitsReferrersNewestFirst) {
    Object *target = Make<Object>("target");
    TestObj *a = Make<TestObj>("a");
    TestObj *b = Make<TestObj>("b");
    a->mRef = target;
    b->mRef = target;
    // b registered last and is visited first. The "keep" at the end shows that the loop variable
    // has its old value back after the walk.
    EXPECT_EQ(Printed(Run("{do ($seen {array 0}) ($r keep) {target iterate_refs $r {push_back $seen $r}} "
                          "{push_back $seen $r} $seen}")),
              "( b a 'keep' )");
}

TEST_F(ObjectTest, IterateRefsSurvivesCommandsThatDropLaterReferrers) {
    Object *target = Make<Object>("target");
    TestObj *a = Make<TestObj>("a");
    TestObj *b = Make<TestObj>("b");
    // Two registrations each, side by side in the list: deleting an owner drops both.
    a->mRef = target;
    a->mOwnerRef = target;
    b->mRef = target;
    b->mOwnerRef = target;
    // Each command deletes the referrer being visited, and with it that object's second
    // registration, which would have been next. Each owner therefore appears once. The names are
    // stored as symbols because the objects are gone when the list is printed.
    EXPECT_EQ(Printed(Run("{do ($seen {array 0}) {target iterate_refs $r {push_back $seen {symbol {$r name}}} {delete $r}} "
                          "$seen}")),
              "( 'b' 'a' )");
    EXPECT_TRUE(target->Refs().empty());
}
