/*
 * Saves small scenes to files and checks how ObjDirPtr handles load, share and let go of the
 * directories in them, then how properties treat refused paths and how ObjDirItr walks
 * subdirectories. LoadFile with false completes the load before it returns; with true it leaves
 * the handle empty until PostLoad. A loaded directory's loader stays known to TheLoadMgr while the
 * directory is held, so the tests look the loader up by path to see whether the directory is still
 * there.
 */
#include "SceneFileTestSupport.h"
#include "obj/ObjDirItr.h"

namespace {

class ObjDirPtrTest : public SceneTest {
protected:
    // A scene file holding one directory with objects a and b.
    void SaveScene(const char *path) {
        ObjectDir *dir = NewDir("scene");
        MakeIn<SceneObj>("a", dir);
        MakeIn<SceneObj>("b", dir);
        ASSERT_TRUE(DirLoader::SaveObjects(path, dir));
    }
    // Passing false keeps the question from starting a load of its own.
    bool Alive(const char *path) { return TheLoadMgr.GetLoader(FilePath(path), false) != nullptr; }
};

TEST_F(ObjDirPtrTest, HandlesShareOneDirectoryUntilTheLastLetsGo) {
    SaveScene("shared.kr");
    // On the heap, so that the first handle can go while the second still holds the directory.
    auto *first = new ObjDirPtr<ObjectDir>;
    first->LoadFile(FilePath("shared.kr"), false);
    ObjectDir *dir = *first;
    ASSERT_NE(dir, nullptr);
    EXPECT_NE(dir->FindObject("a", false), nullptr);
    ObjDirPtr<ObjectDir> second;
    second.LoadFile(FilePath("shared.kr"), false);
    // The same address shows that the second load took the directory already there and did not
    // read the file again.
    EXPECT_EQ((ObjectDir *)second, dir);
    delete first;
    EXPECT_TRUE(Alive("shared.kr"));
    EXPECT_EQ(second->FindObject("b", false), dir->FindObject("b", false));
    // Emptying the last handle lets the directory go, and its loader with it.
    second = nullptr;
    EXPECT_FALSE(Alive("shared.kr"));
}

TEST_F(ObjDirPtrTest, APendingLoadIsNotShared) {
    SaveScene("pending.kr");
    ObjDirPtr<ObjectDir> first, second;
    first.LoadFile(FilePath("pending.kr"), true);
    EXPECT_EQ((ObjectDir *)first, nullptr);
    // The loader for this path exists but isn't finished. The second handle neither waits for it
    // nor starts another: it notes the problem and stays empty.
    second.LoadFile(FilePath("pending.kr"), false);
    EXPECT_TRUE(Noted("Can't share unloaded dir pending.kr"));
    EXPECT_EQ((ObjectDir *)second, nullptr);
    // Nothing polls the manager in between, so PostLoad itself has to bring the load to its end.
    first.PostLoad();
    ASSERT_NE((ObjectDir *)first, nullptr);
    // Nothing more to complete.
    first.PostLoad();
    EXPECT_NE((ObjectDir *)first, nullptr);
}

TEST_F(ObjDirPtrTest, OutsideReferencesKeepTheDirectory) {
    SaveScene("kept.kr");
    SceneObj *outside = Make<SceneObj>("outside");
    ObjectDir *dir;
    {
        ObjDirPtr<ObjectDir> h;
        h.LoadFile(FilePath("kept.kr"), false);
        dir = h;
        // This reference is still there when h goes out of scope, and it alone keeps the directory
        // from going with its last handle.
        outside->mRef = dir;
    }
    EXPECT_TRUE(Alive("kept.kr"));
    EXPECT_EQ(outside->mRef.Ptr(), dir);
    // Deleting the held directory directly empties the handle.
    ObjDirPtr<ObjectDir> again;
    again.LoadFile(FilePath("kept.kr"), false);
    // A new handle picks up the kept directory, though no handle held it in the meantime.
    EXPECT_EQ((ObjectDir *)again, dir);
    delete dir;
    EXPECT_EQ((ObjectDir *)again, nullptr);
    EXPECT_EQ(outside->mRef.Ptr(), nullptr);
}

TEST_F(ObjDirPtrTest, PathsThatLoadNothing) {
    ObjDirPtr<ObjectDir> h;
    h.LoadFile(FilePath(""), false);
    EXPECT_EQ((ObjectDir *)h, nullptr);
    // An empty path is a valid way to ask for nothing, so it leaves no note.
    EXPECT_TRUE(Notes().empty());
    h.LoadFile(FilePath("missing.kr"), false);
    EXPECT_EQ((ObjectDir *)h, nullptr);
    EXPECT_TRUE(Noted("Could not load: missing.kr"));
    // A failed load leaves no loader behind: a later try starts afresh.
    EXPECT_FALSE(Alive("missing.kr"));
    // A failed load that one handle still waits for is not shared: each handle lets its own go.
    ObjDirPtr<ObjectDir> early, late;
    early.LoadFile(FilePath("missing.kr"), true);
    while (!TheLoadMgr.Loading().empty()) TheLoadMgr.Poll();
    // The loop above has run the load to its failure, but early hasn't called PostLoad, so its
    // loader is still known when late asks for the same path.
    late.LoadFile(FilePath("missing.kr"), false);
    EXPECT_EQ((ObjectDir *)late, nullptr);
    early.PostLoad();
    EXPECT_EQ((ObjectDir *)early, nullptr);
    // Holds only if both handles have let go of their loaders.
    EXPECT_FALSE(Alive("missing.kr"));
    h.LoadFile(FilePath("texture.bmp"), false);
    EXPECT_TRUE(Noted("Couldn't load texture.bmp"));
    h.LoadFile(FilePath("/etc/passwd.kr"), false);
    EXPECT_TRUE(Noted("Refusing /etc/passwd.kr: outside the data root"));
}

// A file refused for leaving the data root is not stored in a property either.
TEST_F(ObjDirPtrTest, RefusedFilesAreNotStoredInProperties) {
    ObjectDir *top = NewDir("top");
    ObjectDir *proxy = new ObjectDir;
    proxy->SetName("proxy", top);
    DataSetThis(top);
    Run("{set_this top} {top insert (subdirs 0) \"/etc/passwd.kr\"} {top insert (subdirs 0) \"../up.kr\"}");
    EXPECT_TRUE(Noted("Refusing /etc/passwd.kr: outside the data root"));
    // Both inserts were refused, the absolute path and the one climbing out with "..", so the list
    // hasn't grown.
    EXPECT_EQ(Run("{top size (subdirs)}").Int(), 0);
    // An empty path is accepted and takes up a slot. The set that follows is refused and leaves
    // that slot as it was, so the size is 1 and the path still prints as "".
    Run("{top insert (subdirs 0) \"\"} {top set (subdirs 0) \"../up.kr\"}");
    EXPECT_EQ(Run("{top size (subdirs)}").Int(), 1);
    EXPECT_EQ(Printed(Run("{top get (subdirs 0)}")), "\"\"");
    // The earlier refusals of ../up.kr would otherwise satisfy the next check.
    Notes().clear();
    Run("{proxy set proxy_file \"../up.kr\"}");
    EXPECT_TRUE(Noted("Refusing ../up.kr: outside the data root"));
    EXPECT_EQ(Printed(Run("{proxy get proxy_file}")), "\"\"");
    // Moves the script's current object off top, which this test made.
    Run("{set_this main}");
}

TEST_F(ObjDirPtrTest, IteratorWalksOneClassThroughTheTree) {
    EXPECT_EQ((SceneObj *)ObjDirItr<SceneObj>(nullptr, true), nullptr);
    ObjectDir *top = NewDir("top");
    MakeIn<TestObj>("t1", top);
    // top holds just a TestObj, which doesn't match the class, so the iterator starts out at its
    // end.
    EXPECT_EQ((SceneObj *)ObjDirItr<SceneObj>(top, true), nullptr);

    MakeIn<SceneObj>("s1", top);
    ObjectDir *sub = new ObjectDir;
    sub->SetName("sub", sub);
    // A SceneLeaf, to show that the walk for SceneObj finds derived classes too.
    MakeIn<SceneLeaf>("s2", sub);
    MakeIn<TestObj>("t2", sub);
    ObjectDir *subsub = new ObjectDir;
    subsub->SetName("subsub", subsub);
    MakeIn<SceneObj>("s3", subsub);
    sub->AppendSubDir(subsub);
    top->AppendSubDir(sub);
    ObjectDir *sub2 = new ObjectDir;
    sub2->SetName("sub2", sub2);
    MakeIn<SceneObj>("s4", sub2);
    top->AppendSubDir(sub2);

    std::vector<std::string> seen;
    for (ObjDirItr<SceneObj> it(top, true); it; ++it) seen.push_back(it->Name());
    // A directory's own objects come first, then each subdirectory in the order added, with
    // everything below it: s3, two levels down, comes before s4 in the second subdirectory. The
    // TestObj entries are passed over.
    EXPECT_EQ(seen, (std::vector<std::string>{"s1", "s2", "s3", "s4"}));
    seen.clear();
    for (ObjDirItr<SceneObj> it(top, false); it; ++it) seen.push_back(it->Name());
    EXPECT_EQ(seen, std::vector<std::string>{"s1"});
    int all = 0;
    for (ObjDirItr<Orv::Object> it(sub, false); it; ++it) all++;
    // s2 and t2 both count as Orv::Object. s3 lies in subsub, which a walk with false doesn't
    // enter.
    EXPECT_EQ(all, 2);
    // The subdirectories go with the handles that hold them.
    top->SubDirs().clear();
}

}
