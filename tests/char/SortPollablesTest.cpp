/*
 * Tests how a character orders its poll list, so that a pollable that writes a bone runs before
 * one that reads it. A table of lists goes through SortPollables directly, each on a fresh
 * character with four bones, and the labels read back give the order reached. A second test goes
 * through SyncObjects and Poll instead and takes the order from the log that the pollables write.
 * In both, names are often chosen so that plain name order would give the wrong answer.
 */
#include "CharTestSupport.h"

namespace {

class SortPollablesTest : public CharTest {};

// One entry of the poll list before the sort.
struct Entry {
    // A kChar entry becomes a DepPoll with its reads and writes, a kOther entry a TestPoll, for
    // which the loop below ignores both lists, and kNull a list member with no object.
    enum Kind { kChar, kOther, kNull };
    Kind kind;
    const char *label;
    // Null: an unnamed pollable.
    const char *name;
    // Bone names, looked up in the character when the entry is built; a null name becomes a null
    // object in the list.
    std::vector<const char *> reads;
    std::vector<const char *> writes;
};

TEST_F(SortPollablesTest, WritersComeBeforeTheirReaders) {
    const struct {
        const char *what;
        std::vector<Entry> list;
        std::vector<std::string> order;
    } cases[] = {
        {"independent ones in name order", {{Entry::kChar, "c", "c", {}, {}}, {Entry::kChar, "a", "a", {}, {}},
                                            {Entry::kChar, "b", "b", {}, {}}}, {"a", "b", "c"}},
        {"a writer named later still first",
         {{Entry::kChar, "reader", "a_reader", {"bone_x"}, {}}, {Entry::kChar, "writer", "z_writer", {}, {"bone_x"}}},
         {"writer", "reader"}},
        {"through a transform parent",
         {{Entry::kChar, "reader", "a_reader", {"bone_child"}, {}},
          {Entry::kChar, "writer", "z_writer", {}, {"bone_parent"}}},
         {"writer", "reader"}},
        {"through a chain of pollables",
         {{Entry::kChar, "last", "a", {"bone_y"}, {}}, {Entry::kChar, "middle", "b", {"bone_x"}, {"bone_y"}},
          {Entry::kChar, "first", "c", {}, {"bone_x"}}},
         {"first", "middle", "last"}},
        {"mutual: the later placed goes first",
         {{Entry::kChar, "a", "a", {"bone_x"}, {"bone_y"}}, {Entry::kChar, "b", "b", {"bone_y"}, {"bone_x"}}},
         {"b", "a"}},
        {"others last whatever they read",
         {{Entry::kOther, "other", "0_other", {}, {}}, {Entry::kChar, "a", "a", {}, {"bone_x"}}}, {"a", "other"}},
        {"a null entry ends the walk",
         {{Entry::kNull, "null", nullptr, {}, {}}, {Entry::kOther, "other", "0_other", {}, {}},
          {Entry::kChar, "a", "a", {}, {}}},
         {"a", "null", "other"}},
        {"equal names keep their order",
         {{Entry::kChar, "first", nullptr, {}, {}}, {Entry::kChar, "second", nullptr, {}, {}},
          {Entry::kChar, "third", nullptr, {}, {}}},
         {"first", "second", "third"}},
        {"a null read or write is ignored",
         {{Entry::kChar, "a", "a", {nullptr}, {nullptr}}, {Entry::kChar, "b", "b", {}, {}}}, {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SortCharacter *ch = new SortCharacter;
        ch->SetName("sorted", Main());
        RndTransformable *parent = Bone("bone_parent", ch, Vector3(0, 0, 1));
        Bone("bone_child", ch, Vector3(0, 0, 1), parent);
        Bone("bone_x", ch, Vector3(0, 0, 0));
        Bone("bone_y", ch, Vector3(0, 0, 0));
        RndMembers<RndPollable> &list = ch->PollList();
        list.clear();
        std::vector<Orv::Object *> made;
        for (const Entry &e : c.list) {
            if (e.kind == Entry::kNull) {
                list.push_back(RndMember<RndPollable>{nullptr, nullptr});
                continue;
            }
            RndPollable *p;
            if (e.kind == Entry::kOther) {
                p = Make<TestPoll>(e.name, ch);
            } else {
                // Make takes a name, so an unnamed pollable is made with new and kept in made, to
                // be deleted by hand after the character.
                DepPoll *d = e.name ? Make<DepPoll>(e.name, ch) : new DepPoll;
                d->mLabel = e.label;
                d->SetParent(ch);
                for (const char *r : e.reads) d->mReads.push_back(r ? ch->FindObject(r, false) : nullptr);
                for (const char *w : e.writes) d->mWrites.push_back(w ? ch->FindObject(w, false) : nullptr);
                if (!e.name) made.push_back(d);
                p = d;
            }
            list.Add(p);
        }
        ch->SortPollables();
        std::vector<std::string> order;
        for (const RndMember<RndPollable> &m : list) {
            DepPoll *d = dynamic_cast<DepPoll *>(m.obj);
            // The null test comes first because casting a null pointer also gives null, which
            // would otherwise read as "other".
            order.push_back(!m.obj ? "null" : d ? d->mLabel : "other");
        }
        EXPECT_EQ(order, c.order);
        // The list is emptied before the character goes, and the unnamed pollables are deleted
        // last, so it is not left holding deleted objects.
        list.clear();
        delete ch;
        for (Orv::Object *o : made) delete o;
    }
}

TEST_F(SortPollablesTest, SyncObjectsSortsAndPollRunsInThatOrder) {
    Character *ch = Make<Character>("char");
    RndTransformable *bone = Bone("bone_head.trans", ch, Vector3(0, 0, 60));
    DepPoll *reader = Make<DepPoll>("a_look.drv", ch);
    DepPoll *writer = Make<DepPoll>("z_servo.drv", ch);
    Make<TestPoll>("0_anim", ch);
    // By name a_look.drv would come first; the shared bone must put z_servo.drv ahead of it.
    reader->mReads.push_back(bone);
    writer->mWrites.push_back(bone);
    ch->SyncObjects();
    TheTaskMgr.SetSecondsBeat(0, 0);
    TheTaskMgr.SetSecondsBeat(0.5f, 1);
    ch->Poll();
    EXPECT_EQ(DepPoll::Log(), (std::vector<std::string>{"z_servo.drv", "a_look.drv"}));
    // TestPoll keeps a log of its own, so this shows that 0_anim was polled once, not where it
    // came among the others.
    EXPECT_EQ(TestPoll::Log(), (std::vector<std::string>{"poll 0_anim"}));
}

} // namespace
