// The tutorial: the lesson's clock, its messages to the lesson's script, the guitar check, and
// the tuning and hammer-on exercises driven by pad frames (fret bits 1, 5, 4, 6, 7; strum bits
// 12 and 14).
#include "FrontEndAudioRig.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "game/flow/BankLoader.h"
#include "game/meta/TutorialPanel.h"
#include "game/meta/VoiceMgr.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMessage.h"
#include "obj/TaskMgr.h"
#include "os/Joypad.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/MatAnim.h"
#include "support/Capture.h"
#include "ui/PanelDir.h"
#include "ui/UITestSupport.h"
#include <memory>

namespace {

// The bank name matches the tutorial.pexa saved in SetUp, and the voice dir plus an event's line
// gives the file name a test looks for, as in vo/intro_a.
const char *kTutorialSections = R"(
(synth (mics 0) (bank_slots 1) (mute 0) (iop (max_sfx 48) (max_streams 12) (spu_buffers 8) (max_slip 250))
   (sfx (distance_scale 1) (listener_radius 1) (sound_speed 340) (max_angle_delta 0.1))
   (metamusic (fade_rate 2) (volume -6) (play_from_memory 1) (use_rnd_heap 0)))
(sound
   (banks (tutorial "tutorial"))
   (tutorial (streaming_vo (volume 0) (dir "vo") (events ("tuning_hit_vo" "tuned_a" "tuned_b") ("intro" "intro_a")))))
)";

// Pad words: frets by number 1..5, the strum bar down.
unsigned int Frets(std::initializer_list<int> frets) {
    // Fret n sits at index n - 1, so callers must stay within 1 to 5. Frets({1, 3}) sets bits 1
    // and 4, which is 18.
    const int bits[] = {1, 5, 4, 6, 7};
    unsigned int w = 0;
    for (int f : frets) w |= 1u << bits[f - 1];
    return w;
}
const unsigned int kStrum = 1u << 14;
const unsigned int kStrumUp = 1u << 12;

// The lesson's script directory: answers one verb of its own.
class LessonDir : public PanelDir {
public:
    // Index 0 of a message is its target and index 1 the verb. The answer 7 differs from the 0 and
    // 1 of the panel's own queries, so it shows that the call came through here.
    DataNode Handle(DataArray *msg, bool warn) override {
        if (msg->Sym(1) == Symbol("lesson_step")) return DataNode(7);
        return PanelDir::Handle(msg, warn);
    }
};

// Gives the fixture a way to set the panel's directory directly, without loading one from disk.
class ScriptPanel : public UIPanel {
public:
    void SetDir(PanelDir *d) { mDir = d; }
};

// A listener keeping every message as text.
class Listener : public Orv::Object {
public:
    // Arguments after the verb are read as integers, so a message with one argument is kept as
    // "fret_played 1" and one without as "hopo_hit". Tests compare the whole list, which checks
    // order and repeats as well as content.
    DataNode Handle(DataArray *msg, bool) override {
        std::string s = msg->Sym(1).Str();
        for (int i = 2; i < msg->Size(); i++) s += " " + std::to_string(msg->Int(i));
        mGot.push_back(s);
        return DataNode(0);
    }
    std::vector<std::string> mGot;
};

// The world is built in dependency order: configuration, synth, saved bank, bank loader, lesson
// directory, script panel, then the tutorial panel that uses them all. TearDown takes the panels
// down before the loader and synth beneath them. Tests start with the panel loaded but not
// entered.
class TutorialPanelTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        std::string config = UITestConfig() + kTutorialSections;
        // The offset 8 is the length of "(objects", so the new entries land just inside that list;
        // the 12 used for "(controllers" works the same way. Both texts must be present in the
        // base configuration.
        config.insert(config.find("(objects") + 8, " (Sfx (types)) (SynthSample (types)) (WaitSeq (types)) (SynFader (types))"
                                                   " (Group (types)) (MatAnim (types))");
        // A guitar is told from a pad by its stick at rest.
        config.insert(config.find("(controllers") + 12, " (zb_guitar (detect (type 2) (stick 0 X -1.0)))");
        UseConfig(config.c_str());
        mSynth = new FrontSynth;
        // The global is set before Init and stays set until the panel is gone, since the helpers
        // and the panel's sounds go through it.
        TheSynth = mSynth;
        mSynth->Init();
        {
            // The bank exists here only to be written to disk. Its objects are deleted after the
            // save, so the sounds the tests see are those loaded back from the file.
            ObjectDir bank;
            bank.Reserve(64, 2048);
            // Fifteen tuning sounds make three steps for each of five frets, numbered (fret - 1) *
            // 3 + step: fret 5, step 1 is s10113. The s206 set has one sound per fret.
            for (int i = 1; i <= 15; i++) (new Sfx)->SetName(MakeString("s101%02d", i), &bank);
            for (int i = 1; i <= 5; i++) (new Sfx)->SetName(MakeString("s206%02d", i), &bank);
            (new WaitSeq)->SetName("miss_gtr", &bank);
            ASSERT_TRUE(DirLoader::SaveObjects("tutorial.pexa", &bank));
            bank.DeleteObjects();
        }
        BankLoader::Init();
        mLesson = new LessonDir;
        mLesson->Reserve(64, 2048);
        for (int i = 1; i <= 5; i++) {
            (new RndGroup)->SetName(MakeString("t1_fret%d.view", i), mLesson);
            (new RndGroup)->SetName(MakeString("t1_fretcheck%d.view", i), mLesson);
            (new RndMatAnim)->SetName(MakeString("t1_fret_check%d.mnm", i), mLesson);
        }
        mScript.reset(new ScriptPanel);
        // The name matters: after Enter the tutorial panel's DataDir is this panel's directory,
        // which is how unknown verbs reach the lesson.
        mScript->SetName("tut_script", ObjectDir::sMainDir);
        mScript->SetDir(mLesson);
        // Pad state is global and would otherwise carry over from one test to the next.
        for (JoypadData &d : gJoypadData) d = JoypadData();
        Pad(0);
        mPanel.reset(new TutorialPanel);
        mPanel->Load();
        // Loading advances only as the load manager is polled. The bound of 200 turns a load that
        // never ends into a failed assertion instead of a hang.
        for (int i = 0; i < 200 && !mPanel->IsLoaded(); i++) TheLoadMgr.Poll();
        ASSERT_TRUE(mPanel->IsLoaded());
        mPanel->FinishLoad();
    }
    void TearDown() override {
        // Tasks a test left scheduled are dropped before the objects they may refer to go away.
        TheTaskMgr.ClearTasks();
        // Some tests never enter the panel and one has already left it, so Exit is called only
        // while it is up.
        if (mPanel->GetState() == UIPanel::kUp) mPanel->Exit();
        mPanel->Unload();
        mPanel.reset();
        mScript.reset();
        delete TheBankLoader;
        mSynth->Terminate();
        TheSynth = nullptr;
        delete mSynth;
        JoypadTerminate();
        for (JoypadData &d : gJoypadData) d = JoypadData();
        UITest::TearDown();
    }
    void Pad(unsigned int buttons, bool connected = true) {
        gJoypadData[0].mButtons = buttons;
        gJoypadData[0].mConnected = connected;
    }
    // A message to the panel: "(verb args)".
    DataNode Send(const char *text) {
        // Skipping the opening parenthesis makes room for a target: "(is_tuning)" becomes
        // "(tutorial is_tuning)", which puts the verb at index 1 where handlers look for it.
        return mPanel->Handle(Parse(MakeString("(tutorial %s", text + 1))->Array(0), false);
    }
    // One frame: the pad's word, the panel's poll; `ms` of time before it.
    void Frame(unsigned int buttons, float ms = 16) {
        // Time and pad are both set before the poll, so `ms` is the gap between the previous poll
        // and this one.
        AdvanceMs(ms);
        Pad(buttons);
        mPanel->Poll();
    }
    // A strum: the word with the strum bar down, then the bar up with the frets still held.
    void Strum(unsigned int frets) {
        // Two frames are needed because a strum counts when the bar goes down. Without the
        // release, the next Strum would look like a bar still held.
        Frame(frets | kStrum);
        Frame(frets);
    }
    // An empty name stands for no sound played yet.
    std::string Played(Sfx *s) { return s ? s->Name() : ""; }
    RndGroup *Group(const char *fmt, int i) { return mLesson->Find<RndGroup>(MakeString(fmt, i)); }
    RndMatAnim *Anim(int i) { return mLesson->Find<RndMatAnim>(MakeString("t1_fret_check%d.mnm", i)); }
    int MissPlays() { return (int)TheSynth->Find<Sequence>("miss_gtr", true)->Insts().size(); }

    FrontSynth *mSynth;
    LessonDir *mLesson;
    std::unique_ptr<ScriptPanel> mScript;
    std::unique_ptr<TutorialPanel> mPanel;
};

TEST_F(TutorialPanelTest, TheLessonClockRunsFromEnterAndStandsStillWhilePaused) {
    Listener target;
    // These three seconds pass before Enter and must not show on the lesson clock, which reads 0
    // right after it.
    AdvanceMs(3000);
    mPanel->Enter();
    EXPECT_EQ(TheTaskMgr.TutorialSeconds(), 0.0f);
    // Due at 5 on the lesson clock, not on real time, so the pause has to hold it back too.
    TheTaskMgr.AddTask(new MessageTask(&target, Message(Symbol("five")).Data()), Task::kTaskTutorialSeconds, 5);
    Frame(0, 2000);
    EXPECT_NEAR(TheTaskMgr.TutorialSeconds(), 2.0f, 0.01f);
    mPanel->SetPaused(true);
    EXPECT_EQ(TheTaskMgr.DeltaTutorialSeconds(), 0.0f);
    for (int i = 0; i < 10; i++) {
        Frame(0, 1000);
        TheTaskMgr.Poll();
    }
    EXPECT_NEAR(TheTaskMgr.TutorialSeconds(), 2.0f, 0.01f) << "paused for 10 s";
    EXPECT_TRUE(target.mGot.empty());
    mPanel->SetPaused(false);
    // 2.0 s before the pause plus 2.9 s is 4.9 s, just short of the task; the next 0.2 s brings
    // 5.1 s and fires it once.
    Frame(0, 2900);
    TheTaskMgr.Poll();
    EXPECT_TRUE(target.mGot.empty()) << "4.9 s unpaused";
    Frame(0, 200);
    TheTaskMgr.Poll();
    EXPECT_EQ(target.mGot, (std::vector<std::string>{"five"}));
}

TEST_F(TutorialPanelTest, UnknownMessagesGoToTheLessonScriptWhileEntered) {
    EXPECT_EQ(Send("(lesson_step)").Type(), kDataUnhandled) << "before Enter";
    EXPECT_EQ(mPanel->DataDir(), nullptr);
    mPanel->Enter();
    EXPECT_EQ(mPanel->DataDir(), mLesson);
    EXPECT_EQ(Send("(lesson_step)").Int(), 7);
    EXPECT_EQ(Send("(no_such_step)").Type(), kDataUnhandled);
    mPanel->Exit();
    EXPECT_EQ(Send("(lesson_step)").Type(), kDataUnhandled) << "after Exit";
}

TEST_F(TutorialPanelTest, AMissingGuitarIsNoPadOrAnOrdinaryOne) {
    JoypadInit();
    // The unplugged case keeps the guitar's stick value, so only the connection can make it count
    // as missing. The other two differ only in the stick.
    struct Case {
        const char *what;
        bool connected;
        float stickX;
        int missing;
    } cases[] = {{"no controller", false, -1.0f, 1}, {"a pad", true, 0.0f, 1}, {"a guitar", true, -1.0f, 0}};
    for (const Case &c : cases) {
        gJoypadData[0].mConnected = c.connected;
        gJoypadData[0].mType = 2;
        gJoypadData[0].mSticks[0][0] = c.stickX;
        EXPECT_EQ(Send("(is_missing_guitar)").Int(), c.missing) << c.what;
    }
}

TEST_F(TutorialPanelTest, VoiceLinesPlayThroughTheScriptVerbs) {
    mPanel->Enter();
    Send("(play_vo intro)");
    EXPECT_EQ(mSynth->mFiles.back(), "vo/intro_a");
    // Asked before any frame has run, so a script waiting for the line to end does not move on
    // while it is still loading.
    EXPECT_EQ(Send("(is_vo_playing)").Int(), 1) << "loading counts";
    Frame(0);
    mPanel->SetPaused(true);
    EXPECT_FALSE(mSynth->mStream->IsPlaying()) << "paused with the panel";
    mPanel->SetPaused(false);
    // Playback resumes on a poll after the pause ends, so a frame is run before the stream is
    // checked.
    Frame(0);
    EXPECT_TRUE(mSynth->mStream->IsPlaying());
    Send("(reset_vo)");
    EXPECT_EQ(Send("(is_vo_playing)").Int(), 0);
}

TEST_F(TutorialPanelTest, TuningPlaysEachFretsStepsInOrderAndEndsWhenAllAreTuned) {
    Listener listener;
    listener.SetName("listener", ObjectDir::sMainDir);
    CaptureDebug log;
    mPanel->Enter();
    // The strum bar already down when the exercise starts does not count.
    Pad(Frets({1}) | kStrum);
    Send("(start_tuning_mode listener)");
    EXPECT_EQ(Send("(is_tuning)").Int(), 1);
    // The bar is down here as it was at the start, so there is no new press and the count stays 0.
    Frame(Frets({1}) | kStrum);
    TutorialGuitarTune &tune = mPanel->GuitarTune();
    // TunedCount takes a zero-based index: 0 is fret 1.
    EXPECT_EQ(tune.TunedCount(0), 0);
    EXPECT_EQ(Group("t1_fret%d.view", 1)->Frame(), 1.0f) << "held fret shown pressed";
    EXPECT_EQ(Group("t1_fret%d.view", 2)->Frame(), 0.0f);
    Frame(Frets({1}));

    // Each strum plays the fret's next step. After the third, a fret repeats its last sound and
    // its count stays at 3, as the fourth strum of fret 1 shows.
    struct Step {
        unsigned int frets;
        const char *sound;
        int count;
    } steps[] = {
        {Frets({1}), "s10101", 1}, {Frets({1}), "s10102", 2}, {Frets({1}), "s10103", 3}, {Frets({1}), "s10103", 3},
        {Frets({2}), "s10104", 1}, {Frets({5}), "s10113", 1},
    };
    for (const Step &s : steps) {
        Strum(s.frets);
        EXPECT_EQ(Played(tune.LastPlayed()), s.sound);
    }
    EXPECT_EQ(tune.TunedCount(0), 3);
    EXPECT_TRUE(Group("t1_fretcheck%d.view", 1)->Showing());
    EXPECT_FALSE(Group("t1_fretcheck%d.view", 2)->Showing());
    EXPECT_EQ(mSynth->mFiles, (std::vector<std::string>{"vo/tuned_a"})) << "asked once, at the third strum";
    EXPECT_EQ(listener.mGot, (std::vector<std::string>{"fret_played 1", "fret_played 1", "fret_played 1",
                                                       "fret_played 1", "fret_played 2", "fret_played 5"}));

    // A chord misses; a held strum counts once; no fret is nothing.
    Strum(Frets({2, 3}));
    EXPECT_EQ(MissPlays(), 1);
    EXPECT_EQ(tune.TunedCount(1), 1);
    EXPECT_EQ(tune.TunedCount(2), 0);
    // Five frames with the bar held up are one strum, taking fret 2 from 1 to 2. The upward bar
    // counts like the downward one.
    for (int i = 0; i < 5; i++) Frame(Frets({2}) | kStrumUp);
    EXPECT_EQ(tune.TunedCount(1), 2);
    EXPECT_EQ(Played(tune.LastPlayed()), "s10105");
    Frame(Frets({2}));
    Strum(0);
    EXPECT_EQ(Played(tune.LastPlayed()), "s10105");

    // Switched off and on: the counts stay.
    Send("(end_tuning_mode)");
    EXPECT_EQ(Send("(is_tuning)").Int(), 0);
    Strum(Frets({3}));
    EXPECT_EQ(tune.TunedCount(2), 0) << "not polled while off";
    Send("(start_tuning_mode)");
    EXPECT_EQ(tune.TunedCount(0), 3);
    // These nine strums are exactly what is still owed: one for fret 2, three each for frets 3 and
    // 4, two for fret 5. The exercise must still be on before the ninth and off after it.
    for (int fret : {2, 3, 3, 3, 4, 4, 4, 5, 5}) {
        EXPECT_EQ(Send("(is_tuning)").Int(), 1) << fret;
        Strum(Frets({fret}));
    }
    EXPECT_EQ(Send("(is_tuning)").Int(), 0) << "ends by itself";
    for (int i = 1; i <= 5; i++) EXPECT_EQ(Group("t1_fret%d.view", i)->Frame(), 0.0f) << i;
}

TEST_F(TutorialPanelTest, HammerOnRunsCountWithinASecondEachNote) {
    Listener listener;
    listener.SetName("listener", ObjectDir::sMainDir);
    mPanel->Enter();
    Send("(start_hopo_train 1 listener)");
    ASSERT_EQ(Send("(is_hopo_training)").Int(), 1);
    TutorialHopoTrain &hopo = mPanel->HopoTrain();

    // A run left too long after the strum: 1.2 s before fret 2, which then plays nothing.
    Frame(Frets({1}) | kStrum);
    // The limit is one second, so 1200 ms closes the run even though nothing changed on the frets.
    Frame(Frets({1}), 1200);
    EXPECT_FALSE(hopo.Timing());
    Frame(Frets({1, 2}));
    EXPECT_EQ(Played(hopo.LastPlayed()), "s20601");
    EXPECT_EQ(hopo.Hits(), 0);
    // A strum with no fret ends a run in progress without a note.
    Frame(0);
    Frame(Frets({1}) | kStrum);
    // The bar is still held here, so this is no new strum. It takes the release and the press in
    // the next two frames to make the strum without a fret.
    Frame(kStrum);
    Frame(0);
    Frame(kStrum);
    EXPECT_FALSE(hopo.Timing());
    EXPECT_FALSE(hopo.Valid());
    Frame(0);
    // Drops the messages of the spoiled runs, leaving only those of the three good ones to
    // compare.
    listener.mGot.clear();

    for (int run = 1; run <= 3; run++) {
        EXPECT_EQ(Send("(is_hopo_training)").Int(), 1) << run;
        Frame(Frets({1}) | kStrum, 300);
        Frame(Frets({1}), 200);
        // Fret 2 comes 900 ms after the strum and fret 3 another 900 ms later. That is 1.8 s in
        // all, so the run only counts because each note starts the second afresh.
        Frame(Frets({1, 2}), 700);
        EXPECT_TRUE(Group("t1_fretcheck%d.view", 2)->Showing()) << run;
        Frame(Frets({1, 2, 3}), 900);
        EXPECT_EQ(Played(hopo.LastPlayed()), "s20603");
        EXPECT_EQ(hopo.Hits(), run);
        // All frets are let go so that the next run starts from a clean strum on fret 1.
        Frame(0);
    }
    EXPECT_EQ(listener.mGot, (std::vector<std::string>{"fret_played 1", "fret_played 2", "fret_played 3", "hopo_hit",
                                                       "fret_played 1", "fret_played 2", "fret_played 3", "hopo_hit",
                                                       "fret_played 1", "fret_played 2", "fret_played 3", "hopo_hit"}));
    EXPECT_EQ(Send("(is_hopo_training)").Int(), 0) << "ends by itself after three runs";
}

TEST_F(TutorialPanelTest, PullOffsRunDownAndAHigherFretSpoilsTheRun) {
    mPanel->Enter();
    Send("(start_hopo_train 2)");
    TutorialHopoTrain &hopo = mPanel->HopoTrain();
    // The run holds zero-based frets, so 2, 1, 0 means frets 3, 2, 1.
    EXPECT_EQ(hopo.Run(), (std::vector<int>{2, 1, 0}));
    // Strum holding 1, 2 and 3, release 3, then 2.
    Frame(Frets({1, 2, 3}) | kStrum);
    Frame(Frets({1, 2, 3}));
    // No strum is needed here: letting go of the top fret leaves fret 2 as the highest held, and
    // that sounds the next note.
    Frame(Frets({1, 2}));
    Frame(Frets({1}));
    EXPECT_EQ(hopo.Hits(), 1);
    for (int i = 1; i <= 3; i++) EXPECT_TRUE(hopo.Fading(i - 1)) << "the run's checks fade " << i;
    // The fade runs 4, 8 ... 100 and hides the mark on the poll after.
    for (int i = 0; i < 25; i++) Frame(Frets({1}));
    // 25 polls at 4 each reach exactly 100, with the mark still showing. The 26th hides it and
    // returns the animation to 0, ready for the next run.
    EXPECT_EQ(Anim(1)->Frame(), 100.0f);
    EXPECT_TRUE(Group("t1_fretcheck%d.view", 1)->Showing());
    Frame(Frets({1}));
    EXPECT_FALSE(Group("t1_fretcheck%d.view", 1)->Showing());
    EXPECT_EQ(Anim(1)->Frame(), 0.0f);

    // Fret 4 during the run ends it as invalid.
    Frame(Frets({1, 2, 3}) | kStrum);
    Frame(Frets({1, 2, 3}));
    Frame(Frets({1, 2}));
    // The run waits for fret 1, but fret 4 is now the highest held. Reaching fret 1 afterwards
    // must not complete it, so Hits stays at 1.
    Frame(Frets({1, 2, 4}));
    EXPECT_FALSE(hopo.Timing());
    EXPECT_FALSE(hopo.Valid());
    Frame(Frets({1}));
    EXPECT_EQ(hopo.Hits(), 1);

    // Switched off while training: its notes stop.
    Send("(end_hopo_train)");
    EXPECT_EQ(Send("(is_hopo_training)").Int(), 0);
}

TEST_F(TutorialPanelTest, AHopoTrainWithoutATypeStaysOff) {
    mPanel->Enter();
    // Type 0 and a missing type are refused alike, each with a single notice.
    for (const char *msg : {"(start_hopo_train 0)", "(start_hopo_train)"}) {
        // Created inside the loop so that each message's notices are counted from zero.
        NoticeCatcher notices;
        Send(msg);
        EXPECT_EQ(notices.Notices().size(), 1u) << msg;
        EXPECT_EQ(Send("(is_hopo_training)").Int(), 0) << msg;
        // A strum after the refused start checks that polling copes with an exercise that never
        // began.
        Frame(Frets({1}) | kStrum);
        Frame(0);
    }
}

} // namespace
