/*
 * Checks the random generator mostly by comparing two copies of it: generators with equal seeds
 * are brought to the same position, one is drawn from value by value, and the other goes through
 * the path under test. The bulk and stream scramblers must give the bytes that single draws would
 * give. The bulk call must also leave its generator where those draws would, while a stream must
 * not move the generator it was built from. The remaining tests cover the global generator, the
 * ranges, the spread of the values and empty ranges.
 */
#include "utl/Rand.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <climits>
#include <vector>

namespace {

// Advances the generator it is given, so it also serves to move one forward by n draws when the
// result is ignored.
std::vector<int> Draws(Rand &r, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(r.Int());
    return v;
}

TEST(RandTest, SameSeedSameSequence) {
    // Zero, negative seeds and INT_MIN, which has no positive counterpart in an int, must all work
    // as seeds.
    for (int seed : {0, 1, -1, 12345, INT_MIN}) {
        SCOPED_TRACE(seed);
        Rand a(seed), b(seed);
        // Past the wrap of the positions, so the table's recycling is covered too.
        std::vector<int> first = Draws(a, 1000);
        EXPECT_EQ(first, Draws(b, 1000));
        // Seeding again must reset the whole state, since 1000 draws have changed it by now.
        a.Seed(seed);
        EXPECT_EQ(Draws(a, 1000), first);
    }
    Rand c(1), d(2);
    EXPECT_NE(Draws(c, 16), Draws(d, 16));
}

TEST(RandTest, BulkScramblingUsesTheDrawsOneAtATime) {
    // Runs of every length around the lag and the wrap, after starts at every phase.
    const int lengths[] = {0, 1, 102, 103, 104, 147, 249, 250, 251, 1000, 4099};
    for (int skew : {0, 1, 50, 146, 249}) {
        for (int n : lengths) {
            SCOPED_TRACE(testing::Message() << "skew " << skew << ", length " << n);
            Rand one(99), bulk(99);
            // Both generators take the same number of steps first, so the scrambling starts at the
            // same phase in each.
            Draws(one, skew);
            Draws(bulk, skew);
            std::vector<unsigned char> expected(n), got(n);
            for (int i = 0; i < n; i++) expected[i] = got[i] = (unsigned char)(i * 7 + 3);
            // One draw is used up per byte, and only its low eight bits count.
            for (int i = 0; i < n; i++) expected[i] ^= (unsigned char)one.Int();
            bulk.XorBytes(got.data(), n);
            EXPECT_EQ(got, expected);
            // Equal bytes are not enough: the bulk path must also leave the table and positions as
            // n single draws would.
            EXPECT_EQ(Draws(bulk, 300), Draws(one, 300));
        }
    }
}

TEST(RandTest, ByteStreamXorsTheDrawsLowBytes) {
    // Pieces that end on either side of the stream's block and history sizes, from a
    // generator at several phases; the generator it was built from stays where it was.
    const std::vector<std::vector<int>> pieces = {
        {1}, {15, 16, 17}, {4096}, {4095, 2, 4097}, {146, 147, 148, 249, 250, 251}, {9000}, {0, 8192, 33, 1}};
    for (int skew : {0, 1, 103, 147, 249, 777}) {
        for (const std::vector<int> &lengths : pieces) {
            SCOPED_TRACE(testing::Message() << "skew " << skew << ", first piece " << lengths[0]);
            Rand one(-7), source(-7);
            Draws(one, skew);
            Draws(source, skew);
            RandByteStream stream(source);
            // The stream lives on across the pieces, so each piece must continue exactly where the
            // one before it stopped.
            for (int n : lengths) {
                std::vector<unsigned char> expected(n), got(n);
                for (int i = 0; i < n; i++) expected[i] = got[i] = (unsigned char)(i * 13 + n);
                for (int i = 0; i < n; i++) expected[i] ^= (unsigned char)one.Int();
                stream.XorBytes(got.data(), n);
                ASSERT_EQ(got, expected) << "piece of " << n;
            }
            // Built and advanced like the source but never given to a stream, so any step the
            // stream made in the source would show.
            Rand untouched(-7);
            Draws(untouched, skew);
            EXPECT_EQ(Draws(source, 300), Draws(untouched, 300));
        }
    }
}

TEST(RandTest, GlobalGeneratorReseeds) {
    SeedRand(77);
    std::vector<int> v;
    for (int i = 0; i < 50; i++) v.push_back(RandomInt());
    Rand r(77);
    EXPECT_EQ(v, Draws(r, 50));
    SeedRand(77);
    EXPECT_EQ(RandomInt(), v[0]);
    Rand f(77);
    // The global generator has already given one integer since its seeding, so this one skips a
    // draw to match.
    f.Int();
    EXPECT_EQ(RandomFloat(), f.Float());
}

TEST(RandTest, ValuesStayInTheirRanges) {
    Rand r(2024);
    int zeros = 0;
    for (int i = 0; i < 20000; i++) {
        int x = r.Int();
        ASSERT_GE(x, 0);
        float f = r.Float();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        // A float is a whole number of 65536ths, so scaling it up and cutting the fraction changes
        // nothing.
        ASSERT_EQ(f * 65536.0f, (float)(int)(f * 65536.0f));
        // The high end is not part of the range, so 5 is the only possible answer.
        ASSERT_EQ(r.Int(5, 6), 5);
        int y = r.Int(-3, 4);
        ASSERT_GE(y, -3);
        ASSERT_LT(y, 4);
        // The width of this range does not fit in an int, so the range arithmetic must cope with
        // that.
        int w = r.Int(INT_MIN, INT_MAX);
        ASSERT_LT(w, INT_MAX);
        float g = r.Float(2.0f, 3.0f);
        ASSERT_GE(g, 2.0f);
        ASSERT_LT(g, 3.0f);
        zeros += x == 0;
    }
    EXPECT_LT(zeros, 3);
}

TEST(RandTest, DrawsSpreadOverTheRange) {
    // A broken generator (stuck table, a missing mix) shows up as a lopsided histogram.
    Rand r(5);
    const int kBuckets = 16, kDraws = 64000;
    int counts[kBuckets] = {};
    int bitCounts[31] = {};
    for (int i = 0; i < kDraws; i++) {
        int x = r.Int();
        // A draw has 31 bits, so its top four pick one of 16 buckets.
        counts[x >> 27]++;
        for (int b = 0; b < 31; b++) bitCounts[b] += (x >> b) & 1;
    }
    for (int c : counts) {
        // An even spread puts 4000 draws in each bucket; 3600 to 4400 is accepted, without the two
        // ends.
        EXPECT_GT(c, kDraws / kBuckets * 9 / 10);
        EXPECT_LT(c, kDraws / kBuckets * 11 / 10);
    }
    for (int b = 0; b < 31; b++) {
        // Each bit should be set in about half of the draws, that is between 28800 and 35200 of
        // the 64000.
        EXPECT_GT(bitCounts[b], kDraws * 45 / 100) << "bit " << b;
        EXPECT_LT(bitCounts[b], kDraws * 55 / 100) << "bit " << b;
    }
}

#ifdef ORV_DEBUG
// The debug configuration asserts on an empty or reversed range, in the class and in the global
// function alike.
TEST(RandTest, EmptyRangeIsRefused) {
    Rand r(1);
    EXPECT_FAILS_WITH(r.Int(3, 3), "high > low");
    EXPECT_FAILS_WITH(RandomInt(4, 2), "high > low");
}
#else
// Without the assertion the low end comes back, even when the bounds are reversed.
TEST(RandTest, EmptyRangeGivesTheLowEnd) {
    Rand r(1);
    EXPECT_EQ(r.Int(3, 3), 3);
    EXPECT_EQ(r.Int(4, 2), 4);
}
#endif

} // namespace
