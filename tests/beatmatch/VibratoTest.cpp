// The vibrato driver's sine on the speed of the player's current track.
#include "MatcherRig.h"
#include "beatmatch/VibratoDriver.h"
#include "math/Trig.h"

class VibratoTest : public testing::Test {
protected:
    void SetUp() override { TrigTableInitSize(1024); }
    void TearDown() override { TrigTableTerminate(); }
    float Speed() const { return mAudio.mSpeeds.back().second; }

    std::vector<std::string> mLog;
    RecordingAudio mAudio{&mLog};
};

TEST_F(VibratoTest, SwingsTheSpeedAroundOneAtTheFrequency) {
    VibratoDriver vibrato(0, &mAudio);
    vibrato.SetFrequency(4);
    vibrato.SetAmplitude(0.05f);
    // The first poll only starts the clock.
    vibrato.Poll(1000);
    EXPECT_EQ(Speed(), 1.0f);
    vibrato.Poll(1062.5f);
    EXPECT_FLOAT_EQ(Speed(), 1.05f);
    vibrato.Poll(1187.5f);
    EXPECT_FLOAT_EQ(Speed(), 0.95f);
    // More than a second later: a jump, the phase holds.
    vibrato.Poll(2200);
    EXPECT_FLOAT_EQ(Speed(), 0.95f);
    // Backwards: the phase runs back.
    vibrato.Poll(2137.5f);
    EXPECT_NEAR(Speed(), 1.0f, 1e-6);
    vibrato.ChangeTrack(2);
    vibrato.SetAmplitude(0);
    vibrato.Poll(2200);
    EXPECT_EQ(mAudio.mSpeeds.back(), std::make_pair(2, 1.0f));
}

TEST_F(VibratoTest, AHugeStepWrapsAtOnce) {
    VibratoDriver vibrato(0, &mAudio);
    vibrato.SetFrequency(1e9f);
    vibrato.SetAmplitude(0.05f);
    vibrato.Poll(0);
    vibrato.Poll(999);
    EXPECT_GE(vibrato.Phase(), 0.0f);
    EXPECT_LE(vibrato.Phase(), 6.2831855f);
}
