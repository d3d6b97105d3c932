// The transition generator: the criteria its clip set's type gives a pair of clips, the
// exclusions, and the tries whose restricts read $try.
// The bench exists in the debug configuration only.
#ifdef ORV_DEBUG
#include "ClipSetTestSupport.h"
#include "char/ClipGraphGenerator.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include <memory>

namespace {

// Runs the transition generator over short clips made by ClipSetTest, with its rules written as
// data text and installed as the clip set's type. A test sets the type and the clips' flags first,
// then asks for the criteria, the exclusion or the whole pair. GeneratePair leaves its transitions
// in the first clip and hands the distance map to the caller. The restricts read $try and $delta,
// which are global data variables, so some tests give them odd values beforehand and check that
// these come back. Each test deletes the clips it made.
class ClipGraphGeneratorTest : public ClipSetTest {
protected:
    // Replaces the set's type with the one parsed from text. The reference from the parse is
    // dropped here, so callers have nothing to release.
    void SetType(const char *text) {
        DataArray *def = DataReadString(text);
        mSet->SetTypeDef(def);
        def->Release();
    }
};

TEST_F(ClipGraphGeneratorTest, CriteriaEntriesMatchContinueAndCancelInOrder) {
    CharClip *a = Clip("a", 0, 4), *b = Clip("b", 0, 4), *c = Clip("c", 0, 4);
    // Entries are tried from the top, and a matching one without continue ends the search. So (b,
    // b) stops at the self entry and never takes max_dist 9 from the last one.
    SetType("(criteria"
            " ((match (a) (b c)) (max_error 2) (tries 3) (restrict {> $delta 0}) (continue))"
            " ((match (a) (b)) (max_error 5) (max_dist 4) (restrict {< $delta 2} {> $try -1}))"
            " ((match (a) (b c)) (cancel))"
            " ((match () (self)) (end_dist 7) (beat_align 2) (border 1) (max_facing 30))"
            " ((max_dist 9)))");
    // Fields that no matching entry sets show the defaults: maximum error 1e30, distances 0, one
    // try, no restricts. For (a, b), max_error goes from 2 to 5 while tries stays 3, and one
    // restrict plus two makes three.
    struct Case {
        CharClip *from, *to;
        bool cancelled;
        float maxError, maxDist, endDist;
        int tries, restricts;
    } cases[] = {
        // Both entries: the second's keys override, the restricts add up.
        {a, b, false, 5, 4, 0, 3, 3},
        // The first continues into the cancel, which the pair (a, b) never reaches.
        {a, c, true, 2, 0, 0, 3, 1},
        // The self pattern only for a clip to itself; the last entry matches anything.
        {b, b, false, 1e30f, 0, 7, 1, 0},
        {b, c, false, 1e30f, 9, 0, 1, 0},
    };
    for (const Case &k : cases) {
        ClipGraphGenerator gen(mSet);
        // A cancelled pair still holds what earlier entries gave it: (a, c) reports max_error 2
        // and its one restrict, so the return value has to be looked at before the settings.
        EXPECT_EQ(gen.SetCriteria(k.from, k.to), k.cancelled) << k.from->Name() << k.to->Name();
        EXPECT_FLOAT_EQ(gen.MaxError(), k.maxError) << k.from->Name() << k.to->Name();
        EXPECT_FLOAT_EQ(gen.MaxDist(), k.maxDist) << k.from->Name() << k.to->Name();
        EXPECT_FLOAT_EQ(gen.EndDist(), k.endDist) << k.from->Name() << k.to->Name();
        EXPECT_EQ(gen.Tries(), k.tries) << k.from->Name() << k.to->Name();
        EXPECT_EQ((int)gen.Restricts().size(), k.restricts) << k.from->Name() << k.to->Name();
    }
    ClipGraphGenerator gen(mSet);
    gen.SetCriteria(b, b);
    EXPECT_FLOAT_EQ(gen.BeatAlign(), 2);
    EXPECT_FLOAT_EQ(gen.Border(), 1);
    EXPECT_FLOAT_EQ(gen.MaxFacing(), 30);
    // Read afresh for each pair: nothing of (b, b) is left for (b, c).
    gen.SetCriteria(b, c);
    EXPECT_FLOAT_EQ(gen.BeatAlign(), 0);
    delete a;
    delete b;
    delete c;
}

TEST_F(ClipGraphGeneratorTest, ExclusionGroupsForbidPairsAcrossTheirFlags) {
    // A pair is forbidden when both clips have a flag of the same group and share none of them. A
    // group of one flag, such as (8), therefore forbids nothing.
    SetType("(exclusions (1 2) (8))");
    CharClip *a = Clip("a", 0, 4), *b = Clip("b", 0, 4);
    struct Case {
        int fa, fb;
        bool excluded;
    } cases[] = {
        {1, 2, true}, {2, 1, true}, {1, 1, false}, {1, 4, false}, {4, 2, false},
        // Sharing one of the group's bits keeps the pair.
        {3, 2, false}, {8, 8, false}, {0, 0, false},
    };
    // One generator serves all the cases: the flags are read at each call, not when it is built.
    ClipGraphGenerator gen(mSet);
    for (const Case &c : cases) {
        a->SetFlags(c.fa);
        b->SetFlags(c.fb);
        EXPECT_EQ(gen.Excluded(a, b), c.excluded) << c.fa << " " << c.fb;
    }
    // An excluded pair keeps no transitions towards b and gives no map.
    a->SetFlags(1);
    b->SetFlags(2);
    // Put there so that the empty lists below prove a removal, not just that nothing was added.
    CharClip::AddNode(a->GetNodeDesc(b), 1, 1);
    EXPECT_EQ(gen.GeneratePair(a, b, nullptr, nullptr), nullptr);
    EXPECT_TRUE(a->FindNodes(b).empty());
    // The entry for b is gone altogether; an empty node list alone would not show that.
    EXPECT_TRUE(a->Transitions().empty());
    delete a;
    delete b;
}

TEST_F(ClipGraphGeneratorTest, MatchArraysOfEvenSizeFailTheAssertionAndMatchNothing) {
    CharClip *a = Clip("a", 0, 4), *b = Clip("b", 0, 4);
    // After the word match come pairs of lists, from then to, and one fitting pair is enough. An
    // empty list fits any clip. In the third case (b) () fails on a, then (a) (b) fits.
    struct Case {
        const char *match;
        bool matches;
    } cases[] = {
        {"(match)", false},
        {"(match () ())", true},
        {"(match (b) () (a) (b))", true},
        {"(match (a) (a))", false},
        {"(match (a) self)", false},
    };
    for (const Case &c : cases) {
        DataArray *m = DataReadString(c.match);
        // The parsed text is an outer array around its expressions, so the match array is element
        // 0.
        EXPECT_EQ(MatchPair(a, b, m->Array(0)), c.matches) << c.match;
        m->Release();
    }
    // No match array at all fits every pair, while one without pairs fits none.
    EXPECT_TRUE(MatchPair(a, b, nullptr));
    // Two elements, the word and a single list: (2 - 1) & 1 is 1, so the from list has no partner.
    DataArray *even = DataReadString("(match (a))");
    bool result = true;
    EXPECT_FAILS_WITH(result = MatchPair(a, b, even->Array(0)), "((matchData->Size() - 1) & 1) == 0");
    even->Release();
    delete a;
    delete b;
}

TEST_F(ClipGraphGeneratorTest, TheBeatAlignPeriodIsTheSettingOrTheClipsSmallerWhicheverIsLarger) {
    CharClip *a = Clip("a", 0, 4), *b = Clip("b", 0, 4);
    SetType("(criteria ((beat_align 2)))");
    // The period is max(setting, min(va, vb)). With the setting at 2, modes 4 and 1 give max(2, 1)
    // = 2, and 4 and 8 give max(2, 4) = 4.
    struct Case {
        int va, vb;
        float period;
    } cases[] = {{4, 1, 2}, {4, 8, 4}, {0, 0, 2}, {3, 3, 3}};
    for (const Case &c : cases) {
        // The alignment value sits from bit 12 upwards in the mode.
        a->SetBeatAlignMode(c.va << 12);
        b->SetBeatAlignMode(c.vb << 12);
        ClipGraphGenerator gen(mSet);
        // Has to come before PairBeatAlign, which takes the beat_align setting loaded here.
        gen.SetCriteria(a, b);
        EXPECT_FLOAT_EQ(gen.PairBeatAlign(a, b), c.period) << c.va << " " << c.vb;
    }
    delete a;
    delete b;
}

TEST_F(ClipGraphGeneratorTest, LaterTriesRelaxThroughTry) {
    CharClip *a = Clip("a", 0, 8, 0, 1), *b = Clip("b", 0, 8, 2, 1);
    *DataVariable("try") = DataNode(42);
    // $try counts from 0, so a single try sees only 0 and the restrict rejects every cell. A
    // second try sees 1 and lets them through.
    struct Case {
        int tries;
        bool found;
    } cases[] = {{1, false}, {2, true}, {0, false}};
    for (const Case &c : cases) {
        std::string type = "(criteria ((tries " + std::to_string(c.tries) + ") (max_error 0.01) (restrict {> $try 0})))";
        SetType(type.c_str());
        ClipGraphGenerator gen(mSet);
        // The error starts huge so that the first node found replaces it.
        ClipDistMap::Node best = {0, 0, 1e30f};
        std::unique_ptr<ClipDistMap> map(gen.GeneratePair(a, b, &best, nullptr));
        // The map comes back even when nothing was found.
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(!a->FindNodes(b).empty(), c.found) << c.tries;
        EXPECT_EQ(DataVariable("try")->Int(), 42);
        if (c.found) {
            // b runs 2 behind a, so equal poses lie 2 frames later in b, and max_error 0.01
            // accepts hardly anything else.
            EXPECT_NEAR(best.frameB - best.frameA, 2, 1e-4f);
        }
    }
    delete a;
    delete b;
}

TEST_F(ClipGraphGeneratorTest, AFailingRestrictLeavesTheVariablesAndBonesAsFound) {
    CharClip *a = Clip("a", 0, 8, 0, 1), *b = Clip("b", 0, 8, 2, 1);
    // Element 5 of an empty array does not exist, so evaluating the restrict fails in the middle
    // of filling the map, while the variables and the temporary bones are in use.
    SetType("(criteria ((tries 2) (restrict {elem () 5})))");
    *DataVariable("try") = DataNode(42);
    *DataVariable("delta") = DataNode(7.5f);
    ClipGraphGenerator gen(mSet);
    ClipDistMap *map = nullptr;
    std::string failure = FailureText([&] { map = gen.GeneratePair(a, b, nullptr, nullptr); });
    EXPECT_FALSE(failure.empty());
    // Still null because the failure leaves GeneratePair before it returns, so there is no map to
    // delete.
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(DataVariable("try")->Int(), 42);
    EXPECT_FLOAT_EQ(DataVariable("delta")->Float(), 7.5f);
    EXPECT_EQ(mSet->Find<Orv::Object>("tmp_bones", false), nullptr);
    EXPECT_EQ(mBone->LocalXfm().v, Vector3(0, 0, 3));
    delete a;
    delete b;
}

TEST_F(ClipGraphGeneratorTest, ASetWithoutATypeGetsTheOneBestCell) {
    CharClip *a = Clip("a", 0, 8, 0, 1), *b = Clip("b", 0, 8, 2, 1);
    ClipGraphGenerator gen(mSet);
    // Without a type there are no entries to read, which counts as neither cancelled nor excluded,
    // and the defaults apply. The default maximum distance of 0 is what limits the result to one
    // node.
    EXPECT_FALSE(gen.SetCriteria(a, b));
    EXPECT_FALSE(gen.Excluded(a, b));
    std::unique_ptr<ClipDistMap> map(gen.GeneratePair(a, b, nullptr, nullptr));
    ASSERT_NE(map, nullptr);
    const std::vector<CharGraphNode> &nodes = a->FindNodes(b);
    ASSERT_EQ(nodes.size(), 1u);
    // Centred on the matched frames: half of b's blend back.
    EXPECT_NEAR(nodes[0].nextBeat - nodes[0].curBeat, 2, 1e-4f);
    // b's blend is 1, so both beats move back by 0.5 and their difference stays 2.
    EXPECT_NEAR(map->Nodes()[0].frameA - nodes[0].curBeat, 0.5f, 1e-5f);
    delete a;
    delete b;
}

} // namespace
#endif
