// The module on its threads: the first message, the dispatch's refusals, the shutdown
// handshake and a second start.
#include "ModuleLinkSupport.h"

namespace {

// Adds no set-up to the base, which loads the module without configuring it, so a test here
// chooses the module's first message itself.
class LifecycleTest : public ModuleLinkTest {};

TEST_F(LifecycleTest, OnlyTheConfigurationIsAcceptedFirst) {
    SendInt(kOpIOP_StreamPlay, 1);
    // Polls come 5 ms apart, so 12 ms take in at least two: one to meet the message and one to
    // spare.
    Run(12);
    EXPECT_NE(std::string(SoundModuleFailure()).find("Error: gInited || op == kOpIOP_Init"), std::string::npos)
        << SoundModuleFailure();
    EXPECT_NE(mConsole.find("File: Synth_IOP Line: "), std::string::npos) << mConsole;
}

TEST_F(LifecycleTest, ASecondConfigurationStopsTheModule) {
    Init(mConfig);
    // Both configurations are queued before Run sends anything, so the module meets the second
    // while the first is still in force.
    Init(mConfig);
    Run(12);
    EXPECT_NE(std::string(SoundModuleFailure()).find("!gInited"), std::string::npos) << SoundModuleFailure();
}

struct RefusalCase {
    int op;
    // Bytes of payload to send; 0 goes with a null pointer.
    int size;
    const char *failure;
};

TEST_F(LifecycleTest, UnknownOpcodesAndShortPayloadsStopTheModule) {
    const RefusalCase cases[] = {
        {77, 0, "illegal synth opcode 77"},
        {kOpIOP_StreamCreate, 40, "synth opcode 400: 40 bytes of payload, 84 expected"},
        {kOpIOP_SampleStart, 2, "synth opcode 702: 2 bytes of payload, 4 expected"},
    };
    for (const RefusalCase &c : cases) {
        // A failure leaves the module stopped, so a case needs a module of its own. The framework
        // has already run SetUp once, hence TearDown first; its own TearDown then matches the last
        // SetUp.
        TearDown();
        SetUp();
        Init(mConfig);
        unsigned char payload[128] = {};
        Send(c.op, c.size ? payload : nullptr, c.size);
        Run(12);
        EXPECT_NE(std::string(SoundModuleFailure()).find(c.failure), std::string::npos)
            << c.op << ": " << SoundModuleFailure();
    }
}

TEST_F(LifecycleTest, MicrophonesAndTheDebugMessageChangeNothing) {
    Init(mConfig);
    Run(12);
    // Drops whatever the configuration brought, so that the empty list below speaks for the
    // messages sent from here on.
    Clear();
    int32_t mic[2] = {0, 1};
    // The array picks the template Send, so its 8 bytes go out with each opcode. The loop counts
    // on the microphone opcodes being consecutive.
    for (int op = kOpIOP_MicStart; op <= kOpIOP_MicFX; op++) Send(op, mic);
    Send(kOpIOP_Debug);
    Run(20);
    EXPECT_STREQ(SoundModuleFailure(), "");
    EXPECT_TRUE(Received().empty());
    EXPECT_NE(mConsole.find("debug\n"), std::string::npos);
}

TEST_F(LifecycleTest, TheMasterVolumeGoesToBothCoresAtHalfItsValue) {
    Init(mConfig);
    Run(12);
    // Full volume after the configuration, 0x7fff >> 1.
    for (int core = 0; core < 2; core++) {
        EXPECT_EQ(Iop::sceSdGetParam((unsigned short)(Iop::kSdCoreMasterVolL | core)), 0x3fff);
        EXPECT_EQ(Iop::sceSdGetParam((unsigned short)(Iop::kSdCoreMasterVolR | core)), 0x3fff);
    }
    // An int16_t because the template Send takes the payload's size from the type, here 2 bytes.
    // 0x4000 >> 1 gives the 0x2000 read back.
    int16_t half = 0x4000;
    Send(kOpIOP_MasterVolume, half);
    Run(12);
    EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreMasterVolR | 1), 0x2000);
}

TEST_F(LifecycleTest, AShutdownIsAcknowledgedAndANewConfigurationStartsAfresh) {
    Init(mConfig);
    Send(kOpIOP_Terminate);
    // Still initialised until the next poll: a stream made after the terminate is legal.
    CreateStream(5, {{48000, false}}, {Blocks(64, 0)});
    Run(20);
    EXPECT_STREQ(SoundModuleFailure(), "");
    ASSERT_EQ(Count(kOpEE_TerminateAck), 1);
    EXPECT_NE(mConsole.find("SynthTerminate()\n"), std::string::npos);
    // The pools follow the new configuration: two streams at most now.
    SynthConfig two = mConfig;
    two.mMaxStreams = 2;
    Init(two);
    // Stream 5 from before the shutdown must not count: with a limit of two, streams 1 and 2 fit
    // and 3 is refused.
    CreateStream(1, {{48000, false}}, {Blocks(64, 0)});
    CreateStream(2, {{48000, false}}, {Blocks(64, 0)});
    Run(12);
    EXPECT_STREQ(SoundModuleFailure(), "");
    CreateStream(3, {{48000, false}}, {Blocks(64, 0)});
    Run(12);
    EXPECT_NE(std::string(SoundModuleFailure()).find("too many streams"), std::string::npos) << SoundModuleFailure();
}

TEST_F(LifecycleTest, TheAcknowledgementArrivesEvenWhenTheLastBatchWasFull) {
    mConfig.mMaxSamples = 48;
    Init(mConfig);
    // 48 looping voices report their place every poll: 768 bytes a poll.
    static const uint8_t kLoop[16] = {0x00, 0x07};
    Send(kOpIOP_BankAddr, (int32_t)0x40000);
    Send(kOpIOP_BankData, kLoop, sizeof(kLoop));
    for (int id = 1; id <= 48; id++) {
        CreateSampleArg arg = {id, 0x40000, 48000};
        Send(kOpIOP_SampleCreate, arg);
        SendInt(kOpIOP_SampleStart, id);
    }
    Run(10);
    // The main program stops answering: the module's batch fills up in about 85 polls.
    HoldServer(true);
    // 85 polls of 5 ms take 425 ms, so 600 ms run well past the point where the batch is full.
    Run(600);
    EXPECT_NE(mConsole.find("did not fit in the batch and were dropped"), std::string::npos);
    // Sent while the server is still held, so the acknowledgement is due when the batch has no
    // room left.
    Send(kOpIOP_Terminate);
    Run(20);
    HoldServer(false);
    ASSERT_TRUE(RunUntil([&] { return Count(kOpEE_TerminateAck) > 0; }, 100)) << "the acknowledgement waited for room";
    EXPECT_EQ(Count(kOpEE_TerminateAck), 1);
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(LifecycleTest, APollIsFollowedByTheRestOfFiveMillisecondsRoundedEven) {
    // The rest of 5000 us is raised to an even number: 1999 leaves 3001, which becomes 3002, and
    // 4999 leaves 1, which becomes 2. A poll that took 5000 or more gives 0, not a negative delay.
    const int cases[][2] = {{0, 5000}, {1999, 3002}, {4999, 2}, {5000, 0}, {6000, 0}, {5001, 0}};
    for (const auto &c : cases) EXPECT_EQ(SoundModulePollDelayUs(c[0]), c[1]) << c[0];
    // In virtual time a poll takes no time: one every 5 ms exactly.
    Init(mConfig);
    // 2000 blocks of 28 samples last about 1.17 s at 48 kHz, so the stream outlives the stretch
    // measured.
    CreateStream(1, {{48000, false}}, {Blocks(2000, 0)});
    ASSERT_TRUE(RunUntil([&] { return Count(kOpEE_StreamReady) > 0; }, 200));
    Run(30);
    std::vector<LinkMessage> reports = Of(kOpEE_StreamBlocks);
    ASSERT_GE(reports.size(), 4u);
    for (size_t i = 1; i < reports.size(); i++)
        EXPECT_EQ(reports[i].mCycle - reports[i - 1].mCycle, ClockMsToCycles(5)) << i;
}

} // namespace
