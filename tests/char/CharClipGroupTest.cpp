/*
 * Checks the order in which a CharClipGroup hands out its clips, and how its list survives adding,
 * replacing, deleting, script messages and a save and load. The fixture names clips by single
 * letters, so a whole group is written as a string such as ABC and its order compared as one.
 * mWhich is the index of the clip drawn last: GetClip steps past it and wraps, while a search by
 * mask moves the clip it finds to that place. Many checks therefore depend on the draws made
 * before them.
 */
#include "CharTestSupport.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "obj/ObjectDir.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include "utl/Rand.h"
#include <string>

namespace {

// A directory that logs the messages it is sent.
class LoggingDir : public ObjectDir {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        // The message name is at index 1. It is logged before the base class sees it, so unhandled
        // messages are recorded too.
        mLog.push_back(msg->Sym(1).Str());
        return ObjectDir::Handle(msg, warn);
    }
    std::vector<std::string> mLog;
};

class CharClipGroupTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        Fresh();
    }
    // The clips and groups of one case live in their own directory.
    void Fresh() {
        // On the first call mDir is null, which delete accepts.
        delete mDir;
        mDir = Make<ObjectDir>("clips.pexa");
    }
    void TearDown() override {
        delete mDir;
        mDir = nullptr;
        CharTest::TearDown();
    }
    CharClip *Find(const std::string &name) { return dynamic_cast<CharClip *>(mDir->FindObject(name.c_str(), false)); }
    CharClip *Clip(const char *name, int flags = 0) {
        CharClip *c = Make<CharClipSamples>(name, mDir);
        c->SetFlags(flags);
        return c;
    }
    // Each character names one clip. A clip already in the directory is reused, so a test can set
    // its flags beforehand. The index is passed on unchecked, which lets cases start past the end.
    CharClipGroup *Group(const char *clips, int which) {
        CharClipGroup *g = Make<CharClipGroup>("group", mDir);
        for (const char *p = clips; *p; p++) {
            std::string name(1, *p);
            CharClip *c = Find(name);
            g->AddClip(c ? c : Clip(name.c_str()));
        }
        g->SetWhich(which);
        return g;
    }
    static std::string Order(const CharClipGroup *g) {
        std::string s;
        // An empty entry shows as a dash, so one left behind by a removal fails the comparison.
        for (int i = 0; i < g->NumClips(); i++) s += g->Clip(i) ? g->Clip(i)->Name() : "-";
        return s;
    }
    static std::string NameOf(const CharClip *c) { return c ? c->Name() : "null"; }

    ObjectDir *mDir = nullptr;
};

TEST_F(CharClipGroupTest, DrawingKeepsTheLeastRecentlyUsedAhead) {
    // A found clip is taken out and put back right after the last one drawn, and the entries
    // between shift. From ABCD at 3, B moves behind D, giving ACDB. Its removal shifts D to 2, so
    // mWhich is again 3 and the next draw wraps to A.
    const struct {
        const char *clips;
        int which;
        const char *matching; // the clips that carry the mask
        const char *found;
        const char *order;
        int whichAfter;
        const char *next; // GetClip afterwards
    } cases[] = {
        {"ABC", 0, "C", "C", "ACB", 1, "B"},
        {"ABCD", 3, "B", "B", "ACDB", 3, "A"},
        {"ABC", 1, "B", "B", "ABC", 1, "C"},
        {"ABC", 0, "B", "B", "ABC", 1, "C"},
        {"ABC", 2, "A", "A", "ABC", 0, "B"},
        {"ABC", 0, "", "null", "ABC", 0, "B"},
        // mWhich past the end, as a record or deletions leave it, counts as the last entry.
        {"ABC", 7, "B", "B", "ACB", 2, "A"},
        {"", 0, "", "null", "", 0, "null"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clips << " " << c.which << " " << c.matching);
        Fresh();
        CharClipGroup *g = Group(c.clips, c.which);
        for (const char *p = c.matching; *p; p++) {
            std::string name(1, *p);
            Find(name)->SetFlags(0x8);
        }
        EXPECT_EQ(NameOf(g->FindClip(0x8)), c.found);
        EXPECT_EQ(Order(g), c.order);
        EXPECT_EQ(g->Which(), c.whichAfter);
        // Must come last, since drawing moves mWhich on.
        EXPECT_EQ(NameOf(g->GetClip()), c.next);
    }
    Fresh();
    CharClipGroup *g = Group("ABC", 0);
    std::string drawn;
    for (int i = 0; i < 4; i++) drawn += NameOf(g->GetClip());
    // Starting at index 0, the draws take 1, 2, 0 and 1.
    EXPECT_EQ(drawn, "BCAB");
    // A negative index leads to the first clip on the next draw.
    g->SetWhich(-5);
    EXPECT_EQ(NameOf(g->GetClip()), "A");
    // A search by name leaves the order alone, which the last check of this test also covers.
    EXPECT_EQ(NameOf(g->FindClip("C")), "C");
    EXPECT_EQ(g->FindClip("D"), nullptr);
    // Every index outside the list is left alone.
    g->MakeLru(3);
    g->MakeLru(-1);
    EXPECT_EQ(Order(g), "ABC");
}

TEST_F(CharClipGroupTest, RandomizeDrawsEachPlaceFromTheRest) {
    CharClipGroup *g = Group("ABCDEF", 0);
    SeedRand(1234);
    std::string expect = "ABCDEF";
    for (int i = 0; i < 6; i++) std::swap(expect[i], expect[RandomInt(i, 6)]);
    // Seeding again makes Randomize see the same numbers as the loop above. The group is built
    // before either seeding, so its creation cannot use any up.
    SeedRand(1234);
    g->Randomize();
    EXPECT_EQ(Order(g), expect);
}

TEST_F(CharClipGroupTest, FlagsAddingReplacingAndDeleting) {
    CharClip *a = Clip("A", 0x1);
    CharClip *b = Clip("B", 0x10);
    CharClipGroup *g = Group("AB", 0);
    // The bits are added to each clip's own: 0x1 becomes 0x11, and 0x10 stays.
    g->SetFlags(0x10);
    EXPECT_EQ(a->Flags(), 0x11);
    EXPECT_EQ(b->Flags(), 0x10);
    // Adding a clip twice has no effect.
    g->AddClip(a);
    EXPECT_EQ(Order(g), "AB");
    EXPECT_TRUE(g->HasClip(b));
    EXPECT_TRUE(b->Match(DataNode(Symbol("group"))));

    CharClip *c = Clip("C");
    // The new clip takes the old one's place in the order.
    g->Replace(a, c);
    EXPECT_EQ(Order(g), "CB");
    // What is no clip, or a deleted clip, leaves no empty entry behind.
    g->Replace(c, Make<RndTransformable>("t", mDir));
    EXPECT_EQ(Order(g), "B");
    delete b;
    EXPECT_EQ(g->NumClips(), 0);

    // Any number of clips is handed on; the kept ones are locked.
    for (int i = 0; i < 300; i++) {
        CharClip *c = Clip(MakeString("clip%d", i));
        // Cleared so that the lock bit checked below can only come from DeleteRemaining.
        c->SetPlayFlags(0);
        g->AddClip(c);
    }
    g->DeleteRemaining(2);
    EXPECT_EQ(g->NumClips(), 2);
    for (int i = 0; i < g->NumClips(); i++) EXPECT_TRUE(g->Clip(i)->PlayFlags() & CharClip::kPlayLocked);
}

TEST_F(CharClipGroupTest, MessagesAndTheClipsProperty) {
    Clip("A", 0x4);
    Clip("B");
    CharClipGroup *g = Group("AB", 1);
    DataSetThis(mDir);
    EXPECT_EQ(Send(g, "(get_size)").Int(), 2);
    // mWhich is 1, the last entry, so the draw wraps to A.
    EXPECT_EQ(Send(g, "(get_clip)").GetObj(), Find("A"));
    // A number is taken as a flag mask, and A carries 0x4.
    EXPECT_EQ(Send(g, "(find_clip 4)").GetObj(), Find("A"));
    EXPECT_EQ(Send(g, "(has_clip B)").Int(), 1);
    Clip("C");
    Send(g, "(add_clip C)");
    // The group is an object but no clip, so the list stays as it was.
    Send(g, "(add_clip group)");
    EXPECT_EQ(Order(g), "ABC");
    EXPECT_EQ(g->PropertySize(Array("(clips)")), 3);
    EXPECT_EQ(Send(g, "(get (clips 2))").GetObj(), Find("C"));
    g->RemoveProperty(Array("(clips 0)"));
    EXPECT_EQ(Order(g), "BC");
}

TEST_F(CharClipGroupTest, RecordsDropNamesThatFindNoClipAndTheFilterAsksItsDirectory) {
    CharClipGroup *g = Group("ABC", 2);
    MemStream s;
    g->Save(s);
    // Deleted after saving, so the record still holds a name that finds nothing on loading.
    delete Find("B");
    s.Seek(0, BinStream::kSeekBegin);
    CharClipGroup *back = Make<CharClipGroup>("back", mDir);
    {
        NoticeCatcher notices;
        back->Load(s);
    }
    EXPECT_TRUE(s.Eof());
    EXPECT_EQ(Order(back), "AC");
    // The saved index is kept although two clips remain. It then counts as the last entry, so the
    // next draw is A.
    EXPECT_EQ(back->Which(), 2);
    EXPECT_EQ(NameOf(back->GetClip()), "A");

    CharClipGroup *copy = Make<CharClipGroup>("copy", mDir);
    copy->Copy(back, Orv::kCopyFull);
    EXPECT_EQ(Order(copy), "AC");
    EXPECT_EQ(copy->Which(), 0);

    LoggingDir *dir = Make<LoggingDir>("clips");
    CharClipFilter *f = Make<CharClipFilter>("clip_filter.ccf", dir);
    MemStream fs;
    f->Save(fs);
    fs.Seek(0, BinStream::kSeekBegin);
    f->Load(fs);
    EXPECT_TRUE(fs.Eof());
    // The whole log is compared, so creating, saving and loading the filter together send its
    // directory exactly one message.
    EXPECT_EQ(dir->mLog, std::vector<std::string>{"filter_clips"});
}

} // namespace
