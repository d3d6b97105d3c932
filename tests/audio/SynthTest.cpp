/*
 * Tests the parts of Synth that need no sound hardware: start-up and shutdown, script messages,
 * bank slots, fades, muting, configuration and the HUD. SilentSynthTest starts the null synth for
 * each test, and most of its checks go through script text given to Run. Tests that change the
 * configuration or bring their own synth use SynthTest directly, so that nothing has started
 * before they are ready. RecordingSynth and RecordingCanvas write down calls as text, which lets a
 * test compare order and values in one list.
 */
#include "SynthTestSupport.h"
#include "obj/DirLoader.h"
#include "support/Capture.h"
#include "support/Failure.h"
#include "audio/Fader.h"
#include "audio/FaderGroup.h"
#include "audio/MicNull.h"
#include "audio/StreamNull.h"
#include "audio/SynthHud.h"
#include <memory>
#include <sstream>

namespace {

// The base SetUp has to run first, as it installs the configuration and the main directory that
// SynthInit uses. SynthTest::TearDown ends the synth if a test has left it running.
class SilentSynthTest : public SynthTest {
protected:
    void SetUp() override {
        SynthTest::SetUp();
        SynthInit();
    }
};

TEST_F(SilentSynthTest, StartsFromItsConfiguration) {
    ASSERT_TRUE(TheSynth);
    // The synth is an object named "synth" in the main directory, the name that the scripts below
    // address.
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("synth", false), TheSynth);
    EXPECT_FALSE(TheSynth->Fail());
    EXPECT_EQ(TheSynth->GetNumMics(), 2);
    // With two microphones configured, 1 is the highest valid index.
    ASSERT_TRUE(TheSynth->GetMic(1));
    EXPECT_TRUE(TheSynth->GetMic(1)->IsConnected());
    EXPECT_EQ(TheSynth->GetNumBankSlots(), 3);
    EXPECT_EQ(TheSynth->GetMasterVolume(), 0.0f);
    EXPECT_FALSE(TheSynth->Muted());
    EXPECT_FALSE(TheSynth->HudShown());
    std::unique_ptr<Orv::Object> fader(Orv::Object::NewObject(Symbol("SynFader")));
    EXPECT_TRUE(dynamic_cast<Fader *>(fader.get())) << "the fader class is made by name";
    std::unique_ptr<Stream> s(TheSynth->NewStream("songs/x/x", 0, 0));
    EXPECT_TRUE(dynamic_cast<StreamNull *>(s.get()));
#ifdef ORV_DEBUG
    // A second start is refused while a synth exists.
    EXPECT_FAILS_WITH(SynthInit(), "!TheSynth");
#endif
}

TEST_F(SilentSynthTest, AnswersItsMessages) {
    // The cases share one synth and run in order. The second reads back the volume set by the
    // first, and the two toggle_hud calls cancel each other out. A null microphone is never
    // running, so is_mic_running 1 answers 0 even right after start_mic 1.
    const struct {
        const char *script;
        const char *answer;
    } cases[] = {
        {"{synth set_master_vol -12}", "0"},
        {"{synth master_vol}", "-12.00"},
        {"{synth start_mic 1}", "0"},
        {"{synth is_mic_running 1}", "0"},
        {"{synth stop_mic 0}", "0"},
        {"{synth set_mic_volume -3}", "0"},
        {"{synth set_fx ((chain 0) (core_0 (mode 1) (volume 0) (delay 0) (feedback 0))"
         " (core_1 (mode 2) (volume 0) (delay 0) (feedback 0)))}",
         "0"},
        {"{synth set_fx_vol 1 -6}", "0"},
        {"{synth stop_all_sfx}", "0"},
        {"{synth pause_all_sfx 1}", "0"},
        {"{synth pause_all_sfx 0}", "0"},
        {"{synth unload_bank 2}", "0"},
        {"{synth get_sample_mem main 1}", "0"},
        // 8 stream buffers of 2 KB, the fixed areas and core 0's effect work area for mode 0.
        {"{synth spu_overhead}", "168080"},
        {"{synth toggle_hud}", "0"},
        {"{synth toggle_hud}", "0"},
    };
    for (auto &c : cases) EXPECT_EQ(Printed(Run(c.script)), c.answer) << c.script;
    // The table compares printed text only, so the types of the answers are checked separately.
    EXPECT_EQ(Run("{synth master_vol}").Type(), kDataFloat);
    EXPECT_EQ(Run("{synth is_mic_running 0}").Type(), kDataInt);
    EXPECT_FALSE(TheSynth->HudShown());
    // 16384 + 20496 + 128 + 131072 = 168080, the number the script printed above.
    EXPECT_EQ(TheSynth->GetSPUOverhead(), 8 * 2048 + 20496 + 128 + 131072);
}

TEST_F(SilentSynthTest, SoundsByNameWarnWhenNoBankHasThem) {
    CaptureDebug out;
    // Playing or stopping an unknown sound answers 0 and warns, so a missing bank does not stop
    // the program. Only find, further down, treats a missing name as a failure.
    EXPECT_EQ(Printed(Run("{play_sfx crowd_cheer (volume -3) (transpose 2)}")), "0");
    EXPECT_EQ(Printed(Run("{stop_sfx crowd_cheer}")), "0");
    EXPECT_EQ(Printed(Run("{synth play_sequence intro_seq (pan 0.5)}")), "0");
    EXPECT_EQ(out.Text(), "WARNING: Sfx not found: crowd_cheer\n"
                          "WARNING: Sfx not found: crowd_cheer\n"
                          "WARNING: Sequence not found: intro_seq\n");
    EXPECT_FAILS_WITH(Run("{synth find crowd_cheer}"), "no such synth object: crowd_cheer");
}

TEST_F(SilentSynthTest, RefusesWhatItCannotDo) {
    // Three slots are numbered 0 to 2, so 3 and -1 are the nearest wrong numbers on either side.
    // These checks hold in release builds too.
    EXPECT_FAILS_WITH(Run("{synth unload_bank 3}"), "Synth: no bank slot 3 (3 slots)");
    EXPECT_FAILS_WITH(Run("{synth unload_bank -1}"), "Synth: no bank slot -1");
    // A pointer that is not null and is never followed: it shows that the call sets file to null
    // itself before it fails.
    File *file = reinterpret_cast<File *>(1);
    Symbol ext;
    EXPECT_FAILS_WITH(TheSynth->NewStreamFile("songs/x/x", file, ext), "Error: 0");
    EXPECT_EQ(file, nullptr);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Run("{synth start_mic 2}"), "0 <= index && index < mNumMics");
    NoticeCatcher notices;
    // Builds {synth get name}. Other objects answer get through their base class, so an unhandled
    // result shows that the synth does not pass messages on to it.
    DataArrayPtr msg(DataNode(TheSynth), DataNode(Symbol("get")), DataNode(Symbol("name")));
    EXPECT_EQ(TheSynth->Handle(msg.Ptr(), true).Type(), kDataUnhandled) << "no base object messages";
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Unhandled msg: get"), std::string::npos);
#else
    // Without the debug assertion, an index out of range gives null.
    EXPECT_EQ(TheSynth->GetMic(2), nullptr);
#endif
}

TEST_F(SilentSynthTest, PollRunsTheFades) {
    TheSynth->MasterFader()->DoFade(-20, 100);
    // Ten frames at 60 Hz are about 167 ms, longer than the fade's 100, so the volume has settled
    // on the exact target and can be compared without a tolerance.
    for (int i = 0; i < 10; i++) {
        AdvanceFrame();
        TheSynth->Poll();
    }
    EXPECT_EQ(TheSynth->GetMasterVolume(), -20.0f);
}

TEST_F(SilentSynthTest, ShutsDownWithTheExitCallbacks) {
    // The stream outlives the synth on purpose, to show what happens to its link to the master
    // fader.
    std::unique_ptr<Stream> s(TheSynth->NewStream("songs/x/x", 0, 0));
    int code = -1;
    try {
        // Here Exit ends in a DebugExit exception and not in the end of the process, so the state
        // left by the exit callbacks can be examined. The starting code of -1 would remain if
        // nothing were thrown.
        TheDebug.Exit(3);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(TheSynth, nullptr);
    EXPECT_EQ(ObjectDir::sMainDir->FindObject("synth", false), nullptr);
    // The one fader left is not the synth's. Had the master stayed in the group, the stream would
    // point to a deleted fader.
    EXPECT_EQ(s->Faders()->Faders().size(), 1) << "the master fader went with the synth";
}

TEST_F(SynthTest, MutedSynthHoldsTheMasterAtSilence) {
    std::string text = kSynthTestConfig;
    // The replaced text is 8 characters long; the count must match it or the brackets of the
    // configuration no longer pair up.
    text.replace(text.find("(mute 0)"), 8, "(mute 1)");
    UseConfig(text.c_str());
    SynthInit();
    EXPECT_TRUE(TheSynth->Muted());
    // Muting is applied by Poll and not by the setter, so the volume reads 0 until the next poll
    // forces it to -96 dB.
    Run("{synth set_master_vol 0}");
    EXPECT_EQ(TheSynth->GetMasterVolume(), 0.0f);
    TheSynth->Poll();
    EXPECT_EQ(TheSynth->GetMasterVolume(), -96.0f);
}

TEST_F(SynthTest, MissingConfigurationKeysFail) {
    std::string text = kSynthTestConfig;
    text.replace(text.find("(bank_slots 3)"), 14, "");
    UseConfig(text.c_str());
    EXPECT_FAILS_WITH(SynthInit(), "Couldn't find 'bank_slots' in array");
    // The failure may leave a synth that is only partly initialised. It is deleted directly,
    // because TearDown would otherwise run the full SynthTerminate on it.
    if (TheSynth) {
        delete TheSynth;
        TheSynth = nullptr;
    }
}

// A console-like synth that notes what the configuration gives it and reports levels.
class RecordingSynth : public Synth {
public:
    virtual void SetFXMode(int core, FXMode mode) { Note("mode ", core, " ", mode); }
    virtual void SetFXVolume(int core, float db) { Note("volume ", core, " ", db); }
    virtual void SetFXDelay(int core, float delay) { Note("delay ", core, " ", delay); }
    virtual void SetFXFeedback(int core, float db) { Note("feedback ", core, " ", db); }
    virtual void SetFXChain(bool chain) { Note("chain ", chain); }
    virtual void SetMicFX(bool on) { Note("mic fx ", on); }
    virtual void SetMicVolume(float db) { Note("mic volume ", db); }
    // The microphones are members of the synth, so the pointer is valid only as long as the synth
    // is and must not be deleted.
    virtual Mic *GetMic(int i) { return i >= 0 && i < 2 ? &mMic[i] : nullptr; }
    virtual void EnableLevels(bool on) { mLevelsOn = on; }
    virtual bool LevelsEnabled() const { return mLevelsOn; }
    virtual float GetLevel(Level l) const { return mLevel[l]; }

    // Joins its arguments without separators, so the literals bring their own spaces: Note("mode
    // ", 1, " ", 4) logs "mode 1 4". A bool is logged as 1 or 0.
    template <class... A> void Note(const A &...a) {
        std::ostringstream s;
        (s << ... << a);
        mLog.push_back(s.str());
    }

    struct GainMic : public MicNull {
        virtual void SetGain(float g) { mGain = g; }
        float mGain = 0;
    } mMic[2];
    bool mLevelsOn = false;
    float mLevel[4] = {0, 0, 0, 0};
    std::vector<std::string> mLog;
};

TEST_F(SynthTest, EffectAndMicrophoneSettingsComeFromTheConfiguration) {
    RecordingSynth synth;
    // Init is called on a local object and does not set TheSynth, so TearDown will not end this
    // synth and the test must call Terminate itself.
    synth.Init();
    synth.SetFX(SystemConfig(Symbol("synth"), Symbol("fx")));
    // The order matters as much as the values: the chain first, then core 0 complete, then core 1.
    // The list also shows that Init alone applies none of these settings.
    EXPECT_EQ(synth.mLog, (std::vector<std::string>{"chain 1", "mode 0 0", "volume 0 -6", "delay 0 0.5",
                                                    "feedback 0 -12", "mode 1 4", "volume 1 -9", "delay 1 0.25",
                                                    "feedback 1 -18"}));
    synth.mLog.clear();
    synth.SetMic(SystemConfig(Symbol("synth"), Symbol("mic")));
    EXPECT_EQ(synth.mLog, (std::vector<std::string>{"mic fx 1", "mic volume -3"}));
    // The single gain in the configuration goes to each microphone, while the effect switch and
    // the volume are set on the synth.
    EXPECT_EQ(synth.mMic[0].mGain, 2.5f);
    EXPECT_EQ(synth.mMic[1].mGain, 2.5f);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(synth.SetFX(nullptr), "data");
#endif
    synth.Terminate();
}

// Records what the HUD draws.
class RecordingCanvas : public SynthHudCanvas {
public:
    virtual void DrawString(const char *text, const Vector2 &pos, const Orv::Color &c) {
        std::ostringstream s;
        s << "text '" << text << "' " << pos.x << " " << pos.y;
        mDrawn.push_back(s.str());
    }
    virtual void DrawRect(const Orv::Rect &r, const Orv::Color &c) {
        std::ostringstream s;
        // Four significant digits keep the expected text short: a width of 254.845 is written as
        // 254.8.
        s.precision(4);
        // Red and green are enough to tell apart the colours the HUD uses; anything with red
        // between 0 and 1 counts as grey.
        const char *name = c.r == 1 ? (c.g == 0 ? "red" : "white") : c.r == 0 ? "black" : "grey";
        s << "rect " << r.x << " " << r.y << " " << r.w << " " << r.h << " " << name;
        mDrawn.push_back(s.str());
    }
    virtual void RegisterEndDraw(int (*func)(int)) { mEndDraw = func; }
    std::vector<std::string> mDrawn;
    int (*mEndDraw)(int) = nullptr;
};

TEST_F(SynthTest, HudDrawsTheMetersUpwards) {
    RecordingCanvas canvas;
    TheSynthHudCanvas = &canvas;
    RecordingSynth synth;
    synth.Init();
    EXPECT_EQ(canvas.mEndDraw, &SynthHudEndDraw);
    // The meter maps -40 to 0 dB onto 300 pixels from x = 80. A level of 0.5 is -6.02 dB, so the
    // bar is 33.98 * 7.5 = 254.8 wide, and 0.1 is -20 dB or 150. The peak of 1.0 lands at 380, and
    // 0.001 is -60 dB, which is held at the left edge, 80.
    synth.mLevel[Synth::kLevelRight] = 0.5f;
    synth.mLevel[Synth::kLevelPeakRight] = 1.0f;
    synth.mLevel[Synth::kLevelLeft] = 0.1f;
    synth.mLevel[Synth::kLevelPeakLeft] = 0.001f;
    EXPECT_EQ(synth.DrawHud(400), 400) << "hidden";
    synth.ToggleHud();
    EXPECT_TRUE(synth.mLevelsOn) << "the meters run while the HUD is up";
    // Two meters and the scale take 16 each, so 400 - 48 = 352.
    EXPECT_EQ(synth.DrawHud(400), 352);
    EXPECT_EQ(canvas.mDrawn, (std::vector<std::string>{
                                 "text '     R' 10 384", "rect 80 384 300 12 black", "rect 80 384 254.8 12 grey",
                                 "rect 380 384 2 12 red", "text '     L' 10 368", "rect 80 368 300 12 black",
                                 "rect 80 368 150 12 grey", "rect 80 368 2 12 red", "text '-40' 80 352",
                                 "text '-20' 230 352", "text '0' 380 352"}));
    // The renderer's callback reaches the HUD only through TheSynth.
    EXPECT_EQ(SynthHudEndDraw(200), 200);
    TheSynth = &synth;
    EXPECT_EQ(SynthHudEndDraw(200), 152);
    // TheSynth must not keep the address of a local: TearDown would pass it to SynthTerminate.
    TheSynth = nullptr;
    synth.ToggleHud();
    EXPECT_FALSE(synth.mLevelsOn);
    TheSynthHudCanvas = nullptr;
    synth.Terminate();
}

TEST_F(SilentSynthTest, BanksLoadIntoSlotsAndAreSearchedByName) {
    ScratchDir scratch("synth_banks");
    {
        // The source directory ends with this block, so the object found later can only come from
        // the saved file.
        ObjectDir bank;
        Orv::Object *cheer = new Orv::Object;
        cheer->SetName("crowd_cheer", &bank);
        ASSERT_TRUE(DirLoader::SaveObjects("bank.pexa", &bank));
    }
    EXPECT_TRUE(TheSynth->IsBankLoaded(1)) << "an empty slot counts as loaded";
    // Without the background flag the load is finished on return, and the slot can be used at
    // once.
    TheSynth->LoadPexaBank(1, "bank.pexa", false);
    ASSERT_TRUE(TheSynth->SlotDir(1));
    Orv::Object *found = Run("{synth find crowd_cheer}").GetObj();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Dir(), TheSynth->SlotDir(1));
    // With false as the second argument a miss gives null; the script's find fails instead.
    EXPECT_EQ(TheSynth->Find<ObjectDir>("crowd_cheer", false), nullptr) << "the class must match";

    // A background load completes through the load manager; unloading one cancels it.
    TheSynth->LoadPexaBank(0, "bank.pexa", true);
    // Nothing has polled the load manager yet, so the load is certain to be still under way when
    // the slot is unloaded.
    EXPECT_FALSE(TheSynth->IsBankLoaded(0));
    TheSynth->UnloadBank(0);
    EXPECT_TRUE(TheSynth->IsBankLoaded(0));
    EXPECT_EQ(TheSynth->SlotDir(0), nullptr);

    Run("{synth unload_bank 1}");
    EXPECT_EQ(TheSynth->SlotDir(1), nullptr);
    // The bank's objects go with its slot, and the search finds nothing any more.
    EXPECT_EQ(TheSynth->Find<Orv::Object>("crowd_cheer", false), nullptr);
}

}
