/*
 * Exercises the renderer's directory: what it gathers from its objects, how it draws, animates,
 * polls and collides them, and how its records load across revisions. SyncObjects is the hinge,
 * since it rebuilds the lists the other operations work from, so tests add objects, sync, and then
 * look. A directory from OwnDir is named into itself and answers for its members, while one placed
 * in another directory acts as a single object there. Record tests write byte images by hand or
 * save files, and a load is PreLoad followed by PostLoad on the same stream.
 */
#include "RndTestSupport.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "os/File.h"
#include "render/AnimFilter.h"
#include "render/Dir.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "support/Failure.h"
#include "support/FolderSnapshot.h"
#include <cstring>
#include <memory>

namespace {

// A drawable hit where a segment enters its world sphere.
class SphereDraw : public TestDraw {
public:
    // Solves |m + t * d| = radius for t, with b as half the usual linear term, so the discriminant
    // is b * b - a * c. For a segment from y = 0 to y = 10 and a unit sphere at y = 4, a is 100, b
    // is -40 and c is 15; the discriminant is 100 and t = (40 - 10) / 100 = 0.3. The outputs are
    // written only on a hit.
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override {
        Sphere s;
        if (!MakeWorldSphere(s, false)) return nullptr;
        Vector3 d = seg.end - seg.start, m = seg.start - s.center;
        float a = Dot(d, d), b = Dot(m, d), c = Dot(m, m) - s.radius * s.radius;
        float disc = b * b - a * c;
        // A segment of no length would divide by zero below, and a negative discriminant means the
        // line passes the sphere by.
        if (a == 0 || disc < 0) return nullptr;
        // The smaller root is the point of entry. For a segment that starts inside the sphere it
        // is negative, so that counts as a miss.
        float t = (-b - std::sqrt(disc)) / a;
        if (t < 0 || t > 1) return nullptr;
        dist = t;
        // The normal is a fixed z, not that of the sphere's surface; only the point the plane
        // passes through depends on the hit.
        plane = Plane(seg.start + d * t, Vector3(0, 0, 1));
        return this;
    }
    RndMat *Mat() const override { return mMat; }
    RndMat *mMat = nullptr;
};

class DirTest : public RndTest {
protected:
    void SetUp() override {
        // The scratch directory has to exist before the file root is taken. The old root is kept
        // because sRoot is static and would carry over into later tests.
        mScratch.reset(new ScratchDir("rnd_dir"));
        RndTest::SetUp();
        TheLoadMgr.Init();
        mOldRoot = FilePath::sRoot;
        FilePath::sRoot = FileRoot();
    }
    void TearDown() override {
        FilePath::sRoot = mOldRoot;
        RndTest::TearDown();
        // The scratch directory goes last, after the base class has finished its own clean-up.
        mScratch.reset();
    }
    // A directory loaded from its own file: named into itself.
    RndDir *OwnDir(const char *name) {
        // The caller deletes the directory.
        RndDir *d = new RndDir;
        d->SetName(name, d);
        return d;
    }
    template <class T> T *In(RndDir *dir, const char *name) {
        T *obj = new T;
        obj->SetName(name, dir);
        return obj;
    }
    template <class T> static std::vector<std::string> Names(const RndMembers<T> &list) {
        std::vector<std::string> names;
        for (const RndMember<T> &m : list) names.push_back(m.obj->Name());
        return names;
    }
    // The directory record of any revision around the directory part `dirPart`.
    static void DirRecord(Image &im, int rev, const std::function<void(Image &)> &dirPart, const char *env) {
        // The parts must follow in the order the loader reads them. The transform joins at
        // revision 1, the environment name at 2 and the three test events at 4. Revision 3 has one
        // string that the loader drops. Revisions 5 to 7 carry a post-processing block, which
        // gains a string at 6 and 25 numbers at 7 and is gone again at 8.
        im.Int(rev);
        dirPart(im);
        // The animatable and drawable parts are written with literal revisions, 4 and 3, so these
        // bytes stay the same if those classes move on.
        im.Int(4).Float(0).Int(0);
        im.Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
        if (rev >= 1) WriteTransPart(im);
        if (rev >= 2) im.Str(env);
        if (rev >= 4) im.Str("e1").Str("e2").Str("e3");
        if (rev == 3) im.Str("dropped");
        if (rev >= 5 && rev <= 7) {
            im.Floats({1, 1, 1, 1, 1, 1, 1});
            if (rev >= 6) im.Str("");
            if (rev >= 7) {
                for (int i = 0; i < 25; i++) im.Float(0);
            }
        }
    }
    // The latest directory part: what a plain directory saves.
    static void LatestDirPart(Image &im) {
        // Saving an empty directory yields a part in the current format without spelling out its
        // bytes, so this follows the format by itself.
        ObjectDir plain;
        MemStream s;
        plain.ObjectDir::Save(s);
        for (int i = 0; i < s.BufferSize(); i++) im.Byte((unsigned char)s.Buffer()[i]);
    }
    static void Load(RndDir *dir, BinStream &s) {
        dir->PreLoad(s);
        dir->PostLoad(s);
    }

    std::unique_ptr<ScratchDir> mScratch;
    FilePath mOldRoot;
};

// An object reached through another is left to that one: the group handles m1 and m2, the filter
// handles driven. If the directory listed them as well, they would be drawn or advanced twice in
// one pass.
TEST_F(DirTest, ThreeListsHandleEachObjectOnce) {
    RndDir *dir = OwnDir("scene");
    TestDraw *m1 = In<TestDraw>(dir, "m1"), *m2 = In<TestDraw>(dir, "m2"), *alone = In<TestDraw>(dir, "alone");
    RndGroup *group = In<RndGroup>(dir, "group");
    group->AddObject(m1, nullptr);
    group->AddObject(m2, nullptr);
    TestAnim *driven = In<TestAnim>(dir, "driven");
    RndAnimFilter *filt = In<RndAnimFilter>(dir, "filt");
    filt->SetAnim(driven);
    TestPoll *p1 = In<TestPoll>(dir, "p1");
    // A proxy draws its own contents; the parent does not reach into it.
    RndDir *proxy = In<RndDir>(dir, "proxy");
    TestDraw *inside = new TestDraw;
    inside->SetName("inside", proxy);
    proxy->SyncObjects();
    // An included subdirectory is in no directory: its objects are the parent's to handle.
    RndDir *sub = new RndDir;
    TestDraw *subDraw = new TestDraw;
    subDraw->SetName("sub_draw", sub);
    dir->AppendSubDir(sub);
    dir->SyncObjects();

    // The names are sorted because list order is not the point here. The group and the proxy turn
    // up in several lists, since each is both drawable and animatable, and the proxy is polled
    // too.
    std::vector<std::string> draws = Names(dir->Draws());
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(draws, std::vector<std::string>({"alone", "group", "proxy", "sub_draw"}));
    std::vector<std::string> anims = Names(dir->Anims());
    std::sort(anims.begin(), anims.end());
    EXPECT_EQ(anims, std::vector<std::string>({"filt", "group", "proxy"}));
    std::vector<std::string> polls = Names(dir->Polls());
    std::sort(polls.begin(), polls.end());
    EXPECT_EQ(polls, std::vector<std::string>({"p1", "proxy"}));
    EXPECT_EQ(Names(proxy->Draws()), std::vector<std::string>({"inside"}));

    // Its own directory lists its drawables as its children; a proxy does not.
    std::list<RndDrawable *> children;
    dir->ListDrawChildren(children);
    EXPECT_EQ(children.size(), 4u);
    children.clear();
    proxy->ListDrawChildren(children);
    EXPECT_TRUE(children.empty());

    // Added objects wait for the next sync; removed ones leave at once.
    In<TestDraw>(dir, "late");
    EXPECT_EQ(dir->Draws().size(), 4u);
    delete alone;
    delete p1;
    // The lists hold pointers, so a deleted object has to leave without waiting for a sync. The
    // sync below then brings in late, which makes four again with group, proxy and sub_draw.
    EXPECT_EQ(dir->Draws().size(), 3u);
    EXPECT_EQ(dir->Polls().size(), 1u);
    dir->SyncObjects();
    EXPECT_EQ(dir->Draws().size(), 4u);
    delete dir;
}

TEST_F(DirTest, FramesDrawingAndSorting) {
    RndDir *dir = OwnDir("scene");
    // Both materials come from one array, which fixes the order of their addresses: mats[0] lies
    // below mats[1].
    RndMat *mats = new RndMat[2];
    SphereDraw *b = In<SphereDraw>(dir, "b"), *a = In<SphereDraw>(dir, "a"), *c = In<SphereDraw>(dir, "c");
    b->SetOrder(1);
    a->mMat = &mats[1];
    c->mMat = &mats[0];
    TestAnim *x = In<TestAnim>(dir, "x"), *y = In<TestAnim>(dir, "y");
    x->mEnd = 12;
    y->mEnd = 30;
    dir->SyncObjects();
    // Order counts before material, so b comes last with its 1. Between a and c, which share the
    // default order, c has the material with the lower address. They were made as b, a, c, so a
    // list left in that order would fail.
    EXPECT_EQ(Names(dir->Draws()), std::vector<std::string>({"c", "a", "b"}));
    // The directory lasts as long as its longest member, 30 rather than 12.
    EXPECT_EQ(dir->EndFrame(), 30);
    EXPECT_EQ(dir->StartFrame(), 0);
    dir->SetFrame(10, 1);
    EXPECT_EQ(x->LastFrame(), 10);
    EXPECT_EQ(y->LastFrame(), 10);
    EXPECT_EQ(dir->Frame(), 10);
    dir->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(a->mDrawn + b->mDrawn + c->mDrawn, 3);

    // The message is parsed first, and its three names are then replaced by object nodes. The list
    // includes x, which is animatable but not drawable, so the handler has to get past an entry it
    // cannot hide. Node 3 is the flag: 0 hides, 1 shows.
    DataArray *hide = Array("(0 show_objects (a b x) 0)");
    hide->Array(2)->Node(0) = DataNode(a);
    hide->Array(2)->Node(1) = DataNode(b);
    hide->Array(2)->Node(2) = DataNode(x);
    dir->Handle(hide, true);
    EXPECT_FALSE(a->Showing());
    EXPECT_FALSE(b->Showing());
    dir->DrawShowing(RndDrawable::kDrawNormal);
    // Hidden members are passed over, so c is at its second draw while a stays at one.
    EXPECT_EQ(c->mDrawn, 2);
    EXPECT_EQ(a->mDrawn, 1);
    hide->Node(3) = DataNode(1);
    dir->Handle(hide, true);
    EXPECT_TRUE(a->Showing());

    RndDir *empty = OwnDir("empty");
    empty->SyncObjects();
    EXPECT_EQ(empty->EndFrame(), 0);
    delete empty;
    delete dir;
    // The materials go after the directory, because a and c point at them until then.
    delete[] mats;
}

// The environment is switched only around actual drawing. Once there is a drawable, the log shows
// denv selected and then outer, the one that was current before, put back.
TEST_F(DirTest, EnvironmentIsSelectedAndRestored) {
    RndDir *dir = OwnDir("scene");
    RndEnviron *env = In<NullEnviron>(dir, "denv");
    RndEnviron *outer = Make<NullEnviron>("outer");
    dir->SetProperty(Symbol("environ"), DataNode(env));
    dir->SyncObjects();
    outer->Select();
    TakeLog();
    dir->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "env").empty()) << "nothing to draw, no environment";
    In<TestDraw>(dir, "m");
    dir->SyncObjects();
    dir->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "env"), std::vector<std::string>({"env \"denv\"", "env \"outer\""}));
    dir->DrawShowing(RndDrawable::kDrawNormal);
    TakeLog();
    // With denv already current there is nothing to switch or restore. Selecting it by hand is
    // logged too, so the log is emptied once more before the draw.
    env->Select();
    TakeLog();
    dir->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "env").empty());
    EXPECT_EQ(dir->Property(Symbol("environ"))->GetObj(), env);
    delete dir;
}

// The unit spheres at y = 8 and y = 4 are entered at 7 and 3 on a segment 10 long, so at 0.7 and
// 0.3. The nearer one must win although the farther one was made first.
TEST_F(DirTest, NearestCollision) {
    RndDir *dir = OwnDir("scene");
    SphereDraw *far = In<SphereDraw>(dir, "far"), *near = In<SphereDraw>(dir, "near");
    far->SetSphere(Sphere(Vector3(0, 8, 0), 1));
    near->SetSphere(Sphere(Vector3(0, 4, 0), 1));
    dir->SyncObjects();
    Segment seg(Vector3(0, 0, 0), Vector3(0, 10, 0));
    float dist = 0;
    Plane plane;
    EXPECT_EQ(dir->CollideShowing(seg, dist, plane), near);
    EXPECT_FLOAT_EQ(dist, 0.3f);
    // The plane y = 2 has both spheres in front of it, as they begin at 3 and 7, which gives 1.
    // The plane y = 6 runs between them, since near ends at 5, which gives 0. A directory with
    // nothing in it answers -1.
    EXPECT_EQ(dir->CollidePlane(Plane(0, 1, 0, -2)), 1);
    EXPECT_EQ(dir->CollidePlane(Plane(0, 1, 0, -6)), 0);
    // From outside, a directory entered in another is one drawable.
    RndDir *proxy = In<RndDir>(dir, "proxy");
    SphereDraw *in = new SphereDraw;
    in->SetName("in", proxy);
    in->SetSphere(Sphere(Vector3(0, 2, 0), 1));
    proxy->SyncObjects();
    // The inner sphere is entered at y = 1, a tenth of the way along, but the hit is reported as
    // the proxy and not as its member.
    EXPECT_EQ(proxy->CollideShowing(seg, dist, plane), proxy);
    EXPECT_FLOAT_EQ(dist, 0.1f);
    RndDir *empty = OwnDir("empty");
    EXPECT_EQ(empty->CollidePlane(Plane(0, 1, 0, 0)), -1);
    delete empty;
    delete dir;
}

// Only the subdirectory has a type, so the message passes through dir and is handled by sub. A
// handled message leaves two recorded entries, the second being the object, so a size of two means
// that one handler ran.
TEST_F(DirTest, UnhandledMessagesGoOnToSubdirectories) {
    RndDir *dir = OwnDir("scene");
    RndDir *sub = new RndDir;
    sub->SetType(Symbol("pinged"));
    dir->AppendSubDir(sub);
    NoticeCatcher notices;
    DataNode r = Send(dir, "(ping)");
    EXPECT_EQ(r.Type(), kDataUnhandled) << "the subdirectories' answers are not the directory's";
    ASSERT_EQ(RndRecorded().size(), 2u);
    EXPECT_EQ(RndRecorded()[1].GetObj(), sub);
#ifdef ORV_DEBUG
    // One notice covers the whole send, though two directories saw the message.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Unhandled msg: ping");
#endif
    // Its bases answer first.
    EXPECT_EQ(Send(dir, "(set_frame 3)").Int(), 0);
    EXPECT_EQ(dir->Frame(), 3);
    EXPECT_EQ(Send(dir, "(showing)").Int(), 1);
    delete dir;
}

TEST_F(DirTest, EnterExitAndPollInListOrder) {
    RndDir *dir = OwnDir("scene");
    dir->SetType(Symbol("scripted"));
    In<TestPoll>(dir, "p1");
    In<TestPoll>(dir, "p2");
    RndDir *inner = In<RndDir>(dir, "inner");
    inner->SetType(Symbol("scripted"));
    TestPoll *deep = new TestPoll;
    deep->SetName("deep", inner);
    inner->SyncObjects();
    dir->SyncObjects();
    std::vector<std::string> order;
    // The order is read from the list instead of being assumed, because the test is about
    // following it, whatever it is.
    for (const auto &p : dir->Polls()) order.push_back(p.obj->Name());
    dir->Enter();
    dir->Poll();
    Send(dir, "(exit)");
    // Members first, in list order, then the directory's own handler.
    std::vector<std::string> expected;
    for (const char *verb : {"enter ", "poll "}) {
        for (const std::string &n : order) {
            // A directory writes nothing to this log itself, so inner shows up through its member
            // deep.
            if (n == "inner") {
                expected.push_back(std::string(verb) + "deep");
            } else {
                expected.push_back(verb + n);
            }
        }
    }
    for (const std::string &n : order) expected.push_back(n == "inner" ? "exit deep" : "exit " + n);
    EXPECT_EQ(TestPoll::Log(), expected);
    // inner, then scene, entering and exiting.
    ASSERT_EQ(RndRecorded().size(), 8u);
    EXPECT_EQ(RndRecorded()[1].GetObj(), inner);
    EXPECT_EQ(RndRecorded()[3].GetObj(), dir);
    EXPECT_EQ(RndRecorded()[4].Sym(), Symbol("exit"));
    EXPECT_EQ(RndRecorded()[7].GetObj(), dir);
    delete dir;
}

// The group holds the directory that would list the group, and the filter drives it in the same
// way. Were they listed, SetFrame and DrawShowing below would call each other without end, so the
// sync leaves both containers out and reports them.
TEST_F(DirTest, AContainerThatLeadsBackIsLeftOut) {
    RndDir *dir = OwnDir("scene");
    RndGroup *group = In<RndGroup>(dir, "group");
    RndAnimFilter *filt = In<RndAnimFilter>(dir, "filt");
    In<TestDraw>(dir, "m");
    // Both made before the directory lists them, so neither could see the cycle.
    group->AddObject(dir, nullptr);
    filt->SetAnim(dir);
    NoticeCatcher notices;
    dir->SyncObjects();
    EXPECT_EQ(Names(dir->Draws()), std::vector<std::string>({"m"}));
    EXPECT_TRUE(dir->Anims().empty());
    EXPECT_EQ(notices.Notices().size(), 3u) << "the group as a drawable and an animatable, the filter";
    dir->SetFrame(1, 1);
    dir->DrawShowing(RndDrawable::kDrawNormal);
    // Now that the directory lists its members, the group cannot take it again.
    group->RemoveObject(dir);
    dir->SyncObjects();
    // The filter still drives the directory, so this sync can report it again. Clearing leaves
    // only the group's refusal to be counted.
    notices.Clear();
    group->AddObject(dir, nullptr);
    EXPECT_TRUE(group->Objects().empty());
    EXPECT_EQ(notices.Notices().size(), 1u);
    delete dir;
}

TEST_F(DirTest, RecordRevisions) {
    // Names are found in the directory that holds the directory.
    RndEnviron *env = Make<NullEnviron>("env");
    // AllRead shows that no revision leaves bytes behind, the post-processing block of 5 to 7
    // included. Below revision 2 the environment stays null and below 4 the event stays empty, so
    // the string dropped at 3 must not end up in an event.
    for (int rev = 0; rev <= RndDir::REV; rev++) {
        SCOPED_TRACE(rev);
        RndDir *dir = Make<RndDir>("d");
        Image im;
        DirRecord(im, rev, LatestDirPart, "env");
        Load(dir, im.Stream());
        EXPECT_TRUE(im.AllRead());
        EXPECT_EQ(dir->Env(), rev >= 2 ? env : nullptr);
        EXPECT_EQ(dir->TestEvent(0), rev >= 4 ? Symbol("e1") : Symbol());
        delete dir;
    }
    RndDir *dir = Make<RndDir>("d");
    dir->SetEnv(env);
    // The property names count from one and TestEvent from zero, so test_event2 is TestEvent(1).
    // The value goes in as a string and comes back as a symbol.
    dir->SetProperty(Symbol("test_event2"), DataNode("two"));
    dir->SetFrame(4, 1);
    MemStream s;
    dir->Save(s);
    RndDir *back = Make<RndDir>("back");
    // Saving left the stream at its end, so it is wound back before the load.
    s.Seek(0, BinStream::kSeekBegin);
    Load(back, s);
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(back->Env(), env);
    EXPECT_EQ(back->TestEvent(1), Symbol("two"));
    EXPECT_EQ(back->Property(Symbol("test_event2"))->Sym(), Symbol("two"));
    EXPECT_EQ(back->Frame(), 4);

    // A post-processing record that fails on the way takes nothing with it.
    Image badPost;
    // In revision 6 the post-processing block ends with a string. A length of -1 stands in that
    // place, so the failure comes only after the environment and the events. The directory must
    // remain usable, as the next record is loaded into it.
    badPost.Int(6);
    LatestDirPart(badPost);
    badPost.Int(4).Float(0).Int(0).Int(3).Byte(1).Floats({0, 0, 0, 0}).Float(0);
    WriteTransPart(badPost);
    badPost.Str("env").Str("").Str("").Str("").Floats({1, 1, 1, 1, 1, 1, 1}).Int(-1);
    EXPECT_FAILS_WITH(Load(back, badPost.Stream()), "Bad string length -1");

    // A proxy's record keeps the environment its owner gave it.
    Image proxyRec;
    DirRecord(proxyRec, RndDir::REV, LatestDirPart, "");
    // The flag is global, so it is cleared straight after the load; left set, it would make later
    // loads count as proxies. The record's own environment name is empty, and without the flag
    // there would be no reason to keep the earlier one.
    gLoadingProxy = true;
    Load(back, proxyRec.Stream());
    gLoadingProxy = false;
    EXPECT_EQ(back->Env(), env);
    delete back;
    delete dir;
}

// PreLoad leaves the record's revision in the shared sRevs for PostLoad to pick up. Here the outer
// record, at revision 8, is only half read when another directory refuses a 9. If that refusal
// removed an entry that was not its own, the outer PostLoad would be without its 8. The unchanged
// size shows that nothing was left over either.
TEST_F(DirTest, ARefusedRecordTakesNoOtherRevision) {
    size_t before = Orv::Object::sRevs.size();
    RndDir *outer = Make<RndDir>("outer");
    RndDir *newer = Make<RndDir>("newer");
    Image outerRec;
    DirRecord(outerRec, 8, LatestDirPart, "");
    MemStream &outerStream = outerRec.Stream();
    EXPECT_EQ(FailureText([&] { outer->PreLoad(outerStream); }), "");
    NoticeCatcher notices;
    Image newerRec;
    newerRec.Int(9).Int(123);
    EXPECT_EQ(FailureText([&] { Load(newer, newerRec.Stream()); }), "");
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new RndDir");
    EXPECT_EQ(FailureText([&] { outer->PostLoad(outerStream); }), "");
    EXPECT_TRUE(outerStream.Eof()) << "the outer record still had its own revision";
    EXPECT_EQ(outer->TestEvent(2), Symbol("e3"));
    EXPECT_EQ(Orv::Object::sRevs.size(), before);

    // A directory part it cannot read stops the rest of the record too.
    Image badDir;
    // The record's own revision is accepted, but its directory part claims 99. Frame 7 comes after
    // that, so a frame still at 0 shows that reading stopped.
    badDir.Int(8).Int(99).Int(4).Float(7);
    notices.Clear();
    EXPECT_EQ(FailureText([&] { Load(newer, badDir.Stream()); }), "");
    EXPECT_EQ(newer->Frame(), 0);
    EXPECT_EQ(Orv::Object::sRevs.size(), before);
    delete outer;
    delete newer;
}

TEST_F(DirTest, OldInlineProxies) {
    // The files the proxies name: a renderer directory and a plain directory.
    RndDir *saved = OwnDir("shown");
    TestDraw *d = new TestDraw;
    d->SetName("thing", saved);
    ASSERT_TRUE(DirLoader::SaveObjects("shown.kr", saved));
    delete saved;
    ObjectDir *plain = new ObjectDir;
    plain->SetName("plain", plain);
    ASSERT_TRUE(DirLoader::SaveObjects("plain.kr", plain));
    delete plain;

    for (int rev : {12, 13}) {
        SCOPED_TRACE(rev);
        RndDir *dir = OwnDir("owner");
        RndTransformable *parent = In<RndTransformable>(dir, "parent");
        RndEnviron *env = In<NullEnviron>(dir, "env");
        // An inline proxy is written as file, name, transform, parent, environment, order and
        // showing byte. The conditions on 12 hold for both revisions run here; the difference is
        // the one string added at 13. The count of 4 has to match the two arrays.
        auto proxies = [rev](Image &im) {
            im.Int(rev).ObjectPart().Int(0).Int(0);
            if (rev >= 13) im.Str("");
            im.Int(0);
            im.Int(4);
            // One good entry and three to be turned down: a directory of the wrong class, a file
            // that does not exist, and a name already held by the transformable.
            const char *files[] = {"shown.kr", "plain.kr", "missing.kr", "shown.kr"};
            const char *names[] = {"p1", "p2", "p3", "parent"};
            for (int i = 0; i < 4; i++) {
                im.Str(files[i]).Str(names[i]).Xfm(Translation(1, 2, 3));
                if (rev >= 12) im.Str("parent");
                im.Str("env").Float(2.5f);
                if (rev >= 12) im.Byte(0);
            }
            im.Str("").Str("");
        };
        NoticeCatcher notices;
        Image im;
        DirRecord(im, 8, proxies, "");
        Load(dir, im.Stream());
        EXPECT_TRUE(im.AllRead());
        // What is checked on p1 comes from its entry as well as its file: thing was saved in
        // shown.kr, while the place, parent, order of 2.5, environment and hidden state were
        // written in the record.
        RndDir *p1 = dir->Find<RndDir>("p1");
        ASSERT_TRUE(p1);
        EXPECT_TRUE(p1->IsProxy());
        EXPECT_TRUE(p1->Find<TestDraw>("thing"));
        EXPECT_TRUE(Near(p1->WorldXfm().v, Vector3(1, 2, 3)));
        EXPECT_EQ(p1->TransParent(), parent);
        EXPECT_FALSE(p1->Showing());
        EXPECT_EQ(p1->Order(), 2.5f);
        EXPECT_EQ(p1->Env(), env);
        EXPECT_EQ(p1->ProxyFile(), FilePath(FilePath::sRoot.c_str(), "shown.kr"));
        // Entries that were turned down leave no object behind, and the taken name still finds the
        // one that had it.
        EXPECT_FALSE(dir->FindObject("p2", false));
        EXPECT_FALSE(dir->FindObject("p3", false));
        EXPECT_EQ(dir->FindObject("parent", false), parent);
        std::vector<std::string> mine;
        // Other notices may arise while files load, so only those that open with the two proxy
        // texts are kept. They follow the order of the entries: wrong class, missing file, taken
        // name.
        for (const std::string &n : notices.Notices()) {
            if (n.find("Proxy") == 0 || n.find("Couldn't load proxy") == 0) mine.push_back(n);
        }
        ASSERT_EQ(mine.size(), 3u);
        EXPECT_NE(mine[0].find("plain.kr is no renderer directory"), std::string::npos) << mine[0];
        EXPECT_NE(mine[1].find("p3 from"), std::string::npos) << mine[1];
        EXPECT_NE(mine[1].find("missing.kr"), std::string::npos) << mine[1];
        EXPECT_NE(mine[2].find("name empty or taken"), std::string::npos) << mine[2];
        delete dir;
    }
}

// The test never syncs the loaded directory itself. That m is missing from the drawables also
// shows that the group had its member back by the time the lists were built. The two animatables
// are the group and anim.
TEST_F(DirTest, ScenesLoadIntoRendererDirectories) {
    RndDir *saved = OwnDir("scene");
    RndGroup *g = In<RndGroup>(saved, "group");
    TestDraw *m = In<TestDraw>(saved, "m");
    g->AddObject(m, nullptr);
    In<TestAnim>(saved, "anim");
    ASSERT_TRUE(DirLoader::SaveObjects("scene.kr", saved));
    delete saved;
    ObjectDir *loaded = DirLoader::LoadObjects(FilePath("scene.kr"), nullptr, nullptr);
    RndDir *dir = dynamic_cast<RndDir *>(loaded);
    ASSERT_TRUE(dir);
    EXPECT_EQ(Names(dir->Draws()), std::vector<std::string>({"group"})) << "synced by the loader";
    EXPECT_EQ(dir->Anims().size(), 2u);
    delete loaded;
}

} // namespace

namespace {

// A scene saved, loaded and saved again keeps its bytes, round after round: the objects go out
// in the order they were added or loaded, whatever the name table's layout (the environment
// "env" lands where a table walk would put it after the others).
TEST_F(DirTest, ASavedSceneSavesBackToTheSameBytes) {
    RndDir *dir = OwnDir("scene");
    const char *names[] = {"mesh01", "cam", "env", "light", "group", "anim", "mat", "tex", "m2", "zz", "a"};
    for (const char *n : names) {
        // The directory's own record names this environment, so the rounds cover that reference
        // along with the order of the objects.
        if (!strcmp(n, "env")) dir->SetEnv(In<NullEnviron>(dir, n));
        else In<TestDraw>(dir, n);
    }
    ASSERT_TRUE(DirLoader::SaveObjects("round0.kr", dir));
    delete dir;
    std::string first = FileBytes("round0.kr");
    // Each round loads what the one before wrote: round 1 reads round0.kr and writes round1.kr.
    // All are compared with the very first file, so a change that builds up over the rounds is
    // caught as well.
    for (int round = 1; round <= 3; round++) {
        SCOPED_TRACE(round);
        ObjectDir *loaded = DirLoader::LoadObjects(FilePath(MakeString("round%d.kr", round - 1)), nullptr, nullptr);
        ASSERT_TRUE(dynamic_cast<RndDir *>(loaded));
        ASSERT_TRUE(DirLoader::SaveObjects(MakeString("round%d.kr", round), loaded));
        delete loaded;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing the bytes of both files.
        EXPECT_TRUE(FileBytes(MakeString("round%d.kr", round)) == first) << "the save differs";
    }
}

} // namespace
