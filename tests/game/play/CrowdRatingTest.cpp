#include "PlayTestSupport.h"

// Difficulty 0: range 0.2 to 0.8, note weight 0.1, warning 0.3, lose 0.1, a free ride of a quarter.
class CrowdRatingTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        mCrowd.Configure(kDifficultyEasy);
    }
    CrowdRating mCrowd;
};

TEST_F(CrowdRatingTest, StartsHalfFullAndActive) {
    EXPECT_TRUE(mCrowd.IsActive());
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.5f);
    CrowdRating unconfigured;
    EXPECT_FALSE(unconfigured.IsActive());
    EXPECT_FLOAT_EQ(unconfigured.GetValue(), 0);
}

TEST_F(CrowdRatingTest, NotesMoveTheSmoothedValueThroughTheRange) {
    // Each note takes a tenth of the raw value's way to its score; the display maps the range.
    mCrowd.Update(1, 1, 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.55f);
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 0.35f / 0.6f);
    mCrowd.Update(0.55f, 1, 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.55f);
    // Twice the weight, twice the step.
    mCrowd.Update(0, 2, 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.44f);
    for (int i = 0; i < 60; i++) mCrowd.Update(1, 1, 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 1);
    EXPECT_GT(mCrowd.GetRawValue(), 0.8f);
    CrowdRating still;
    still.Configure(kDifficultyEasy);
    still.Update(1, 0, 0.5f);
    still.Update(0, 0, 0.5f);
    EXPECT_FLOAT_EQ(still.GetValue(), 0.5f);
}

TEST_F(CrowdRatingTest, TheEndsOfTheRangeShowEmptyAndFull) {
    struct Case {
        float raw, value;
    } cases[] = {{0.2f, 0}, {0.1f, 0}, {0.8f, 1}, {0.9f, 1}, {0.5f, 0.5f}};
    for (const Case &c : cases) {
        // One note of full weight lands the raw value on the score.
        CrowdRating crowd;
        crowd.Configure(kDifficultyEasy);
        crowd.SetValue(0.9f);
        crowd.Update(c.raw, 10, 0.5f);
        EXPECT_FLOAT_EQ(crowd.GetRawValue(), c.raw) << c.raw;
        EXPECT_FLOAT_EQ(crowd.GetValue(), c.value) << c.raw;
    }
}

TEST_F(CrowdRatingTest, TheFreeRideKeepsTheMeterOutOfTheWarningZone) {
    mCrowd.SetValue(0.35f);
    // A drop to 0.2: refused up to and at the end of the free ride, taken after it; a drop
    // that stays above the warning level is taken during it.
    for (float fraction : {0.0f, 0.25f}) {
        CrowdRating crowd = mCrowd;
        crowd.Update(0.32f, 10, fraction);
        EXPECT_FLOAT_EQ(crowd.GetValue(), 0.35f) << fraction;
    }
    CrowdRating above = mCrowd;
    above.Update(0.41f, 10, 0.1f);
    EXPECT_NEAR(above.GetValue(), 0.35f, 1e-6);
    // Onto the warning level itself counts as into the zone.
    above.Update(0.38f, 10, 0.1f);
    EXPECT_NEAR(above.GetValue(), 0.35f, 1e-6);
    above.Update(0.39f, 10, 0.1f);
    EXPECT_NEAR(above.GetValue(), 0.19f / 0.6f, 1e-6);
    mCrowd.Update(0.32f, 10, 0.3f);
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 0.2f);
    EXPECT_TRUE(mCrowd.IsInWarning());
}

TEST_F(CrowdRatingTest, BelowTheLoseLevelOnlyHitsMoveIt) {
    mCrowd.SetValue(0.05f);
    EXPECT_TRUE(mCrowd.IsBelowLoseLevel());
    EXPECT_TRUE(mCrowd.IsInWarning());
    mCrowd.Update(0, 1, 0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 0.05f);
    mCrowd.Update(1, 1, 0.5f);
    EXPECT_GT(mCrowd.GetValue(), 0.05f);
}

TEST_F(CrowdRatingTest, SetValueMapsIntoTheRange) {
    mCrowd.SetValue(0.5f);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.5f);
    mCrowd.SetValue(2);
    EXPECT_FLOAT_EQ(mCrowd.GetValue(), 1);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.8f);
    mCrowd.SetValue(-1);
    EXPECT_FLOAT_EQ(mCrowd.GetRawValue(), 0.2f);
}

TEST_F(CrowdRatingTest, SettingsAreChecked) {
#ifdef ORV_DEBUG
    struct Case {
        const char *from, *to, *failure;
    } cases[] = {
        {"(note_weight 0.1)", "(note_weight 1.1)", "( 0) <= (mDefaultWeight) && (mDefaultWeight) <= ( 1)"},
        {"(warning_level 0.3)", "(warning_level -1)", "( 0) <= (mWarningLevel) && (mWarningLevel) <= ( 1)"},
        {"(lose_level 0.1)", "(lose_level 2)", "( 0) <= (mLoseLevel) && (mLoseLevel) <= ( 1)"},
        {"(range 0.2 0.8)", "(range 1 1)", "( 0) <= (mMin) && (mMin) < ( 1)"},
        {"(range 0.2 0.8)", "(range 0.2 1.5)", "( 0) <= (mMax) && (mMax) <= ( 1)"},
    };
    for (const Case &c : cases) {
        UseConfigWith(c.from, c.to);
        SetupScoring(Symbol("standard"));
        CrowdRating crowd;
        EXPECT_FAILS_WITH(crowd.Configure(kDifficultyEasy), c.failure);
    }
    CrowdRating crowd;
    EXPECT_FAILS_WITH(crowd.Update(1.5f, 1, 0), "noteScore >= 0 && noteScore <= 1");
#endif
}

TEST_F(CrowdRatingTest, TheBandFollowsTheHarderDifficulty) {
    // Difficulty 1: range 0.3 to 0.7, weight 0.2. The band on 1 maps the easier player's range
    // (0.2, 0.8) onto its own.
    struct Case {
        Difficulty d0, d1;
        int adjust;
        float low, high, ratio, weight;
    } cases[] = {
        {kDifficultyEasy, kDifficultyMedium, 0, 1.0f / 6, 5.0f / 6, 0.5f, 0.2f},
        {kDifficultyMedium, kDifficultyEasy, 1, 1.0f / 6, 5.0f / 6, 0.5f, 0.2f},
        {kDifficultyHard, kDifficultyHard, 1, 0, 1, 1, 0.1f},
    };
    for (const Case &c : cases) {
        CrowdRating band;
        int adjust = -1;
        float low = -1, high = -1, ratio = -1;
        band.ConfigureForCoop(c.d0, c.d1, adjust, low, high, ratio);
        EXPECT_EQ(adjust, c.adjust) << c.d0 << c.d1;
        EXPECT_NEAR(low, c.low, 1e-6) << c.d0 << c.d1;
        EXPECT_NEAR(high, c.high, 1e-6) << c.d0 << c.d1;
        EXPECT_FLOAT_EQ(ratio, c.ratio) << c.d0 << c.d1;
        EXPECT_FLOAT_EQ(band.GetNoteWeight(), c.weight) << c.d0 << c.d1;
    }
}
