/*
 * Tests sound banks from text to playback: a text bank is loaded into a numbered slot of TheSynth,
 * turned into effects, samples and sequences, saved as an object file, and loaded again by another
 * test step that plays it. The fixture writes the wave files and the main bank to a scratch
 * directory, and the tests add small banks of their own for single rules. Notices are compared as
 * whole lists where their order matters. The later tests cover lookup across slots, and the paths,
 * names and envelope modes that a bank may not use.
 */
#include "SoundTestSupport.h"
#include "obj/DirLoader.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"

namespace {

// Some entries are bad on purpose: a loop for a sample that no effect uses, a sequence whose
// effect is missing, and an unknown sequence type. The tests below count on these notices and on
// the numbers here, so an edit to this text changes their expected results.
const char *kOldBank = R"(
(sfx
   (hit (sample "wav/hit.wav") (volume 0.5) (pan 0) (transpose 0) (fx -1))
   (hit (sample "wav/tone.wav") (volume 1) (pan -1) (transpose 12) (fx 0))
   (hit (sample "wav/hit.wav") (volume 1) (pan 1) (transpose 0) (fx 1) (adsr 1 20 5 10 2 30 1 12))
   (click (sample "wav/click.wav") (volume 1) (pan 0) (transpose 0) (fx -1)))
(loops ("wav/tone.wav" 100) ("wav/click.wav" 10 50) ("wav/nothere.wav" 5))
(sequences
   (random_group_seq (name pick) (num_seqs 2)
      (children
         (sfx_seq (sfx hit) (volume (range 0.5 1.0)) (pan 0))
         (sfx_seq (name soft_click) (sfx click) (volume 0.5) (pan {random -1 1}) (transpose 2))))
   (serial_group_seq (name intro)
      (children
         (sfx_seq (sfx click) (volume 1) (pan 0))
         (wait_seq (name pause) (secs 0.5))
         (vol_mod_seq (wrapped (sfx_seq (name wrapped_hit) (sfx hit) (volume 1) (pan 0))))))
   (sfx_seq (name lost) (sfx missing) (volume 1) (pan 0))
   (loop_mod_seq (wrapped (bogus_seq (name x)))))
)";

// Gives each test the wave files and the text bank on disk, with tone lengths that differ (300,
// 400 and 100 samples) so that a loaded sample can be told apart by its size.
class BankTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        mScratch.reset(new ScratchDir("synth_banks"));
        mScratch->Write("sfx/wav/hit.wav", ToneWav(300));
        mScratch->Write("sfx/wav/tone.wav", ToneWav(400));
        mScratch->Write("sfx/wav/click.wav", ToneWav(100));
        mScratch->Write("sfx/old.dta", kOldBank);
    }
    void TearDown() override {
        // The base class is torn down while the scratch directory still exists; the files go
        // afterwards.
        SoundTest::TearDown();
        mScratch.reset();
    }
    std::unique_ptr<ScratchDir> mScratch;
};

TEST_F(BankTest, OldTextBanksBecomeTheSameObjects) {
    NoticeCatcher notices;
    CaptureDebug out;
    Run("{synth load_bta 1 \"sfx/old.dta\"}");
    ObjectDir *bank = TheSynth->SlotDir(1);
    ASSERT_TRUE(bank);
    // The order follows the loading: loops are matched before sequences are built. Each bad entry
    // gives a notice and the rest of the bank still loads.
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"loop not set for nothere.wav", "couldn't find sfx missing",
                                                           "can't load sequence of type bogus_seq"}));

    // Three elements of one name are one effect with three mappings, samples shared by name.
    Sfx *hit = bank->Find<Sfx>("hit");
    ASSERT_TRUE(hit);
    ASSERT_EQ(hit->Maps().size(), 3u);
    SynthSample *hitWav = bank->Find<SynthSample>("hit.wav");
    EXPECT_EQ(hit->Maps()[0].mSample.Ptr(), hitWav);
    EXPECT_EQ(hit->Maps()[2].mSample.Ptr(), hitWav);
    EXPECT_EQ(hitWav->Data().NumSamples(), 300) << "the file next to the bank, loaded at once";
    // Text banks give volume as a ratio, while the mapping holds decibels: 20 * log10(0.5) is
    // about -6.02.
    EXPECT_TRUE(Near(hit->Maps()[0].mVolume, -6.0206f, 1e-3f));
    EXPECT_EQ(hit->Maps()[1].mPan, -1.0f);
    EXPECT_EQ(hit->Maps()[1].mTranspose, 12.0f);
    EXPECT_EQ(hit->Maps()[1].mFXCore, kFXCore0);
    // The eight register values come back out of the envelope.
    ADSR adsr = hit->Maps()[2].mADSR;
    adsr.SyncPacked();
    EXPECT_EQ(adsr.Packed().GetAttackMode(), Ps2ADSR::kAttackExp);
    EXPECT_EQ(adsr.Packed().GetAttackRate(), 20u);
    EXPECT_EQ(adsr.Packed().GetDecayRate(), 5u);
    EXPECT_EQ(adsr.Packed().GetSustainLevel(), 10u);
    EXPECT_EQ(adsr.Packed().GetSustainMode(), Ps2ADSR::kSustainLinDec);
    EXPECT_EQ(adsr.Packed().GetSustainRate(), 30u);
    EXPECT_EQ(adsr.Packed().GetReleaseMode(), Ps2ADSR::kReleaseExp);
    EXPECT_EQ(adsr.Packed().GetReleaseRate(), 12u);

    // Loops: a two-node element loops to the end.
    SynthSample *tone = bank->Find<SynthSample>("tone.wav");
    EXPECT_TRUE(tone->IsLooped());
    EXPECT_EQ(tone->LoopStartSamp(), 100);
    // -1 stands for the end of the sample, as the text gives no second number.
    EXPECT_EQ(tone->LoopEndSamp(), -1);
    SynthSample *click = bank->Find<SynthSample>("click.wav");
    EXPECT_EQ(click->LoopStartSamp(), 10);
    EXPECT_EQ(click->LoopEndSamp(), 50);

    // Sequences: ranges in dB, wrappers replaced by what they wrap, unnamed ones counted.
    RandomGroupSeq *pick = bank->Find<RandomGroupSeq>("pick");
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->GetNumSimul(), 2);
    ASSERT_EQ(pick->Children().size(), 2);
    SfxSeq *first = dynamic_cast<SfxSeq *>(pick->Children().front());
    ASSERT_TRUE(first);
    // This child has no name in the text, so it is given one that begins with the eight letters of
    // "Sequence".
    EXPECT_EQ(std::string(first->Name()).substr(0, 8), "Sequence");
    EXPECT_EQ(first->GetSfx(), hit);
    // The ends are converted to decibels first and averaged after: 0.5 to 1.0 becomes -6.02 to 0,
    // so the middle is -3.01 and the spread, half the width, is 3.01. Averaging the ratios first
    // would give a different middle.
    EXPECT_TRUE(Near(first->GetAvgVolume(), -3.0103f, 1e-3f));
    EXPECT_TRUE(Near(first->GetVolSpread(), 3.0103f, 1e-3f));
    SfxSeq *soft = bank->Find<SfxSeq>("soft_click");
    EXPECT_TRUE(Near(soft->GetAvgVolume(), -6.0206f, 1e-3f));
    EXPECT_EQ(soft->GetVolSpread(), 0.0f);
    // The pan is written as a random command from -1 to 1, and it is kept as a range with middle 0
    // and spread 1 instead of being rolled once at load.
    EXPECT_EQ(soft->GetAvgPan(), 0.0f);
    EXPECT_EQ(soft->GetPanSpread(), 1.0f);
    EXPECT_EQ(soft->GetAvgTranspose(), 2.0f);
    SerialGroupSeq *intro = bank->Find<SerialGroupSeq>("intro");
    ASSERT_EQ(intro->Children().size(), 3);
    // The vol_mod_seq itself leaves no object in the group; the effect sequence inside it takes
    // its place as third child.
    EXPECT_EQ(intro->Children().back(), bank->Find<SfxSeq>("wrapped_hit"));
    EXPECT_EQ(bank->Find<WaitSeq>("pause")->AvgWaitSeconds(), 0.5f);
    // A missing effect does not drop the sequence: it stays in the bank with no effect to play.
    EXPECT_EQ(bank->Find<SfxSeq>("lost")->GetSfx(), nullptr);
    EXPECT_EQ(bank->Find<Orv::Object>("x", false), nullptr);
    EXPECT_FALSE(TheLoadMgr.EditMode()) << "edit mode back as it was";
}

TEST_F(BankTest, ASavedBankPlaysTheSameSoundsByName) {
    {
        CaptureDebug out;
        NoticeCatcher notices;
        TheSynth->LoadBtaBank(0, "sfx/old.dta");
    }
    ASSERT_TRUE(DirLoader::SaveObjects("sfx/old.pexa", TheSynth->SlotDir(0)));
    // The slot is emptied and a different one is used for the reload, so what plays below must
    // come from the saved file.
    TheSynth->UnloadBank(0);
    EXPECT_EQ(TheSynth->SlotDir(0), nullptr);
    TheSynth->LoadPexaBank(2, "sfx/old.pexa", false);
    ASSERT_TRUE(TheSynth->SlotDir(2));

    Run("{play_sfx hit (volume -6) (transpose 12)}");
    // One voice for each of the three mappings of the effect.
    ASSERT_EQ(TestVoice::sVoices.size(), 3u);
    EXPECT_EQ(TestVoice::sVoices[0]->mSample->Data().NumSamples(), 300) << "the data came back from the files";
    // The decibels of the call and of the mapping add up, which multiplies the ratios: about 0.501
    // for -6 dB times the mapping's 0.5 is about 0.25.
    EXPECT_TRUE(Near(TestVoice::sVoices[0]->mRatio, DbToRatio(-6) * 0.5f, 1e-3f));
    // Transpositions add: 12 from the call and 12 from the mapping make 24 semitones, two octaves,
    // so the speed is 2 * 2 = 4.
    EXPECT_TRUE(Near(TestVoice::sVoices[1]->mSpeed, 4.0f));
    Run("{stop_sfx hit}");
    for (TestVoice *v : TestVoice::sVoices) EXPECT_FALSE(v->mPlaying);
    // Stopping only ends the playing; the voices are released on the next frame.
    Frame();
    EXPECT_TRUE(TestVoice::sVoices.empty());

    // The serial sequence: the click, half a second, the wrapped hit.
    SetSeconds(0);
    Run("{synth play_sequence intro (volume -3)}");
    ASSERT_EQ(TestVoice::sVoices.size(), 1u);
    EXPECT_EQ(std::string(TestVoice::sVoices[0]->mSample->Name()), "click.wav");
    // The test voice has to be ended by hand. The frames before the clock moves let the sequence
    // go on to its wait, so that 0.6 s is past the half second; a wait begun only at 0.6 s would
    // still be running at the check below.
    TestVoice::sVoices[0]->End();
    Frame();
    Frame();
    SetSeconds(0.6f);
    Frame();
    EXPECT_EQ(TestVoice::sVoices.size(), 3u) << "the hit's three mappings";
    Run("{synth stop_all_sfx}");
    // The stop takes effect over the following frames, after which neither a voice nor a running
    // instance of the sequence may be left.
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_TRUE(TestVoice::sVoices.empty());
    EXPECT_TRUE(TheSynth->Find<Sequence>("intro", false)->Insts().empty());
}

TEST_F(BankTest, SlotsAreSearchedInOrder) {
    ObjectDir low, high;
    low.Reserve(64, 1024);
    high.Reserve(64, 1024);
    {
        Sfx *a = Make<Sfx>("hit", &low);
        Sfx *b = Make<Sfx>("hit", &high);
        Make<Sfx>("sting", &high);
        // A plain object with the same name as an effect in the other bank, placed in the lower
        // slot to stand in the way of the search.
        Orv::Object *plain = new Orv::Object;
        plain->SetName("sting", &low);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(DirLoader::SaveObjects("low.pexa", &low));
        ASSERT_TRUE(DirLoader::SaveObjects("high.pexa", &high));
    }
    // The higher slot is loaded first, so finding the effect in slot 1 shows that the slot number
    // decides and not the order of loading.
    TheSynth->LoadPexaBank(2, "high.pexa", false);
    TheSynth->LoadPexaBank(1, "low.pexa", false);
    EXPECT_EQ(TheSynth->Find<Sfx>("hit", false)->Dir(), TheSynth->SlotDir(1)) << "the lower slot first";
    EXPECT_EQ(TheSynth->Find<Sfx>("sting", false)->Dir(), TheSynth->SlotDir(2))
        << "another class of the name does not hide it";
    // Asked for by the base class, the plain object does match, so the lower slot wins again.
    EXPECT_EQ(TheSynth->Find<Orv::Object>("sting", false)->Dir(), TheSynth->SlotDir(1));
    EXPECT_EQ(TheSynth->Find<Sequence>("hit", false), nullptr);
}

TEST_F(BankTest, BankNamesFromDataStayInsideTheDataRoot) {
    CaptureDebug out;
    {
        NoticeCatcher quiet;
        TheSynth->LoadBtaBank(1, "sfx/old.dta");
    }
    // Kept to show that a refused name is turned down before the slot's current bank is given up.
    ObjectDir *before = TheSynth->SlotDir(1);
    ASSERT_TRUE(before);
    // One path climbs out with "..", the other is absolute.
    const char *refused[] = {"{synth load_bta 1 \"../../etc/bank.dta\"}", "{synth load_bta 1 \"/etc/bank.dta\"}"};
    for (const char *script : refused) {
        NoticeCatcher notices;
        Run(script);
        ASSERT_EQ(notices.Notices().size(), 1u) << script;
        EXPECT_NE(notices.Notices()[0].find("outside the data root"), std::string::npos) << notices.Notices()[0];
        EXPECT_EQ(TheSynth->SlotDir(1), before) << "the slot keeps its bank";
    }
    NoticeCatcher notices;
    TheSynth->LoadPexaBank(1, "../outside.pexa", true);
    EXPECT_EQ(TheSynth->SlotDir(1), before);
    EXPECT_TRUE(TheSynth->IsBankLoaded(1));
    EXPECT_EQ(notices.Notices().size(), 1u);

    EXPECT_FAILS_WITH(TheSynth->LoadBtaBank(0, "sfx/none.dta"), "Couldn't read bank: sfx/none.dta");
    // The file can be read but has no sequences list. The list must be present even when it is
    // empty, as in the small banks of the tests below.
    mScratch->Write("sfx/partial.dta", "(sfx) (loops)");
    EXPECT_FAILS_WITH(TheSynth->LoadBtaBank(0, "sfx/partial.dta"), "Couldn't find 'sequences' in array");
}

TEST_F(BankTest, AnEnvelopeModeThatIsNoneOfItsValuesIsRefusedAsARateIs) {
    // All the rates and levels here are valid, so the mode alone can fail. Cutting a mode down to
    // its bits would hide the mistake: sustain mode 8 in three bits would become 0, a valid mode.
    const struct {
        const char *adsr;
        const char *text;
    } cases[] = {
        {"(adsr 7 1 1 1 0 1 0 1)", "attackMode == Ps2ADSR::kAttackLinear || attackMode == Ps2ADSR::kAttackExp"},
        {"(adsr 0 1 1 1 1 1 0 1)", "sustainMode == Ps2ADSR::kSustainLinInc"},
        {"(adsr 0 1 1 1 8 1 0 1)", "sustainMode == Ps2ADSR::kSustainLinInc"},
        {"(adsr 0 1 1 1 0 1 7 1)", "releaseMode == Ps2ADSR::kReleaseLinear || releaseMode == Ps2ADSR::kReleaseExp"},
        {"(adsr -1 1 1 1 0 1 0 1)", "attackMode"},
    };
    for (const auto &c : cases) {
        // The file is written anew for each case, with the envelope spliced in as the last item of
        // a single mapping.
        mScratch->Write("sfx/env.dta", std::string("(sfx (hit (sample \"wav/hit.wav\") (volume 1) (pan 0) (transpose 0) (fx -1) ") +
                                           c.adsr + "))\n(loops)\n(sequences)\n");
        EXPECT_FAILS_WITH(TheSynth->LoadBtaBank(0, "sfx/env.dta"), c.text);
    }
    // Every mode of each: the envelope takes it.
    mScratch->Write("sfx/env.dta", "(sfx (hit (sample \"wav/hit.wav\") (volume 1) (pan 0) (transpose 0) (fx -1) "
                                   "(adsr 1 20 5 10 6 30 1 12)))\n(loops)\n(sequences)\n");
    NoticeCatcher notices;
    TheSynth->LoadBtaBank(0, "sfx/env.dta");
    EXPECT_TRUE(notices.Notices().empty());
    Sfx *hit = TheSynth->SlotDir(0)->Find<Sfx>("hit");
    ASSERT_TRUE(hit);
    ASSERT_EQ(hit->Maps().size(), 1u);
    // Mode 6 in the text is kSustainExpDec.
    EXPECT_EQ(hit->Maps()[0].mADSR.GetSustainMode(), Ps2ADSR::kSustainExpDec);
}

TEST_F(BankTest, AnEffectWhoseSampleHasNoFileNameIsRefused) {
    mScratch->Write("sfx/nameless.dta", R"(
(sfx
   (a (sample "") (volume 1) (pan 0) (transpose 0) (fx -1))
   (b (sample "wav/") (volume 1) (pan 0) (transpose 0) (fx -1))
   (b (sample "wav/hit.wav") (volume 1) (pan 0) (transpose 0) (fx -1)))
(loops)
(sequences))");
    NoticeCatcher notices;
    TheSynth->LoadBtaBank(0, "sfx/nameless.dta");
    // One sample has no path at all, the other only a folder; the notice names the effect and
    // quotes the path as it was written.
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"sfx a: no sample file in \"\"", "sfx b: no sample file in \"wav/\""}));
    ObjectDir *bank = TheSynth->SlotDir(0);
    ASSERT_TRUE(bank);
    // The refused mapping is left out; a bank holds no sample without a name.
    ASSERT_TRUE(bank->Find<Sfx>("a"));
    EXPECT_TRUE(bank->Find<Sfx>("a")->Maps().empty());
    // Only the mapping with the bad path is dropped: the second element named b still adds its own
    // to the same effect.
    ASSERT_EQ(bank->Find<Sfx>("b")->Maps().size(), 1u);
    EXPECT_EQ(bank->Find<Sfx>("b")->Maps()[0].mSample.Ptr(), bank->Find<SynthSample>("hit.wav"));
}

TEST_F(BankTest, ANameTakenByAnotherObjectOfTheBankIsRefused) {
    // The file has no extension, so the sample, named after the last part of its path, would get
    // the same name as the effect that uses it.
    mScratch->Write("sfx/wav/hit", ToneWav(100));
    mScratch->Write("sfx/taken.dta", R"(
(sfx
   (hit (sample "wav/hit") (volume 1) (pan 0) (transpose 0) (fx -1))
   ("" (sample "wav/hit.wav") (volume 1) (pan 0) (transpose 0) (fx -1))
   (click (sample "wav/click.wav") (volume 1) (pan 0) (transpose 0) (fx -1)))
(loops)
(sequences
   (wait_seq (name click) (secs 1))
   (wait_seq (name pause) (secs 1))
   (wait_seq (name pause) (secs 2))))");
    NoticeCatcher notices;
    TheSynth->LoadBtaBank(0, "sfx/taken.dta");
    // The effect gets its name before its sample is made, so the first notice is about the sample.
    // Names are shared across classes, which is why a wait_seq cannot be called click while an
    // effect is.
    EXPECT_EQ(notices.Notices(), (std::vector<std::string>{"hit already names a Sfx in the bank",
                                                           "a Sfx of the bank has no name",
                                                           "click already names a Sfx in the bank",
                                                           "pause already names a WaitSeq in the bank"}));
    ObjectDir *bank = TheSynth->SlotDir(0);
    ASSERT_TRUE(bank);
    // What came first keeps its name; nothing was made that no bank holds.
    EXPECT_TRUE(bank->Find<Sfx>("hit")->Maps().empty());
    // The effect called click is untouched by the sequence that asked for its name.
    EXPECT_EQ(bank->Find<Sfx>("click")->Maps().size(), 1u);
    ASSERT_TRUE(bank->Find<WaitSeq>("pause"));
    // One second belongs to the first pause; 2 would mean that the refused one had replaced it.
    EXPECT_EQ(bank->Find<WaitSeq>("pause")->AvgWaitSeconds(), 1.0f);
}

} // namespace
