/*
 * Scene files are built field by field with SceneImage or written by DirLoader::SaveObjects,
 * loaded again through DirLoader, and the resulting directory, notes, callbacks and remaining
 * loaders are compared with what the bytes should give. Some tests write the image to disc and
 * load it by path; others hand the loader a ChunkStream over a MemTestFile, which lets them slow
 * the disc and step the load frame by frame. Two helper classes change the directory from inside a
 * running load, one while objects are being made and one while records are being read. Their
 * factories have to be registered, and any static target set, before the loader starts.
 */
#include "SceneFileTestSupport.h"
#include "platform/ee/ClockControl.h"
#include "utl/ChunkStreamTestFile.h"
#include "support/Leaks.h"

namespace {

// Differs from ObjectDir only in its class, so a file saved from it gives a proxy of class
// ObjectDir a mismatch to report.
class OtherDir : public ObjectDir {
    ORV_DECLARE_OBJECT(OtherDir)
};

// Names parts of its own into a directory as it is made, as a class that builds helpers might:
// the table grows between the loader's lookup of a listed name and the naming.
class Crowd : public virtual Orv::Object {
    ORV_CLASSNAME(Crowd)
    ORV_NEWOBJECT(Crowd)
public:
    Crowd() {
        // With no target set, a Crowd names nothing, so the class has its effect only between the
        // points where a test sets sInto and clears it.
        if (!sInto) return;
        // The counter runs on from one Crowd to the next, so names never repeat within a test: the
        // first object makes part0 to part59, the second part60 to part119.
        for (int i = 0; i < 60; i++) (new Orv::Object)->SetName(MakeString("part%d", sParts++), sInto);
    }
    static ObjectDir *sInto;
    static int sParts;
};
ObjectDir *Crowd::sInto = nullptr;
int Crowd::sParts = 0;

// Deletes, as its record is read, the object of its directory that the record names.
class Culler : public virtual Orv::Object {
    ORV_CLASSNAME(Culler)
    ORV_NEWOBJECT(Culler)
public:
    virtual void PreLoad(BinStream &s) {
        // The object header comes first in the record and the victim's name after it. Both have to
        // be consumed here, so that the stream stands at the separator when the loader goes on.
        Orv::Object::Load(s);
        char victim[32];
        s.ReadString(victim, sizeof(victim));
        // A name that is not in the directory gives null, and deleting null does nothing; the
        // "nobody" case depends on this.
        delete Dir()->FindObject(victim, false);
    }
};

// Counts what it is told.
class Told : public DirLoader::Callback {
public:
    virtual void FinishLoading(DirLoader *) { mFinished++; }
    virtual void FailedLoading(DirLoader *) { mFailed++; }
    int mFinished = 0;
    int mFailed = 0;
};

// The header of a file of revision 14 and up, up to its object count.
SceneImage HeaderOf(int rev, const char *cls = "ObjectDir", const char *name = "d") {
    SceneImage i;
    // The first number after the name is the name table size, the field that the "huge name table"
    // case replaces with 0x40000000. Callers append the object count next, so the image must end
    // exactly here.
    i.Int(rev).Str(cls).Str(name).Int(20).Int(100);
    return i;
}

class DirLoaderTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseConfig(R"(
(system (main_dir 50 2048))
(objects (Object (types)) (ObjectDir (types)) (OtherDir (types)) (SceneObj (types)) (SceneLeaf (types))
   (WorldFx (types)) (BandSlider (types)) (Group (types)) (TestObj (types))))");
        // Done for every test because a file that names OtherDir needs its factory. Crowd and
        // Culler are registered by the tests that use them.
        Orv::Object::RegisterFactory(OtherDir::StaticClassName(), OtherDir::NewObject);
    }
    // A scene of objects a, b and c whose values are 1, 2, 3 and which refer to the next one.
    static std::string ThreeObjects() {
        // The references form a ring: a and b point forward to objects whose records have not been
        // read yet, and c points back to a. The loader must therefore have made all the listed
        // objects before it reads the first record.
        SceneImage i = HeaderOf(24);
        i.Int(3).Str("SceneObj").Str("a").Str("SceneObj").Str("b").Str("SceneObj").Str("c");
        // The directory's own record stands before those of its objects and ends in a separator
        // like theirs.
        i.DirRecord16().Dead();
        i.SceneRecord(1, "t", "b").SceneRecord(2, "t", "c").SceneRecord(3, "t", "a");
        return i.Get();
    }
    // Where each record of ThreeObjects begins, and its end.
    static std::vector<size_t> Boundaries() {
        // Gives six offsets: [0] the end of the header, [1] the end of the object list, [2], [3]
        // and [4] the starts of the records of a, b and c, and [5] the end of the file. Cutting at
        // [4] thus keeps a and b whole and drops c.
        std::vector<size_t> out;
        std::string all = ThreeObjects();
        SceneImage head = HeaderOf(24);
        out.push_back(head.Get().size());
        head.Int(3).Str("SceneObj").Str("a").Str("SceneObj").Str("b").Str("SceneObj").Str("c");
        out.push_back(head.Get().size());
        head.DirRecord16().Dead();
        out.push_back(head.Get().size());
        for (int i = 0; i < 3; i++) {
            // The reference "x" takes as many bytes as the real one-letter names, so the offsets
            // agree with ThreeObjects although the contents differ.
            head.SceneRecord(i + 1, "t", "x");
            out.push_back(head.Get().size());
        }
        // Ties this second copy of the layout to ThreeObjects: a change made to only one of them
        // shows up here if it alters the length.
        EXPECT_EQ(out.back(), all.size());
        return out;
    }
    // Null comes back for a null directory as well as for a name that is not found, so callers may
    // use it to ask whether an object exists.
    SceneObj *Obj(ObjectDir *dir, const char *name) { return dir ? dir->Find<SceneObj>(name) : nullptr; }
};

struct OldCase {
    int rev;
    std::string image;
    const char *dirName;
    // Pairs a listed name with the class the loaded object must have. A null class means that the
    // object must be absent after the load.
    std::vector<std::pair<const char *, const char *>> objects;
};

// Images of every older layout, each with its own header and renamed classes.
std::vector<OldCase> OldCases() {
    std::vector<OldCase> cases;
    {
        SceneImage i;
        // In this layout a byte follows each listed name, and the file holds no directory class or
        // name. The expected name "old7" comes from the file name, old7.kr.
        i.Int(7).Int(2).Str("SceneObj").Str("a").Byte(9).Str("Slider").Str("s").Byte(9);
        i.Int(1).Str("tex.bmp");
        i.SceneRecord(7, "t", "").ObjectHeader().Dead();
        cases.push_back({7, i.Get(), "old7", {{"a", "SceneObj"}, {"s", "BandSlider"}}});
    }
    {
        SceneImage i;
        // The byte after each name is gone here, and the resource count of zero follows the list
        // directly. View must come back as Group.
        i.Int(12).Int(2).Str("View").Str("v").Str("SceneObj").Str("a").Int(0);
        i.ObjectHeader().Dead().SceneRecord(12, "t", "");
        cases.push_back({12, i.Get(), "old12", {{"v", "Group"}, {"a", "SceneObj"}}});
    }
    {
        SceneImage i;
        i.Int(13).Str("ObjectDir");
        // In this revision the directory's own data comes before the object list and no separator
        // divides the two, so the reader has to consume exactly these fields to find the count of
        // 1.
        i.Int(13).ObjectHeader().Int(0).Int(0).Str("").Int(0).Int(0).Str("").Str("");
        i.Int(1).Str("SceneObj").Str("a").Int(0).SceneRecord(13, "t", "");
        cases.push_back({13, i.Get(), "old13", {{"a", "SceneObj"}}});
    }
    {
        SceneImage i;
        i.Int(15).Str("ObjectDir").Str("fifteen").Int(10).Int(50);
        // From here on the directory's name is in the file. View, which becomes a Group in
        // revision 12, is expected to yield no object in this one.
        i.Int(3).Str("WorldInstance").Str("w").Str("View").Str("v").Str("SceneObj").Str("a");
        i.Int(0).DirRecord16().Dead();
        // The records of w and v are not in any readable form. They have no object to read them,
        // so the loader must pass over each up to its separator; a's value of 15 shows that it
        // stopped at the right place.
        i.Bytes("unreadable record").Dead().Bytes("another").Dead().SceneRecord(15, "t", "");
        cases.push_back({15, i.Get(), "fifteen", {{"w", nullptr}, {"v", nullptr}, {"a", "SceneObj"}}});
    }
    {
        SceneImage i = HeaderOf(22);
        // A directory listed as an object at this revision must not appear in the result, yet its
        // record still has to be passed over before a's.
        i.Int(2).Str("ObjectDir").Str("subdir").Str("SceneObj").Str("a").DirRecord16().Dead();
        i.Int(16).ObjectHeader().Dead().SceneRecord(22, "t", "");
        cases.push_back({22, i.Get(), "d", {{"subdir", nullptr}, {"a", "SceneObj"}}});
    }
    {
        SceneImage i = HeaderOf(23);
        // BandFx is renamed to WorldFx in revision 23, while the next case lists the same class in
        // revision 24, where it is no longer renamed and cannot be made. The pair marks where the
        // renaming ends.
        i.Int(1).Str("BandFx").Str("fx").DirRecord16().Dead().ObjectHeader().Dead();
        cases.push_back({23, i.Get(), "d", {{"fx", "WorldFx"}}});
    }
    {
        SceneImage i = HeaderOf(24);
        i.Int(1).Str("BandFx").Str("fx").DirRecord16().Dead().Bytes("???").Dead();
        cases.push_back({24, i.Get(), "d", {{"fx", nullptr}}});
    }
    return cases;
}

TEST_F(DirLoaderTest, OldRevisionsAndRenamedClasses) {
    for (const OldCase &c : OldCases()) {
        SCOPED_TRACE(c.rev);
        // The revision is part of the file name because the layouts without a stored name take the
        // directory's name from it.
        std::string file = MakeString("old%d.kr", c.rev);
        WriteFile(file, c.image);
        ObjectDir *dir = Load(file.c_str());
        ASSERT_NE(dir, nullptr);
        EXPECT_STREQ(dir->Name(), c.dirName);
        EXPECT_EQ(dir->ClassName(), Symbol("ObjectDir"));
        for (const auto &o : c.objects) {
            SCOPED_TRACE(o.first);
            Orv::Object *obj = dir->FindObject(o.first, false);
            if (!o.second) {
                EXPECT_EQ(obj, nullptr);
                continue;
            }
            ASSERT_NE(obj, nullptr);
            EXPECT_STREQ(obj->ClassName().Str(), o.second);
        }
        SceneObj *a = Obj(dir, "a");
        // The two BandFx images hold no object a. In the others a's value was written equal to the
        // revision, so a match shows that the right record reached the right object.
        if (a) {
            EXPECT_EQ(a->mValue, c.rev);
        }
    }
    EXPECT_TRUE(Noted("Can't make WorldObject"));
    EXPECT_TRUE(Noted("Can't make BandFx"));
}

// A file whose name fails while it opens, inside a try region: nothing of the load stays.
TEST_F(DirLoaderTest, AFailedOpenInATryRegionLeaksNothing) {
    // The name is 251 characters long, 248 letters and the extension. Checking that a failure text
    // came back keeps the leak count from passing on a load that never failed.
    std::string name = std::string(248, 'a') + ".kr";
    int leaked = LeakedBytes([&] {
        EXPECT_NE(FailureText([&] { DirLoader::LoadObjects(FilePath(name.c_str()), nullptr, nullptr); }), "");
    });
    EXPECT_EQ(leaked, 0);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

// The resource files old scene files list are loaded ahead of their records, and let go of
// with the load: nothing is left of them unless something took them meanwhile.
TEST_F(DirLoaderTest, ResourcesOfOldFilesAreLetGo) {
    ObjectDir *res = NewDir("res");
    MakeIn<SceneObj>("r", res);
    ASSERT_TRUE(DirLoader::SaveObjects("res.kr", res));
    SceneImage i;
    i.Int(16).Str("ObjectDir").Str("old").Int(10).Int(50);
    i.Int(1).Str("SceneObj").Str("a");
    // One resource exists, one does not and one has no name. A resource that cannot be loaded must
    // cost only a note, not the scene that lists it.
    i.Int(3).Str("res.kr").Str("missing.kr").Str("");
    i.DirRecord16().Dead().SceneRecord(16, "t", "");
    WriteFile("old16.kr", i.Get());
    int leaked = LeakedBytes([&] {
        Notes().clear();
        ObjectDir *dir = DirLoader::LoadObjects(FilePath("old16.kr"), nullptr, nullptr);
        ASSERT_NE(dir, nullptr);
        EXPECT_NE(dir->FindObject("a", false), nullptr);
        EXPECT_TRUE(Noted("Could not load: missing.kr"));
        // Deleted inside the measured region, since the directory's own memory would otherwise
        // count as leaked.
        delete dir;
        EXPECT_TRUE(TheLoadMgr.Loaders().empty());
    });
    EXPECT_EQ(leaked, 0);
}

TEST_F(DirLoaderTest, UnknownDirectoryClassLoadsAsTheDefault) {
    SceneImage i = HeaderOf(24, "NoSuchDir");
    // The directory's record was meant for the unknown class, so it has to be skipped up to its
    // separator. The value 4 read into a shows that reading resumed at the next record.
    i.Int(1).Str("SceneObj").Str("a").Bytes("a record nobody can read").Dead().SceneRecord(4, "t", "");
    WriteFile("unknown.kr", i.Get());
    ObjectDir *dir = Load("unknown.kr");
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(Noted("NoSuchDir not registered, defaulting to ObjectDir"));
    EXPECT_EQ(Obj(dir, "a")->mValue, 4);
}

TEST_F(DirLoaderTest, ANewerDirectoryRecordKeepsTheRevisionsBalanced) {
    SceneImage i = HeaderOf(24);
    // Revision 17 is one above the 16 that the other directory records carry, so the directory
    // stops reading after the number and the rest of its record is skipped.
    i.Int(1).Str("SceneObj").Str("a").Int(17).Bytes("from the future").Dead().SceneRecord(5, "t", "");
    WriteFile("newer.kr", i.Get());
    ObjectDir *dir = Load("newer.kr");
    ASSERT_NE(dir, nullptr);
    EXPECT_TRUE(Noted("Can't load new ObjectDir"));
    // If the refused record left its 17 on the stack of revisions, the object would take the wrong
    // one as its own.
    EXPECT_EQ(Obj(dir, "a")->mReadRev, SceneObj::kRev);
    EXPECT_EQ(Obj(dir, "a")->mValue, 5);
    // The tear-down checks the revision stack.
}

TEST_F(DirLoaderTest, RefusedFiles) {
    struct Case {
        const char *name;
        std::string image;
        const char *note;
    };
    std::string three = ThreeObjects();
    std::string noChunks(528, 0);
    memcpy(&noChunks[0], "\xAF\xDE\xBE\xCB", 4);
    // Read low byte first, 0x10 and 0x02 make 0x0210, which is 528, the length of this string. All
    // that follows is zero, so the file has a front part but no chunks.
    noChunks[4] = 0x10;
    noChunks[5] = 0x02;
    // Each image goes wrong at one place, and the note names the check that must catch it. Taking
    // four bytes off the end removes only the separator after c, whereas cutting at
    // Boundaries()[4] removes c's whole record; the two must be told apart.
    const Case cases[] = {
        {"too old", SceneImage().Int(6).Int(0).Get(), "Can't load old ObjectDir"},
        {"too new", SceneImage().Int(25).Get(), "Can't load new ObjectDir"},
        {"huge object count", HeaderOf(24).Int(0x7FFFFFFF).Get(), "Bad object count"},
        {"negative object count", HeaderOf(24).Int(-2).Get(), "Bad object count"},
        {"huge name table", SceneImage().Int(24).Str("ObjectDir").Str("d").Int(0x40000000).Int(0).Int(0).Get(),
         "Bad name table size"},
        {"huge resource count", SceneImage().Int(16).Str("ObjectDir").Str("d").Int(2).Int(2).Int(0).Int(1 << 30).Get(),
         "Bad resource count"},
        {"long name", HeaderOf(24).Int(1).Str("SceneObj").Str(std::string(200, 'n').c_str()).Get(), "Bad name length"},
        {"last separator missing", three.substr(0, three.size() - 4), "No separator after c"},
        {"fewer records than listed", three.substr(0, Boundaries()[4]), "Unexpected end of"},
        {"no chunks", noChunks, "No chunks in"},
        {"empty file", "", "Unexpected end of"},
        {"proxy-less class of no directory", HeaderOf(24, "SceneObj").Int(0).Get(), "SceneObj is no directory class"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a note left by an earlier case could satisfy the check below.
        Notes().clear();
        WriteFile("refused.kr", c.image);
        Told told;
        std::string fail;
        ObjectDir *dir = nullptr;
        // These files have to be refused by an ordinary return: a null directory, a note and one
        // failure callback. A fatal report makes DebugTry false and fails the test.
        ASSERT_TRUE(DebugTry([&] { dir = DirLoader::LoadObjects(FilePath("refused.kr"), &told, nullptr); }, &fail))
            << fail;
        EXPECT_EQ(dir, nullptr);
        EXPECT_EQ(told.mFailed, 1);
        EXPECT_EQ(told.mFinished, 0);
        EXPECT_TRUE(Noted(c.note)) << (Notes().empty() ? "" : Notes().back());
    }
    Told told;
    WriteFile("good.kr", three);
    // The same image without damage loads, which shows that the refusals above come from the
    // changes and not from the image itself.
    EXPECT_NE(Keep(DirLoader::LoadObjects(FilePath("good.kr"), &told, nullptr)), nullptr);
    EXPECT_EQ(told.mFinished, 1);
}

// Cut anywhere, plain or compressed, a file is refused and nothing is left behind.
TEST_F(DirLoaderTest, TruncatedFilesAreRefusedAtEveryByte) {
    std::string plain = ThreeObjects();
    WriteFile("plain.kr", plain);
    ObjectDir *dir = Load("plain.kr");
    ASSERT_NE(dir, nullptr);
    ASSERT_TRUE(DirLoader::SaveObjects("packed.kr", dir));
    std::string packed = ReadFile("packed.kr");
    for (const std::string *whole : {&plain, &packed}) {
        // The full length is left out because the whole file loads. A cut of 0 is the empty file.
        for (size_t cut = 0; cut < whole->size(); cut++) {
            SCOPED_TRACE(cut);
            WriteFile("cut.kr", whole->substr(0, cut));
            std::string fail;
            ObjectDir *got = nullptr;
            bool ran = DebugTry([&] { got = DirLoader::LoadObjects(FilePath("cut.kr"), nullptr, nullptr); }, &fail);
            // A load ended by a fatal report may leave revisions behind that it never took off
            // again, and the next cut must not start with them.
            Orv::Object::sRevs.resize(mRevs);
            // A read past the end of the data is the chunk stream's failure in the debug
            // configuration; otherwise the loader refuses the file.
            if (!ran) {
#ifdef ORV_DEBUG
                // This check in the chunk stream is the only fatal report accepted. In other
                // configurations none is, and every cut must end in a null directory.
                EXPECT_NE(fail.find("mCurBufOffset + bytes <= *mCurChunk"), std::string::npos) << fail;
#else
                ADD_FAILURE() << fail;
#endif
                continue;
            }
            ASSERT_EQ(got, nullptr);
        }
    }
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(DirLoaderTest, FlippedBytesNeverBreakTheLoader) {
    WriteFile("plain.kr", ThreeObjects());
    ObjectDir *dir = Load("plain.kr");
    ASSERT_NE(dir, nullptr);
    ASSERT_TRUE(DirLoader::SaveObjects("packed.kr", dir));
    std::string packed = ReadFile("packed.kr");
    int refused = 0;
    // Starts at 528, the length of the chunkless front part used in RefusedFiles, so that the
    // changes fall in the data after it.
    for (size_t at = 528; at < packed.size(); at++) {
        SCOPED_TRACE(at);
        std::string bad = packed;
        // The mask is not zero, so the byte always changes; 'a', 0x61, becomes '@', 0x40.
        bad[at] ^= 0x21;
        WriteFile("flip.kr", bad);
        ObjectDir *got = nullptr;
        // Either refused, or loaded with whatever the changed bytes say; a fatal report from
        // a record's own checks is a refusal too.
        bool ran = DebugTry([&] { got = DirLoader::LoadObjects(FilePath("flip.kr"), nullptr, nullptr); });
        Orv::Object::sRevs.resize(mRevs);
        if (!ran || !got) refused++;
        delete got;
    }
    // Guards against a test that proves nothing: if every changed file loaded, the flips would not
    // be reaching any check.
    EXPECT_GT(refused, 0);
    EXPECT_TRUE(TheLoadMgr.Loading().empty());
}

TEST_F(DirLoaderTest, ASlowDiscSpreadsTheLoadOverFrames) {
    // Small chunks, so the load waits on the disc again and again.
    ObjectDir *src = NewDir("slow");
    for (int i = 0; i < 40; i++) MakeIn<SceneObj>(MakeString("o%d", i), src)->mValue = i;
    std::string file;
    {
        ChunkStream out(new MemTestFile(&file), "slow.kr", ChunkStream::kWrite, 64, true, true);
        DirLoader::SaveObjects(out, src);
        // Closed by hand so that the result can be checked, and within the block so that the
        // writer is gone before the bytes are read.
        ASSERT_TRUE(out.Close());
    }
    ASSERT_GT(file.size(), 528u);
    MemTestFile *disc = new MemTestFile(&file);
    // The callback moves the clock on by one millisecond. Time in this test passes in known steps
    // rather than with the speed of the machine.
    disc->SetSlow(4, [] { ClockAdvance(ClockMsToCycles(1)); });
    ChunkStream in(disc, "slow.kr", ChunkStream::kRead, 0x10000, true, true);
    Told told;
    DirLoader *loader = new DirLoader(FilePath("slow.kr"), false, &told, &in, nullptr);
    int frames = 0;
    while (!loader->IsLoaded()) {
        uint64_t start = ClockCycles();
        TheLoadMgr.Poll();
        float ms = (float)(ClockCycles() - start) * 1000.0f / kEeClockHz;
        // The step that passes the period is the frame's last: one disc poll at most past it.
        EXPECT_LE(ms, TheLoadMgr.Period() + 1.5f);
        // Stops a load that makes no progress instead of looping forever.
        ASSERT_LT(++frames, 1000);
    }
    EXPECT_GT(frames, 2);
    EXPECT_EQ(told.mFinished, 1);
    ObjectDir *dir = Keep(loader->Dir());
    ASSERT_NE(dir, nullptr);
    // A directory loaded this way keeps its loader after the load, whereas a filled proxy has
    // none.
    EXPECT_EQ(dir->Loader(), loader);
    EXPECT_EQ(Obj(dir, "o39")->mValue, 39);

    // Waited for, the same load runs to its end in one call.
    std::string copy = file;
    MemTestFile *disc2 = new MemTestFile(&copy);
    disc2->SetSlow(4, [] { ClockAdvance(ClockMsToCycles(1)); });
    ChunkStream in2(disc2, "slow2.kr", ChunkStream::kRead, 0x10000, true, true);
    DirLoader *second = new DirLoader(FilePath("slow2.kr"), false, nullptr, &in2, nullptr);
    TheLoadMgr.PollUntilLoaded(second);
    EXPECT_TRUE(second->IsLoaded());
    Keep(second->Dir());
}

TEST_F(DirLoaderTest, ProxiesLoadIntoTheirDirectory) {
    ObjectDir *src = NewDir("proxied");
    MakeIn<SceneObj>("x", src)->mValue = 1;
    MakeIn<SceneObj>("y", src);
    ASSERT_TRUE(DirLoader::SaveObjects("proxied.kr", src));
    ObjectDir *other = new OtherDir;
    other->SetName("other", other);
    ASSERT_TRUE(DirLoader::SaveObjects("other.kr", other));
    delete other;

    ObjectDir *proxy = Make<ObjectDir>("proxy");
    // Put there before the load to show that a proxy's earlier contents are replaced and not added
    // to.
    MakeIn<SceneObj>("old", proxy);
    proxy->SetProxyFile(FilePath("proxied.kr"), false);
    // The file's directory is called "proxied", but the proxy must keep its own name and its place
    // in the main directory.
    EXPECT_EQ(proxy->Dir(), Main());
    EXPECT_STREQ(proxy->Name(), "proxy");
    EXPECT_EQ(proxy->FindObject("old", false), nullptr);
    EXPECT_EQ(Obj(proxy, "x")->mValue, 1);
    EXPECT_EQ(proxy->Loader(), nullptr);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty()) << "a proxy loader deletes itself";

    // The file holds an OtherDir and the proxy is an ObjectDir. The mismatch is reported, and the
    // proxy itself must stay where it was.
    proxy->SetProxyFile(FilePath("other.kr"), false);
    EXPECT_TRUE(Noted("Proxy class ObjectDir not OtherDir"));
    EXPECT_EQ(Main()->FindObject("proxy", false), proxy);

    proxy->SetProxyFile(FilePath("missing.kr"), false);
    EXPECT_TRUE(Noted("Could not load: missing.kr"));
    EXPECT_EQ(Main()->FindObject("proxy", false), proxy);
    // The x that the first load brought must not outlive the later failed ones.
    EXPECT_EQ(proxy->FindObject("x", false), nullptr);
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

// The directory that held the proxy goes between two frames of the proxy's load.
TEST_F(DirLoaderTest, AProxyWhoseOwnerGoesDuringItsLoadIsDeleted) {
    ObjectDir *src = NewDir("proxied");
    for (int i = 0; i < 20; i++) MakeIn<SceneObj>(MakeString("o%d", i), src);
    std::string file;
    {
        ChunkStream out(new MemTestFile(&file), "proxied.kr", ChunkStream::kWrite, 64, true, true);
        DirLoader::SaveObjects(out, src);
        ASSERT_TRUE(out.Close());
    }
    ObjectDir *owner = new ObjectDir;
    owner->SetName("owner", owner);
    ObjectDir *proxy = MakeIn<ObjectDir>("proxy", owner);
    // Becomes null when the proxy is deleted, so the loop and the checks can ask about the proxy
    // without holding a dangling pointer.
    ObjPtr<ObjectDir> watch(nullptr, proxy);
    MemTestFile *disc = new MemTestFile(&file);
    disc->SetSlow(4, [] { ClockAdvance(ClockMsToCycles(1)); });
    ChunkStream in(disc, "proxied.kr", ChunkStream::kRead, 0x10000, true, true);
    new DirLoader(FilePath("proxied.kr"), true, nullptr, &in, proxy);
    bool gone = false;
    for (int frames = 0; !TheLoadMgr.Loading().empty(); frames++) {
        ASSERT_LT(frames, 1000);
        TheLoadMgr.Poll();
        // While its load runs past the header, the proxy is its own directory, so deleting the
        // owner no longer takes the proxy with it and the loader has to do so. The last condition
        // makes sure that the load is still under way, and gone keeps the owner from being deleted
        // twice.
        if (!gone && watch && watch->Dir() == watch.Ptr() && !TheLoadMgr.Loading().empty()) {
            delete owner;
            gone = true;
        }
    }
    // If the load finished within one frame, the owner would never be deleted and the checks below
    // would mean nothing.
    ASSERT_TRUE(gone) << "the load never got past its header between frames";
    EXPECT_EQ(watch.Ptr(), nullptr) << "a proxy whose owner is gone is deleted";
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(DirLoaderTest, ListedNamesStayFoundWhenTheTableGrowsDuringTheLoad) {
    Orv::Object::RegisterFactory(Crowd::StaticClassName(), Crowd::NewObject);
    SceneImage i = HeaderOf(24);
    const char *names[] = {"a", "crowd1", "b", "crowd2", "c"};
    i.Int(5);
    // The second character separates "crowd1" from the plain "c", whose second character is the
    // terminating zero.
    for (const char *n : names) i.Str(*n == 'c' && n[1] ? "Crowd" : "SceneObj").Str(n);
    i.DirRecord16().Dead();
    for (const char *n : names) {
        if (*n == 'c' && n[1]) {
            i.ObjectHeader().Dead();
        } else {
            i.SceneRecord(1, "t", "");
        }
    }
    std::string file = i.Get();
    ObjectDir *target = NewDir("target");
    Crowd::sInto = target;
    Crowd::sParts = 0;
    ChunkStream in(new MemTestFile(&file), "crowd.kr", ChunkStream::kRead, 0x10000, true, true);
    DirLoader *loader = new DirLoader(FilePath("crowd.kr"), true, nullptr, &in, target);
    TheLoadMgr.PollUntilLoaded(loader);
    // Cleared before the first assertion that can leave the test, so that no later Crowd names
    // parts into this directory.
    Crowd::sInto = nullptr;
    ASSERT_EQ(Crowd::sParts, 120);
    // The header asks for a table of 20, while two Crowds add 60 parts each to the five listed
    // names, so the table must have grown during the load.
    EXPECT_GT(target->HashTable().Size(), 120);
    for (const char *n : names) {
        Orv::Object *obj = target->FindObject(n, false);
        ASSERT_NE(obj, nullptr) << n;
        EXPECT_STREQ(obj->Name(), n);
        EXPECT_EQ(obj->Dir(), target) << n;
    }
    for (int p = 0; p < Crowd::sParts; p++) EXPECT_NE(target->FindObject(MakeString("part%d", p), false), nullptr) << p;
    // Growing is all that was reported.
    for (const std::string &n : Notes()) EXPECT_EQ(n.find("Resizing "), 0u) << n;
}

TEST_F(DirLoaderTest, ANameWithAZeroByteInsideIsNamedByItsTextUpToTheZero) {
    // The file gives each name's length; the table and the name's copy still take the name as
    // it reads, up to its first zero, wherever among its eight-byte steps the zero falls.
    const std::string names[] = {std::string("ab\0cd", 5), std::string("object_1\0xyz", 12),
                                 std::string("object_123456\0z", 15), std::string("0123456789abcdefg\0", 18)};
    auto scene = [&](bool whole) {
        SceneImage i = HeaderOf(24);
        i.Int((int)std::size(names));
        for (const std::string &n : names) {
            std::string text = whole ? n : std::string(n.c_str());
            // The length and the bytes are written separately, since a name passed as a C string
            // would lose everything from its zero on.
            i.Str("SceneObj").Int((int)text.size()).Bytes(text);
        }
        i.DirRecord16().Dead();
        for (size_t k = 0; k < std::size(names); k++) i.SceneRecord(1, "t", "");
        return i.Get();
    };
    std::string withZeros = scene(true), plain = scene(false);
    ChunkStream in(new MemTestFile(&withZeros), "zeros.kr", ChunkStream::kRead, 0x10000, true, true);
    ObjectDir *dir = Keep(DirLoader::LoadObjects(FilePath("zeros.kr"), nullptr, &in));
    ChunkStream inPlain(new MemTestFile(&plain), "plain.kr", ChunkStream::kRead, 0x10000, true, true);
    ObjectDir *same = Keep(DirLoader::LoadObjects(FilePath("plain.kr"), nullptr, &inPlain));
    ASSERT_NE(dir, nullptr);
    ASSERT_NE(same, nullptr);
    for (const std::string &n : names) {
        Orv::Object *obj = dir->FindObject(n.c_str(), false);
        ASSERT_NE(obj, nullptr) << n.c_str();
        EXPECT_STREQ(obj->Name(), n.c_str());
    }
    // The stored names total 50 bytes with their zeros and tails and 40 without, so keeping the
    // full lengths would show up as a difference in used size.
    EXPECT_EQ(dir->Strings().UsedSize(), same->Strings().UsedSize()) << "only the text up to the zero is kept";
}

TEST_F(DirLoaderTest, AnObjectDeletedDuringTheLoadHasItsRecordSkipped) {
    Orv::Object::RegisterFactory(Culler::StaticClassName(), Culler::NewObject);
    struct Case {
        const char *victim;
        std::vector<const char *> left;
    };
    // a, then the culler k, then b and c; a is read already when k goes.
    const Case cases[] = {
        {"b", {"a", "k", "c"}},
        {"c", {"a", "k", "b"}},
        {"a", {"k", "b", "c"}},
        {"nobody", {"a", "k", "b", "c"}},
    };
    for (const Case &c : cases) {
        SceneImage i = HeaderOf(24);
        i.Int(4).Str("SceneObj").Str("a").Str("Culler").Str("k").Str("SceneObj").Str("b").Str("SceneObj").Str("c");
        i.DirRecord16().Dead();
        // The culler's record is its header and then the victim's name, the order in which PreLoad
        // takes them.
        i.SceneRecord(1, "t", "").ObjectHeader().Str(c.victim).Dead();
        // The values differ so that a slip shows: with b deleted, c must still read 3 and not the
        // 2 of the record that was to be skipped.
        i.SceneRecord(2, "t", "").SceneRecord(3, "t", "");
        std::string file = i.Get();
        ChunkStream in(new MemTestFile(&file), "cull.kr", ChunkStream::kRead, 0x10000, true, true);
        ObjectDir *dir = Keep(DirLoader::LoadObjects(FilePath("cull.kr"), nullptr, &in));
        ASSERT_NE(dir, nullptr) << c.victim;
        int count = 0;
        for (int s = 0; s < dir->HashTable().Size(); s++) {
            const ObjectDir::Entry &e = dir->HashTable().Entries()[s];
            // Entries without a name or an object are not counted, nor is the directory's entry
            // for itself. The total then reveals objects that should be gone, which looking up the
            // expected names alone would miss.
            if (e.name && e.obj && e.obj != static_cast<Orv::Object *>(dir)) count++;
        }
        EXPECT_EQ(count, (int)c.left.size()) << c.victim;
        for (const char *n : c.left) EXPECT_NE(dir->FindObject(n, false), nullptr) << c.victim << ": " << n;
        const int values[] = {1, 2, 3};
        const char *records[] = {"a", "b", "c"};
        for (int r = 0; r < 3; r++) {
            // A deleted object gives null here and is passed over; only the survivors have a value
            // to check.
            if (SceneObj *obj = Obj(dir, records[r])) {
                EXPECT_EQ(obj->mValue, values[r]) << c.victim << ": " << records[r];
            }
        }
    }
}

TEST_F(DirLoaderTest, InlineProxiesTravelInsideTheEnclosingFile) {
    ObjectDir *outer = NewDir("outer");
    ObjectDir *inner = MakeIn<ObjectDir>("inner", outer);
    // No file inlined.kr exists. The path only has to travel with the proxy and come back after
    // the load.
    inner->SetProxyFile(FilePath("inlined.kr"), true);
    inner->SetProperty(Symbol("inline_proxy"), DataNode(1));
    MakeIn<SceneObj>("x", inner)->mValue = 11;
    MakeIn<SceneObj>("y", inner)->mRef = inner->FindObject("x", false);
    MakeIn<SceneObj>("z", outer)->mValue = 12;
    ASSERT_TRUE(DirLoader::SaveObjects("outer.kr", outer));
    // The proxy's contents must have gone into outer.kr and not into a file of their own.
    EXPECT_FALSE(std::ifstream("inlined.kr").good());

    ObjectDir *loaded = Load("outer.kr");
    ASSERT_NE(loaded, nullptr);
    ObjectDir *in = loaded->Find<ObjectDir>("inner");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->Dir(), loaded);
    EXPECT_EQ(in->InlineProxyType(), 1);
    EXPECT_STREQ(in->ProxyFile().c_str(), "inlined.kr");
    EXPECT_EQ(Obj(in, "x")->mValue, 11);
    // The reference has to lead to the x of the loaded copy, since the x it was saved from still
    // exists in the source directory.
    EXPECT_EQ(Obj(in, "y")->mRef.Ptr(), in->FindObject("x", false));
    EXPECT_EQ(Obj(loaded, "z")->mValue, 12);
    EXPECT_TRUE(Notes().empty()) << Notes()[0];
}

}
