/*
 * Drives a SlipTrack over a silent stream that logs the slip calls it gets. The track places a
 * chunk by its offset from the stream's time, turns on, and turns off in the poll that finds its
 * stop time passed. The tests set the time by hand and call Poll themselves.
 */
#include "SynthTestSupport.h"
#include "audio/SlipTrack.h"
#include "audio/StreamNull.h"
#include <map>

namespace {

// A silent stream that records what its slip channels are told; its time is set by the test.
class SlipStream : public StreamNull {
public:
    SlipStream() : StreamNull(0) {}
    virtual float GetTime() { return mNow; }
    virtual void EnableSlipStreaming(int ch) { mLog.push_back("enable " + std::to_string(ch)); }
    virtual void SetSlipOffset(int ch, float ms) {
        mOffset[ch] = ms;
        mLog.push_back("offset " + std::to_string(ch));
    }
    virtual void SlipStop(int ch) { mLog.push_back("stop " + std::to_string(ch)); }
    virtual float GetSlipOffset(int ch) { return mReported; }
    virtual void SetSlipSpeed(int ch, float speed) { mSpeed[ch] = speed; }

    float mNow = 0;
    // Kept apart from mOffset, so a test can tell an offset read back from one that was set.
    float mReported = 0;
    std::map<int, float> mOffset, mSpeed;
    std::vector<std::string> mLog;
};

class SlipTrackTest : public SynthTest {};

TEST_F(SlipTrackTest, ChunkPlaysFromItsGemUntilItsEnd) {
    SlipStream s;
    SlipTrack track(&s, 4);
    EXPECT_EQ(s.mLog, (std::vector<std::string>{"enable 4"}));
    EXPECT_EQ(track.MaxSlip(), 250.0f);
    EXPECT_FALSE(track.IsOn());

    s.mNow = 10020;
    // Played 20 late: the offset is 10000 - 10020 = -20, and the stop time is now plus the length,
    // 10020 + 500 = 10520.
    track.PlayChunk(10000, 10500);
    EXPECT_TRUE(track.IsOn());
    EXPECT_EQ(s.mOffset[4], -20.0f);
    EXPECT_EQ(track.StopTime(), 10520.0f);

    s.mLog.clear();
    s.mNow = 10520;
    track.Poll();
    EXPECT_TRUE(track.IsOn()) << "not past the stop time yet";
    s.mNow = 10521;
    track.Poll();
    EXPECT_FALSE(track.IsOn());
    EXPECT_EQ(track.StopTime(), 0.0f);
    track.Poll();
    // A poll while off sends no second stop.
    EXPECT_EQ(s.mLog, (std::vector<std::string>{"stop 4"}));
}

TEST_F(SlipTrackTest, ForcedOnStaysOnUntilTurnedOff) {
    SlipStream s;
    SlipTrack track(&s, 1);
    s.mNow = 5000;
    track.ForceOn();
    EXPECT_EQ(s.mOffset[1], 0.0f);
    s.mNow = 60000;
    track.Poll();
    EXPECT_TRUE(track.IsOn());
    track.VolumeOff();
    EXPECT_FALSE(track.IsOn());

    // A new chunk while on starts from its own start and replaces the stop time.
    track.PlayChunk(59000, 59500);
    // The start is still 100 ahead, so the offset is positive, and the stop time is 60000 + 200 =
    // 60200.
    track.PlayChunk(60100, 60300);
    EXPECT_EQ(s.mOffset[1], 100.0f);
    EXPECT_EQ(track.StopTime(), 60200.0f);

    track.SetSpeed(0.5f);
    EXPECT_EQ(s.mSpeed[1], 0.5f);
    s.mReported = -12.5f;
    EXPECT_EQ(track.GetCurrentOffset(), -12.5f) << "the player's view, not the last offset set";
}

}
