/*
 * Checks the conversion between decibels and amplitude ratios, where 20 dB is a factor of ten, and
 * its floor: -96 dB and below become ratio 0, and ratio 0 becomes -96.
 */
#include "math/Decibels.h"
#include "support/Failure.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {

TEST(DecibelsTest, Conversions) {
    struct Case {
        float mDb;
        float mRatio;
    } cases[] = {
        {0.0f, 1.0f}, {20.0f, 10.0f}, {-20.0f, 0.1f}, {-6.0206f, 0.5f}, {-60.0f, 0.001f}, {6.0206f, 2.0f},
    };
    for (const Case &c : cases) {
        // The tolerance scales with the ratio, since a fixed 1e-4 would be a tenth of the 0.001
        // case.
        EXPECT_NEAR(DbToRatio(c.mDb), c.mRatio, c.mRatio * 1e-4f) << c.mDb;
        EXPECT_NEAR(RatioToDb(c.mRatio), c.mDb, 1e-3f) << c.mRatio;
    }
    EXPECT_EQ(DbToRatio(0.0f), 1.0f);
    EXPECT_EQ(RatioToDb(1.0f), 0.0f);
}

TEST(DecibelsTest, SilenceFloor) {
    EXPECT_EQ(DbToRatio(-96.0f), 0.0f);
    EXPECT_EQ(DbToRatio(-200.0f), 0.0f);
    EXPECT_GT(DbToRatio(-95.9f), 0.0f);
    EXPECT_EQ(RatioToDb(0.0f), -96.0f);
    // Only zero is clamped: tinier ratios go below the floor.
    EXPECT_LT(RatioToDb(1e-6f), -96.0f);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(RatioToDb(-0.5f), "ratio >= 0.0f");
#else
    EXPECT_EQ(RatioToDb(-0.5f), -96.0f);
#endif
}

} // namespace
