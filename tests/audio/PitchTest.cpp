/*
 * Checks the arithmetic from sample rates and semitones to pitch and speed, and how a sample voice
 * combines its layers. RecordingInst takes the place of a platform voice: the tests call the
 * public SampleInst methods and read what reached its Impl methods.
 */
#include "audio/ADSR.h"
#include "audio/Pitch.h"
#include "audio/SampleInst.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(PitchTest, PitchOfSampleRates) {
    // 48,000 Hz at speed 1000 is 4096, and the fraction is dropped: 44,100 * 4096 / 48,000 =
    // 3763.2 gives 3763, and at speed 1500 5644.8 gives 5644.
    const struct {
        int rate;
        int speed;
        int pitch;
    } cases[] = {
        {48000, 1000, 4096}, {44100, 1000, 3763}, {22050, 1000, 1881}, {32000, 1000, 2730},
        {44100, 1500, 5644}, {48000, 500, 2048}, {44100, 0, 0},
        // Integer division: toward zero, never toward minus infinity.
        {-44100, 1000, -3763}, {44100, -1500, -5644},
    };
    for (auto &c : cases) {
        if (c.speed == 1000) {
            EXPECT_EQ(CalcPitch(c.rate), c.pitch) << c.rate;
        }
        EXPECT_EQ(CalcPitchFromSpeed(c.rate, c.speed), c.pitch) << c.rate << " at " << c.speed;
    }
}

TEST(PitchTest, TransposeToSpeed) {
    EXPECT_EQ(CalcSpeedFromTranspose(0), 1.0f);
    EXPECT_FLOAT_EQ(CalcSpeedFromTranspose(12), 2.0f);
    EXPECT_FLOAT_EQ(CalcSpeedFromTranspose(-12), 0.5f);
    EXPECT_NEAR(CalcSpeedFromTranspose(7), 1.4983f, 0.0001f);
}

// What the platform voice is told, in order.
class RecordingInst : public SampleInst {
public:
    virtual bool IsPlaying() { return mPlaying; }
    virtual void Pause(bool) {}
    virtual void SetADSR(const ADSR &) {}
    virtual void SetFXCore(FXCore) {}

    bool mPlaying = false;
    // Starting values that the tests never expect, so a setter that does not get through shows up.
    float mVolume = -1, mPan = -9, mSpeed = -1;
    std::vector<std::string> mCalls;

protected:
    virtual void StartImpl() {
        mCalls.push_back("start");
        mPlaying = true;
    }
    virtual void StopImpl() {
        mCalls.push_back("stop");
        mPlaying = false;
    }
    virtual void SetVolumeImpl(float ratio) { mVolume = ratio; }
    virtual void SetPanImpl(float pan) { mPan = pan; }
    virtual void SetSpeedImpl(float speed) { mSpeed = speed; }
};

TEST(SampleInstTest, LayersCombineIntoTheVoice) {
    RecordingInst v;
    // Decibels of the layers add up: -6 is a ratio of 0.5012, and -6 twice is -12, or 0.2512.
    v.SetBankVolume(-6);
    EXPECT_NEAR(v.mVolume, 0.5012f, 0.0001f) << "instance and fader layers start at unity";
    v.SetVolume(-6);
    EXPECT_NEAR(v.mVolume, 0.2512f, 0.0001f);
    v.SetFaderVolume(0);
    EXPECT_NEAR(v.mVolume, 0.2512f, 0.0001f);
    v.SetFaderVolume(-96);
    EXPECT_EQ(v.mVolume, 0.0f) << "-96 dB in any layer is silence";
    v.SetFaderVolume(-200);
    EXPECT_EQ(v.mVolume, 0.0f);
    v.SetFaderVolume(0);
    v.SetVolume(-97);
    EXPECT_EQ(v.mVolume, 0.0f);

    // Pans add, 0.5 - 0.25 = 0.25, while speeds multiply, 2 * 0.5 = 1.
    v.SetPan(0.5f);
    v.SetBankPan(-0.25f);
    EXPECT_EQ(v.mPan, 0.25f);

    v.SetBankSpeed(CalcSpeedFromTranspose(12));
    v.SetSpeed(0.5f);
    EXPECT_FLOAT_EQ(v.mSpeed, 1.0f);
}

TEST(SampleInstTest, StartRestartsAndStopOnlyStopsAPlayingVoice) {
    RecordingInst v;
    v.Stop();
    EXPECT_TRUE(v.mCalls.empty());
    v.Start();
    v.Start();
    v.Stop();
    v.Stop();
    // The second Start stops the playing voice first, and the second Stop finds nothing to stop.
    EXPECT_EQ(v.mCalls, (std::vector<std::string>{"start", "stop", "start", "stop"}));
}

}
