// The clip distance map: its grid over two clips, the cells FindDists writes, the transition
// points FindNodes picks and SetNodes writes into the first clip.
// The bench exists in the debug configuration only.
#ifdef ORV_DEBUG
#include "ClipSetTestSupport.h"
#include "char/ClipDistMap.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "support/Capture.h"
#include <cmath>
#include <memory>

namespace {

class ClipDistMapTest : public ClipSetTest {};

TEST_F(ClipDistMapTest, TheGridCoversEachClipInStepsFromTheBorder) {
    struct Case {
        float start, end, step, border;
        int width;
        float aStart, aEnd;
    } cases[] = {
        {0, 4, 0.5f, 0, 8, 0, 4},
        {0, 4, 0.5f, 1, 4, 1, 3},
        // The start moves down onto a multiple of the step.
        {0.3f, 2, 0.5f, 0, 4, 0, 2},
        {-0.3f, 1, 0.5f, 0, 3, -0.5f, 1},
        // A border past half the clip leaves nothing.
        {0, 4, 0.5f, 2.5f, 0, 2.5f, 2.5f},
    };
    for (const Case &c : cases) {
        CharClip *a = Clip("a", c.start, c.end);
        ClipDistMap m(a, a, c.step, c.border, 0, nullptr);
        EXPECT_EQ(m.Width(), c.width) << c.start << " " << c.border;
        EXPECT_EQ(m.Height(), c.width);
        EXPECT_NEAR(m.AStart(), c.aStart, 1e-5f);
        EXPECT_NEAR(m.AEnd(), c.aEnd, 1e-5f);
        for (int j = 0; j < m.Height(); j++)
            for (int i = 0; i < m.Width(); i++) {
                EXPECT_EQ(m.Cell(i, j), ClipDistMap::kInvalid);
            }
        m.FindNodes(1e30f, 0, 0);
        if (!c.width) {
            EXPECT_TRUE(m.Nodes().empty());
        }
        delete a;
    }
}

TEST_F(ClipDistMapTest, BadStepsAndHugeGridsAreRefusedWithANotice) {
    CharClip *a = Clip("a", 0, 4);
    for (float step : {0.0f, -0.1f, 1e-6f}) {
        NoticeCatcher notices;
        ClipDistMap m(a, a, step, 0, 0, nullptr);
        EXPECT_EQ(notices.Notices().size(), 1u) << step;
        EXPECT_EQ(m.Width() * m.Height(), 0) << step;
        // Nothing to fill, nothing found, no division by the bad step.
        m.FindDists(3, 0.25f, 0, nullptr);
        m.FindNodes(1e30f, 1, 0);
        EXPECT_TRUE(m.Nodes().empty());
    }
    delete a;
}

TEST_F(ClipDistMapTest, CellsAreZeroWhereThePosesMatchAndRestrictsRejectOutsideTheirBand) {
    CharClip *a = Clip("a", 0, 8, 0, 1);
    CharClip *b = Clip("b", 0, 8, 2, 1);
    DataArray *restrict = DataReadString("{< $delta -1} {> $delta -3}");
    std::vector<DataNode *> exprs = {&restrict->Node(0), &restrict->Node(1)};
    *DataVariable("delta") = DataNode(7.5f);
    *DataVariable("a_start") = DataNode(4);
    for (bool restricted : {false, true}) {
        ClipDistMap m(a, b, 0.5f, 0, 0, nullptr);
        m.FindDists(3, 0.25f, 0, restricted ? &exprs : nullptr);
        for (int i = 0; i < m.Width(); i++) {
            for (int j = 0; j < m.Height(); j++) {
                float delta = m.BeatA(i) - m.BeatB(j);
                bool inBand = delta < -1 && delta > -3;
                if (restricted && !inBand) {
                    EXPECT_EQ(m.Cell(i, j), ClipDistMap::kInvalid) << i << " " << j;
                    continue;
                }
                // Pose samples outside a clip hold its end pose: only cells whose samples
                // all lie inside both are exact.
                float lo = std::min(m.BeatA(i), m.BeatB(j)), hi = std::max(m.BeatA(i), m.BeatB(j));
                if (lo < 0.5f || hi > 7.5f) continue;
                // b lags by 2: the same place 2 frames later.
                float expect = std::fabs(delta + 2);
                EXPECT_NEAR(m.Cell(i, j), expect, 1e-4f) << i << " " << j;
            }
        }
        EXPECT_GT(m.LargestDist(), 0);
        m.FindNodes(0.01f, 0, 0);
        ASSERT_EQ(m.Nodes().size(), 1u);
        EXPECT_NEAR(m.Nodes()[0].frameB - m.Nodes()[0].frameA, 2, 1e-4f);
    }
    // The variables and the bone as they were.
    EXPECT_FLOAT_EQ(DataVariable("delta")->Float(), 7.5f);
    EXPECT_FLOAT_EQ(DataVariable("a_start")->Float(), 4);
    EXPECT_EQ(mBone->LocalXfm().v, Vector3(0, 0, 3));
    EXPECT_EQ(mSet->Find<Orv::Object>("tmp_bones", false), nullptr);
    restrict->Release();
    delete a;
    delete b;
}

TEST_F(ClipDistMapTest, BeatAlignmentRejectsCellsOutOfPhase) {
    CharClip *a = Clip("a", 0, 4, 0, 1);
    CharClip *b = Clip("b", 0, 4, 0, 1);
    struct Case {
        float period;
        int samples;
    } cases[] = {{1, 2}, {2, 4}, {0.2f, 0}};
    for (const Case &c : cases) {
        ClipDistMap m(a, b, 0.5f, 0, c.period, nullptr);
        EXPECT_EQ(m.BeatPeriod(), c.samples);
        m.FindDists(3, 0.25f, 0, nullptr);
        for (int i = 0; i < m.Width(); i++) {
            for (int j = 0; j < m.Height(); j++) {
                // A period under half a step has no phases: every cell is measured.
                bool inPhase = c.samples == 0 || (i - j) % c.samples == 0;
                EXPECT_EQ(m.Cell(i, j) != ClipDistMap::kInvalid, inPhase) << c.period << " " << i << " " << j;
                EXPECT_EQ(m.BeatAligned(i, j), inPhase);
            }
        }
    }
    delete a;
    delete b;
}

TEST_F(ClipDistMapTest, LocalMinimaCompareAllNeighboursOrTheDiagonalWhenAligned) {
    CharClip *a = Clip("a", 0, 1.5f);
    const float X = ClipDistMap::kInvalid;
    struct Case {
        float period;
        std::vector<std::vector<float>> rows;
        int i, j;
        bool min;
    } cases[] = {
        {0, {{5, 5, 5}, {5, 1, 5}, {5, 5, 5}}, 1, 1, true},
        {0, {{5, 5, 5}, {5, 1, 5}, {0.5f, 5, 5}}, 1, 1, false},
        // Equal neighbours and invalid ones do not break a minimum.
        {0, {{1, X, 5}, {5, 1, 5}, {5, 5, 1}}, 1, 1, true},
        {0, {{5, 5, 5}, {5, X, 5}, {5, 5, 5}}, 1, 1, false},
        // In phase: only the diagonal counts, a smaller side neighbour does not.
        {1.5f, {{5, 0, 5}, {0, 1, 0}, {5, 0, 5}}, 1, 1, true},
        {1.5f, {{5, 5, 5}, {5, 1, 5}, {0.5f, 5, 5}}, 1, 1, false},
        {1.5f, {{5, 5, 0.5f}, {5, 1, 5}, {5, 5, 5}}, 1, 1, false},
        // At the top right edge the cell above the diagonal is outside.
        {1.5f, {{5, 5, 1}, {5, 5, 5}, {5, 5, 5}}, 2, 2, true},
    };
    for (const Case &c : cases) {
        ClipDistMap m(a, a, 0.5f, 0, c.period, nullptr);
        ASSERT_EQ(m.Width(), 3);
        Fill(m, c.rows);
        EXPECT_EQ(m.LocalMin(c.i, c.j), c.min) << c.period << " " << c.rows[0][0] << c.rows[2][0];
    }
    delete a;
}

TEST_F(ClipDistMapTest, TheBestCellPrefersTheLowerColumnThenTheHigherRow) {
    CharClip *a = Clip("a", 0, 1.5f);
    ClipDistMap m(a, a, 0.5f, 0, 0, nullptr);
    Fill(m, {{3, 1, 1}, {3, 3, 3}, {3, 1, 3}});
    ClipDistMap::Node n;
    ASSERT_TRUE(m.FindBestNode(1e30f, 0, 1.5f, n));
    EXPECT_FLOAT_EQ(n.frameA, m.BeatA(1));
    EXPECT_FLOAT_EQ(n.frameB, m.BeatB(2));
    // Only columns inside the range; none at or above the maximum error.
    ASSERT_TRUE(m.FindBestNode(1e30f, 0, 0.5f, n));
    EXPECT_FLOAT_EQ(n.err, 3);
    EXPECT_FALSE(m.FindBestNode(1, 0, 1.5f, n));
    EXPECT_FALSE(m.FindBestNode(1e30f, 1, 1, n));
    delete a;
}

TEST_F(ClipDistMapTest, NodesAreSpacedThinnedAndReachTheEnd) {
    CharClip *a = Clip("a", 0, 10);
    CharClip *b = Clip("b", 0, 1);
    struct Case {
        std::vector<float> row;  // one B row, a cell per A frame
        float maxDist, endDist;
        std::vector<float> nodes;  // frames in A
    } cases[] = {
        // Without a maximum distance: the one best cell.
        {{5, 4, 3, 2, 1, 0.5f, 2, 3, 4, 5}, 0, 0, {5.5f}},
        {{1, 9, 9, 9, 9, 9, 9, 9, 9, 1}, 0, 0, {0.5f}},
        // Spaced: the best, then the best of each side at least 0.45 D away.
        {{1, 9, 9, 9, 1, 9, 9, 9, 9, 1}, 4, 0, {0.5f, 4.5f, 9.5f}},
        // The end is reached when the last node lies too far before it.
        {{1, 9, 9, 9, 9, 9, 9, 2, 9, 9}, 10, 2, {0.5f, 7.5f}},
        {{1, 9, 9, 9, 9, 9, 9, 9, 9, 9}, 10, 0, {0.5f}},
    };
    for (const Case &c : cases) {
        ClipDistMap m(a, b, 1, 0, 0, nullptr);
        ASSERT_EQ(m.Width(), 10);
        ASSERT_EQ(m.Height(), 1);
        Fill(m, {c.row});
        m.FindNodes(5, c.maxDist, c.endDist);
        std::vector<float> got;
        for (const ClipDistMap::Node &n : m.Nodes()) got.push_back(n.frameA);
        EXPECT_EQ(got, c.nodes) << c.maxDist << " " << c.row[7];
    }
    delete a;
    delete b;
}

TEST_F(ClipDistMapTest, ThinningDropsANodeWhoseNeighboursAreClose) {
    CharClip *a = Clip("a", 0, 10);
    CharClip *b = Clip("b", 0, 1);
    ClipDistMap m(a, b, 1, 0, 0, nullptr);
    Fill(m, {{0, 9, 0, 0, 9, 9, 9, 9, 9, 0}});
    // The search keeps 0.45 D apart (1.44): 0.5, 2.5, 3.5 and 9.5.
    m.FindNodes(5, 3.2f, 0);
    std::vector<float> got;
    for (const ClipDistMap::Node &n : m.Nodes()) got.push_back(n.frameA);
    // 2.5 falls: its neighbours lie 3 apart, under D; the first and last stay.
    EXPECT_EQ(got, (std::vector<float>{0.5f, 3.5f, 9.5f}));
    delete a;
    delete b;
}

TEST_F(ClipDistMapTest, ANonPositiveSpacingKeepsTheAssertionAndFindsNothing) {
    CharClip *a = Clip("a", 0, 4);
    ClipDistMap m(a, a, 1, 0, 0, nullptr);
    for (int i = 0; i < m.Width(); i++)
        for (int j = 0; j < m.Height(); j++) m.Cell(i, j) = 0;
    EXPECT_FAILS_WITH(m.FindBestNodeRecurse(1e30f, 0, 0, 0, 4), "minDist > 0");
    // A negative D gives a negative spacing.
    EXPECT_FAILS_WITH(m.FindNodes(1e30f, -1, 0), "minDist > 0");
    delete a;
}

TEST_F(ClipDistMapTest, SetNodesShiftsByHalfOfBsBlendAndKeepsTheExtremes) {
    CharClip *a = Clip("a", 0, 4);
    CharClip *b = Clip("b", 0, 4, 0, 3);
    CharClip::AddNode(a->GetNodeDesc(b), 9, 9);
    ClipDistMap m(a, b, 1, 0, 0, nullptr);
    m.Nodes() = {{1, 2, 0.5f}, {2, 3, 0.25f}, {3, 1, 0.75f}};
    ClipDistMap::Node best = {0, 0, 1e30f}, worst = {0, 0, -1};
    m.SetNodes(&best, &worst);
    const std::vector<CharGraphNode> &nodes = a->FindNodes(b);
    ASSERT_EQ(nodes.size(), 3u);
    const float leave[] = {-0.5f, 0.5f, 1.5f}, enter[] = {0.5f, 1.5f, -0.5f};
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(nodes[k].curBeat, leave[k]);
        EXPECT_FLOAT_EQ(nodes[k].nextBeat, enter[k]);
    }
    EXPECT_FLOAT_EQ(best.err, 0.25f);
    EXPECT_FLOAT_EQ(worst.err, 0.75f);
    // No nodes: the entry is there, empty.
    m.Nodes().clear();
    m.SetNodes(nullptr, nullptr);
    EXPECT_TRUE(a->FindNodes(b).empty());
    delete a;
    delete b;
}

TEST_F(ClipDistMapTest, WeightsFollowBoneLengthAndCriteriaAveragingOne) {
    RndTransformable *b1 = Bone("bone_b.trans", mSet, Vector3(0, 0, 1));
    RndTransformable *b2 = Bone("bone_c.trans", mSet, Vector3(0, 3, 0));
    RndTransformable *zero = Bone("bone_d.trans", mSet, Vector3(0, 0, 0));
    DataArray *criteria = DataReadString("(bone_c.trans 2)");
    struct Case {
        std::vector<RndTransformable *> bones;
        DataArray *criteria;
        std::vector<float> weights;
    } cases[] = {
        {{b1, b2}, nullptr, {0.5f, 1.5f}},
        {{b1, b2}, criteria, {2.0f / 7, 12.0f / 7}},
        {{b1, zero}, nullptr, {2, 0}},
        // Bones that all have no length weigh 1 each, not a division by 0.
        {{zero, zero}, nullptr, {1, 1}},
        {{}, nullptr, {}},
    };
    for (const Case &c : cases) {
        std::vector<float> w = {7, 7, 7};
        FindWeights(c.bones, w, c.criteria);
        ASSERT_EQ(w.size(), c.weights.size());
        for (size_t k = 0; k < w.size(); k++) EXPECT_NEAR(w[k], c.weights[k], 1e-5f) << k;
    }
    criteria->Release();
}

} // namespace
#endif
