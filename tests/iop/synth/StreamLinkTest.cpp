// Streams through the module: the data round trip, readiness, the reports of every poll, the
// end, slip offsets, stereo pairs and the stream table.
#include "ModuleLinkSupport.h"

namespace {

class StreamLinkTest : public ModuleLinkTest {
protected:
    void SetUp() override {
        ModuleLinkTest::SetUp();
        mConfig.mSPUStreamBuffers = 48;
        Init(mConfig);
    }
    bool Ready(int id) {
        for (const LinkMessage &m : Of(kOpEE_StreamReady))
            if (m.Int(0) == id) return true;
        return false;
    }
    // The messages of `op` for stream `id` that arrived after cycle `from`.
    std::vector<LinkMessage> For(int op, int id, uint64_t from = 0) const {
        std::vector<LinkMessage> out;
        for (const LinkMessage &m : Of(op))
            if (m.Int(0) == id && m.mCycle > from) out.push_back(m);
        return out;
    }
};

TEST_F(StreamLinkTest, AStreamAsksForDataReportsReadyThenItsPositionEveryPollAndItsEnd) {
    // 2,000 blocks: 56,000 samples, 1.17 s at 48 kHz.
    CreateStream(7, {{48000, false}}, {Blocks(2000, 0)});
    ASSERT_TRUE(RunUntil([&] { return Ready(7); }, 200));
    std::vector<LinkMessage> requests = For(kOpEE_StreamData, 7);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Int(4), 0);
    EXPECT_EQ(requests[0].Int(8), 16384) << "the whole staging ring at first";
    uint64_t ready = Of(kOpEE_StreamReady)[0].mCycle;
    EXPECT_TRUE(For(kOpEE_StreamBlocks, 7, ready - 1).empty() || For(kOpEE_StreamBlocks, 7, ready - 1)[0].mCycle > ready)
        << "no position in the poll that reports ready";
    Run(20);
    std::vector<LinkMessage> blocks = For(kOpEE_StreamBlocks, 7, ready);
    EXPECT_GE(blocks.size(), 3u);
    for (const LinkMessage &m : blocks) EXPECT_EQ(m.Int(4), 0) << "not played yet";
    EXPECT_EQ(Count(kOpEE_StreamSlipOffset), 0) << "no slip channel";

    SendInt(kOpIOP_StreamPlay, 7);
    ASSERT_TRUE(RunUntil([&] { return !For(kOpEE_StreamDone, 7).empty(); }, 2000));
    uint64_t done = For(kOpEE_StreamDone, 7)[0].mCycle;
    blocks = For(kOpEE_StreamBlocks, 7, ready);
    for (size_t i = 1; i < blocks.size(); i++) EXPECT_GE(blocks[i].Int(4), blocks[i - 1].Int(4));
    EXPECT_GE(blocks.back().Int(4), 2000) << "every block played";
    // Each poll: one position report; the end once, after which nothing more is said.
    Run(50);
    EXPECT_EQ(For(kOpEE_StreamDone, 7).size(), 1u);
    EXPECT_TRUE(For(kOpEE_StreamBlocks, 7, done).empty());
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(StreamLinkTest, SlipChannelsReportTheirOffsetsEveryPoll) {
    CreateStream(3, {{32000, true}, {32000, true}, {32000, false}},
                 {Blocks(3000, 0), Blocks(3000, 1), Blocks(3000, 2)});
    ASSERT_TRUE(RunUntil([&] { return Ready(3); }, 400));
    SendInt(kOpIOP_StreamPlay, 3);
    Run(20);
    // Half a second behind, as the main program's slip track asks.
    StreamSlipOffsetArg slip;
    memset(&slip, 0, sizeof(slip));
    slip.mID = 3;
    slip.mChannel = 1;
    slip.mOffset = -4000;
    Send(kOpIOP_StreamSlipOffset, slip);
    Run(30);
    std::vector<LinkMessage> offsets = For(kOpEE_StreamSlipOffset, 3);
    ASSERT_GE(offsets.size(), 8u);
    const LinkMessage &last0 = offsets[offsets.size() - 2], &last1 = offsets.back();
    EXPECT_EQ(last0.Short(4), 0);
    EXPECT_EQ(last1.Short(4), 1);
    EXPECT_EQ(last1.Short(6), 0) << "padding";
    EXPECT_EQ(last0.Int(8), 0) << "never placed";
    // Set between polls, against the position the last poll read.
    EXPECT_NEAR(last1.Int(8), -4000 - 160, 60);
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(StreamLinkTest, AStereoPairOfChannelsThatCannotSlipTogetherIsRefused) {
    CreateStream(4, {{32000, true}, {22050, true}, {32000, false}}, {Blocks(100, 0), Blocks(100, 1), Blocks(100, 2)});
    StreamStereoPairArg pairs[] = {{4, 0, 1}, {4, 0, 2}, {4, 0, 9}, {4, 0, 0}};
    for (const StreamStereoPairArg &p : pairs) Send(kOpIOP_StreamStereoPair, p);
    Run(10);
    EXPECT_NE(mConsole.find("stereo pair 0/1 of stream 4 refused: their rings differ"), std::string::npos) << mConsole;
    EXPECT_NE(mConsole.find("stereo pair 0/2 of stream 4 refused: both channels must slip"), std::string::npos);
    EXPECT_NE(mConsole.find("stereo pair 0/9 of stream 4 refused: no such channel"), std::string::npos);
    EXPECT_NE(mConsole.find("stereo pair 0/0 of stream 4 refused: a channel cannot pair with itself"),
              std::string::npos);
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(StreamLinkTest, DataWithoutItsChannelStopsTheModule) {
    CreateStream(2, {{48000, false}}, {Blocks(100, 0)});
    uint8_t blocks[32] = {};
    Send(kOpIOP_StreamData, blocks, 32);
    Run(10);
    EXPECT_STREQ(SoundModuleFailure(), "") << "the first data message goes to channel 0 of no stream";
    Send(kOpIOP_StreamData, blocks, 32);
    Run(10);
    EXPECT_NE(std::string(SoundModuleFailure()).find("gDataChan >= 0"), std::string::npos) << SoundModuleFailure();
}

TEST_F(StreamLinkTest, ADestroyedStreamFreesItsEntryAndItsIdForANewOne) {
    for (int id = 1; id <= 4; id++) CreateStream(id, {{48000, false}}, {Blocks(100, 0)});
    Run(10);
    SendInt(kOpIOP_StreamDestroy, 2);
    // An end of data for a stream that asked for nothing, and messages for a stream that is
    // gone: nothing happens.
    SendInt(kOpIOP_StreamEndData, 3);
    SendInt(kOpIOP_StreamPlay, 2);
    CreateStream(2, {{48000, false}}, {Blocks(100, 0)});
    ASSERT_TRUE(RunUntil([&] { return Count(kOpEE_StreamReady) == 4; }, 200));
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(StreamLinkTest, AStopAndAPlayThatCrossTheEndLeaveTheStreamFinished) {
    CreateStream(6, {{48000, false}}, {Blocks(200, 0)});
    ASSERT_TRUE(RunUntil([&] { return Ready(6); }, 200));
    SendInt(kOpIOP_StreamPlay, 6);
    ASSERT_TRUE(RunUntil([&] { return !For(kOpEE_StreamDone, 6).empty(); }, 1000));
    // The main program's stop and play crossed the end on their way: stopped, the stream
    // finishes again at the next poll, and the play that follows finds it finished.
    SendInt(kOpIOP_StreamStop, 6);
    Run(10);
    EXPECT_EQ(For(kOpEE_StreamDone, 6).size(), 2u);
    SendInt(kOpIOP_StreamPlay, 6);
    Run(20);
    EXPECT_STREQ(SoundModuleFailure(), "");
    EXPECT_EQ(For(kOpEE_StreamDone, 6).size(), 2u);
}

} // namespace
