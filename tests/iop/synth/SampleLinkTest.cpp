// Bank uploads, samples, effects and the level meters through the module.
#include "ModuleLinkSupport.h"

namespace {

// Tests here start from a configured module, so one that wants another configuration must
// terminate it first: a second kOpIOP_Init stops the module.
class SampleLinkTest : public ModuleLinkTest {
protected:
    void SetUp() override {
        ModuleLinkTest::SetUp();
        Init(mConfig);
        Run(10);
    }
    // A chunk of a bank at `addr`, acknowledged.
    void Upload(int addr, const std::vector<uint8_t> &data) {
        // Counted before sending, so an earlier chunk's acknowledgement can't end the wait.
        int acks = Count(kOpEE_BankSendDone);
        SendInt(kOpIOP_BankAddr, addr);
        Send(kOpIOP_BankData, data.data(), (int)data.size());
        EXPECT_TRUE(RunUntil([&] { return Count(kOpEE_BankSendDone) > acks; }, 50));
    }
    // Relies on the message carrying the sample's id in its first word.
    std::vector<LinkMessage> For(int op, int id) const {
        std::vector<LinkMessage> out;
        for (const LinkMessage &m : Of(op))
            if (m.Int(0) == id) out.push_back(m);
        return out;
    }
    void Create(int id, int addr, int rate = 48000) {
        CreateSampleArg arg = {id, (uint32_t)addr, rate};
        Send(kOpIOP_SampleCreate, arg);
    }
    // A sample that ends on its last block, or loops over all of them.
    static std::vector<uint8_t> Sound(int blocks, bool loop) {
        // Made without the stream's end mark, as the flags here are the voice's own: 0x04 marks
        // the loop start, 0x02 the repeat and 0x01 the end. The looped form needs at least two
        // blocks, or the last write would replace the start flag with 0x03.
        std::vector<uint8_t> data = Blocks(blocks, 0, 48, false);
        if (loop) {
            AdpcmSetFlags(data, 0, 0x06);
            for (int b = 1; b < blocks - 1; b++) AdpcmSetFlags(data, b, 0x02);
            AdpcmSetFlags(data, blocks - 1, 0x03);
        } else {
            AdpcmSetFlags(data, blocks - 1, 0x01);
        }
        return data;
    }
};

TEST_F(SampleLinkTest, ABankChunkLandsWhereItsAddressSaysAndTheNextOneWithoutAnAddressOverwritesIt) {
    std::vector<uint8_t> a(32768, 0x11), b(100, 0x22);
    Upload(0x30000, a);
    std::vector<uint8_t> ram(32768);
    Spu2ReadRam(0x30000, ram.data(), ram.size());
    EXPECT_EQ(ram, a);
    int acks = Count(kOpEE_BankSendDone);
    Send(kOpIOP_BankData, b.data(), (int)b.size());
    ASSERT_TRUE(RunUntil([&] { return Count(kOpEE_BankSendDone) > acks; }, 50));
    // The position did not move on to 0x38000 after the first chunk: 100 bytes of 0x22 replace its
    // start, and byte 100 is still the old 0x11.
    Spu2ReadRam(0x30000, ram.data(), 101);
    EXPECT_EQ(ram[99], 0x22);
    EXPECT_EQ(ram[100], 0x11);
    // One byte more than the buffer stops the module.
    std::vector<uint8_t> big(32769);
    Send(kOpIOP_BankData, big.data(), (int)big.size());
    Run(10);
    EXPECT_NE(std::string(SoundModuleFailure()).find("bytes <= kBufferSize"), std::string::npos)
        << SoundModuleFailure();
}

TEST_F(SampleLinkTest, AnAddressWhileAChunkIsOnItsWayWaitsForIt) {
    std::vector<uint8_t> a(32768, 0x33);
    SendInt(kOpIOP_BankAddr, 0x30000);
    Send(kOpIOP_BankData, a.data(), (int)a.size());
    // In the same batch as the data, so the module reaches it with the transfer still running and
    // has to wait for that to finish.
    SendInt(kOpIOP_BankAddr, 0x40000);
    Run(10);
    EXPECT_NE(mConsole.find("warning: blocking on SPU transfer\n"), std::string::npos);
    EXPECT_EQ(Count(kOpEE_BankSendDone), 1) << "acknowledged by the wait itself";
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(SampleLinkTest, ASamplePlaysReportingItsPlaceAndItsEndOnce) {
    // 100 blocks at 48 kHz: 58 ms.
    Upload(0x30000, Sound(100, false));
    Create(1, 0x30000);
    SendInt(kOpIOP_SampleStart, 1);
    ASSERT_TRUE(RunUntil([&] { return !For(kOpEE_SampleDone, 1).empty(); }, 200));
    std::vector<LinkMessage> places = For(kOpEE_SampleAddr, 1);
    // 2800 samples at 48 kHz are near 12 polls of 5 ms; asking for eight leaves room at the start
    // and the end.
    ASSERT_GE(places.size(), 8u);
    EXPECT_EQ(places[0].Int(4), 0) << "the first report comes before the key-on reaches the chip";
    for (size_t i = 1; i < places.size(); i++) EXPECT_GT(places[i].Int(4), places[i - 1].Int(4));
    // 100 blocks of 16 bytes: the place is a byte offset into the sample.
    EXPECT_LE(places.back().Int(4), 1600);
    // About six more polls, in which a repeated end would show.
    Run(30);
    EXPECT_EQ(For(kOpEE_SampleDone, 1).size(), 1u);
    // Twice in one batch: the first voice goes, and one end is reported for the second sound.
    SendInt(kOpIOP_SampleStart, 1);
    SendInt(kOpIOP_SampleStart, 1);
    // One end from the first play and one for the pair make two, not three.
    ASSERT_TRUE(RunUntil([&] { return For(kOpEE_SampleDone, 1).size() == 2; }, 200));
    Run(30);
    EXPECT_EQ(For(kOpEE_SampleDone, 1).size(), 2u);
    // A stop is not answered.
    SendInt(kOpIOP_SampleStart, 1);
    SendInt(kOpIOP_SampleStop, 1);
    Run(30);
    EXPECT_EQ(For(kOpEE_SampleDone, 1).size(), 2u);
}

TEST_F(SampleLinkTest, AStartOffsetIsWholeBlocksIntoTheSample) {
    Upload(0x30000, Sound(100, false));
    Create(2, 0x30000);
    // Sent before the start, which takes it up. 100 is cut down to 96, six whole blocks of 16
    // bytes.
    SampleAddrArg offset = {2, 100};
    Send(kOpIOP_SampleStartOffset, offset);
    SendInt(kOpIOP_SampleStart, 2);
    ASSERT_TRUE(RunUntil([&] { return !For(kOpEE_SampleAddr, 2).empty(); }, 20));
    // 100 bytes start at 96: the first report, before the voice moves, and the next a poll on.
    ASSERT_TRUE(RunUntil([&] { return For(kOpEE_SampleAddr, 2).size() >= 2; }, 20));
    EXPECT_EQ(For(kOpEE_SampleAddr, 2)[0].Int(4), 96);
    // A 5 ms poll is 240 samples at 48 kHz, and 240 x 16 / 28 gives 137 bytes, so the place is
    // about 233, give or take one and a half blocks.
    EXPECT_NEAR(For(kOpEE_SampleAddr, 2)[1].Int(4), 96 + 240 * 16 / 28, 24);
}

TEST_F(SampleLinkTest, WithoutAVoiceASampleWarnsAndEndsAtOnceAndAFullTableWarns) {
    Upload(0x30000, Sound(20, true));
    // The chain on: every voice without a core is one of core 1's 24.
    SendInt(kOpIOP_FXChain, 1);
    SynthConfig many = mConfig;
    // More entries than the 24 voices, so the voices run out at sample 25, before the table does
    // at sample 31.
    many.mMaxSamples = 30;
    Send(kOpIOP_Terminate);
    Run(20);
    Init(many);
    SendInt(kOpIOP_FXChain, 1);
    for (int id = 1; id <= 25; id++) {
        Create(id, 0x30000);
        SendInt(kOpIOP_SampleStart, id);
    }
    Run(20);
    EXPECT_NE(mConsole.find("WARNING: couldn't acquire voice for audio sample\n"), std::string::npos);
    EXPECT_EQ(For(kOpEE_SampleDone, 25).size(), 1u);
    EXPECT_TRUE(For(kOpEE_SampleAddr, 25).empty());
    EXPECT_TRUE(For(kOpEE_SampleDone, 24).empty()) << "the others loop on";
    // Samples 26 to 30 fill the table's 30 entries and 31 is one too many.
    for (int id = 26; id <= 31; id++) Create(id, 0x30000);
    Run(10);
    EXPECT_NE(mConsole.find("Sample: too many sample objects!\n"), std::string::npos);
    // With the table full and all 24 voices looping, sample 40 can play just on what sample 3
    // gives back.
    SendInt(kOpIOP_SampleDestroy, 3);
    Create(40, 0x30000);
    SendInt(kOpIOP_SampleStart, 40);
    Run(10);
    EXPECT_FALSE(For(kOpEE_SampleAddr, 40).empty()) << "the destroyed sample's entry and voice were free";
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(SampleLinkTest, TheMetersReportSilenceAsZeroAndAPlayingVoicesLevel) {
    SendInt(kOpIOP_Levels, 1);
    Run(150);
    std::vector<LinkMessage> levels = Of(kOpEE_Levels);
    ASSERT_GE(levels.size(), 2u) << "about every 64 ms";
    // Four words: the left and right mean, then the left and right peak.
    EXPECT_EQ(levels.back().mData.size(), 16u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(levels.back().Int(4 * i), 0) << i;
    EXPECT_NEAR((double)(levels[1].mCycle - levels[0].mCycle), (double)ClockMsToCycles(64), ClockMsToCycles(5));

    // 12 blocks are 336 samples, exactly seven periods of 48, so the sine runs on unbroken across
    // the loop.
    Upload(0x30000, Sound(12, true));
    Create(1, 0x30000);
    SampleVolPanArg left = {1, {0x7fff, -127}};
    Send(kOpIOP_SampleVolPan, left);
    SendInt(kOpIOP_SampleStart, 1);
    // Long enough for a report whose whole 64 ms fell after the start.
    Run(150);
    LinkMessage m = Of(kOpEE_Levels).back();
    // A 12,000 sine hard left: the left side's mean and peak, nothing on the right.
    EXPECT_GT(m.Int(0), 5000);
    EXPECT_GT(m.Int(8), 9000);
    EXPECT_GE(m.Int(8), m.Int(0));
    EXPECT_EQ(m.Int(4), 0);
    EXPECT_EQ(m.Int(12), 0);
    SendInt(kOpIOP_Levels, 0);
    // Lets the switch-off arrive before the count is taken; the 150 ms after it would otherwise
    // bring two more reports.
    Run(10);
    int n = Count(kOpEE_Levels);
    Run(150);
    EXPECT_EQ(Count(kOpEE_Levels), n);
}

TEST_F(SampleLinkTest, AnEffectSetWhileTheMetersRunRestartsTheirCapture) {
    SendInt(kOpIOP_Levels, 1);
    // Stops partway through the second 64 ms pass. Left alone, that pass would report about 28 ms
    // later, well short of the 60 asked for below.
    Run(100);
    // Core 1, mode 5, the left and right depth, delay and feedback.
    sceSdEffectAttr fx = {1, 5, 0x2000, 0x2000, 10, 20};
    Send(kOpIOP_FXAttr, fx);
    Run(1);
    uint64_t set = ClockCycles();
    Run(120);
    std::vector<LinkMessage> levels = Of(kOpEE_Levels);
    // Stays zero when no report follows the change; the loop takes the first one that does.
    uint64_t next = 0;
    for (const LinkMessage &m : levels)
        if (m.mCycle > set) {
            next = m.mCycle;
            break;
        }
    ASSERT_NE(next, 0u);
    EXPECT_GE(next - set, ClockMsToCycles(60)) << "a whole new pass first";
    // Core 1's effect: enabled, its area at the end of sound RAM, the depths as its return.
    EXPECT_EQ(Iop::sceSdGetCoreAttr(Iop::kSdAttrEffectEnable | 1), 1);
    // The last byte of the 2 MB of sound RAM.
    EXPECT_EQ(Iop::sceSdGetAddr(Iop::kSdAddrEffectEnd | 1), 0x1fffffu);
    EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreEffectVolL | 1), 0x2000);
    sceSdEffectAttr got;
    Iop::sceSdGetEffectAttr(1, &got);
    EXPECT_EQ(got.mode, 5);
    EXPECT_EQ(got.delay, 10);
    EXPECT_STREQ(SoundModuleFailure(), "");
}

TEST_F(SampleLinkTest, TheChainAndTheInputEffectTouchOnlyTheirMixerBits) {
    // A value with the two low bits clear and others set: the chain on gives 0x0ac8 | 3 = 0x0acb,
    // and off must bring back exactly 0x0ac8.
    Iop::sceSdSetParam(Iop::kSdCoreMixer | 1, 0x0ac8);
    SendInt(kOpIOP_FXChain, 1);
    Run(10);
    EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreMixer | 1), 0x0acb);
    SendInt(kOpIOP_FXChain, 0);
    InputFXArg input = {0, 1};
    Send(kOpIOP_InputFX, input);
    Run(10);
    EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreMixer | 1), 0x0ac8);
    // The input effect was sent for core 0 and sets bits 0x30 there, while core 1's mixer above
    // stays as it was.
    EXPECT_EQ(Iop::sceSdGetParam(Iop::kSdCoreMixer | 0) & 0x30, 0x30);
    // Core 2 is past the two the chip has, 0 and 1, so the module refuses it and stops.
    sceSdEffectAttr bad = {2, 0, 0, 0, 0, 0};
    Send(kOpIOP_FXParams, bad);
    Run(10);
    EXPECT_NE(std::string(SoundModuleFailure()).find("fx->core == 0 || fx->core == 1"), std::string::npos);
}

} // namespace
