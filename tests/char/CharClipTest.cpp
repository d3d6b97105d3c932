/*
 * Covers what a clip does apart from its samples: matching patterns, choosing where to leave one
 * clip and enter another, locking and deletion, event scripts, copying, properties, and the clip
 * part of records. Group membership goes through the static hook sGroupHas, which the fixture
 * points at TestGroup::Has and clears afterwards. For records, a ClipRecord describes the
 * contents, WriteClip writes them in the layout of a revision, and the qualified CharClip::Load
 * reads just that part, leaving the samples out.
 */
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "obj/ObjPtrList.h"
#include "obj/ObjUtl.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Stands in for a clip group: the clips it holds, by reference.
class TestGroup : public Orv::Object {
public:
    static Symbol StaticClassName() {
        static Symbol s("CharClipGroup");
        return s;
    }
    Symbol ClassName() const override { return StaticClassName(); }
    TestGroup() : mClips(this) {}
    ObjPtrList<CharClip> mClips;
    // The object may be something other than a group, as when a pattern names one; the failed
    // cast, like a null, then answers false.
    static bool Has(Orv::Object *group, CharClip *clip) {
        TestGroup *g = dynamic_cast<TestGroup *>(group);
        if (!g) return false;
        for (CharClip *c : g->mClips) {
            if (c == clip) return true;
        }
        return false;
    }
};

class CharClipTest : public CharTest {
protected:
    // The hook is static and so outlives a test; it is set for each one and cleared in TearDown
    // before the base class tears down.
    void SetUp() override {
        CharTest::SetUp();
        CharClip::sGroupHas = TestGroup::Has;
    }
    void TearDown() override {
        CharClip::sGroupHas = nullptr;
        CharTest::TearDown();
    }
    CharClipSamples *Clip(const char *name, float start = 0, float end = 10) {
        CharClipSamples *c = Make<CharClipSamples>(name);
        c->SetRange(start, end, 30);
        // Unset play flags (every bit) would lock the clip and align it on 15 beats.
        c->SetPlayFlags(0);
        return c;
    }
};

TEST_F(CharClipTest, NewClipsAreUnset) {
    CharClipSamples c;
    // -1 marks play flags and blend width as unset, which is distinct from a deliberate 0.
    EXPECT_EQ(c.PlayFlags(), -1);
    EXPECT_EQ(c.BlendWidth(), -1);
    EXPECT_EQ(c.FramesPerSec(), 1);
    EXPECT_TRUE(c.Dirty());
    EXPECT_TRUE(c.GetCharClipSet() == nullptr);
}

TEST_F(CharClipTest, MatchEveryPatternKind) {
    CharClipSamples *walk = Clip("walk"), *run = Clip("run");
    walk->SetFlags(0x6);
    TestGroup *moves = Make<TestGroup>("moves");
    moves->mClips.push_back(walk);
    Make<TestObj>("thing");
    Var("clip_flags") = DataNode(4);
    // Numbers are masks: walk has 0x6, so 2 shares a bit and 9 does not, while 0 matches even run,
    // which has no flags. Variables and commands are evaluated first, so {+ 1 1} acts as 2. A name
    // matches the clip itself or a group holding it. A list matches if one of its elements does,
    // nested lists included, and an empty list matches nothing.
    const struct {
        const char *pattern;
        bool walk;
        bool run;
    } cases[] = {
        {"0", true, true},
        {"2", true, false},
        {"9", false, false},
        {"$clip_flags", true, false},
        {"{+ 1 1}", true, false},
        {"walk", true, false},
        {"\"run\"", false, true},
        {"moves", true, false},
        {"thing", false, false},
        {"nothing", false, false},
        {"()", false, false},
        {"(9 (run))", false, true},
    };
    for (const auto &c : cases) {
        DataArray *a = Parse(c.pattern);
        EXPECT_EQ(walk->Match(a->Node(0)), c.walk) << c.pattern;
        EXPECT_EQ(run->Match(a->Node(0)), c.run) << c.pattern;
    }
    EXPECT_TRUE(walk->Match(DataNode((Orv::Object *)moves)));
    EXPECT_FALSE(run->Match(DataNode((Orv::Object *)moves)));
    EXPECT_TRUE(run->Match(DataNode((Orv::Object *)run)));
    EXPECT_FAILS_WITH(walk->Match(DataNode(1.5f)), "Unknown match type");
    // Held by a group's reference.
    EXPECT_TRUE(walk->InGroup());
    EXPECT_FALSE(run->InGroup());
    EXPECT_EQ(Send(walk, "(in_group)").Int(), 1);
}

TEST_F(CharClipTest, FindNodeForEachMode) {
    CharClipSamples *idle = Clip("idle", 0, 40), *walk = Clip("walk", 0, 32);
    walk->SetBlendWidth(8);
    CharClip::NodeDesc *d = idle->GetNodeDesc(walk);
    // Nodes are kept sorted by the beat they leave on, and equal beats stay in the order added:
    // 10, 20 entering at 5, 20 entering at 6, then 30.
    CharClip::AddNode(d, 30, 7);
    CharClip::AddNode(d, 10, 3);
    CharClip::AddNode(d, 20, 5);
    CharClip::AddNode(d, 20, 6);
    ASSERT_EQ(d->mNodes.size(), 4u);
    EXPECT_EQ(d->mNodes[1].nextBeat, 5);
    EXPECT_EQ(d->mNodes[2].nextBeat, 6);
    EXPECT_EQ(idle->GetNodeDesc(walk), d);
    // From frame 12 the first node leaves at 20 and enters at 5, the last leaves at 30 and enters
    // at 7. At 31 the nodes have passed, so the clip leaves at once and enters at 0. Walk has no
    // nodes to itself; its last-node mode leaves at 32 - 8 / 2 = 28, or at once from 38, which is
    // already later.
    const struct {
        bool stored;
        float frame;
        int mode;
        float leave, enter;
    } cases[] = {
        {true, 12, CharClip::kPlayAtFirstNode, 20, 5},
        {true, 12, CharClip::kPlayAtLastNode, 30, 7},
        {true, 31, CharClip::kPlayAtFirstNode, 31, 0},
        {true, 12, CharClip::kPlayNow, 12, 0},
        {true, 12, 0, 12, 0},
        {true, 12, CharClip::kPlayNowStarted | CharClip::kPlayWrap, 12, 0},
        {false, 12, CharClip::kPlayAtFirstNode, 12, 0},
        // The end less half the target's blend.
        {false, 12, CharClip::kPlayAtLastNode, 28, 0},
        {false, 38, CharClip::kPlayAtLastNode, 38, 0},
    };
    for (const auto &c : cases) {
        CharClip *from = c.stored ? (CharClip *)idle : (CharClip *)walk;
        CharGraphNode n = from->FindNode(walk, c.frame, c.mode);
        EXPECT_EQ(n.curBeat, c.leave) << c.frame << " " << c.mode << " " << c.stored;
        EXPECT_EQ(n.nextBeat, c.enter) << c.frame << " " << c.mode << " " << c.stored;
    }
    NoticeCatcher notices;
    CharGraphNode n = walk->FindNode(idle, 5, 0x26);
    EXPECT_EQ(n.curBeat, 5);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unknown mode flags 26, default to kPlayNow"), std::string::npos);

    // Entering on the same beat phase: a period of 4 beats.
    CharClipSamples *aligned = Clip("aligned", 0, 16);
    // The period sits in the play flags from bit 12 up. Frame 9 has phase 1 in a period of 4, so
    // the target is entered at beat 1.
    aligned->SetPlayFlags(4 << 12);
    EXPECT_EQ(aligned->BeatAlignPeriod(), 4);
    EXPECT_EQ(walk->FindNode(aligned, 9, CharClip::kPlayNow).nextBeat, 1);
    aligned->SetStart(2);
    // Frame 8 has phase 0. Beat 0 lies before the new start of 2, so the first beat that fits is
    // 4.
    EXPECT_EQ(walk->FindNode(aligned, 8, CharClip::kPlayNow).nextBeat, 4);

    idle->RemoveNodeDesc(walk);
    EXPECT_TRUE(idle->FindNodes(walk).empty());
    EXPECT_EQ(idle->FindFirstNode(walk, 0), nullptr);
}

TEST_F(CharClipTest, LockAndDeleteKeepsLockedClips) {
    // b and d are locked. With 3 to remain, c fills the third place; with 0, the locked two stay
    // all the same; with 9, more than there are, nothing goes. Survivors end up locked whether
    // they were before or not.
    const struct {
        int remaining;
        std::vector<std::string> kept;
    } cases[] = {
        {3, {"b", "c", "d"}},
        {0, {"b", "d"}},
        {9, {"a", "b", "c", "d", "e"}},
    };
    for (const auto &c : cases) {
        std::vector<CharClip *> clips;
        for (const char *n : {"a", "b", "c", "d", "e"}) clips.push_back(Clip(n));
        clips[1]->SetPlayFlags(CharClip::kPlayLocked);
        clips[3]->SetPlayFlags(CharClip::kPlayLocked);
        CharClip::LockAndDelete(clips.data(), 5, c.remaining);
        std::vector<std::string> kept;
        for (const char *n : {"a", "b", "c", "d", "e"}) {
            // The array may hold pointers to deleted clips by now, so survivors are looked up by
            // name, with false letting a missing one come back null.
            CharClip *k = Main()->Find<CharClip>(n, false);
            if (!k) continue;
            kept.push_back(n);
            EXPECT_TRUE(k->PlayFlags() & CharClip::kPlayLocked) << n;
        }
        EXPECT_EQ(kept, c.kept) << c.remaining;
        for (const std::string &n : kept) delete Main()->FindObject(n.c_str(), false);
    }
}

TEST_F(CharClipTest, EventsParseFailAndRun) {
    CharClipSamples *clip = Clip("clip");
    Character *ch = Make<Character>("singer");
    CharClip::Event e;
    e.SetCommand("set $seen [name]");
    EXPECT_STREQ(e.Text(), "set $seen [name]");
    ASSERT_NE(e.Command(), nullptr);
    e.SetCommand("{set $who $dude}");
    // $dude is the character while the command runs and gets its old value back after: $who
    // receives ch, yet $dude reads 7 again.
    Var("dude") = DataNode(7);
    e.Execute(clip, ch);
    EXPECT_EQ(Var("who").GetObj(), ch);
    EXPECT_EQ(Var("dude").Int(), 7);
    // Copies share the parsed command, and the copy keeps it alive when e takes new text, so it
    // can still be used after e fails to parse.
    CharClip::Event copy = e;
    EXPECT_EQ(copy.Command(), e.Command());
    {
        NoticeCatcher notices;
        // Text that does not parse leaves the event with neither text nor command, and running it
        // is then harmless.
        e.SetCommand("{print (}");
        EXPECT_EQ(notices.Notices().size(), 1u);
    }
    EXPECT_STREQ(e.Text(), "");
    EXPECT_EQ(e.Command(), nullptr);
    e.Execute(clip, ch);
    ASSERT_NE(copy.Command(), nullptr);
    // $this is the clip.
    copy.SetCommand("{set $who $this}");
    copy.Execute(clip, ch);
    EXPECT_EQ(Var("who").GetObj(), clip);
    clip->SetProperty(Symbol("enter_event"), DataNode("{set $who 3}"));
    EXPECT_STREQ(clip->Property(Symbol("enter_event"))->Str(), "{set $who 3}");
    clip->EnterEvent().Execute(clip, ch);
    EXPECT_EQ(Var("who").Int(), 3);
}

TEST_F(CharClipTest, ReplaceDropsEntriesCopyKeepsByType) {
    CharClipSamples *a = Clip("a"), *b = Clip("b"), *c = Clip("c"), *d = Clip("d");
    CharClip::AddNode(a->GetNodeDesc(b), 1, 2);
    CharClip::AddNode(a->GetNodeDesc(c), 3, 4);
    CharClip::AddNode(a->GetNodeDesc(d), 5, 6);
    // Deleting a target drops the entry for it, while ReplaceObject moves the entry to the new
    // object, which takes over the name c.
    delete b;
    ASSERT_EQ(a->Transitions().size(), 2u);
    EXPECT_EQ(a->Transitions()[0].mClip.Ptr(), c);
    ReplaceObject(c, Orv::Object::NewObject(Symbol("CharClipSamples")));
    ASSERT_EQ(a->Transitions().size(), 2u);
    EXPECT_STREQ(a->Transitions()[0].mClip->Name(), "c");
    // Each of the two entries counts 28 bytes plus 8 for its one node: 72 in all.
    EXPECT_EQ(a->AllocSize() - (int)sizeof(CharClipSamples), 2 * (28 + 8));

    a->SetFlags(5);
    a->SetPlayFlags(0x21);
    a->SetBlendWidth(3);
    a->SetRangeWidth(2);
    a->FrameEvents().resize(1);
    a->EnterEvent().SetCommand("{print hi}");
    // A merge takes the range, so the end becomes 10 in place of 5, but leaves the target's flags,
    // widths and events. Transitions are copied by neither type, and the target is dirty after
    // both.
    for (Orv::CopyType type : {Orv::kCopyFull, Orv::kCopyMerge}) {
        CharClipSamples *to = Clip(type == Orv::kCopyMerge ? "merged" : "full", 4, 5);
        to->Copy(a, type);
        bool all = type != Orv::kCopyMerge;
        EXPECT_EQ(to->EndFrame(), 10);
        EXPECT_EQ(to->Flags(), all ? 5 : 0);
        EXPECT_EQ(to->PlayFlags(), all ? 0x21 : 0);
        EXPECT_EQ(to->BlendWidth(), all ? 3 : -1);
        EXPECT_EQ(to->Range(), all ? 2 : 0);
        EXPECT_EQ(to->FrameEvents().size(), all ? 1u : 0u);
        EXPECT_STREQ(to->EnterEvent().Text(), all ? "{print hi}" : "");
        EXPECT_TRUE(to->Transitions().empty());
        EXPECT_TRUE(to->Dirty());
    }
}

TEST_F(CharClipTest, PropertiesThroughTheirSetters) {
    CharClipSamples *c = Clip("clip", 2, 12);
    c->SetFramesPerSec(5);
    // 0x3421 holds three settings at once: blend 0x1, loop 0x20 and beat alignment 0x3400. The 10
    // frames at 5 per second last 2 seconds, so 4 samples give 2 per second.
    c->SetPlayFlags(0x3421);
    c->Full().Set(std::vector<Symbol>{Symbol("a.rotz")}, 4, false);
    c->Allocate();
    const struct {
        const char *prop;
        float get;
    } reads[] = {
        {"start_frame", 2}, {"end_frame", 12},     {"length", 10},     {"length_seconds", 2}, {"samples_per_sec", 2},
        {"default_blend", 1}, {"default_loop", 0x20}, {"beat_align", 0x3400}, {"interp", 1}, {"relative", 0},
    };
    for (const auto &r : reads) EXPECT_EQ(c->Property(Symbol(r.prop))->Float(), r.get) << r.prop;
    // Loading a record clears the dirty flag, which the writes below then have to raise again. The
    // unique_ptr is a temporary that keeps the stream alive until the call is done.
    c->Load(*std::unique_ptr<MemStream>([] {
        MemStream *s = new MemStream;
        CharClipSamples fresh;
        fresh.SetRange(2, 12, 5);
        fresh.Save(*s);
        s->Seek(0, BinStream::kSeekBegin);
        return s;
    }()));
    EXPECT_FALSE(c->Dirty());
    // The order counts: dirty comes last, so it reads 1 from the earlier writes though 0 was just
    // set. play_flags_loop is a marker that sends the check to PlayFlags, not a property that is
    // read.
    const struct {
        const char *prop;
        int value;
        const char *read;
        int want;
    } writes[] = {
        {"default_blend", 4, "default_blend", 4},
        {"default_loop", 0x30, "play_flags_loop", 0x30},
        {"beat_align", 0x1200, "beat_align", 0x1200},
        {"flags", 9, "flags", 9},
        // Read only: a set is taken and dropped.
        {"size", 99, "size", 0},
        {"dirty", 0, "dirty", 1},
    };
    for (const auto &w : writes) {
        c->SetProperty(Symbol(w.prop), DataNode(w.value));
        if (!strcmp(w.read, "play_flags_loop")) {
            EXPECT_EQ(c->PlayFlags() & CharClip::kPlayLoopMask, w.want);
        } else {
            EXPECT_EQ(c->Property(Symbol(w.read))->Int(), w.want) << w.prop;
        }
    }
    EXPECT_TRUE(c->Dirty());
    c->InsertProperty(Array("(events 0)"), DataNode(0));
    c->SetProperty(Array("(events 0 frame)"), DataNode(3.5f));
    c->SetProperty(Array("(events 0 event)"), DataNode("print hi"));
    ASSERT_EQ(c->FrameEvents().size(), 1u);
    EXPECT_EQ(c->FrameEvents()[0].mFrame, 3.5f);
    EXPECT_STREQ(c->Property(Array("(events 0 event)"))->Str(), "print hi");
    EXPECT_NE(c->FrameEvents()[0].Command(), nullptr);
    // The sample sets: their counts are held to what their memory has.
    c->Full().Set(std::vector<Symbol>{Symbol("a.rotz"), Symbol("a.pos")}, 3, false);
    c->One().Set(std::vector<Symbol>(), 0, false);
    c->Delta().Set(std::vector<Symbol>(), 0, false);
    c->Allocate();
    // Memory for three samples is allocated, so a count of 1000 is held to 3. Likewise a preview
    // sample of 7 is held to the last index, 2.
    c->SetProperty(Array("(full num_samples)"), DataNode(1000));
    EXPECT_EQ(c->Full().NumSamples(), 3);
    EXPECT_EQ(c->Property(Array("(full bones 1)"))->Sym(), Symbol("a.rotz"));
    c->SetProperty(Array("(full preview sample)"), DataNode(7));
    EXPECT_EQ(c->Property(Array("(full preview sample)"))->Int(), 2);
    *(float *)(c->Full().RawData() + 2 * c->Full().TotalSize() + c->Full().FindOffset(Symbol("a.rotz"))) = 0.5f;
    // Sample 2, the one previewed, holds 0.5 radians, and the angle is given in degrees: 0.5 * 180
    // / pi = 28.6479.
    c->SetProperty(Array("(full preview rot_bone)"), DataNode(Symbol("a.rotz")));
    EXPECT_NEAR(c->Property(Array("(full preview angle)"))->Float(), 28.6479f, 1e-3f);
}

// The clip part of a record of any revision.
struct ClipRecord {
    int rev;
    std::vector<std::pair<const char *, std::vector<float>>> entries;
    std::vector<std::pair<float, const char *>> events;
    // Counts written in place of the true ones, when not 0.
    int entryCount = 0;
    int nodeCount = 0;
    int oldCount = 0;
    int eventCount = 0;
};

// Writes the fields in the order a load takes them. The range width is written from revision 4 on,
// relative from 5 on, and the list of names below 3 alone. A substitute count changes the number
// but not the data after it; as 0 selects the true count, a false count of 0 cannot be asked for.
void WriteClip(MemStream &s, const ClipRecord &r) {
    s << r.rev;
    Orv::Object plain;
    plain.Save(s);
    s << 1.0f << 9.0f << 24.0f << 3 << 0x12 << 2.5f;
    if (r.rev >= 4) s << 1.5f;
    if (r.rev >= 5) s << true;
    s << (r.entryCount ? r.entryCount : (int)r.entries.size());
    for (const auto &e : r.entries) {
        s << e.first << (r.nodeCount ? r.nodeCount : (int)(e.second.size() / 2));
        for (float f : e.second) s << f;
    }
    if (r.rev < 3) s << (r.oldCount ? r.oldCount : 2) << "old" << "list";
    s << "{print enter}" << "";
    s << (r.eventCount ? r.eventCount : (int)r.events.size());
    for (const auto &e : r.events) s << e.first << e.second;
}

TEST_F(CharClipTest, RecordsOfRevisionsTwoToFive) {
    Clip("target");
    for (int rev = 2; rev <= 5; rev++) {
        SCOPED_TRACE(rev);
        MemStream s;
        WriteClip(s, {rev, {{"target", {1, 2, 3, 4}}, {"missing", {5, 6}}}, {{4, "{print b}"}, {2, "{print a}"}}});
        int size = s.Tell();
        // A value past the record: had the load read on into it, Tell would differ from size.
        s << 4321;
        s.Seek(0, BinStream::kSeekBegin);
        CharClipSamples *c = Clip(MakeString("rev%d", rev));
        c->CharClip::Load(s);
        EXPECT_EQ(s.Tell(), size);
        EXPECT_EQ(c->StartFrame(), 1);
        EXPECT_EQ(c->FramesPerSec(), 24);
        EXPECT_EQ(c->PlayFlags(), 0x12);
        EXPECT_EQ(c->Range(), rev >= 4 ? 1.5f : 0);
        EXPECT_EQ(c->Relative(), rev >= 5);
        // No object is called missing, so that entry is read through and dropped, and the one for
        // target stays.
        ASSERT_EQ(c->Transitions().size(), 1u);
        EXPECT_EQ(c->Transitions()[0].mNodes.size(), 2u);
        EXPECT_FALSE(c->Dirty());
        ASSERT_NE(c->EnterEvent().Command(), nullptr);
        // Saved back: revision 5, the frame events by frame.
        MemStream out;
        c->CharClip::Save(out);
        MemStream want;
        WriteClip(want, {5, {{"target", {1, 2, 3, 4}}}, {{2, "{print a}"}, {4, "{print b}"}}});
        if (rev < 5) {
            // What the old record lacked reads as its default.
            continue;
        }
        EXPECT_EQ(out.Tell(), want.Tell());
        // EXPECT_EQ lets the test go on after a mismatch, so the length is tested again before
        // memcmp reads that far.
        EXPECT_TRUE(out.Tell() == want.Tell() && memcmp(out.Buffer(), want.Buffer(), want.Tell()) == 0);
    }
}

TEST_F(CharClipTest, BadClipRecordsAreRefused) {
    // Apart from revision 1, the records are sound but for one count. A count that is negative, or
    // larger than the bytes left could hold, is refused with its value in the message.
    const struct {
        const char *what;
        std::function<void(MemStream &)> write;
        const char *failure;
    } cases[] = {
        {"revision 1", [](MemStream &s) { s << 1; }, "gVer > 1"},
        {"negative entries", [](MemStream &s) { WriteClip(s, {5, {}, {}, -3}); }, "Bad count -3"},
        {"entries past the end", [](MemStream &s) { WriteClip(s, {5, {}, {}, 99999}); }, "Bad count 99999"},
        {"nodes", [](MemStream &s) { WriteClip(s, {5, {{"x", {1, 2}}}, {}, 0, -1}); }, "Bad count -1"},
        {"old list", [](MemStream &s) { WriteClip(s, {2, {}, {}, 0, 0, 88888}); }, "Bad count 88888"},
        {"events", [](MemStream &s) { WriteClip(s, {5, {}, {}, 0, 0, 0, -7}); }, "Bad count -7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MemStream s;
        c.write(s);
        s.Seek(0, BinStream::kSeekBegin);
        CharClipSamples *clip = Clip("bad");
        EXPECT_FAILS_WITH(clip->CharClip::Load(s), c.failure);
        // The clip must still be fit to delete after a load that failed partway, and the next case
        // uses its name again.
        delete clip;
    }
}

} // namespace
