// The bank the build makes from data/sfx: loaded as the game loads banks, played by name from
// a script.
#include "SoundTestSupport.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include <unistd.h>

namespace {

// The working directory belongs to the whole process, so it is changed before the base class sets
// up and put back after the base class is torn down; both then run with the built data as their
// root.
class DemoBankTest : public SoundTest {
protected:
    void SetUp() override {
        char cwd[1024];
        // If getcwd fails, the fallback "." makes the later chdir a change to the current
        // directory, which does nothing.
        mOldDir = getcwd(cwd, sizeof(cwd)) ? cwd : ".";
        // The built data is the data root, as when the game runs from it.
        ASSERT_EQ(chdir(ORV_BUILD_DATA_DIR), 0) << ORV_BUILD_DATA_DIR;
        SoundTest::SetUp();
    }
    void TearDown() override {
        SoundTest::TearDown();
        EXPECT_EQ(chdir(mOldDir.c_str()), 0);
    }
    int VoicesOf(const char *sample) {
        int n = 0;
        // The comparison adds 1 for each voice in the list playing that sample, so two voices of
        // one sample count as 2.
        for (TestVoice *v : TestVoice::sVoices) n += std::string(v->mSample->Name()) == sample;
        return n;
    }
    std::string mOldDir;
};

TEST_F(DemoBankTest, ItsSoundsPlayByNameFromAScript) {
    CaptureDebug out;
    TheSynth->LoadPexaBank(0, "sfx/demo_bank.pexa", false);
    ASSERT_TRUE(TheSynth->SlotDir(0));
    EXPECT_EQ(out.Text().find("Caching"), std::string::npos) << "the build made the cached forms";
    SynthSample *hum = TheSynth->Find<SynthSample>("hum.wav", true);
    EXPECT_EQ(hum->Data().GetFormat(), SampleData::kADPCM);
    EXPECT_EQ(hum->Data().NumSamples(), 22050);
    EXPECT_TRUE(hum->IsLooped());

    Run("{play_sfx hit (volume -3)}");
    // One play of hit starts two voices, one for each of its samples.
    EXPECT_EQ(VoicesOf("hit.wav"), 1);
    EXPECT_EQ(VoicesOf("thump.wav"), 1);

    SetSeconds(0);
    Run("{synth play_sequence menu_intro}");
    EXPECT_EQ(VoicesOf("click.wav"), 1);
    // Ending the voices, those of hit included, and running two frames empties the list, so the
    // counts below see new voices only.
    for (TestVoice *v : TestVoice::sVoices) v->End();
    Frame();
    Frame();
    EXPECT_TRUE(TestVoice::sVoices.empty());
    SetSeconds(0.3f);
    Frame();
    EXPECT_EQ(VoicesOf("chime.wav"), 1) << "after the pause, both layers";
    EXPECT_EQ(VoicesOf("rise.wav"), 1);

    Run("{synth play_sequence crowd_hit}");
    // The choice varies, so the test checks the sum: 1 + 0 or 0 + 1. Leftover hit or click voices
    // would spoil it.
    EXPECT_EQ(VoicesOf("hit.wav") + VoicesOf("click.wav"), 1) << "one of the two";
    EXPECT_EQ(out.Text().find("WARNING"), std::string::npos) << out.Text();
    Run("{synth stop_all_sfx}");
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_TRUE(TestVoice::sVoices.empty());
}

TEST_F(DemoBankTest, OnTheSilentSynthItsSequencesStillKeepTime) {
    // The silent synth's own samples: every play makes an instance without voices.
    Orv::Object::RegisterFactory(SynthSample::StaticClassName(), SynthSample::NewObject);
    TheSynth->LoadPexaBank(0, "sfx/demo_bank.pexa", false);
    SetSeconds(0);
    CaptureDebug out;
    Run("{play_sfx chime} {synth play_sequence menu_intro}");
    EXPECT_EQ(out.Text(), "");
    Sequence *intro = TheSynth->Find<Sequence>("menu_intro", true);
    Frame();
    EXPECT_FALSE(TheSynth->Find<Sfx>("chime", true)->IsPlaying());
    // The pause runs on the clock, which still stands at 0, so the sequence keeps its instance
    // although no voice is playing.
    EXPECT_EQ(intro->Insts().size(), 1) << "waiting out its pause";
    SetSeconds(0.3f);
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_TRUE(intro->Insts().empty());
}

} // namespace
