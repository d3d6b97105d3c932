/*
 * Turns triangle lists into strips and checks the result by turning the strips back into
 * triangles. Stripify runs the striper and copies its packed output into one vector per strip,
 * Decode recovers the triangles with their winding, and ExpectCovers compares them with the input
 * as counted sets. Exact strips are pinned for small inputs, while larger ones are held to
 * coverage and strip counts. The remaining tests pin the order of the radix sorter's ranks and the
 * byte layout of the growing array.
 */
#include "math/CustomArray.h"
#include "math/RadixSorter.h"
#include "math/Striper.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <tuple>
#include <vector>

namespace {

typedef std::vector<unsigned int> Indices;
typedef std::tuple<unsigned int, unsigned int, unsigned int> Tri;

// The triangle rotated so its smallest index comes first: equal for equal windings.
Tri Canonical(unsigned int a, unsigned int b, unsigned int c) {
    // Rotation keeps the winding: (9, 4, 7) becomes (4, 7, 9), but (7, 4, 9) becomes (4, 9, 7) and
    // stays different. The strict comparisons expect three distinct indices.
    if (b < a && b < c) return Tri(b, c, a);
    if (c < a && c < b) return Tri(c, a, b);
    return Tri(a, b, c);
}

struct Strips {
    std::vector<Indices> strips;
};

Strips Stripify(const Indices &faces, bool oneSided, bool join, bool shortOut, bool leastConnected = false) {
    // sc takes a bare pointer to this copy, so it lives until the function ends. Indices must fit
    // 16 bits when shortOut is set; the 20 x 15 grid stops at vertex 335.
    std::vector<unsigned short> faces16(faces.begin(), faces.end());
    STRIPERCREATE sc;
    sc.faceCount = (unsigned int)faces.size() / 3;
    // One flag picks the width of both input and output, so mixed widths are not exercised here.
    if (shortOut)
        sc.indices16 = faces16.data();
    else
        sc.indices32 = faces.data();
    sc.shortOutput = shortOut;
    sc.oneSided = oneSided;
    sc.joinStrips = join;
    sc.leastConnectedFirst = leastConnected;
    Striper striper;
    EXPECT_TRUE(striper.Init(sc));
    STRIPERRESULT sr;
    EXPECT_TRUE(striper.Compute(sr));
    Strips out;
    // The strips lie back to back in runs, so this position carries on from one strip to the next.
    // With lengths 3 and 3, the second strip is read from 3 to 5.
    unsigned int at = 0;
    for (unsigned int s = 0; s < sr.stripCount; s++) {
        Indices strip;
        for (unsigned int i = 0; i < sr.lengths[s]; i++, at++)
            strip.push_back(shortOut ? ((unsigned short *)sr.runs)[at] : ((unsigned int *)sr.runs)[at]);
        out.strips.push_back(strip);
    }
    return out;
}

// The triangles a strip draws, with the winding a strip gives them; degenerate ones dropped.
std::vector<Tri> Decode(const Indices &strip) {
    std::vector<Tri> tris;
    // Adding to i rather than subtracting from size() keeps strips shorter than three from
    // wrapping the unsigned bound.
    for (size_t i = 0; i + 2 < strip.size(); i++) {
        unsigned int a = strip[i], b = strip[i + 1], c = strip[i + 2];
        if (a == b || b == c || a == c) continue;
        // Each odd triangle of a strip is wound the other way, so its first two corners are
        // swapped. {3, 2, 1, 0} gives (3, 2, 1), stored as (1, 3, 2), then (1, 2, 0), stored as
        // (0, 1, 2): the two faces of the quad below.
        tris.push_back(i & 1 ? Canonical(b, a, c) : Canonical(a, b, c));
    }
    return tris;
}

// Every input triangle comes out exactly once (with its winding when oneSided).
void ExpectCovers(const Indices &faces, const Strips &s, bool winding) {
    // Counts rather than plain sets, so a triangle drawn twice fails just as a lost one does.
    std::map<Tri, int> want, got;
    auto Key = [&](unsigned int a, unsigned int b, unsigned int c) {
        if (winding) return Canonical(a, b, c);
        unsigned int v[3] = {a, b, c};
        std::sort(v, v + 3);
        return Tri(v[0], v[1], v[2]);
    };
    for (size_t i = 0; i < faces.size(); i += 3) want[Key(faces[i], faces[i + 1], faces[i + 2])]++;
    for (const Indices &strip : s.strips) {
        for (const Tri &t : Decode(strip)) got[Key(std::get<0>(t), std::get<1>(t), std::get<2>(t))]++;
    }
    EXPECT_EQ(got, want);
}

// {9, 4, 7} rotates to the input (4, 7, 9). {9, 7, 4} is its mirror image, which passes only where
// oneSided is off.
TEST(StriperTest, SmallMeshes) {
    struct Case {
        const char *name;
        Indices faces;
        bool oneSided;
        std::vector<Indices> strips;
    } cases[] = {
        {"triangle", {4, 7, 9}, false, {{9, 7, 4}}},
        {"triangle keeping winding", {4, 7, 9}, true, {{9, 4, 7}}},
        {"quad", {0, 1, 2, 2, 1, 3}, false, {{3, 2, 1, 0}}},
        {"quad keeping winding", {0, 1, 2, 2, 1, 3}, true, {{3, 2, 1, 0}}},
        {"two apart", {0, 1, 2, 3, 4, 5}, false, {{2, 1, 0}, {5, 4, 3}}},
        {"empty", {}, false, {}},
    };
    for (const Case &c : cases) {
        Strips s = Stripify(c.faces, c.oneSided, false, false);
        EXPECT_EQ(s.strips, c.strips) << c.name;
        ExpectCovers(c.faces, s, c.oneSided);
    }
}

TEST(StriperTest, FanAndClosedMeshes) {
    // A fan of six triangles round vertex 0, and a tetrahedron (closed).
    Indices fan;
    for (unsigned int i = 1; i <= 6; i++) fan.insert(fan.end(), {0, i, i + 1});
    Indices tetra = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
    // Three triangles on one edge (0, 1): linked in pairs, stripped without failure.
    Indices fin = {0, 1, 2, 1, 0, 3, 0, 1, 4};
    for (const Indices *faces : {&fan, &tetra, &fin}) {
        for (bool oneSided : {false, true}) {
            for (bool least : {false, true}) {
                Strips s = Stripify(*faces, oneSided, false, false, least);
                ExpectCovers(*faces, s, oneSided);
                for (const Indices &strip : s.strips) EXPECT_GE(strip.size(), 3u);
            }
        }
    }
    Strips s = Stripify(fan, false, false, false);
    EXPECT_LT(s.strips.size(), 6u) << "neighbours share strips";
}

// A grid of w x h quads, two triangles each, counterclockwise.
Indices Grid(unsigned int w, unsigned int h) {
    Indices faces;
    for (unsigned int y = 0; y < h; y++) {
        for (unsigned int x = 0; x < w; x++) {
            // A row of w quads has w + 1 vertices, so c lies straight below a. With w = 20 the
            // first quad is 0, 1, 21, 22 and gives (0, 1, 22) and (0, 22, 21).
            unsigned int a = y * (w + 1) + x, b = a + 1, c = a + w + 1, d = c + 1;
            faces.insert(faces.end(), {a, b, d, a, d, c});
        }
    }
    return faces;
}

TEST(StriperTest, LargerMeshKeepsEveryTriangleOnce) {
    Indices grid = Grid(20, 15);
    for (bool oneSided : {false, true}) {
        for (bool join : {false, true}) {
            for (bool shortOut : {false, true}) {
                // join also serves as leastConnected, so those two options change together.
                Strips s = Stripify(grid, oneSided, join, shortOut, join);
                ExpectCovers(grid, s, oneSided);
                if (join) {
                    EXPECT_EQ(s.strips.size(), 1u);
                }
                size_t total = 0;
                for (const Indices &strip : s.strips) total += strip.size();
                // The grid has 600 triangles, 1800 list indices. The bound must hold for joined
                // strips too, whose bridging indices are counted.
                EXPECT_LT(total, grid.size()) << "strips are shorter than the list";
            }
        }
    }
}

TEST(StriperTest, JoiningStrips) {
    Indices apart = {0, 1, 2, 3, 4, 5};
    Strips s = Stripify(apart, false, true, false);
    ASSERT_EQ(s.strips.size(), 1u);
    // The bridge repeats 0 and 5, so each triangle across the join has two equal corners and draws
    // nothing. The second strip starts at position 5, which flips its winding; that is allowed
    // with oneSided off.
    EXPECT_EQ(s.strips[0], Indices({2, 1, 0, 0, 5, 5, 4, 3}));
    // The second strip would start at an odd place: its first index is repeated.
    s = Stripify(apart, true, true, true);
    ASSERT_EQ(s.strips.size(), 1u);
    EXPECT_EQ(s.strips[0], Indices({2, 0, 1, 1, 5, 5, 5, 3, 4}));
    ExpectCovers(apart, s, true);

    s = Stripify({}, false, true, false);
    // Joining yields one strip of length zero here, while the unjoined empty case above yields no
    // strips.
    ASSERT_EQ(s.strips.size(), 1u);
    EXPECT_TRUE(s.strips[0].empty());
}

TEST(StriperTest, NoIndicesReadsAsZeroOneTwo) {
    STRIPERCREATE sc;
    sc.faceCount = 1;
    Striper striper;
    ASSERT_TRUE(striper.Init(sc));
    STRIPERRESULT sr;
    ASSERT_TRUE(striper.Compute(sr));
    ASSERT_EQ(sr.stripCount, 1u);
    ASSERT_EQ(sr.lengths[0], 3u);
    const unsigned int *runs = (const unsigned int *)sr.runs;
    EXPECT_EQ(Indices(runs, runs + 3), Indices({2, 1, 0}));

    Striper unready;
    EXPECT_FALSE(unready.Compute(sr));
}

TEST(RadixSorterTest, Sorts) {
    RadixSorter r;
    const unsigned int a[] = {3, 1, 2, 1};
    const unsigned int *ranks = r.Sort(a, 4).GetRanks();
    // Ranks are positions in the input, not values. The two 1s, at positions 1 and 3, keep their
    // input order.
    EXPECT_EQ(Indices(ranks, ranks + 4), Indices({1, 3, 2, 0}));

    RadixSorter sorted;
    const unsigned int s[] = {1, 1, 5, 9};
    ranks = sorted.Sort(s, 4).GetRanks();
    EXPECT_EQ(Indices(ranks, ranks + 4), Indices({0, 1, 2, 3}));

    RadixSorter signedSort;
    // The cast keeps the bits, so as unsigned keys the negatives would sort last; the third
    // argument puts them first.
    const int v[] = {5, -1, 300000, -70000, 0, -1};
    ranks = signedSort.Sort((const unsigned int *)v, 6, true).GetRanks();
    EXPECT_EQ(Indices(ranks, ranks + 6), Indices({3, 1, 5, 4, 0, 2}));

    // A second sort of the same count refines the first: by high key, ties by low key.
    RadixSorter chain;
    // Sorting by low gives 2, 1, 4, 0, 3. The second pass keeps that order within equal high keys:
    // 1, 3 for zero, then 2, 4, 0 for one.
    const unsigned int low[] = {2, 1, 0, 3, 1}, high[] = {1, 0, 1, 0, 1};
    chain.Sort(low, 5);
    ranks = chain.Sort(high, 5).GetRanks();
    EXPECT_EQ(Indices(ranks, ranks + 5), Indices({1, 3, 2, 4, 0}));
    // A smaller count starts afresh rather than from ranks beyond its keys.
    const unsigned int small[] = {9, 4};
    ranks = chain.Sort(small, 2).GetRanks();
    EXPECT_EQ(Indices(ranks, ranks + 2), Indices({1, 0}));
    // Large values need every byte.
    RadixSorter big;
    const unsigned int b[] = {0x01000000, 0x00000100, 0x00010000, 0xff000000, 0x00000001};
    ranks = big.Sort(b, 5).GetRanks();
    EXPECT_EQ(Indices(ranks, ranks + 5), Indices({4, 1, 2, 0, 3}));
}

TEST(CustomArrayTest, GrowsAndCollapses) {
    CustomArray a(4, nullptr);
    EXPECT_EQ(a.Collapse(), nullptr) << "nothing stored";
    for (unsigned int i = 0; i < 100; i++) a.Store(i);
    // The casts choose how many bytes are stored: 400 for the integers, then 2 and 1, packed
    // without padding.
    a.Store((unsigned short)0xbeef).Store((unsigned char)7);
    EXPECT_EQ(a.GetOffset(), 100 * 4 + 2 + 1u);
    const unsigned char *buf = (const unsigned char *)a.Collapse();
    ASSERT_NE(buf, nullptr);
    for (unsigned int i = 0; i < 100; i++) {
        unsigned int v;
        memcpy(&v, buf + i * 4, 4);
        EXPECT_EQ(v, i);
    }
    unsigned short w;
    memcpy(&w, buf + 400, 2);
    EXPECT_EQ(w, 0xbeef);
    EXPECT_EQ(buf[402], 7);

    CustomArray bits(16, nullptr);
    // The first bit goes to the top of the byte: 10110001 is 0xb1. The ninth waits alone until the
    // byte store pushes it out as 0x80.
    for (bool b : {true, false, true, true, false, false, false, true, true}) bits.StoreBit(b);
    bits.Store((unsigned char)0x55);
    const unsigned char *bb = (const unsigned char *)bits.Collapse();
    ASSERT_EQ(bits.GetOffset(), 3u);
    EXPECT_EQ(bb[0], 0xb1);
    EXPECT_EQ(bb[1], 0x80) << "pending bits padded with zeros";
    EXPECT_EQ(bb[2], 0x55);
}

} // namespace
