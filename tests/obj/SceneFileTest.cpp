/*
 * Saves directories of objects to scene files, loads them back, and checks names, values,
 * references, record order and the bytes on disk. The SceneTest fixture gives each test a scratch
 * folder as working folder and data root, so relative paths stay inside it. Directories from
 * NewDir, Load and Keep are deleted by the fixture, and any other needs its own delete. Reported
 * messages gather in Notes(), which has to be cleared wherever a later check must not be met by an
 * earlier message.
 */
#include "SceneFileTestSupport.h"
#include "support/FileLimits.h"
#include "support/FolderSnapshot.h"
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SceneFileTest : public SceneTest {
protected:
    // scene: a (value 5, tag x, ref b, list b c deep), b, c (a leaf), and the subdirectory sub.kr
    // holding deep.
    ObjectDir *BuildScene() {
        // The subdirectory is saved first because the scene loads it from sub.kr below. The scene
        // thus holds a loaded copy, separate from this sub, which lives on until the fixture
        // deletes it.
        ObjectDir *sub = NewDir("sub");
        MakeIn<SceneObj>("deep", sub)->mValue = 9;
        EXPECT_TRUE(DirLoader::SaveObjects("sub.kr", sub));

        ObjectDir *dir = NewDir("scene");
        // An empty pointer is added first and then loaded in place, so the file is read into the
        // vector's own element.
        dir->SubDirs().push_back(ObjDirPtr<ObjectDir>());
        dir->SubDirs().back().LoadFile(FilePath("sub.kr"), false);
        dir->AddedSubDir(dir->SubDirs().back());
        SceneObj *a = MakeIn<SceneObj>("a", dir);
        SceneObj *b = MakeIn<SceneObj>("b", dir);
        SceneLeaf *c = MakeIn<SceneLeaf>("c", dir);
        a->mValue = 5;
        a->mTag = Symbol("x");
        a->mRef = b;
        a->mList.push_back(b);
        a->mList.push_back(c);
        // Found through the subdirectory, so the list holds a reference that reaches outside the
        // scene's own objects.
        a->mList.push_back(dir->FindObject("deep", false));
        c->mRef = a;
        return dir;
    }
    // The (class, name) pairs of a scene file's object list.
    std::vector<std::string> Listed(const std::string &file) {
        // Works on the unpacked bytes and reads only the header and the object list; the records
        // after them are left alone.
        std::string image = Inflated(file);
        MemStream s;
        s.Write(image.data(), (int)image.size());
        // Writing leaves the stream at its end, so it must go back before the reads.
        s.Seek(0, BinStream::kSeekBegin);
        int rev, table, bytes, count;
        Symbol cls;
        char name[128];
        // The fields carry no tags, so the reads have to keep to this order: revision, class,
        // name, two sizes, then the number of objects.
        s >> rev >> cls;
        s.ReadString(name, sizeof(name));
        s >> table >> bytes >> count;
        std::vector<std::string> out;
        for (int i = 0; i < count; i++) {
            s >> cls;
            s.ReadString(name, sizeof(name));
            out.push_back(std::string(cls.Str()) + " " + name);
        }
        return out;
    }
};

TEST_F(SceneFileTest, DirectoriesRoundTripWithReferencesAndSubdirectories) {
    ObjectDir *dir = BuildScene();
    ASSERT_TRUE(DirLoader::SaveObjects("scene.kr", dir));
    // The test deletes dir itself, so it must leave mDirs or TearDown would delete it a second
    // time.
    mDirs.erase(std::find(mDirs.begin(), mDirs.end(), dir));
    delete dir;
    // The message after << is evaluated only when the check fails, so Notes()[0] is not read from
    // an empty vector.
    ASSERT_TRUE(Notes().empty()) << Notes()[0];

    ObjectDir *loaded = Load("scene.kr");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->Name(), "scene");
    // A directory loaded without a parent is its own Dir().
    EXPECT_EQ(loaded->Dir(), loaded);
    EXPECT_EQ(loaded->Loader(), nullptr);
    SceneObj *a = loaded->Find<SceneObj>("a");
    SceneObj *b = loaded->Find<SceneObj>("b");
    SceneLeaf *c = loaded->Find<SceneLeaf>("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->mValue, 5);
    EXPECT_EQ(a->mTag, Symbol("x"));
    // The constructor sets mReadRev to -1 and only PostLoad changes it, so this shows that
    // PostLoad ran and took the right revision from the stack.
    EXPECT_EQ(a->mReadRev, SceneObj::kRev);
    EXPECT_EQ(a->mRef.Ptr(), b);
    EXPECT_EQ(c->mRef.Ptr(), a);
    // Must stop the test on failure, as the iterator below is advanced without looking for the
    // end.
    ASSERT_EQ(a->mList.size(), 3);
    auto it = a->mList.begin();
    EXPECT_EQ(*it, b);
    EXPECT_EQ(*++it, c);
    Orv::Object *deep = *++it;
    ASSERT_NE(deep, nullptr);
    EXPECT_STREQ(deep->Name(), "deep");
    ASSERT_EQ(loaded->SubDirs().size(), 1u);
    ObjectDir *sub = loaded->SubDirs()[0];
    ASSERT_NE(sub, nullptr);
    // The directory first built as sub still exists and has a deep of its own. This makes sure the
    // reference went to the loaded copy.
    EXPECT_EQ(deep->Dir(), sub);
    EXPECT_STREQ(sub->LoaderFile(), "sub.kr");
    EXPECT_EQ(dynamic_cast<SceneObj *>(deep)->mValue, 9);
    EXPECT_TRUE(Notes().empty()) << Notes()[0];
}

TEST_F(SceneFileTest, TheFileLaysOutTheHeaderAndRecords) {
    ObjectDir *dir = NewDir("layout");
    MakeIn<SceneObj>("one", dir);
    ASSERT_TRUE(DirLoader::SaveObjects("layout.kr", dir));
    std::string image = Inflated("layout.kr");
    SceneImage head;
    // The table size is written as twice the number of entries in use. The 1 is the number of
    // objects, followed by one pair of class and name.
    head.Int(24).Str("ObjectDir").Str("layout").Int(dir->HashTable().NumEntries() * 2)
        .Int(dir->Strings().UsedSize()).Int(1).Str("SceneObj").Str("one");
    ASSERT_GT(image.size(), head.Get().size());
    EXPECT_EQ(image.substr(0, head.Get().size()), head.Get());
    // Every record ends with the separator.
    EXPECT_EQ(image.substr(image.size() - 4), "\xAD\xDE\xAD\xDE");
    // Read from the raw file, not the unpacked image. A char may be signed, so the mask removes
    // the sign bits that the cast brings in.
    EXPECT_EQ((unsigned)ReadFile("layout.kr")[3] & 0xFF, 0xCBu);
}

TEST_F(SceneFileTest, ObjectsAreOrderedByDirSort) {
    // SceneObj is left out of dir_sort on purpose, so that the test also covers a class with no
    // set place.
    UseConfig(R"(
(system (main_dir 50 2048) (dir_sort SceneLeaf TestObj))
(objects (Object (types)) (ObjectDir (types)) (SceneObj (types)) (SceneLeaf (types)) (TestObj (types))))");
    // The classes are mixed here so that the order of creation cannot pass for the sorted one.
    // Sorting by class name would also differ, as it puts SceneObj before TestObj.
    ObjectDir *dir = NewDir("sorted");
    MakeIn<SceneObj>("s1", dir);
    MakeIn<TestObj>("t1", dir);
    MakeIn<SceneLeaf>("l1", dir);
    MakeIn<SceneObj>("s2", dir);
    MakeIn<SceneLeaf>("l2", dir);
    MakeIn<TestObj>("t2", dir);
    // The listed classes in their order, then the rest; within a class, the order of naming,
    // also after a load and a save again.
    const std::vector<std::string> sorted = {"SceneLeaf l1", "SceneLeaf l2", "TestObj t1",
                                             "TestObj t2",   "SceneObj s1",  "SceneObj s2"};
    ASSERT_TRUE(DirLoader::SaveObjects("sorted.kr", dir));
    EXPECT_EQ(Listed("sorted.kr"), sorted);
    // Loaded without the fixture's Load, because the test deletes this directory itself.
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath("sorted.kr"), nullptr, nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(DirLoader::SaveObjects("again.kr", loaded));
    delete loaded;
    EXPECT_EQ(Listed("again.kr"), sorted);
    // With an empty dir_sort the classes are no longer grouped, and the order of naming is all
    // that is left.
    UseConfig(R"((system (main_dir 50 2048) (dir_sort)) (objects (Object (types)) (ObjectDir (types)) (SceneObj (types)) (SceneLeaf (types)) (TestObj (types))))");
    ASSERT_TRUE(DirLoader::SaveObjects("unsorted.kr", dir));
    EXPECT_EQ(Listed("unsorted.kr"), std::vector<std::string>({"SceneObj s1", "TestObj t1", "SceneLeaf l1",
                                                               "SceneObj s2", "SceneLeaf l2", "TestObj t2"}));
}

TEST_F(SceneFileTest, CacheModeUsesTheCachedCopy) {
    // Only scenes is made here; the gen folder below it has to come from the save.
    mkdir("scenes", 0777);
    ObjectDir *dir = NewDir("cached");
    MakeIn<SceneObj>("x", dir);
    TheLoadMgr.SetCacheMode(true);
    ASSERT_TRUE(DirLoader::SaveObjects("scenes/cached.kr", dir));
    EXPECT_STREQ(CachedPath("scenes/cached.kr"), "scenes/gen/cached.pexa_ps2");
    EXPECT_TRUE(std::ifstream("scenes/gen/cached.pexa_ps2").good());
    EXPECT_FALSE(std::ifstream("scenes/cached.kr").good());
    ObjectDir *loaded = Load("scenes/cached.kr");
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded->FindObject("x", false), nullptr);
    TheLoadMgr.SetCacheMode(false);
    // The save wrote only the cached copy, so with cache mode off there is no file at the plain
    // path.
    EXPECT_EQ(Load("scenes/cached.kr"), nullptr);
    EXPECT_TRUE(Noted("Could not load: scenes/cached.kr"));
}

TEST_F(SceneFileTest, AFailedSaveLeavesThePreviousFileWhole) {
    ObjectDir *dir = NewDir("whole");
    MakeIn<SceneObj>("first", dir);
    ASSERT_TRUE(DirLoader::SaveObjects("whole.kr", dir));
    std::string before = ReadFile("whole.kr");
    // These objects make the new file larger than the 600 bytes allowed further down; a smaller
    // one would fit and the save would succeed.
    for (int i = 0; i < 60; i++) MakeIn<SceneObj>(MakeString("object_%d_of_many", i * 7919), dir);
    // What the save leaves beside the file: only the file itself and what was there before.
    auto beside = [] {
        // Takes names that begin with whole or .whole, so a leftover temporary file of either form
        // would appear in the comparison.
        std::map<std::string, std::string> entries;
        for (const auto &e : FolderSnapshot("."))
            if (e.first.compare(0, 5, "whole") == 0 || e.first.compare(0, 6, ".whole") == 0) entries.insert(e);
        return entries;
    };

    // A disc that is full from the first byte (the file layer may only find out when it
    // flushes).
    {
        FileSizeLimit full(0);
        EXPECT_FALSE(DirLoader::SaveObjects("whole.kr", dir));
    }
    // Either message will do, since the failure may come when the file is opened or when it is
    // written out.
    EXPECT_TRUE(Noted("Could not open file: whole.kr") || Noted("Could not save whole.kr"));
    EXPECT_EQ(ReadFile("whole.kr"), before);
    EXPECT_EQ(beside(), (std::map<std::string, std::string>{{"whole.kr", before}})) << "the temporary file is removed";

    // A disc that fills up after the header.
    Notes().clear();
    // Declared outside the block so that the result is checked after the limit has gone out of
    // scope.
    bool saved;
    {
        FileSizeLimit full(600);
        saved = DirLoader::SaveObjects("whole.kr", dir);
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Noted("Could not save whole.kr"));
    EXPECT_EQ(ReadFile("whole.kr"), before);
    EXPECT_EQ(beside(), (std::map<std::string, std::string>{{"whole.kr", before}}));

    // The folder does not exist, so this save fails on opening the file.
    EXPECT_FALSE(DirLoader::SaveObjects("nofolder/whole.kr", dir));
    EXPECT_TRUE(Noted("Could not open file: nofolder/whole.kr"));

    // A link planted at the old fixed temporary name is not written through: the file it names,
    // outside the data root, stays as it was, and so does the link.
    std::string outside = "/tmp/orv_scene_outside_" + std::to_string(getpid());
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before the link is made.
    std::ofstream(outside) << "theirs";
    ASSERT_EQ(symlink(outside.c_str(), "whole.kr.tmp"), 0);
    ASSERT_TRUE(DirLoader::SaveObjects("whole.kr", dir));
    EXPECT_EQ(FileBytes(outside), "theirs");
    EXPECT_EQ(beside(), (std::map<std::string, std::string>{{"whole.kr", ReadFile("whole.kr")},
                                                            {"whole.kr.tmp", "link to " + outside + ": theirs"}}));
    // This file lies outside the scratch folder, so the test has to remove it itself.
    unlink(outside.c_str());
    ObjectDir *loaded = Load("whole.kr");
    ASSERT_NE(loaded, nullptr);
    // object_0_of_many was not in the first save, so finding it shows that the last save did
    // replace the file.
    EXPECT_NE(loaded->FindObject("object_0_of_many", false), nullptr);
}

TEST_F(SceneFileTest, SavingADirectoryInsideAnotherKeepsItsPlace) {
    // Made inside the main directory rather than with NewDir, so it has a parent that a save could
    // disturb.
    ObjectDir *inner = Make<ObjectDir>("inner");
    MakeIn<SceneObj>("x", inner);
    ASSERT_TRUE(DirLoader::SaveObjects("inner.kr", inner));
    EXPECT_EQ(inner->Dir(), Main());
    EXPECT_STREQ(inner->Name(), "inner");
    EXPECT_EQ(Main()->FindObject("inner", false), inner);
    ObjectDir *loaded = Load("inner.kr");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->Name(), "inner");
    // The loaded copy is its own Dir(), while the one that was saved still belongs to Main().
    EXPECT_EQ(loaded->Dir(), loaded);
}

TEST_F(SceneFileTest, ScriptsSaveAndLoadInsideTheDataRoot) {
    ObjectDir *dir = NewDir("scripted");
    MakeIn<SceneObj>("x", dir);
    // The script names no directory, so the object set here is the one that gets saved.
    DataSetThis(dir);
    EXPECT_EQ(Run("{save_objects \"scripted.kr\"}").Int(), 1);
    DataSetThis(Main());
    DataNode loaded = Run("{load_objects \"scripted.kr\"}");
    // Keep accepts null, so the directory can be registered before the assertion looks at it.
    ObjectDir *back = Keep(dynamic_cast<ObjectDir *>(loaded.GetObj()));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->FindObject("x", false), nullptr);

    // An absolute path, a direct step up, and a path that enters sub and then goes up twice, which
    // ends one level above the root.
    for (const char *bad : {"/tmp/escape.kr", "../escape.kr", "sub/../../escape.kr"}) {
        SCOPED_TRACE(bad);
        Notes().clear();
        std::string save = std::string("{save_objects \"") + bad + "\"}";
        DataSetThis(dir);
        EXPECT_EQ(Run(save.c_str()).Int(), 0);
        EXPECT_TRUE(Noted("outside the data root"));
        Notes().clear();
        std::string load = std::string("{load_objects \"") + bad + "\"}";
        // A refused load gives a null object, where a refused save gives 0.
        EXPECT_EQ(Run(load.c_str()).GetObj(), nullptr);
        EXPECT_TRUE(Noted("outside the data root"));
    }
    DataSetThis(Main());
    EXPECT_FALSE(std::ifstream("../escape.kr").good());

    // A symbolic link inside the root that leads out of it is refused too.
    std::string away = "/tmp/orv_scene_away_" + std::to_string(getpid());
    ASSERT_EQ(system(("rm -rf " + away + " && mkdir -p " + away).c_str()), 0);
    // Called from C++ with an absolute path, the save is allowed; the limit to the data root
    // applies to the script functions. It also puts a real file behind the link, so the refused
    // load below cannot be explained by a missing one.
    ASSERT_TRUE(DirLoader::SaveObjects((away + "/there.kr").c_str(), dir));
    ASSERT_EQ(symlink(away.c_str(), "away"), 0);
    Notes().clear();
    DataSetThis(dir);
    EXPECT_EQ(Run("{save_objects \"away/escape.kr\"}").Int(), 0);
    EXPECT_TRUE(Noted("outside the data root"));
    Notes().clear();
    EXPECT_EQ(Run("{load_objects \"away/there.kr\"}").GetObj(), nullptr);
    EXPECT_TRUE(Noted("outside the data root"));
    DataSetThis(Main());
    // Looks through the real path, so a file written by way of the link would be found.
    EXPECT_FALSE(std::ifstream(away + "/escape.kr").good());
    ASSERT_EQ(system(("rm -rf " + away).c_str()), 0);
}

TEST_F(SceneFileTest, DirectoryClassOfAFile) {
    ObjectDir *dir = NewDir("classy");
    ASSERT_TRUE(DirLoader::SaveObjects("classy.kr", dir));
    EXPECT_EQ(DirLoader::GetDirClass("classy.kr"), Symbol("ObjectDir"));
    EXPECT_EQ(DirLoader::GetDirClass("none.kr"), Symbol());
    // Written without compression and starting with 10, where a save writes 24. Zeros follow in
    // place of a class name, and the answer is the default Symbol, as for a file that does not
    // exist.
    WriteFile("old.kr", SceneImage().Int(10).Int(0).Int(0).Get());
    EXPECT_EQ(DirLoader::GetDirClass("old.kr"), Symbol());
}

}
