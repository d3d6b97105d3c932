// The budget report's distributions: buckets from 0 of one width, growing past the last, the
// summary line and the listing up to the bucket where every value is counted.
#include "game/flow/Distribution.h"
#include "support/Failure.h"
#include "utl/Str.h"
#include <gtest/gtest.h>

namespace {

std::string Report(const Distribution &d) {
    String s;
    d.Report(s);
    return s.c_str();
}

TEST(DistributionTest, ValuesFallIntoBucketsThatGrowPastTheLast) {
    struct Case {
        float value;
        size_t bucket;
        size_t buckets;
    } kCases[] = {
        {0.0f, 0, 20}, {0.49f, 0, 20}, {0.5f, 1, 20}, {9.99f, 19, 20}, {10.0f, 20, 40}, {31.0f, 62, 124},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.value);
        Distribution d(0.5f);
        EXPECT_EQ(d.Buckets().size(), 20u) << "0 to 10 ms at first";
        d << c.value;
        ASSERT_EQ(d.Buckets().size(), c.buckets);
        EXPECT_EQ(d.Buckets()[c.bucket], 1);
        EXPECT_EQ(d.Count(), 1);
    }
    // A negative value changes nothing.
    Distribution d(0.5f);
    d << -1.0f;
    EXPECT_EQ(d.Count(), 0);
    EXPECT_FLOAT_EQ(d.Sum(), 0);
}

TEST(DistributionTest, TheReportListsUpToTheBucketOfTheLastValue) {
    Distribution d(0.5f);
    d << 1.0f << 2.0f << 3.0f;
    EXPECT_EQ(Report(d), "Min/Mean/Max: 1.00/2.00/3.00\n"
                         "[0.0, 0.5):     0 (0.0%)\n"
                         "[0.5, 1.0):     0 (0.0%)\n"
                         "[1.0, 1.5):     1 (33.3%)\n"
                         "[1.5, 2.0):     0 (33.3%)\n"
                         "[2.0, 2.5):     1 (66.7%)\n"
                         "[2.5, 3.0):     0 (66.7%)\n"
                         "[3.0, 3.5):     1 (100.0%)\n");
    // Past the first buckets the listing reaches the grown ones.
    d << 12.0f;
    std::string r = Report(d);
    EXPECT_NE(r.find("[12.0, 12.5):     1 (100.0%)\n"), std::string::npos) << r;
    EXPECT_EQ(r.find("[12.5"), std::string::npos) << r;
    // A reset forgets the values; the next one sets the minimum and maximum.
    d.Reset();
    EXPECT_EQ(Report(d).substr(0, 13), "Min/Mean/Max:");
    d << 4.0f;
    EXPECT_EQ(Report(d).substr(0, 34), "Min/Mean/Max: 4.00/4.00/4.00\n[0.0,");
}

TEST(DistributionTest, WithNothingRecordedOnlyTheSummaryIsWritten) {
    Distribution d(0.5f);
    EXPECT_EQ(Report(d), "Min/Mean/Max: 0.00/0.00/0.00\n");
}

TEST(DistributionTest, AWidthMustBePositive) {
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Distribution(0.0f), "mRes > 0.0f");
#else
    Distribution d(0.0f);
    d << 3.0f;
    EXPECT_EQ(d.Count(), 1);
#endif
}

} // namespace
