#include "SynthTestSupport.h"
#include "support/Failure.h"
#include "audio/Fader.h"
#include "audio/FaderGroup.h"
#include "audio/StreamNull.h"
#include <cstring>
#include <memory>
#include <set>

namespace {

class StreamTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        SynthInit();
    }
};

TEST_F(StreamTest, SilentStreamKeepsTimeFromItsStart) {
    std::unique_ptr<Stream> s(TheSynth->NewStream("songs/any/any", 2500, 0));
    EXPECT_TRUE(s->IsReady());
    EXPECT_TRUE(s->FillDone());
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FALSE(s->IsPaused());
    EXPECT_EQ(s->GetTime(), 2500.0f);
    AdvanceMs(1000);
    EXPECT_EQ(s->GetTime(), 2500.0f) << "stopped until played";

    s->Play();
    AdvanceMs(1000);
    EXPECT_NEAR(s->GetTime(), 3500.0f, 0.01f);
    s->SetSpeed(0.5f);
    EXPECT_NEAR(s->GetTime(), 3500.0f, 0.01f) << "a speed change does not jump";
    EXPECT_EQ(s->GetSpeed(), 0.5f);
    AdvanceMs(1000);
    EXPECT_NEAR(s->GetTime(), 4000.0f, 0.01f);

    // Stopping keeps the position; playing again goes on from it.
    s->Stop();
    AdvanceMs(5000);
    EXPECT_NEAR(s->GetTime(), 4000.0f, 0.01f);
    s->Play();
    s->Play();
    AdvanceMs(200);
    EXPECT_NEAR(s->GetTime(), 4100.0f, 0.01f);
}

TEST_F(StreamTest, ResyncJumpsAndStops) {
    std::unique_ptr<Stream> s(TheSynth->NewBufStream(nullptr, 0, Symbol("vgs"), 0));
    s->Play();
    AdvanceMs(3000);
    s->Resync(1000);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_EQ(s->GetTime(), 1000.0f);
    AdvanceMs(500);
    EXPECT_EQ(s->GetTime(), 1000.0f);
    s->Play();
    AdvanceMs(500);
    EXPECT_NEAR(s->GetTime(), 1500.0f, 0.01f);
    // Forward as well, keeping the speed.
    s->SetSpeed(2);
    s->Resync(90000);
    s->Play();
    AdvanceMs(500);
    EXPECT_NEAR(s->GetTime(), 91000.0f, 0.01f);
}

// The song clock through a long song played a frame at a time, slowed down for practice and
// back: every frame moves it on by the frame's length at the speed of the moment, never more.
TEST_F(StreamTest, SongTimeFollowsSpeedChangesThroughALongSong) {
    std::unique_ptr<Stream> s(TheSynth->NewStream("songs/long/long", 0, 0));
    s->Play();
    const double frameMs = 1000.0 / 60.0;
    double expect = 0;
    float last = s->GetTime();
    int frames = 60 * 60 * 12;
    for (int i = 0; i < frames; i++) {
        float speed = i < frames / 3 ? 1.0f : i < 2 * frames / 3 ? 0.75f : 1.0f;
        if (s->GetSpeed() != speed) s->SetSpeed(speed);
        AdvanceFrame();
        expect += frameMs * speed;
        float now = s->GetTime();
        ASSERT_GE(now, last) << "frame " << i;
        ASSERT_LE(now - last, (float)(frameMs * speed) + 0.1f) << "frame " << i;
        last = now;
    }
    EXPECT_NEAR(last, expect, 1.0);
    // Twelve minutes in: still counting milliseconds.
    EXPECT_GT(last, 600000.0f);
}

TEST_F(StreamTest, ChannelFaderGroupsCoverEveryChannel) {
    std::unique_ptr<Stream> s(TheSynth->NewStream("songs/any/any", 0, 0));
    EXPECT_EQ(s->GetNumChannels(), 0);
    std::set<FaderGroup *> groups;
    for (int i = 0; i < StreamNull::kNumChannelFaders; i++) {
        FaderGroup *g = s->ChannelFaders(i);
        ASSERT_TRUE(g);
        EXPECT_TRUE(g->Faders().empty());
        groups.insert(g);
    }
    EXPECT_EQ(groups.size(), (size_t)StreamNull::kNumChannelFaders);
    EXPECT_FAILS_WITH(s->ChannelFaders(20), "StreamNull: no channel 20 (the stream has 20)");
    EXPECT_FAILS_WITH(s->ChannelFaders(-1), "StreamNull: no channel -1");

    // A copied track plays on added channels, each with its own group.
    s->AddVirtualChannels(2);
    s->RemapChannel(3, 20);
    FaderGroup *copy = s->ChannelFaders(21);
    ASSERT_TRUE(copy);
    copy->AddLocal(Symbol("mute"))->SetVal(-96);
    EXPECT_EQ(s->ChannelFaders(21)->GetVal(), -96.0f);
    EXPECT_EQ(s->ChannelFaders(20)->GetVal(), 0.0f);
    EXPECT_FAILS_WITH(s->ChannelFaders(22), "StreamNull: no channel 22 (the stream has 22)");
}

TEST_F(StreamTest, StreamsFollowTheMasterFader) {
    std::unique_ptr<Stream> a(TheSynth->NewStream("a", 0, 0));
    std::unique_ptr<Stream> b(TheSynth->NewStream("b", 0, 0));
    a->SetVolume(-6);
    EXPECT_EQ(a->Faders()->GetVal(), -6.0f);
    EXPECT_EQ(a->Faders()->FindLocal(Symbol("_default"), true)->GetVal(), -6.0f);
    EXPECT_EQ(b->Faders()->GetVal(), 0.0f);
    a->Faders()->ClearDirty();
    b->Faders()->ClearDirty();
    TheSynth->SetMasterVolume(-10);
    EXPECT_TRUE(a->Faders()->Dirty());
    EXPECT_TRUE(b->Faders()->Dirty());
    EXPECT_EQ(a->Faders()->GetVal(), -16.0f);
    EXPECT_EQ(b->Faders()->GetVal(), -10.0f);

    // A stream that outlives the synth lets go of its master fader.
    SynthTerminate();
    EXPECT_EQ(a->Faders()->GetVal(), -6.0f);
}

TEST_F(StreamTest, EndOfStreamIsTheExactFloat) {
    uint32_t bits = 0;
    memcpy(&bits, &Stream::kStreamEnd, 4);
    EXPECT_EQ(bits, 0xB4000000u);
    EXPECT_EQ(Stream::kStreamEnd, -1.1920929e-07f);
    // The silent stream takes a loop (end back to the start) and keeps time as before.
    std::unique_ptr<Stream> s(TheSynth->NewStream("loop", 0, 0));
    s->SetJump(Stream::kStreamEnd, 0, nullptr);
    s->Play();
    AdvanceMs(100);
    EXPECT_NEAR(s->GetTime(), 100.0f, 0.01f);
    s->ClearJump();
}

TEST(StreamBlocksTest, BlockCountsOfLongSongsKeepTheirMilliseconds) {
    const struct {
        int64_t blocks;
        int rate;
        double ms;
    } cases[] = {
        {0, 48000, 0},
        {12, 48000, 7},
        // Past the point where blocks x 28 x 1000 leaves 32 bits.
        {76696, 48000, 76696.0 * 28000 / 48000},
        // Two hours at 44.1 kHz.
        {11340000, 44100, 7200000},
        {-5, 48000, -5.0 * 28000 / 48000},
        {100, 0, 0},
    };
    for (auto &c : cases) EXPECT_NEAR(StreamBlocksToMs(c.blocks, c.rate), c.ms, 1e-6) << c.blocks;
}

}
