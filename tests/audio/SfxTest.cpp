/*
 * Tests an effect and its mappings: a play makes an instance, which starts a voice for a mapping
 * whose sample can play, with the mapping's and the play's values combined. Instances are freed in
 * polls, so the tests run frames between ending a voice and checking the lists. Further tests
 * cover faders, envelope edits by script, saved records, the HUD's lines and the configuration
 * checks in Sfx::Init.
 */
#include "SoundTestSupport.h"
#include "obj/DirLoader.h"
#include "audio/Fader.h"
#include "audio/Pitch.h"
#include "audio/Sfx.h"
#include "audio/SfxInst.h"
#include "audio/SynthHud.h"
#include "utl/MemStream.h"
#include <array>

namespace {

class SfxTest : public SoundTest {
protected:
    // An effect in its own bank with one mapping per (volume, pan, transpose).
    Sfx *MakeSfx(const char *name, std::vector<std::array<float, 3>> maps, ObjectDir *dir = nullptr) {
        // Without a directory the effect goes to the main one, where scripts reach it by name; a
        // bank to be saved is passed in. The samples are named hit_0, hit_1 and so on, which later
        // checks look up.
        if (!dir) dir = ObjectDir::sMainDir;
        Sfx *sfx = Make<Sfx>(name, dir);
        int i = 0;
        for (auto &m : maps) {
            SynthSample *s = Make<SynthSample>(MakeString("%s_%d", name, i++), dir);
            sfx->Maps().push_back(SfxMap(sfx));
            SfxMap &map = sfx->Maps().back();
            map.SetSample(s);
            map.mVolume = m[0];
            map.mPan = m[1];
            map.mTranspose = m[2];
        }
        return sfx;
    }
};

TEST_F(SfxTest, EachMappingStartsAVoiceWithTheCombinedValues) {
    Sfx *sfx = MakeSfx("hit", {{-6, 0.5f, 12}, {-12, -1, -12}});
    sfx->Maps()[1].mFXCore = kFXCore1;
    // For the first mapping pan is 0.5 + 0.25 = 0.75, and the 24 semitones are two octaves, a
    // speed of 4. For the second pan is -1 + 0.25 = -0.75, and -12 + 12 semitones cancel to a
    // speed of 1.
    sfx->Play(-6, 0.25f, 12);
    ASSERT_EQ(TestVoice::sVoices.size(), 2u);
    TestVoice *a = TestVoice::sVoices[0], *b = TestVoice::sVoices[1];
    EXPECT_TRUE(a->mPlaying && b->mPlaying);
    EXPECT_EQ(a->mStarts, 1);
    // Volumes multiply, pans add, speeds multiply.
    EXPECT_TRUE(Near(a->mRatio, DbToRatio(-6) * DbToRatio(-6)));
    EXPECT_TRUE(Near(b->mRatio, DbToRatio(-6) * DbToRatio(-12)));
    EXPECT_TRUE(Near(a->mPanSum, 0.75f));
    EXPECT_TRUE(Near(b->mPanSum, -0.75f));
    EXPECT_TRUE(Near(a->mSpeed, 4.0f));
    EXPECT_TRUE(Near(b->mSpeed, 1.0f));
    EXPECT_EQ(a->mCore, kFXCoreNone);
    EXPECT_EQ(b->mCore, kFXCore1);
    // The faders join in at the first poll: -10 dB on the master.
    TheSynth->SetMasterVolume(-10);
    Frame();
    EXPECT_TRUE(Near(a->mRatio, DbToRatio(-6) * DbToRatio(-6) * DbToRatio(-10)));

    // Without pan and transpose the voices keep the mappings' own.
    sfx->Play(0, 0, 0);
    ASSERT_EQ(TestVoice::sVoices.size(), 4u);
    EXPECT_TRUE(Near(TestVoice::sVoices[2]->mPanSum, 0.5f));
    EXPECT_TRUE(Near(TestVoice::sVoices[2]->mSpeed, 2.0f));
    // The master is still at -10 dB, but no frame has run since this play, so its voice has the
    // mapping's -6 alone.
    EXPECT_TRUE(Near(TestVoice::sVoices[2]->mRatio, DbToRatio(-6)));
}

TEST_F(SfxTest, InstancesArePolledAndFreedWhenDone) {
    Sfx *sfx = MakeSfx("hit", {{0, 0, 0}, {0, 0, 0}});
    // A mapping without a sample plays no voice.
    sfx->Maps().push_back(SfxMap(sfx));
    EXPECT_FALSE(sfx->IsPolling());
    sfx->Play(0, 0, 0);
    EXPECT_EQ(TestVoice::sVoices.size(), 2u);
    EXPECT_TRUE(sfx->IsPlaying());
    EXPECT_TRUE(sfx->IsPolling());
    Frame();
    EXPECT_EQ(sfx->Insts().size(), 1);
    // One voice ending keeps the instance; the last one ending frees it at the next poll.
    TestVoice::sVoices[0]->End();
    Frame();
    EXPECT_EQ(sfx->Insts().size(), 1);
    TestVoice::sVoices[1]->End();
    // IsPlaying goes by the list of instances, not by the voices, so it stays true until the poll
    // empties the list.
    EXPECT_TRUE(sfx->IsPlaying()) << "until the poll";
    Frame();
    EXPECT_FALSE(sfx->IsPlaying());
    EXPECT_TRUE(TestVoice::sVoices.empty()) << "the voices went with the instance";
    EXPECT_FALSE(sfx->IsPolling());

    // Stopped instances stay listed until the next poll; unstarted ones go at the next poll.
    sfx->Play(0, 0, 0);
    sfx->Stop();
    EXPECT_EQ(sfx->Insts().size(), 1);
    EXPECT_EQ(Printed(Run("{hit num_insts}")), "1");
    Frame();
    EXPECT_FALSE(sfx->IsPlaying());
    sfx->MakeInst();
    Frame();
    EXPECT_FALSE(sfx->IsPlaying());

    // Pausing and the script messages.
    Run("{hit play}");
    ASSERT_EQ(TestVoice::sVoices.size(), 2u);
    TheSynth->PauseAllSfx(true);
    EXPECT_TRUE(TestVoice::sVoices[0]->mPaused);
    Run("{synth pause_all_sfx 0}");
    EXPECT_FALSE(TestVoice::sVoices[0]->mPaused);
    Run("{synth stop_all_sfx}");
    EXPECT_FALSE(TestVoice::sVoices[0]->mPlaying);
    Run("{hit add_map}");
    EXPECT_EQ(sfx->Maps().size(), 4u);
    // On the silent synth's own samples a play makes no voice and ends at once.
    Sfx *quiet = Make<Sfx>("quiet");
    // A SynthSample made directly is not the factory's TestSample, so the instance gets no voice.
    // It lives on the stack and the effect's mapping points to it, so the effect is deleted before
    // it goes out of scope.
    SynthSample plain;
    quiet->Maps().push_back(SfxMap(quiet));
    quiet->Maps().back().SetSample(&plain);
    quiet->Play(0, 0, 0);
    EXPECT_TRUE(quiet->IsPlaying());
    Frame();
    EXPECT_FALSE(quiet->IsPlaying());
    delete quiet;
}

TEST_F(SfxTest, AFadeReachesEveryVoiceWithinAFrame) {
    Sfx *sfx = MakeSfx("hit", {{0, 0, 0}});
    Fader *crowd = Make<Fader>("crowd");
    Run("{hit add_fader crowd}");
    Run("{hit add_fader crowd}");
    EXPECT_EQ(sfx->Faders().Faders().size(), 3) << "master, _default, crowd once";
    sfx->Play(0, 0, 0);
    sfx->Play(0, 0, 0);
    // Faders belong to the effect, so one fade has to reach the voices of both plays. Seven frames
    // outlast the fade of 100, and -20 dB is a ratio of 0.1.
    crowd->DoFade(-20, 100);
    for (int i = 0; i < 7; i++) Frame();
    for (TestVoice *v : TestVoice::sVoices) EXPECT_TRUE(Near(v->mRatio, DbToRatio(-20), 1e-3f));
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{hit add_fader hit}"), "obj");
#endif
    EXPECT_EQ(sfx->Faders().Faders().size(), 3);
}

TEST_F(SfxTest, EnvelopeEditsReachTheNextPlayOnly) {
    Sfx *sfx = MakeSfx("hit", {{0, 0, 0}});
    sfx->Play(0, 0, 0);
    TestVoice *first = TestVoice::sVoices[0];
    EXPECT_TRUE(Near(first->mAttack, 0.001f));
    // The path names the list, the index, the envelope and its key. A script edit has to make the
    // packed form stale, or a voice set up from it would get the old values.
    Run("{hit set (sfxmaps 0 adsr attack_rate) 0.5}");
    Run("{hit set (sfxmaps 0 adsr release_mode) 1}");
    EXPECT_FALSE(sfx->Maps()[0].mADSR.PackedValid()) << "the register form is made again";
    sfx->Play(0, 0, 0);
    EXPECT_TRUE(Near(TestVoice::sVoices[1]->mAttack, 0.5f));
    EXPECT_TRUE(Near(first->mAttack, 0.001f));
    EXPECT_EQ(Printed(Run("{hit get (sfxmaps 0 adsr attack_rate)}")), "0.50");
    EXPECT_EQ(Printed(Run("{hit get (sfxmaps 0 adsr release_mode)}")), "1");
    // The mapping keys and the list itself.
    Run("{hit set (sfxmaps 0 volume) -3}");
    Run("{hit set (sfxmaps 0 fx_core) 0}");
    Run("{hit insert (sfxmaps 1) 0}");
    EXPECT_EQ(sfx->Maps()[0].mVolume, -3.0f);
    EXPECT_EQ(sfx->Maps()[0].mFXCore, kFXCore0);
    EXPECT_EQ(Printed(Run("{hit size (sfxmaps)}")), "2");
    EXPECT_EQ(Printed(Run("{hit get (sfxmaps 0 sample)}")), "hit_0");
    Run("{hit remove (sfxmaps 1)}");
    EXPECT_EQ(sfx->Maps().size(), 1u);
}

TEST_F(SfxTest, RecordsRoundTripAndOlderOnesKeepTheDefaults) {
    ScratchDir scratch("synth_sfxrec");
    {
        ObjectDir bank;
        Sfx *sfx = MakeSfx("hit", {{-3, 0.5f, 2}, {-9, -0.5f, -2}}, &bank);
        sfx->Maps()[1].mFXCore = kFXCore0;
        sfx->Maps()[1].mADSR.SetReleaseRate(1.5f);
        ASSERT_TRUE(DirLoader::SaveObjects("bank.pexa", &bank));
    }
    ObjectDir *bank = DirLoader::LoadObjects(FilePath("bank.pexa"), nullptr, nullptr);
    ASSERT_TRUE(bank);
    Sfx *sfx = bank->Find<Sfx>("hit");
    ASSERT_TRUE(sfx);
    ASSERT_EQ(sfx->Maps().size(), 2u);
    EXPECT_EQ(sfx->Maps()[0].mSample.Ptr(), bank->Find<SynthSample>("hit_0"));
    EXPECT_EQ(sfx->Maps()[1].mVolume, -9.0f);
    EXPECT_EQ(sfx->Maps()[1].mPan, -0.5f);
    EXPECT_EQ(sfx->Maps()[1].mTranspose, -2.0f);
    EXPECT_EQ(sfx->Maps()[1].mFXCore, kFXCore0);
    EXPECT_TRUE(Near(sfx->Maps()[1].mADSR.GetReleaseRate(), 1.5f));
    delete bank;

    // Revision 2: the object header and the sample names, nothing else.
    ObjectDir dir;
    Sfx *old = MakeSfx("old", {}, &dir);
    SynthSample *s = Make<SynthSample>("s", &dir);
    MemStream m;
    // The record is the revision, the header, a count of 1 and one sample name. Volume, pan,
    // transpose, core and envelope are not in it and must come out as a new mapping has them.
    m << 2;
    Orv::Object().Save(m);
    m << 1 << "s";
    m.Seek(0, BinStream::kSeekBegin);
    old->Load(m);
    ASSERT_EQ(old->Maps().size(), 1u);
    const SfxMap &map = old->Maps()[0];
    EXPECT_EQ(map.mSample.Ptr(), s);
    EXPECT_EQ(map.mVolume, 0.0f);
    EXPECT_EQ(map.mPan, 0.0f);
    EXPECT_EQ(map.mTranspose, 0.0f);
    EXPECT_EQ(map.mFXCore, kFXCoreNone);
    EXPECT_TRUE(Near(map.mADSR.GetAttackRate(), ADSR().GetAttackRate()));
    EXPECT_TRUE(m.Eof());

    MemStream newer;
    // The refused load must leave the one mapping from before in place.
    newer << 5 << 0;
    newer.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    old->Load(newer);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Sfx"});
    EXPECT_EQ(old->Maps().size(), 1u);

    // A copy takes the mappings, not the instances.
    Sfx *copy = Make<Sfx>("copy", &dir);
    old->Play(0, 0, 0);
    copy->Copy(old, Orv::kCopyFull);
    EXPECT_EQ(copy->Maps().size(), 1u);
    EXPECT_EQ(copy->Maps()[0].mSample.Ptr(), s);
    EXPECT_FALSE(copy->IsPlaying());
    copy->Copy(old, Orv::kCopyMerge);
    EXPECT_EQ(copy->Maps().size(), 1u);
}

// Records the HUD's text lines.
class TextCanvas : public SynthHudCanvas {
public:
    virtual void DrawString(const char *text, const Vector2 &pos, const Orv::Color &c) {
        // The colour is folded into one number, so white, with 1 in each component, prints as 3.
        mLines.push_back(MakeString("%s %g %g %g", text, pos.x, pos.y, c.r + c.g + c.b));
    }
    virtual void DrawRect(const Orv::Rect &, const Orv::Color &) {}
    virtual void RegisterEndDraw(int (*)(int)) {}
    std::vector<std::string> mLines;
};

TEST_F(SfxTest, TheHudNamesTheEffectsPlaying) {
    TextCanvas canvas;
    TheSynthHudCanvas = &canvas;
    MakeSfx("hit", {{0, 0, 0}})->Play(0, 0, 0);
    MakeSfx("cheer", {{0, 0, 0}})->Play(0, 0, 0);
    Run("{synth toggle_hud}");
    // Newest first, a line of 12 pixels each, white, at x 100.
    EXPECT_EQ(SynthHudEndDraw(400), 376);
    EXPECT_EQ(canvas.mLines, (std::vector<std::string>{"cheer 100 388 3", "hit 100 376 3"}));
    // The canvas is a local, so the global pointer is cleared before it goes out of scope.
    TheSynthHudCanvas = nullptr;
}

TEST_F(SfxTest, ThreeDSettingsMustBePositive) {
    // The fixture has already started the synth; it is shut down so that Sfx::Init can run again
    // on changed settings.
    SynthTerminate();
    const char *keys[] = {"(sound_speed 340)", "(listener_radius 1)", "(distance_scale 1)"};
    const char *checks[] = {"gSoundSpeed > 0.0f", "gRadius > 0.0f", "gDistScale > 0.0f"};
    for (int i = 0; i < 3; i++) {
        std::string text = kSynthTestConfig;
        std::string key = keys[i];
        // Cuts the key at its space and gives it the value 0: (sound_speed 340) becomes
        // (sound_speed 0). The text is copied afresh in each pass, so one setting at a time is
        // wrong.
        text.replace(text.find(key), key.size(), key.substr(0, key.find(' ')) + " 0)");
        UseConfig(text.c_str());
#ifdef ORV_DEBUG
        EXPECT_FAILS_WITH(Sfx::Init(), checks[i]);
#else
        (void)checks;
        Sfx::Init();
#endif
    }
    // Puts back the working settings and a running synth for TearDown.
    UseConfig(kSynthTestConfig);
    SynthInit();
}

} // namespace
