// Directories: name lookups across subdirectories and enclosing directories, iteration,
// viewports, the directory record and the main directory.
#include "ObjectTestSupport.h"
#include "utl/MemStream.h"

using Orv::Object;
using ObjectDirTest = ObjectTest;

TEST_F(ObjectDirTest, EmptyNamesFindNothing) {
    EXPECT_EQ(Main()->FindObject(nullptr, true), nullptr);
    EXPECT_EQ(Main()->FindObject("", true), nullptr);
    EXPECT_EQ(Main()->FindEntry("", true), nullptr);
    // The main directory is entered in itself under its own name.
    EXPECT_EQ(Main()->FindObject("main", false), Main());
}

TEST_F(ObjectDirTest, LookupsClimbThroughEnclosingDirectories) {
    ObjectDir *outer = Make<ObjectDir>("outer");
    ObjectDir *inner = Make<ObjectDir>("inner", outer);
    ObjectDir *sub = new ObjectDir;
    // sub has no name and no directory of its own, so it can be reached only through the
    // subdirectory list of outer.
    outer->AppendSubDir(sub);
    Object *x = Make<Object>("x");
    Object *y = Make<Object>("y", outer);
    Object *z = Make<Object>("z", sub);
    Object *w = Make<Object>("w", inner);
    struct Case {
        ObjectDir *from;
        const char *name;
        bool parents;
        Object *expected;
    } cases[] = {
        {inner, "w", false, w},  {inner, "y", false, nullptr}, {inner, "y", true, y},
        {inner, "z", true, z},   {inner, "x", true, x},        {outer, "z", false, z},
        {Main(), "w", true, nullptr}, {Main(), "nothing", true, nullptr},
    };
    // A lookup covers a directory and its subdirectories, and with parents set it repeats this one
    // level up. From inner, "z" is not found, so outer is tried and its subdirectory sub has it.
    // The search does not go down into enclosed directories, so "w" is not found from the main
    // directory.
    for (const Case &c : cases) EXPECT_EQ(c.from->FindObject(c.name, c.parents), c.expected) << c.name;

    // The current directory of scripts follows $this.
    DataSetThis(w);
    // $this is w, which lives in inner, so y is found one level up in outer.
    EXPECT_EQ(Run("{object y}").GetObj(), y);
    EXPECT_EQ(Run("{exists z}").Int(), 1);
    EXPECT_EQ(Run("{exists print}").Int(), 1); // a script function
    EXPECT_EQ(Run("{exists nothing}").Int(), 0);
}

TEST_F(ObjectDirTest, SubdirectoryTreeWalks) {
    ObjectDir *a = new ObjectDir, *b = new ObjectDir, *c = new ObjectDir;
    ObjectDir *top = Make<ObjectDir>("top");
    top->AppendSubDir(a);
    a->AppendSubDir(b);
    top->AppendSubDir(c);
    std::vector<ObjectDir *> walk;
    for (int i = 0;; i++) {
        // NextSubDir gets a copy of the index, so the loop's own counter stands whatever the call
        // does to its argument.
        int which = i;
        ObjectDir *d = top->NextSubDir(which);
        if (!d) break;
        walk.push_back(d);
    }
    // Index 0 is the directory itself. The rest follow depth first, so b, which lies under a,
    // comes before c.
    EXPECT_EQ(walk, (std::vector<ObjectDir *>{top, a, b, c}));

    // A cycle must not make a walk or a lookup run for ever.
    b->AppendSubDir(a);
    EXPECT_EQ(top->FindObject("nothing", false), nullptr);
    // The index lies beyond the four directories of the tree, so the walk has to end instead of
    // going round between a and b.
    int which = 10;
    EXPECT_EQ(top->NextSubDir(which), nullptr);
    // Breaks the cycle again, so that the repeat set up next is the only irregularity.
    b->SubDirs().clear();

    // A directory included twice is reported once per repeat.
    c->AppendSubDir(b);
    CaptureDebug debug;
    Run("{top sync_objects}");
#ifdef ORV_DEBUG
    // The repeated directory has no name, so the message shows its class name.
    EXPECT_NE(debug.Text().find("top: subdir ObjectDir included more than once"), std::string::npos) << debug.Text();
#endif
}

TEST_F(ObjectDirTest, IterateRunsCommandsPerObjectOfAClass) {
    ObjectDir *top = Make<ObjectDir>("top");
    ObjectDir *sub = new ObjectDir;
    top->AppendSubDir(sub);
    Make<TestObj>("t1", top);
    Make<SubTestObj>("t2", sub);
    Make<OtherObj>("o1", top);
    // $obj gets a value first, to show that iterate puts back what its loop variable held before.
    Run("{set $seen 0} {set $obj keep}");
    Run("{top iterate TestObj $obj {+= $seen 1}}");
    // t1 and t2 count: an object of a derived class matches, and so does one in a subdirectory.
    // iterate_self then adds only t1, making 3, and asking for Object adds all three objects,
    // making 6.
    EXPECT_EQ(Var("seen").Int(), 2);
    EXPECT_STREQ(Var("obj").Sym().Str(), "keep");
    Run("{top iterate_self TestObj $obj {+= $seen 1}}");
    EXPECT_EQ(Var("seen").Int(), 3);
    Run("{top iterate Object $obj {+= $seen 1}}");
    EXPECT_EQ(Var("seen").Int(), 6);
}

TEST_F(ObjectDirTest, DirectoryMessages) {
    ObjectDir *top = Make<ObjectDir>("top");
    Object *a = Make<Object>("a", top);
    EXPECT_EQ(Run("{top find a}").GetObj(), a);
    EXPECT_EQ(Run("{top exists a}").Int(), 1);
    EXPECT_EQ(Run("{top exists b}").Int(), 0);
    // A directory entered in another one is a proxy. The main directory is entered only in itself,
    // so it is none.
    EXPECT_EQ(Run("{top is_proxy}").Int(), 1);
    EXPECT_EQ(Run("{main is_proxy}").Int(), 0);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{top find b}"), "Couldn't find b in top");
#endif
    // Messages it does not know go on to the object's own.
    EXPECT_STREQ(Run("{top class_name}").Sym().Str(), "ObjectDir");
    Run("{top set_type roomy}");
    EXPECT_EQ(Run("{top get size}").Int(), 9);
    // The two paths arrive in gPaths, and no subdirectory is added.
    Run("{top replace_subdirs \"x.pexa\" \"y.pexa\"}");
    EXPECT_EQ(gPaths.size(), 2u);
    EXPECT_TRUE(top->SubDirs().empty());
}

TEST_F(ObjectDirTest, DirectoryProperties) {
    ObjectDir *top = Make<ObjectDir>("top");
    top->AppendSubDir(new ObjectDir);
    EXPECT_EQ(Run("{top size (subdirs)}").Int(), 1);
    // A subdirectory reads as its file path, which is empty for one made in code.
    EXPECT_EQ(Printed(Run("{top get (subdirs 0)}")), "\"\"");
    Run("{top set inline_proxy 2}");
    EXPECT_EQ(top->InlineProxyType(), 2);
    Run("{top remove (subdirs 0)}");
    EXPECT_TRUE(top->SubDirs().empty());
    EXPECT_EQ(Printed(Run("{top get proxy_file}")), "\"\"");
}

TEST_F(ObjectDirTest, DeletingADirectoryDeletesItsObjects) {
    ObjectDir *top = Make<ObjectDir>("top");
    TestObj *watcher = Make<TestObj>("watcher");
    watcher->mRef = Make<Object>("a", top);
    delete top;
    // The watcher lives outside top, so its reference must be cleared when the object it points at
    // goes with the directory.
    EXPECT_EQ(watcher->mRef.Ptr(), nullptr);
    EXPECT_EQ(Main()->FindObject("top", false), nullptr);
}

TEST_F(ObjectDirTest, Viewports) {
    ObjectDir dir;
    ASSERT_EQ(dir.Viewports().size(), 7u);
    const Transform &left = dir.Viewports()[ObjectDir::kLeft].mXfm;
    EXPECT_EQ(left.m.x, Vector3(0, -1, 0));
    EXPECT_EQ(left.v, Vector3(-768, 0, 0));
    // The perspective view looks at the origin from 768 units back along its facing row.
    const Transform &persp = dir.Viewports()[ObjectDir::kPerspective].mXfm;
    EXPECT_NEAR(persp.v.x, -768 * persp.m.y.x, 1e-3);
    EXPECT_NEAR(persp.v.z, -768 * persp.m.y.z, 1e-3);
    // The facing row points towards positive x and negative z, so the view sits at negative x and
    // positive z and looks down.
    EXPECT_GT(persp.m.y.x, 0);
    EXPECT_LT(persp.m.y.z, 0);

    Object cam;
    dir.SetCurCam(&cam);
    dir.SetCurViewportIndex(ObjectDir::kCustom);
    // kCustom may be stored as the current index, but asking for its viewport is refused.
    EXPECT_FAILS_WITH(dir.CurViewport(), "mCurViewport < kNumViewports - 1");
    // Losing the camera also takes the index back to 0, so the directory is not left on a custom
    // view without a camera.
    dir.RemovingObject(&cam);
    EXPECT_EQ(dir.CurCam(), nullptr);
    EXPECT_EQ(dir.CurViewportIndex(), 0);
}

TEST_F(ObjectDirTest, RecordRoundTrip) {
    ObjectDir *from = Make<ObjectDir>("from");
    Object *cam = Make<Object>("cam", from);
    from->SetCurCam(cam);
    from->SetCurViewportIndex(ObjectDir::kCustom);
    from->Viewports()[2].mXfm.v = Vector3(1, 2, 3);
    from->SetType("roomy");
    MemStream s;
    from->Save(s);

    ObjectDir *to = Make<ObjectDir>("to");
    // The camera is found by name in the directory being loaded, so this one needs a "cam" of its
    // own. The check below expects that object, not the camera of from.
    Make<Object>("cam", to);
    s.Seek(0, BinStream::kSeekBegin);
    to->Load(s);
    // Reaching the end exactly shows that Load read as much as Save wrote.
    EXPECT_TRUE(s.Eof());
    EXPECT_STREQ(to->Type().Str(), "roomy");
    EXPECT_EQ(to->Viewports()[2].mXfm.v, Vector3(1, 2, 3));
    EXPECT_EQ(to->CurViewportIndex(), ObjectDir::kCustom);
    EXPECT_EQ(to->CurCam(), to->FindObject("cam", false));
    // sRevs is shared by all objects and holds the revisions of records being read. Each load must
    // take off what it put on.
    EXPECT_TRUE(Orv::Object::sRevs.empty());
}

TEST_F(ObjectDirTest, OldAndNewRecords) {
    // Revision 3: the current viewport 7 becomes 6; the named object is read by name.
    {
        MemStream s;
        // After the revision come the three parts of the common record of an untyped object, then
        // the viewport count 0 and the current viewport 7.
        s << 3 << 0 << Symbol() << (unsigned char)0 << 0 << 7 << "" << 0;
        ObjectDir dir;
        s.Seek(0, BinStream::kSeekBegin);
        dir.Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(dir.CurViewportIndex(), 6);
        // The count of 0 in the record replaces the seven viewports a new directory starts with.
        EXPECT_TRUE(dir.Viewports().empty());
    }
    // Revision 15: any non-zero inline byte is type 1.
    {
        MemStream s;
        s << 15 << 0 << Symbol() << (unsigned char)0 << 0 << 0 << "" << 0 << (unsigned char)5 << "" << "";
        ObjectDir dir;
        s.Seek(0, BinStream::kSeekBegin);
        dir.Load(s);
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(dir.InlineProxyType(), 1);
    }
    // A newer revision is refused without taking another record's revision.
    {
        MemStream s;
        s << 17;
        ObjectDir dir;
        // Stands for a record whose loading is still under way. The refused load must leave this
        // entry in place.
        Orv::Object::sRevs.push_back(4);
        CaptureDebug debug;
        s.Seek(0, BinStream::kSeekBegin);
        dir.Load(s);
        EXPECT_NE(debug.Text().find("Can't load new ObjectDir"), std::string::npos);
        ASSERT_EQ(Orv::Object::sRevs.size(), 1u);
        Orv::Object::sRevs.clear();
    }
    // A corrupt count is a clear failure, not a huge allocation.
    {
        MemStream s;
        // The -5 stands where the viewport count is read, right after the common record.
        s << 16 << 0 << Symbol() << (unsigned char)0 << -5;
        ObjectDir dir;
        s.Seek(0, BinStream::kSeekBegin);
        EXPECT_FAILS_WITH(dir.Load(s), "Bad viewport count -5 in directory record");
        // The failure cuts the load short, so the shared list is emptied by hand before anything
        // else reads a record.
        Orv::Object::sRevs.clear();
    }
}

TEST_F(ObjectDirTest, ProxySettings) {
    CaptureDebug debug;
    // The main directory is its own directory, so it cannot be a proxy, and the path stays empty.
    Main()->SetProxyFile(FilePath("x.pexa"), false);
    EXPECT_NE(debug.Text().find("Can't set proxy file if own dir"), std::string::npos);
    EXPECT_TRUE(Main()->ProxyFile().empty());

    ObjectDir *proxy = Make<ObjectDir>("proxy");
    Run("{proxy set inline_proxy 1}");
    // The inline setting was made first, so the file is refused with a message and the path stays
    // empty.
    proxy->SetProxyFile(FilePath("x.pexa"), true);
    EXPECT_NE(debug.Text().find("Can't override inline proxy"), std::string::npos);
    EXPECT_TRUE(proxy->ProxyFile().empty());
}

TEST_F(ObjectDirTest, DuplicateClassesInTheConfiguration) {
#ifdef ORV_DEBUG
    UseConfig("(system (main_dir 50 2048)) (objects (A) (B) (A))");
    EXPECT_FAILS_WITH(ObjectDir::Init(), "Duplicate objects in config");
#endif
    // The main directory can still be found by name after the refused Init.
    EXPECT_EQ(Run("{path_name {object main}}").Str(), std::string("main"));
}
