/*
 * Plays console streams from VGS images in memory against a fake sound module and checks the
 * messages that pass between them. A test opens a stream, sets it up before the module is told of
 * it, then steps frames while the stream reads its header, fills its rings and sends its create
 * message. The module's half goes in through the static Dispatch functions, which name the stream
 * by ID. What the stream sends back is read from the fake module's message log.
 */
#include "ConsoleSynthSupport.h"
#include "math/Decibels.h"
#include "audio/Pitch.h"
#include "audio/StreamEE.h"
#include <memory>

namespace {

// Streams of the console synth over memory images; the module answers streams unless told to
// keep quiet, when a test plays its part by hand.
class StreamEETest : public ConsoleSynthTest {
protected:
    void SetUp() override {
        ConsoleSynthTest::SetUp();
        Start();
        Frames(2);
    }
    // The stream must go before the base class takes the synth down; left to the member's
    // destructor, it would outlive TearDown.
    void TearDown() override {
        mStream.reset();
        ConsoleSynthTest::TearDown();
    }

    // The fixture owns the stream, so the returned pointer dies with the next Open or a reset of
    // mStream.
    StreamEE *Open(int channels, int ms = 2000, int rate = 22050) {
        mImage = ToneVgs(channels, ms, rate);
        mStream.reset(TheSynth->NewBufStream(mImage.data(), (int)mImage.size(), Symbol("vgs"), 0));
        StreamEE *s = dynamic_cast<StreamEE *>(mStream.get());
        EXPECT_TRUE(s);
        return s;
    }
    // A stream the quiet module has created: its rings fill, nothing is asked for.
    StreamEE *Prepared(int channels, int rate = 22050) {
        // Set before Open, so that the create message goes unanswered and the stream is still in
        // kPreparing after four frames.
        Module().mAnswerStreams = false;
        StreamEE *s = Open(channels, 2000, rate);
        Frames(4);
        EXPECT_EQ(s->GetState(), StreamEE::kPreparing);
        return s;
    }
    // Playing, with the quiet module.
    StreamEE *Playing(int channels, int rate = 22050) {
        StreamEE *s = Prepared(channels, rate);
        // The ready message takes a frame to turn the state to kReady, and only then may Play be
        // called.
        StreamEE::Dispatch(s->ID(), kOpEE_StreamReady, 0);
        Frame();
        EXPECT_EQ(s->GetState(), StreamEE::kReady);
        s->Play();
        Frame();
        return s;
    }
    // The module's messages of `op` for the stream.
    std::vector<FakeMessage> Sent(int op, const StreamEE *s) {
        // The ID in a message's first word is matched. kOpIOP_StreamData holds block bytes alone,
        // with no ID, so tests fetch it with Module().Of instead.
        std::vector<FakeMessage> out;
        for (const FakeMessage &m : Module().Of(op))
            if (m.Int(0) == s->ID()) out.push_back(m);
        return out;
    }
    // Plays the module asking for a channel's data; the answer goes out at a following poll.
    void Request(const StreamEE *s, int channel, int bytes) {
        StreamDataArg arg = {s->ID(), channel, bytes};
        StreamEE::DispatchStreamData(arg);
    }

    std::vector<char> mImage;
    std::unique_ptr<Stream> mStream;
};

// Everything is set between Open and the first frame, while the create message can still carry it.
// Channels 3 and 4 are the added ones, fed from 0 and 1.
TEST_F(StreamEETest, TheModulesStreamIsCreatedWithItsChannelsSlipFlagsAndPairs) {
    Module().mAnswerStreams = false;
    StreamEE *s = Open(3);
    s->AddVirtualChannels(2);
    s->RemapChannel(0, 3);
    s->RemapChannel(1, 4);
    s->EnableSlipStreaming(2);
    s->SetStereoPair(0, 1);
    // Before the module has it there is no slip speed to send.
    s->SetSlipSpeed(2, 0.5f);
    Frames(3);
    EXPECT_EQ(s->GetNumChannels(), 5);
    EXPECT_EQ(s->GetSourceChannel(4), 1);
    std::vector<FakeMessage> created = Sent(kOpIOP_StreamCreate, s);
    ASSERT_EQ(created.size(), 1u);
    const FakeMessage &info = created[0];
    // The ID is at byte 0, the channel count at 4, fifteen 4-byte rates from 8, and the slip flags
    // from 8 + 15 * 4 = 68.
    ASSERT_EQ(info.mData.size(), 84u);
    EXPECT_EQ(info.Short(4), 5);
    for (int c = 0; c < 15; c++) EXPECT_EQ(info.Int(8 + 4 * c), c < 5 ? 22050 : 0) << c;
    for (int c = 0; c < 5; c++) EXPECT_EQ(info.mData[68 + c], c == 2 ? 1 : 0) << c;
    std::vector<FakeMessage> pairs = Sent(kOpIOP_StreamStereoPair, s);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].Int(4), 0);
    EXPECT_EQ(pairs[0].Int(8), 1);
    EXPECT_TRUE(Sent(kOpIOP_StreamSlipSpeed, s).empty());
    EXPECT_FAILS_WITH(s->EnableSlipStreaming(1), "EnableSlipStreaming() should be called immediately.");
    s->SetSlipSpeed(2, 0.5f);
    Frames(2);
    ASSERT_EQ(Sent(kOpIOP_StreamSlipSpeed, s).size(), 1u);
    // Slip speeds travel in thousandths: 0.5 becomes 500.
    EXPECT_EQ(Sent(kOpIOP_StreamSlipSpeed, s)[0].Int(8), 500);
}

TEST_F(StreamEETest, AVirtualChannelGetsTheSameBytesAsItsSourceAtTheSmallerRequest) {
    Module().mAnswerStreams = false;
    StreamEE *s = Open(2);
    s->AddVirtualChannels(1);
    s->RemapChannel(0, 2);
    Frames(4);
    Module().Clear();
    // Channel 2 copies channel 0, so both get the smaller request, 1,024 bytes, and stay at the
    // same place in the song.
    Request(s, 0, 4096);
    Request(s, 2, 1024);
    Request(s, 1, 16384);
    Frames(2);
    std::vector<FakeMessage> info = Sent(kOpIOP_StreamDataInfo, s);
    std::vector<FakeMessage> data = Module().Of(kOpIOP_StreamData);
    ASSERT_EQ(info.size(), 3u);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(info[0].Short(4), 0);
    EXPECT_EQ(info[1].Short(4), 2);
    EXPECT_EQ(info[2].Short(4), 1);
    EXPECT_EQ(data[0].mData.size(), 1024u);
    EXPECT_EQ(data[1].mData, data[0].mData);
    // At most 4 KB a channel a round.
    EXPECT_EQ(data[2].mData.size(), 4096u);
    EXPECT_EQ(Sent(kOpIOP_StreamEndData, s).size(), 1u);
    EXPECT_EQ(Module().mMessages.back().mOp, kOpIOP_StreamEndData);
}

TEST_F(StreamEETest, ARequestForAnEmptyRingSendsNothingAndStillEndsTheRound) {
    Module().mAnswerStreams = false;
    StreamEE *s = Open(1);
    // Turned off before the first frame, so that the ring is still empty when the request comes.
    s->EnableReads(false);
    Frames(4);
    Request(s, 0, 4096);
    Frames(2);
    EXPECT_TRUE(Sent(kOpIOP_StreamDataInfo, s).empty());
    EXPECT_EQ(Sent(kOpIOP_StreamEndData, s).size(), 1u);
}

TEST_F(StreamEETest, StreamDataWaitsForRoomInTheBatchInsteadOfBeingDropped) {
    NoticeCatcher notices;
    StreamEE *s = Prepared(2);
    Module().Clear();
    // The frame's batch is nearly full before the stream's poll.
    std::vector<uint8_t> filler(kRpcBufferSize - 4000, 0);
    // Leaves 4,000 bytes at most in the batch, too few for 4,096 bytes of data. It must come
    // before the poll, so that the stream finds the batch already filled.
    ASSERT_TRUE(CtlClientCall(kOpIOP_MicFX, filler.data(), (int)filler.size()));
    Request(s, 0, 4096);
    Request(s, 1, 4096);
    TheSynth->Poll();
    Frames(2);
    std::vector<FakeMessage> data = Module().Of(kOpIOP_StreamData);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].mData.size(), 4096u);
    EXPECT_EQ(data[1].mData.size(), 4096u);
    // The round ended once, after both.
    ASSERT_EQ(Sent(kOpIOP_StreamEndData, s).size(), 1u);
    EXPECT_GT(Sent(kOpIOP_StreamEndData, s)[0].mCycle, Module().Of(kOpIOP_MicFX)[0].mCycle);
    EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(StreamEETest, TheClockFollowsReportsFurtherOffThanAHundredMilliseconds) {
    // At 28,000 Hz one block is one millisecond.
    StreamEE *s = Playing(1, 28000);
    Frames(30);
    float t = s->GetTime();
    ASSERT_GT(t, 400);
    // Cutting to whole milliseconds puts base less than 1 ms below t. A report of base + 100 is
    // then at most 100 ms ahead, and base + 102 more than 101.
    int base = (int)t;
    // 100 ms or less behind the report: kept.
    StreamEE::Dispatch(s->ID(), kOpEE_StreamBlocks, base + 100);
    // A poll without a frame handles the report while no time passes, so the times can be compared
    // exactly.
    TheSynth->Poll();
    EXPECT_FLOAT_EQ(s->GetTime(), t);
    // A negative report is none.
    StreamEE::Dispatch(s->ID(), kOpEE_StreamBlocks, (unsigned)-20);
    TheSynth->Poll();
    EXPECT_FLOAT_EQ(s->GetTime(), t);
    // 101 ms: pulled forward.
    StreamEE::Dispatch(s->ID(), kOpEE_StreamBlocks, base + 102);
    TheSynth->Poll();
    EXPECT_FLOAT_EQ(s->GetTime(), (float)(base + 102));
    // Pulled back, the clock restarts behind; the song time does not go back.
    float ahead = s->GetTime();
    StreamEE::Dispatch(s->ID(), kOpEE_StreamBlocks, base - 200);
    TheSynth->Poll();
    EXPECT_FLOAT_EQ(s->GetTime(), ahead);
    // The clock restarts about 302 ms behind the time already given out; twenty frames are 333 ms,
    // enough to pass it.
    Frames(20);
    EXPECT_GT(s->GetTime(), ahead);
    // Reports while stopped are dropped, not kept for later.
    s->Stop();
    float stopped = s->GetTime();
    StreamEE::Dispatch(s->ID(), kOpEE_StreamBlocks, (int)stopped + 5000);
    TheSynth->Poll();
    s->Play();
    TheSynth->Poll();
    // A report kept from the stop would have pulled the clock some 5,000 ms forward.
    EXPECT_LT(s->GetTime(), stopped + 100);
}

TEST_F(StreamEETest, AfterTheModuleReportsItDoneTheClockRunsOnAndPlayFails) {
    StreamEE *s = Playing(1);
    Frames(10);
    StreamEE::Dispatch(s->ID(), kOpEE_StreamDone, 0);
    Frame();
    EXPECT_EQ(s->GetState(), StreamEE::kIdle);
    EXPECT_FALSE(s->IsReady());
    float t = s->GetTime();
    Frames(10);
    // Ten frames at 60 a second add about 167 ms, although the stream is idle by now.
    EXPECT_NEAR(s->GetTime(), t + 10 * 1000.0 / 60, 1);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(s->Play(), "IsReady()");
#endif
}

TEST_F(StreamEETest, PansAndVolumesGoWithTheFirstPlayAndAfterItAtTheNextPoll) {
    StreamEE *s = Prepared(2);
    s->SetPan(0, -1);
    s->SetVolume(1, -6);
    StreamEE::Dispatch(s->ID(), kOpEE_StreamReady, 0);
    Frame();
    s->Play();
    Frames(2);
    std::vector<FakeMessage> vp = Sent(kOpIOP_StreamVolumePan, s);
    ASSERT_GE(vp.size(), 2u);
    // The first for each channel: with the play.
    EXPECT_EQ(vp[0].Short(4), 0);
    // Volume is a ratio scaled to 32767 and pan runs from -127 to 127, so 0 dB at full left gives
    // these two values.
    EXPECT_EQ(vp[0].Short(6), 32767);
    EXPECT_EQ(vp[0].Short(8), -127);
    EXPECT_EQ(vp[1].Short(4), 1);
    EXPECT_EQ(vp[1].Short(6), (int16_t)std::lround(DbToRatio(-6) * 32767));
    EXPECT_EQ(vp[1].Short(8), 0);
    Module().Clear();
    s->SetPan(1, 1);
    s->SetVolume(-3);
    Frames(2);
    vp = Sent(kOpIOP_StreamVolumePan, s);
    // Channel 1 changed both pan and volume but gets one message. The volume of the whole stream
    // adds to the channel's own: -6 - 3 = -9 dB.
    ASSERT_EQ(vp.size(), 2u);
    EXPECT_EQ(vp[0].Short(6), (int16_t)std::lround(DbToRatio(-3) * 32767));
    EXPECT_EQ(vp[1].Short(8), 127);
    EXPECT_EQ(vp[1].Short(6), (int16_t)std::lround(DbToRatio(-9) * 32767));
    EXPECT_FLOAT_EQ(s->GetVolume(1), -9);
}

TEST_F(StreamEETest, SpeedAndSlipOffsetsGoToTheModule) {
    CaptureDebug debug;
    // Prepared would be too late here, because it runs the frames that create the stream and slip
    // streaming must be on before that.
    Module().mAnswerStreams = false;
    StreamEE *s = Open(1);
    s->EnableSlipStreaming(0);
    Frames(4);
    StreamEE::Dispatch(s->ID(), kOpEE_StreamReady, 0);
    Frame();
    s->Play();
    Frame();
    s->SetSpeed(0.5f);
    s->SetSlipOffset(0, -900);
    s->SetSlipOffset(0, 100);
    Frames(2);
    std::vector<FakeMessage> speed = Sent(kOpIOP_StreamSpeed, s);
    ASSERT_EQ(speed.size(), 2u);
    EXPECT_EQ(speed[0].Short(4), 1000);
    EXPECT_EQ(speed[1].Short(4), 500);
    EXPECT_NE(debug.Text().find("slip offset too large: -900 ms (max 250 ms)\n"), std::string::npos);
    std::vector<FakeMessage> slip = Sent(kOpIOP_StreamSlipOffset, s);
    ASSERT_EQ(slip.size(), 2u);
    // Offsets go out in samples. -900 ms is cut to the 250 ms limit, and 0.25 * 22050 = 5512.5
    // loses its fraction.
    EXPECT_EQ(slip[0].Int(8), -5512);
    EXPECT_EQ(slip[1].Int(8), 2205);
    // The clock runs at the chip's pitch for half speed.
    float t = s->GetTime();
    Frames(60);
    // Turns the pitch back into a speed: 4096 is 48,000 Hz, so half of 22,050 Hz is about 940.8.
    double pitchSpeed = CalcPitchFromSpeed(22050, 500) * 48000.0 / 4096 / 22050;
    EXPECT_NEAR(s->GetTime() - t, 1000 * pitchSpeed, 2);
    // The offset heard, as the module reports it.
    StreamSlipOffsetArg heard = {s->ID(), 0, -2205};
    StreamEE::DispatchSlipOffset(heard);
    EXPECT_FLOAT_EQ(s->GetSlipOffset(0), -100);
}

TEST_F(StreamEETest, AResyncRebuildsTheStreamUnderANewIdAndOldMessagesAreIgnored) {
    StreamEE *s = Prepared(1);
    int old = s->ID();
    s->Resync(500);
    EXPECT_NE(s->ID(), old);
    EXPECT_EQ(s->GetState(), StreamEE::kReadingHeader);
    // The module is quiet, so if this message for the old ID were accepted the stream would be
    // kReady below.
    StreamEE::Dispatch(old, kOpEE_StreamReady, 0);
    Frames(3);
    EXPECT_EQ(s->GetState(), StreamEE::kPreparing);
    EXPECT_EQ(s->GetTime(), 500);
    EXPECT_EQ(Module().Of(kOpIOP_StreamDestroy).size(), 1u);
    EXPECT_EQ(Module().Of(kOpIOP_StreamDestroy)[0].Int(0), old);
    EXPECT_EQ(Sent(kOpIOP_StreamCreate, s).size(), 1u);
}

// Both kinds of channel count towards the limit of 12, so 11 + 2 fails just as 13 + 0 does.
struct ChannelCase {
    int fileChannels;
    int virtualChannels;
    const char *failure;
};

TEST_F(StreamEETest, AFileWithMoreChannelsThanAStreamPlaysIsRefused) {
    const ChannelCase cases[] = {
        {13, 0, "StreamEE: (memory) has 13 channels (0 of them virtual), more than the 12 a stream plays"},
        {11, 2, "StreamEE: (memory) has 13 channels (2 of them virtual), more than the 12 a stream plays"},
    };
    for (const ChannelCase &c : cases) {
        StreamEE *s = Open(c.fileChannels, 200);
        s->AddVirtualChannels(c.virtualChannels);
        // Each added channel gets a source, so that the count is what fails and not a missing map.
        for (int v = 0; v < c.virtualChannels; v++) s->RemapChannel(0, c.fileChannels + v);
        EXPECT_FAILS_WITH(TheSynth->Poll(), c.failure);
        EXPECT_EQ(s->GetState(), StreamEE::kIdle);
        mStream.reset();
    }
}

TEST_F(StreamEETest, ChannelMapsAreCheckedWhenTheHeaderArrives) {
    StreamEE *s = Open(2, 200);
    // Channels 2 and 3 are added but only 2 gets a source. The failure comes at the poll that
    // reads the header, not at the call.
    s->AddVirtualChannels(2);
    s->RemapChannel(0, 2);
    EXPECT_FAILS_WITH(TheSynth->Poll(), "StreamEE: channel 3 not mapped");
    mStream.reset();
    s = Open(2, 200);
    // Channel 1 is one of the file's own two, and those cannot be given a source.
    s->RemapChannel(0, 1);
    EXPECT_FAILS_WITH(TheSynth->Poll(), "StreamEE: cannot map channel 1");
}

TEST_F(StreamEETest, AModuleSilentWhileTheStreamPreparesIsAFailureNotAWaitForEver) {
    StreamEE *s = Prepared(1);
    std::string failure;
    // 700 frames are about 11,700 ms, enough to pass the 10,000 ms limit. Without a failure the
    // text stays empty and the search below fails the test.
    for (int i = 0; i < 700 && failure.empty(); i++) failure = FailureText([&] { Frame(); });
    EXPECT_NE(failure.find("the sound module has not answered stream " + std::to_string(s->ID()) + " for 10000 ms"),
              std::string::npos)
        << failure;
}

} // namespace
