/*
 * Holds the table-driven sine and cosine against the library's, within bounds derived from the
 * table's step. The tables are globals: the fixture builds them with 32 steps per quarter turn
 * before each test and frees them after it, and some tests rebuild them at another size in
 * between. Further tests cover symmetry, the table entries, huge or non-finite angles and the
 * configured size.
 */
#include "math/Trig.h"
#include "obj/Data.h"
#include "os/MathInit.h"
#include "os/System.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

class TrigTest : public testing::Test {
protected:
    void SetUp() override { TrigTableInitSize(32); }
    void TearDown() override { TrigTableTerminate(); }
};

// The table sine follows the library's within its interpolation error, except in the flat
// step next to each peak, where it holds sin((N - 1)/N quarter) instead of rising to 1.
float Tolerance(int n) {
    // For n = 32 the step is about 0.0491 and the result about 0.0012; for n = 256 it falls to
    // about 0.00003.
    float step = 1.5707964f / n;
    return 1.0f - sinf((n - 1) * step) + 1e-5f;
}

TEST_F(TrigTest, SineFollowsTheLibrary) {
    for (int n : {32, 256}) {
        SCOPED_TRACE(n);
        TrigTableInitSize(n);
        float worst = 0;
        for (float x = -20.0f; x <= 20.0f; x += 0.0137f) {
            worst = std::max(worst, fabsf(Sine(x) - sinf(x)));
            ASSERT_NEAR(Cosine(x), cosf(x), Tolerance(n)) << x;
        }
        EXPECT_LE(worst, Tolerance(n));
        // Away from the peaks only the interpolation error remains.
        for (float x = 0.05f; x < 1.4f; x += 0.01f) {
            // Linear interpolation of a sine errs by at most step squared over 8, about 0.0003 for
            // 32 steps. The loop ends at 1.4, before the flat step that starts near 1.52.
            float step = 1.5707964f / n;
            ASSERT_NEAR(Sine(x), sinf(x), step * step / 8 + 1e-5f) << x;
        }
    }
}

TEST_F(TrigTest, PeaksAndSymmetry) {
    EXPECT_EQ(Sine(0.0f), 0.0f);
    EXPECT_EQ(Sine(1.5707964f), 1.0f);
    // 1.5707 lies just short of entry 32, so the flat step returns entry 31; the exact quarter
    // turn above reaches entry 32.
    float flat = sinf(31 * 1.5707964f / 32);
    EXPECT_NEAR(Sine(1.5707f), flat, 1e-6f);
    EXPECT_NEAR(Sine(1.5707f), 0.99880f, 1e-5f);
    EXPECT_NEAR(Sine(-1.5707f), -flat, 1e-6f);
    for (float x = 0.01f; x < 10.0f; x += 0.1f) EXPECT_NEAR(Sine(-x), -Sine(x), 1e-5f) << x;
}

TEST_F(TrigTest, LookupInterpolatesBetweenEntries) {
    EXPECT_EQ(Lookup(0.0f), gSinTable[0]);
    // Lookup takes a position in table steps, not an angle.
    EXPECT_FLOAT_EQ(Lookup(4.5f), (gSinTable[4] + gSinTable[5]) / 2);
    EXPECT_EQ(Lookup(32.0f), 1.0f);
    EXPECT_EQ(gSinGradients[31], 0.0f);
    EXPECT_EQ(gSinGradients[32], 0.0f);
    EXPECT_FLOAT_EQ(gSinTableConversion, 64 / 3.1415927f);
}

TEST_F(TrigTest, FastSinTakesTheNearestOf256) {
    EXPECT_EQ(FastSin(0.0f), 0.0f);
    EXPECT_EQ(FastSin(6.2831855f), gBigSinTable[0]);
    EXPECT_EQ(FastSin(-1.0f), -FastSin(1.0f));
    for (float x = -10.0f; x <= 10.0f; x += 0.01f) {
        // The nearest of 256 entries per turn is at most half a step away, pi / 256.
        ASSERT_NEAR(FastSin(x), sinf(x), sinf(3.1415927f / 256) + 1e-5f) << x;
        ASSERT_NEAR(FastCos(x), cosf(x), sinf(3.1415927f / 256) + 1e-5f) << x;
    }
}

TEST_F(TrigTest, OutlandishAnglesStayInsideTheTables) {
    // Just below the reduce limit the table step passes an int's range.
    for (float x : {1e9f, -1e9f, 3e38f, -3e38f, 9e7f, -6e7f}) {
        float s = Sine(x), f = FastSin(x);
        EXPECT_LE(fabsf(s), 1.0f) << x;
        EXPECT_LE(fabsf(f), 1.0f) << x;
    }
    EXPECT_TRUE(std::isnan(Sine(NAN)));
    EXPECT_TRUE(std::isnan(FastSin(INFINITY)));
}

TEST_F(TrigTest, SizeComesFromTheConfiguration) {
    DataArray *root = new DataArray(1);
    DataArray *math = new DataArray(2);
    DataArray *size = new DataArray(2);
    size->Node(0) = DataNode(Symbol("sin_table_size"));
    size->Node(1) = DataNode(64);
    math->Node(0) = DataNode(Symbol("math"));
    math->Node(1) = DataNode(size, kDataArray);
    root->Node(0) = DataNode(math, kDataArray);
    // Each array is released only after its parent node has been set, and root only after the
    // configuration has been, because TrigTableInit still reads them.
    size->Release();
    math->Release();
    SetSystemConfig(root);
    root->Release();
    TrigTableInit();
    SetSystemConfig(nullptr);
    EXPECT_EQ(gSinTableSize, 64);
    EXPECT_FLOAT_EQ(gSinTable[32], sinf(32 * 1.5707964f / 64));
    // A refused size leaves the previous one in force.
    EXPECT_FAILS_WITH(TrigTableInitSize(0), "sin_table_size 0 must be at least 1");
    EXPECT_EQ(gSinTableSize, 64);
}

} // namespace
