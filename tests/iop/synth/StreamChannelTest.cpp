/*
 * Drives stream channels directly, without the module's message link: blocks are encoded, staged
 * in a channel, moved to its ring in sound memory by polls, and rendered into a memory sink. Time
 * is virtual and moves in steps of 5 ms, so waits are counted in steps and sound is checked by
 * output frame. The plain channel tests cover ring sizes, slot allocation, the end of a stream and
 * starvation. The slip tests compare the audible voice's start address with the clock voice's
 * position.
 */
#include "ModuleTestSupport.h"
#include "platform/Spu2TestSupport.h"
#include "platform/ee/ClockControl.h"
#include <memory>
#include <vector>

namespace {

using namespace SynthIop;

// A channel's data as a stream file's reader hands it over: 1 kHz at 48 kHz, byte 1 naming
// the channel, the last block marked when `end`.
std::vector<uint8_t> Blocks(int blocks, bool end, int channel = 0) {
    // A block holds 28 samples in 16 bytes, so 1,024 blocks are 28,672 samples and 16,384 bytes.
    std::vector<uint8_t> data = AdpcmEncode(Sine(blocks * 28, 48, 12000), 0);
    for (int b = 0; b < blocks; b++) AdpcmSetFlags(data, b, (uint8_t)channel);
    // Written after the loop because it replaces the last block's flag byte: channel 3 becomes
    // 0x83.
    if (end) AdpcmSetFlags(data, blocks - 1, (uint8_t)(0x80 | channel));
    return data;
}

// Owns the channels its tests make and captures the chip's output. All channels are polled
// together in the order they were made, so a parent made first is polled before its child.
class StreamChannelTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // Bit 0 of the register number picks the core, so this opens core 1's master volume; the
        // peak checks need it.
        Iop::sceSdSetParam(Iop::kSdCoreMasterVolL | 1, 0x3fff);
        Iop::sceSdSetParam(Iop::kSdCoreMasterVolR | 1, 0x3fff);
        Spu2AddSink(&mOut);
    }
    void TearDown() override {
        // The sink is a member of the fixture, so it is detached before the fixture goes, and the
        // channels are deleted while the module is still up.
        Spu2RemoveSink(&mOut);
        for (StreamChannel *c : mChannels) delete c;
        ModuleTest::TearDown();
    }
    StreamChannel *Make(int rate, bool slip) {
        StreamChannel *c = new StreamChannel(rate, slip);
        mChannels.push_back(c);
        return c;
    }
    void Feed(StreamChannel *c, std::vector<uint8_t> data) { c->SetData(data.data(), (int)data.size()); }
    // The channels' polls and the module's key writes, then 5 ms.
    void Step() {
        for (StreamChannel *c : mChannels) c->Poll();
        VoicePoll();
        // 5 ms is 240 output frames, or about 8.6 blocks at 48 kHz, which is how coarse any
        // position seen between steps is.
        ClockAdvance(kEeClockHz / 200);
    }
    // Tests `done` before each step, so a condition that already holds costs no time. On success
    // `done` runs twice, so a predicate with side effects must bear the extra call.
    template <class F> bool StepUntil(F done, int most) {
        for (int i = 0; i < most && !done(); i++) Step();
        return done();
    }
    // The output frame the chip renders next.
    size_t Now() {
        // Rendering is brought up to the present first; otherwise the count would lag behind the
        // virtual clock.
        Spu2Flush();
        return mOut.Count();
    }
    unsigned int StartAddr(const Voice *v) const {
        // The core sits in bit 0 and the voice number above it: voice 3 of core 1 gives 1 | 6 = 7.
        return Iop::sceSdGetAddr((unsigned short)(v->Core() | v->Index() << 1) | Iop::kSdVoiceStartAddr);
    }

    // Filled by Make and deleted in TearDown; a test must not delete a channel itself.
    std::vector<StreamChannel *> mChannels;
    MemorySink mOut;
};

struct RingCase {
    int rate, slipMs;
    bool slip;
    int buffers;
};

TEST_F(StreamChannelTest, RingsHoldTwiceTheLargestSlipInWholeBuffersPlusFour) {
    // Each side of the slip is cut to whole buffers before doubling. At 22050 Hz, 250 ms is 5,512
    // samples, or 1.5 buffers of 3,584, so the ring has 2 * 1 + 4 = 6. Without slip the
    // milliseconds are ignored and the ring has two.
    const RingCase cases[] = {{48000, 300, false, 2}, {48000, 300, true, 12}, {44100, 0, true, 4},
                              {32000, 250, true, 8},  {22050, 250, true, 6}};
    for (const RingCase &c : cases)
        EXPECT_EQ(StreamChannel::NumBuffersFor(c.rate, c.slip, c.slipMs), c.buffers) << c.rate << " " << c.slipMs;
}

TEST_F(StreamChannelTest, SlotsGoToTheFirstRunThatFitsAndAFailureShowsThePattern) {
    SynthReset();
    SynthConfig nine = {2, 8, 4, 9, 0, 250};
    Init(nine);
    unsigned int a = SPUAlloc(2), b = SPUAlloc(2), c = SPUAlloc(1);
    EXPECT_EQ(a, 0x5010u);
    EXPECT_EQ(c, 0x5010u + 4 * 2048);
    // Leaves a hole of two slots before the used one and a run of four after it, so six are free
    // but no five adjoin.
    SPUFree(b);
    char pattern[16];
    StreamChannelSlotPattern(pattern, sizeof(pattern));
    EXPECT_STREQ(pattern, "**..*....");
    EXPECT_HALTS_WITH(SPUAlloc(5), "no available SPU buffers");
    EXPECT_NE(mConsole.find("SPU allocation failure: 5 blocks requested\nFree buffer pattern: **..*....\n"),
              std::string::npos)
        << mConsole;
    // The refused request took no slots. Three do not fit the hole at slot 2, so they start at
    // slot 5.
    EXPECT_EQ(SPUAlloc(3), 0x5010u + 5 * 2048);
}

TEST_F(StreamChannelTest, ReceivedBlocksRepeatAndTheLastOneEndsTheStream) {
    StreamChannel *c = Make(48000, false);
    std::vector<uint8_t> data = Blocks(4, false, 3);
    c->SetLoops(data.data(), (int)data.size());
    // The repeat flag replaces the channel number 3 that the byte carried.
    for (int b = 0; b < 4; b++) EXPECT_EQ(data[b * 16 + 1], 0x02);
    EXPECT_FALSE(c->EndOfData());
    data = Blocks(2, true, 3);
    c->SetLoops(data.data(), (int)data.size());
    EXPECT_EQ(data[16 + 1], 0x02);
    EXPECT_TRUE(c->EndOfData());
    EXPECT_HALTS_WITH(c->SetLoops(data.data(), 20), "bytes % sizeof(VAGBlock) == 0");
}

TEST_F(StreamChannelTest, AStreamFillsItsRingPlaysItAndPadsTheEndWithSilence) {
    StreamChannel *c = Make(48000, false);
    // 16 KB: 1,024 blocks, 0.6 s.
    Feed(c, Blocks(1024, true));
    EXPECT_FALSE(c->NeedsData()) << "16 KB staged";
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kReady; }, 20));
    // Becoming ready took one full ring of two 2,048-byte buffers out of the staging memory.
    EXPECT_EQ(c->Staging().BytesReadable(), 16384 - 4096);
    size_t start = Now();
    c->Play();
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kFinished; }, 400));
    size_t end = Now();
    // Sound for the 0.6 s of data, then the silence the ring was padded with.
    EXPECT_GT(mOut.Peak(start + 480, start + 28000), 4000);
    // The data ends 28,672 frames after the start; the gap up to 29,500 allows for the delay
    // before the voice sounds.
    EXPECT_EQ(mOut.Peak(start + 29500, end), 0);
    EXPECT_GE(c->PlayedBlocks(), 1024);
    EXPECT_EQ(c->BytesNeeded(), 0) << "finished: nothing more is asked for";
}

TEST_F(StreamChannelTest, AStreamShorterThanItsRingStillBecomesReadyAndReachesItsEnd) {
    StreamChannel *c = Make(48000, false);
    // 64 blocks are 1,024 bytes, a quarter of the ring, and last 1,792 frames.
    Feed(c, Blocks(64, true));
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kReady; }, 10))
        << "the last 1 KB fills the ring with silence";
    size_t start = Now();
    c->Play();
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kFinished; }, 100));
    EXPECT_GT(mOut.Peak(start + 240, start + 1700), 4000) << "its 64 blocks are heard";
    EXPECT_EQ(mOut.Peak(start + 2000, Now()), 0);
}

TEST_F(StreamChannelTest, AStarvedChannelHoldsItsVoiceAndGoesOnWhenDataComes) {
    StreamChannel *c = Make(48000, false);
    // One and a half rings: enough to become ready, then dry after 10,752 samples, about 45 steps.
    Feed(c, Blocks(384, false));
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kReady; }, 20));
    c->Play();
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kSuspended; }, 100));
    Voice *v = c->AudibleVoice();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Pitch(), 0) << "frozen: no stale audio repeats";
    int held = c->PlayedBlocks();
    for (int i = 0; i < 10; i++) Step();
    EXPECT_EQ(c->PlayedBlocks(), held);
    Feed(c, Blocks(384, false));
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kPlaying; }, 10));
    // 4096 is the chip's pitch for 48 kHz, so the same voice resumes at full speed.
    EXPECT_EQ(v->Pitch(), 4096);
    for (int i = 0; i < 10; i++) Step();
    EXPECT_GT(c->PlayedBlocks(), held);
}

TEST_F(StreamChannelTest, ThePlayedBlocksNeverRunBackwardsWhileAFillWaits) {
    StreamChannel *c = Make(48000, false);
    Feed(c, Blocks(1024, false));
    ASSERT_TRUE(StepUntil([&] { return c->GetState() == StreamChannel::kReady; }, 20));
    c->Play();
    // A bank upload keeps the transfer channel busy for 300 ms: the voice laps the ring
    // several times while its next fill waits.
    static unsigned char bank[65536];
    int last = 0, laps = 0;
    for (int i = 0; i < 60; i++) {
        // Started again whenever it is idle and before the channels poll, so the upload gets the
        // transfer channel ahead of the ring's fill.
        if (!IsVoiceTransBusy()) Iop::sceSdVoiceTrans(1, 0, bank, 0x100000, sizeof(bank));
        Step();
        int played = c->PlayedBlocks();
        EXPECT_GE(played, last) << "poll " << i;
        // A ring is 256 blocks, so a lap counts when the total passes a multiple of 256.
        laps += played / 256 > last / 256;
        last = played;
    }
    EXPECT_GE(laps, 1);
    // 300 ms at 48 kHz is 514 blocks.
    EXPECT_NEAR(last, 514, 20);
}

class SlipTest : public StreamChannelTest {
protected:
    // A slip channel ready and playing, its clock voice's address read once.
    StreamChannel *Playing(int rate = 48000) {
        StreamChannel *c = Make(rate, true);
        EXPECT_TRUE(StepUntil(
            [&] {
                // A slip ring of ten buffers is 20 KB, more than the 16 KB staging memory holds,
                // so one feed cannot fill it and the predicate tops it up as room appears.
                if (c->Staging().BytesWriteable() >= 4096) Feed(c, Blocks(256, false));
                return c->GetState() == StreamChannel::kReady;
            },
            60));
        c->Play();
        EXPECT_EQ(c->AudibleVoice(), nullptr) << "silent until an offset is set";
        Step();
        Step();
        return c;
    }
    // The block of the clock voice's address as its channel last read it.
    unsigned int ClockBlock(StreamChannel *c) const { return c->PlayAddr() & ~15u; }
};

TEST_F(SlipTest, AnOffsetPlacesTheAudibleVoiceWholeBlocksFromTheClock) {
    StreamChannel *c = Playing();
    EXPECT_EQ(c->NumBuffers(), 10);
    // No step is taken until the last offset below, so the clock block stays put and the addresses
    // can be compared exactly.
    unsigned int clock = ClockBlock(c);
    c->SetSlipOffset(-28);
    ASSERT_TRUE(c->AudibleVoice());
    EXPECT_EQ(StartAddr(c->AudibleVoice()), clock - 16);
    c->SetSlipOffset(27);
    EXPECT_EQ(StartAddr(c->AudibleVoice()), clock) << "27 samples round to the same block";
    // Behind the ring's start it wraps to its end.
    c->SetSlipOffset(-(int)((clock - c->BaseAddr()) / 16 + 1) * 28);
    EXPECT_EQ(StartAddr(c->AudibleVoice()), c->BaseAddr() + 10 * 2048 - 16);
    // Set where the clock was just read, and keyed on at once: the offset heard is the one set,
    // as both voices move on together.
    c->Poll();
    c->SetSlipOffset(-560);
    Step();
    Step();
    EXPECT_NEAR(c->SlipOffset(), -560, 28);
    c->SlipStop();
    EXPECT_EQ(c->AudibleVoice(), nullptr);
}

TEST_F(SlipTest, AStereoPairSlipsToOnePlaceInBothRings) {
    // The left channel plays on, unfed, while the right one is made ready, so their clocks differ.
    StreamChannel *left = Playing(), *right = Playing();
    right->SetParentChannel(left);
    left->SetSlipOffset(-560);
    // -600 samples is more than 21 blocks and the parent's -560 is exactly 20, so equal places
    // show that the child took the parent's start and not its own offset. The parent has to be set
    // first.
    right->SetSlipOffset(-600);
    ASSERT_TRUE(left->AudibleVoice() && right->AudibleVoice());
    // Each ring has its own base, so the places are compared relative to it.
    EXPECT_EQ(StartAddr(right->AudibleVoice()) - right->BaseAddr(), StartAddr(left->AudibleVoice()) - left->BaseAddr());
    // Once the parent's start has reached the chip, the child goes by its own offset.
    Step();
    unsigned int clock = ClockBlock(right);
    right->SetSlipOffset(-28);
    EXPECT_EQ(StartAddr(right->AudibleVoice()), clock - 16);
}

TEST_F(SlipTest, SlipOnAChannelWithoutItStopsTheModule) {
    StreamChannel *c = Make(48000, false);
    EXPECT_HALTS_WITH(c->SlipStop(), "mSlipEnabled");
}

} // namespace
