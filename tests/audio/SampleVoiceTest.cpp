/*
 * Tests the console's sound memory, the upload of samples into it and the voices that play from
 * there, against a fake sound module that records the messages it receives. The first fixture
 * starts the synth and measures the free memory; the second builds on it with samples and voices.
 * Uploads and messages advance only while frames run, so a test syncs a sample, runs frames until
 * it is loaded and only then asks for a voice. Voice IDs link the recorded messages, and the
 * reports coming back, to their voice.
 */
#include "ConsoleSynthSupport.h"
#include "audio/Adpcm.h"
#include "audio/SPUAlloc.h"
#include "audio/SampleInstEE.h"
#include "audio/SynthSamplePs.h"
#include <cstring>
#include <memory>

namespace {

// The console synth with the sound memory laid out afresh.
class SoundMemoryTest : public ConsoleSynthTest {
protected:
    // The free size is read after the synth has started and run two frames, so it is the baseline
    // that later counts are compared with.
    void SetUp() override {
        ConsoleSynthTest::SetUp();
        Start();
        Frames(2);
        SPUGetMemStats(mFree, mFragments);
    }
    void TearDown() override {
        // Blocks a test still holds are given back before the base class takes down its own
        // set-up.
        for (int a : mBlocks) SPUFree(a);
        ConsoleSynthTest::TearDown();
    }
    int Alloc(int bytes) {
        int a = SPUAlloc(bytes);
        // An address of 0 means the allocation failed, so there is nothing for TearDown to free.
        if (a) mBlocks.push_back(a);
        return a;
    }
    void Free(int a) {
        SPUFree(a);
        // The address is forgotten here, or TearDown would free the same block twice.
        mBlocks.erase(std::remove(mBlocks.begin(), mBlocks.end(), a), mBlocks.end());
    }
    int mFree = 0, mFragments = 0;
    std::vector<int> mBlocks;
};

TEST_F(SoundMemoryTest, SizesGoUpToWholeSixtyFourByteUnits) {
    EXPECT_EQ(mFragments, 1);
    // The sum 20,496 + 49,152 = 69,648 is rounded up to a multiple of 64, which gives 69,696 as
    // the lowest address handed out.
    const int bottom = (0x5010 + 24 * 2048 + 63) & ~63;
    EXPECT_EQ(mFree, 0x200000 - (131072 + 128) - bottom);
    struct Case {
        int bytes;
        int takes;
    } cases[] = {{0, 64}, {1, 64}, {64, 64}, {65, 128}, {2048, 2048}};
    // Each block must start where the previous one ended. Even a request for 0 bytes takes a unit,
    // so it gets an address of its own; the five cases take 2,368 bytes together.
    int at = bottom;
    for (const Case &c : cases) {
        EXPECT_EQ(Alloc(c.bytes), at) << c.bytes;
        at += c.takes;
    }
    int freeBytes, fragments;
    SPUGetMemStats(freeBytes, fragments);
    EXPECT_EQ(freeBytes, mFree - (at - bottom));
}

TEST_F(SoundMemoryTest, FreedNeighboursMergeIntoOneRange) {
    int a = Alloc(100), b = Alloc(100), c = Alloc(100);
    Free(b);
    int freeBytes, fragments;
    SPUGetMemStats(freeBytes, fragments);
    // Each request for 100 bytes takes 128. Freeing the middle block leaves a hole between a and
    // c, apart from the large free range above c.
    EXPECT_EQ(fragments, 2);
    Free(a);
    Free(c);
    SPUGetMemStats(freeBytes, fragments);
    EXPECT_EQ(fragments, 1);
    EXPECT_EQ(freeBytes, mFree);
    // The merged range is handed out from its start again.
    EXPECT_EQ(Alloc(300), a);
}

TEST_F(SoundMemoryTest, ExhaustedRangesStayAndFailuresAreNotedOnce) {
    NoticeCatcher notices;
    // The free size is already a multiple of 64, so rounding adds nothing and this one request
    // uses up the whole range.
    int all = Alloc(mFree);
    ASSERT_NE(all, 0);
    int freeBytes, fragments;
    SPUGetMemStats(freeBytes, fragments);
    EXPECT_EQ(freeBytes, 0);
    // The used-up range is still listed.
    EXPECT_EQ(fragments, 1);
    EXPECT_EQ(Alloc(64), 0);
    EXPECT_EQ(Alloc(64), 0);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "SPU allocation failed");
    // This address lies inside the allocated block; only the start of a block is accepted.
    EXPECT_FAILS_WITH(SPUFree(all + 64), "Bad address in SPUFree()");
}

// A console sample with ADPCM data of its own, `blocks` blocks at 22,050 Hz.
class SampleVoiceTest : public SoundMemoryTest {
protected:
    // Builds blocks of 16 bytes that hold 28 samples each, with a pattern that depends on the
    // block count. A copy stays in mData, because the sample gives up its own data once uploaded.
    // Sync only begins the upload: the caller has to run frames before the sample is loaded.
    SynthSamplePs *MakeSample(int blocks) {
        SynthSamplePs *s = Orv::Object::New<SynthSamplePs>();
        s->SetName(("sample" + std::to_string(mSamples.size())).c_str(), ObjectDir::sMainDir);
        std::vector<uint8_t> data(blocks * 16);
        for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 + blocks);
        // The second byte of a block holds its loop flags; clearing it keeps the pattern from
        // setting end or loop marks by chance.
        for (int b = 0; b < blocks; b++) data[b * 16 + 1] = 0;
        s->Data().Set(SampleData::kADPCM, blocks * 28, 22050, data.data(), (int)data.size());
        mSamples.emplace_back(s);
        mData.push_back(data);
        s->Sync(SynthSample::kSyncData);
        return s;
    }
    void TearDown() override {
        // Voices are destroyed before the samples they were made from, and both before the base
        // class finishes.
        mVoices.clear();
        mSamples.clear();
        SoundMemoryTest::TearDown();
    }
    // The sample must be loaded already, since NewInst returns null until then. The fixture owns
    // the voice until TearDown.
    SampleInstEE *Voice(SynthSamplePs *s) {
        SampleInstEE *v = dynamic_cast<SampleInstEE *>(s->NewInst());
        EXPECT_TRUE(v);
        mVoices.emplace_back(v);
        return v;
    }
    // Picks the messages of one operation that belong to this voice: their first integer is the
    // voice's ID.
    std::vector<FakeMessage> For(int op, const SampleInstEE *v) {
        std::vector<FakeMessage> out;
        for (const FakeMessage &m : Module().Of(op))
            if (m.Int(0) == v->ID()) out.push_back(m);
        return out;
    }
    std::vector<std::unique_ptr<SynthSamplePs>> mSamples;
    std::vector<std::unique_ptr<SampleInstEE>> mVoices;
    std::vector<std::vector<uint8_t>> mData;
};

TEST_F(SampleVoiceTest, AnUploadGoesUpInChunksEachAfterTheLastIsAcknowledged) {
    // 50,000 bytes: 20,480, 20,480 and 9,040.
    SynthSamplePs *s = MakeSample(3125);
    int addr = s->GetSPUAddr();
    ASSERT_NE(addr, 0);
    EXPECT_FALSE(s->IsLoaded());
    EXPECT_EQ(s->NewInst(), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    ASSERT_EQ(Module().mBankChunks.size(), 3u);
    EXPECT_EQ(Module().mBankChunks[0], std::make_pair(addr, 20480));
    EXPECT_EQ(Module().mBankChunks[1], std::make_pair(addr + 20480, 20480));
    EXPECT_EQ(Module().mBankChunks[2], std::make_pair(addr + 40960, 9040));
    std::vector<FakeMessage> chunks = Module().Of(kOpIOP_BankData);
    EXPECT_LT(chunks[0].mCycle, chunks[1].mCycle);
    EXPECT_LT(chunks[1].mCycle, chunks[2].mCycle);
    // The data is in sound memory, its end marked, and gone from the main processor.
    std::vector<uint8_t> expected = mData[0];
    // The last of the 3,125 blocks starts at byte 49,984. MakeSample left its flags at 0, so the
    // end mark must come from the upload.
    expected[49984 + 1] = kAdpcmLoopEnd;
    EXPECT_EQ(std::vector<uint8_t>(Module().mSoundRam.begin() + addr, Module().mSoundRam.begin() + addr + 50000), expected);
    EXPECT_FALSE(s->Data().Data());
    // 28 samples in 16 bytes are 1.75 samples a byte, or 1,750 when counting in milliseconds; the
    // length is about 3,968 ms.
    EXPECT_NEAR(s->LengthMs(), 50000 * 1750.0 / 22050, 0.01);
    EXPECT_FALSE(s->IsPolling());
}

TEST_F(SampleVoiceTest, WithoutAcknowledgementsTheNextChunkNeverGoes) {
    // The fake module now takes chunks without confirming them, so the first one stays pending and
    // holds back the rest.
    Module().mAckBank = false;
    SynthSamplePs *s = MakeSample(3125);
    Frames(10);
    EXPECT_EQ(Module().mBankChunks.size(), 1u);
    EXPECT_FALSE(s->IsLoaded());
    EXPECT_TRUE(SPUSendBusy());
}

TEST_F(SampleVoiceTest, SamplesUploadOneAfterAnotherAndASecondSyncPlacesTheDataAgain) {
    // 2,000 blocks are 32,000 bytes, which need two chunks; 100 blocks are 1,600 bytes and need
    // one. The third chunk is therefore the one for b.
    SynthSamplePs *a = MakeSample(2000), *b = MakeSample(100);
    ASSERT_TRUE(FramesUntil([&] { return a->IsLoaded() && b->IsLoaded(); }, 20));
    EXPECT_EQ(Module().mBankChunks.size(), 3u);
    EXPECT_EQ(Module().mBankChunks[2].first, b->GetSPUAddr());
    int freeBytes, fragments;
    SPUGetMemStats(freeBytes, fragments);
    // The data has to be set again because the first upload released it. The free size stays the
    // same afterwards, so the old place was given back.
    b->Data().Set(SampleData::kADPCM, 100 * 28, 22050, mData[1].data(), (int)mData[1].size());
    b->Sync(SynthSample::kSyncData);
    int freeAfter;
    SPUGetMemStats(freeAfter, fragments);
    EXPECT_EQ(freeAfter, freeBytes);
    ASSERT_TRUE(FramesUntil([&] { return b->IsLoaded(); }, 20));
    EXPECT_EQ(Module().mBankChunks.size(), 4u);
}

TEST_F(SampleVoiceTest, ALoopingSampleEndsOnARepeatingBlockAndMarksItsLoopStart) {
    SynthSamplePs *s = Orv::Object::New<SynthSamplePs>();
    mSamples.emplace_back(s);
    // Each loop setting reloads the (missing) file: the data comes after them.
    s->SetIsLooped(true);
    s->SetLoopStartSamp(100);
    std::vector<uint8_t> data(10 * 16, 0x11);
    // Where the encoder said the sound ends.
    data[6 * 16 + 1] = kAdpcmLoopEnd;
    s->Data().Set(SampleData::kADPCM, 280, 22050, data.data(), (int)data.size());
    s->Sync(SynthSample::kSyncData);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    const uint8_t *ram = Module().mSoundRam.data() + s->GetSPUAddr();
    for (int b = 0; b < 10; b++) {
        // The other end marks are gone; the last block ends and repeats.
        int before = b == 6 ? kAdpcmLoopEnd : 0x11;
        // Only the end and repeat bits are cleared in the earlier blocks; the other bits of the
        // flag byte carry over.
        int flags = b == 9 ? before | kAdpcmLoopEnd | kAdpcmLoopRepeat : before & ~(kAdpcmLoopEnd | kAdpcmLoopRepeat);
        // Sample 100 lies in block 3, which covers samples 84 to 111, so the loop start moves down
        // to the beginning of that block.
        if (b == 100 / 28) flags |= kAdpcmLoopStart;
        EXPECT_EQ(ram[b * 16 + 1], flags) << "block " << b;
    }
}

TEST_F(SampleVoiceTest, LengthsAreInWholeBlocksOfTwentyEightSamples) {
    SynthSamplePs *s = Orv::Object::New<SynthSamplePs>();
    mSamples.emplace_back(s);
    std::vector<uint8_t> data(16000, 0);
    s->Data().Set(SampleData::kADPCM, 28000, 32000, data.data(), (int)data.size());
    s->Sync(SynthSample::kSyncData);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    // 16,000 bytes are 1,000 blocks or 28,000 samples, which last 875 ms at 32,000 Hz.
    EXPECT_FLOAT_EQ(s->LengthMs(), 875);
}

TEST_F(SampleVoiceTest, AVoiceSendsItsSettingsInTheProtocolsUnits) {
    SynthSamplePs *s = MakeSample(100);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    SampleInstEE *v = Voice(s);
    // 1,600 bytes: starts at 800, at most 17 bytes before the end, never below 0.
    v->SetStartProgress(0.5f);
    v->SetStartProgress(1.0f);
    v->SetStartProgress(-0.5f);
    v->SetSpeed(1.2345f);
    // Read as decibels, this is a ratio of 1.5, chosen to lie above full volume.
    v->SetVolume(3.5218252f);
    v->SetPan(-1);
    v->SetFXCore(kFXCore1);
    Frames(2);
    std::vector<FakeMessage> created = For(kOpIOP_SampleCreate, v);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].Int(4), s->GetSPUAddr());
    EXPECT_EQ(created[0].Int(8), 22050);
    std::vector<FakeMessage> offsets = For(kOpIOP_SampleStartOffset, v);
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0].Int(4), 800);
    EXPECT_EQ(offsets[1].Int(4), 1583);
    EXPECT_EQ(offsets[2].Int(4), 0);
    // Speed travels in thousandths with the fraction cut off: 1.2345 becomes 1234.
    EXPECT_EQ(For(kOpIOP_SampleSpeed, v).back().Int(4), 1234);
    std::vector<FakeMessage> volpan = For(kOpIOP_SampleVolPan, v);
    // Volume and pan share one kind of message, with the volume at byte 4 and the pan at byte 6.
    // The checks count from the end because earlier ones may have been sent.
    ASSERT_GE(volpan.size(), 2u);
    // A ratio above 1 is full volume.
    EXPECT_EQ(volpan[volpan.size() - 2].Short(4), 32767);
    EXPECT_EQ(volpan.back().Short(6), -127);
    EXPECT_EQ(For(kOpIOP_SampleFX, v).back().Int(4), 1);
}

// The protected operations, reached as the base class reaches them.
class OpenVoice : public SampleInstEE {
public:
    using SampleInstEE::SampleInstEE;
    using SampleInstEE::SetSpeedImpl;
    using SampleInstEE::SetVolumeImpl;
};

TEST_F(SampleVoiceTest, VolumeRatiosAreClampedAndTruncated) {
    SynthSamplePs *s = MakeSample(100);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    std::unique_ptr<OpenVoice> v(new OpenVoice(s));
    // Messages recorded up to here are dropped, so that the list below holds just the three
    // volumes.
    Module().Clear();
    for (float ratio : {1.5f, -0.2f, 0.5f}) v->SetVolumeImpl(ratio);
    v->SetSpeedImpl(1.2345f);
    Frames(2);
    std::vector<int> volumes;
    for (const FakeMessage &m : Module().Of(kOpIOP_SampleVolPan)) volumes.push_back(m.Short(4));
    // 1.5 is held at 1 and -0.2 at 0; half of 32,767 is 16,383.5, which is cut to 16,383.
    EXPECT_EQ(volumes, (std::vector<int>{32767, 0, 16383}));
    EXPECT_EQ(Module().Of(kOpIOP_SampleSpeed).back().Int(4), 1234);
}

TEST_F(SampleVoiceTest, OffsetsAndDoneReportsApplyOnceAFrame) {
    SynthSamplePs *s = MakeSample(100);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    // With serving off, the test itself plays the module's part and makes the position and done
    // reports by hand.
    Module().mServe = false;
    SampleInstEE *v = Voice(s);
    v->Start();
    EXPECT_TRUE(v->IsPlaying());
    SampleInstEE::UpdateAddr(v->ID(), 800);
    EXPECT_FLOAT_EQ(v->GetProgress(), 0.5f);
    // At or past the end: not a position.
    SampleInstEE::UpdateAddr(v->ID(), 1600);
    EXPECT_FLOAT_EQ(v->GetProgress(), 0.5f);
    // A done report is only noted here. The voice counts as playing until the synth's next Poll
    // applies it.
    SampleInstEE::SetDone(v->ID());
    EXPECT_TRUE(v->IsPlaying());
    TheSynth->Poll();
    EXPECT_FALSE(v->IsPlaying());
    EXPECT_FALSE(v->IsPlaying());
}

TEST_F(SampleVoiceTest, ADoneReportForAVoiceThatIsGoneReachesNoOther) {
    SynthSamplePs *s = MakeSample(100);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    Module().mServe = false;
    // Held by the test instead of the fixture, so that it can be destroyed while its done report
    // still waits for a Poll.
    std::unique_ptr<SampleInstEE> gone(dynamic_cast<SampleInstEE *>(s->NewInst()));
    int id = gone->ID();
    gone->Start();
    SampleInstEE::SetDone(id);
    SampleInstEE::UpdateAddr(id, 400);
    gone.reset();
    SampleInstEE *v = Voice(s);
    // The new voice must not take over the old ID, or the waiting report would end it.
    EXPECT_NE(v->ID(), id);
    v->Start();
    TheSynth->Poll();
    TheSynth->Poll();
    EXPECT_TRUE(v->IsPlaying());
    EXPECT_FLOAT_EQ(v->GetProgress(), 0);
}

TEST_F(SampleVoiceTest, TheModulePlaysAVoiceToItsEndAndReportsItDone) {
    SynthSamplePs *s = MakeSample(200);
    ASSERT_TRUE(FramesUntil([&] { return s->IsLoaded(); }, 20));
    SampleInstEE *v = Voice(s);
    v->Start();
    // These two record whether the progress ever rose, which shows that positions arrived during
    // play and not just the final done report.
    float last = 0;
    bool moved = false;
    // 3,200 bytes at 12,600 a second: a quarter of a second.
    ASSERT_TRUE(FramesUntil(
        [&] {
            float p = v->GetProgress();
            moved = moved || p > last;
            last = p;
            return !v->IsPlaying();
        },
        60));
    EXPECT_TRUE(moved);
    FakeSample *played = Module().FindSample(v->ID());
    ASSERT_TRUE(played);
    EXPECT_EQ(played->mLength, 3200);
    EXPECT_EQ(played->mStarts, 1);
    // The voice ran out by itself, so no stop message may have been sent for it.
    EXPECT_EQ(For(kOpIOP_SampleStop, v).size(), 0u);
}

} // namespace
