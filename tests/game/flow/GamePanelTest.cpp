// The song screen's panel over a song written by the test: loading, the intro paths, the
// count-in and start, clocks that never run backwards, pausing, the excitement, the end of the
// song with its encore decisions, practice starts and ends, and the verbs.
#include "game/play/HubRig.h"
#include "game/flow/BankLoader.h"
#include "game/flow/DebugModal.h"
#include "game/flow/EncoreStream.h"
#include "game/flow/GamePanel.h"
#include "game/play/PerformerGroup.h"
#include "game/track/TrackPanel.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "render/Bitmap.h"
#include "render/Tex.h"
#include "render/Utl.h"
#include "ui/PanelDir.h"
#include <sys/stat.h>
#include "world/CamShot.h"
#include "world/Dir.h"

namespace {

const char *kScreenSections = "(venues (demo_venue)) (track_graphics (multiplayer (use_dual_perspective 0)))";
const char *kScreenSound = "(banks (game \"game_bank\")) (crowd_volume 0) (crowd_reactions 1) (crowd_audio_delay 4) ";

const char *kVenue = R"((WorldDir (types (demo_venue (sound (crowd (intro 0 "intro" (pan 1))
   (levels (0 0 "a" (pan 1)) (1 0 "b" (pan 1)) (2 0 "c" (pan 1)) (3 0 "d" (pan 1)) (4 0 "e" (pan 1)))))))) )";

// The panel's type: the intro hands over at 2 s, and every message it sends itself is logged.
const char *kGameType = R"((game (track_extend_sec 2)
   (start {play_log start})
   (intro_skip {play_log intro_skip})
   (intro_start_msg ($fast $encore) {play_log intro_start_msg $fast $encore})
   (extend_track {play_log extend_track})
   (excitement ($l) {play_log excitement $l})
   (on_set_paused ($p) {play_log on_set_paused $p})
   (practice_end {play_log practice_end})
   (game_won_msg ($o) {play_log game_won_msg $o})
   (game_lost {play_log game_lost})
   (encore_lost {play_log encore_lost})
   (game_over {play_log game_over})
   (game_outro_complete {play_log game_outro_complete})))";

// A gem a beat from the second measure on, 125 bpm (480 ms a beat); the end at 7680 ms.
std::string ScreenSong() {
    SongWriter w;
    w.Tempo(0, 125);
    int t = w.Part("PART GUITAR");
    for (int d = 0; d < 4; d++)
        for (int tick = 1920; tick < 7680; tick += 480) w.Gem(t, d, tick, 120, 1);
    w.Text(w.Events(), 7680, "[end]");
    return w.Bytes();
}

class GamePanelTest : public HubTest {
protected:
    void SetUp() override {
        HubTest::SetUp();
        mScratch.reset(new ScratchDir("game_panel"));
        UseScreenConfig();
        // A synth with the bank slots of this configuration.
        delete mSynth;
        TheSynth = nullptr;
        mSynth = new RecordingSynth;
        TheSynth = mSynth;
        mSynth->Init();
        FrameClearStep(kFrameGame, PollHub, this);
        FrameSetStep(kFrameGame, PollPanel, this);
        // The song screen's panel brings its own configuration.
        mConfig.reset();
        mGame.reset();
        mPanel.reset(new GamePanel(GamePanel::SongScreen()));
        TheGameConfig->SetMode(Symbol("quickplay"));
        TheGameConfig->SetVenue(Symbol("demo_venue"));
        for (int p = 0; p < GameConfig::kMaxPlayers; p++) TheGameConfig->GetPlayerConfig(p)->SetController(Symbol("guitar"));
        mType = Parse(kGameType)->Array(0);
        mPanel->SetTypeDef(mType);
        mTracks.reset(new TrackPanel);
        mTracks->SetName("track_panel", ObjectDir::sMainDir);
        ObjectDir bank;
        ASSERT_TRUE(DirLoader::SaveObjects("game_bank.pexa", &bank));
        BankLoader::Init();
        mLoader.reset(new MidiLoaderPanel);
        mLoader->SetBuffer(ScreenSong());
        TheGameConfig->SetSongData(Symbol("song"), SongEntry());
        PlayerConfig *pc = TheGameConfig->GetPlayerConfig(0);
        pc->SetDifficulty(kDifficultyExpert);
        pc->SetTrackType(Symbol("guitar"));
        pc->SetAutoplay(true);
    }
    void TearDown() override {
        FrameClearStep(kFrameGame, PollPanel, this);
        TheTaskMgr.ClearTasks();
        mPanel.reset();
        mWorld.reset();
        mTracks.reset();
        delete TheBankLoader;
        mLoader.reset();
        mScratch.reset();
        HubTest::TearDown();
    }
    void UseScreenConfig(const char *flags = "(crowd_audio 0) (encore_fx 0) (skip_intro 0)") {
        std::string text = MatcherConfig((std::string(kPlayBeatmatcher) + kAudioConfig).c_str()) + kPlaySections +
                           kAudioSections + kHubSections + kScreenSections;
        text.replace(text.find("(score (lines 4)"), 0, "(guitar (lines 2)) (time (lines 1)) ");
        text.replace(text.find("(competitive 0)"), 0, std::string(flags) + " ");
        text.replace(text.find("(bank_slots 0)"), 14,
                     "(bank_slots 2) (sfx (distance_scale 1) (listener_radius 1) (sound_speed 340) (max_angle_delta 0.1))");
        text.replace(text.find("(sound (practice_mode") + 7, 0, kScreenSound);
        text.replace(text.find("(practice_mode (pitch_correct") + 15, 0, "(default_speeds (100 80 60)) ");
        text.replace(text.find("(objects ") + 9, 0, kVenue);
        UseConfig(text.c_str());
        RndOverlay::Terminate();
        RndOverlay::Init();
    }
    // Loads the panel as the UI manager does, polling the loads between its calls, and enters it.
    void LoadAndEnter() {
        // The MIDI loader reads the song again for every load; the hub takes its bytes.
        mLoader->SetBuffer(ScreenSong());
        mPanel->Load();
        int calls = 0;
        while (!mPanel->IsLoaded() && calls++ < 1000) TheLoadMgr.Poll();
        ASSERT_LT(calls, 1000);
        mPanel->FinishLoad();
        mPanel->Enter();
        mHubPtr = mPanel->GetBeatMatch();
        PlayLog().clear();
    }
    // Leaves as the screen does; its script frees the screen's banks.
    void ExitAndUnload() {
        mPanel->Exit();
        mPanel->Unload();
        TheBankLoader->Handle(Message(Symbol("reset")), true);
    }
    // n frames of 10 ms on the virtual clock and the UI clock.
    void Frames(int n) {
        for (int i = 0; i < n; i++) {
            mUISeconds += 0.01f;
            TheTaskMgr.SetUISeconds(mUISeconds);
            RunFrame();
            mSeen.push_back({TheTaskMgr.Seconds(), TheTaskMgr.Beat()});
            ClockAdvance(ClockMsToCycles(kFrameMs));
        }
    }
    static void PollPanel(void *test) {
        GamePanelTest *t = static_cast<GamePanelTest *>(test);
        if (t->mPanel && t->mPanel->GetState() == UIPanel::kUp) t->mPanel->Poll();
    }
    void Verb(const char *verb, int flag) { mPanel->Handle(Message(Symbol(verb), DataNode(flag)), true); }
    DataNode Verb(const char *verb) { return mPanel->Handle(Message(Symbol(verb)), true); }
    // The panel's messages without the excitement's, and the matcher's.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const std::string &l : PlayLog())
            if (l.rfind("player: excitement", 0) != 0 && l.rfind("player: matcher", 0) != 0) out.push_back(l.substr(8));
        return out;
    }
    void AddIntroShot(const char *category, float duration, float blend, bool seconds = true) {
        mWorld.reset(new WorldDir);
        mWorld->SetName("world", ObjectDir::sMainDir);
        // The venue holds its shot and deletes it with itself.
        CamShot *shot = new CamShot;
        shot->SetName("intro.shot", mWorld.get());
        shot->SetCategory(Symbol(category));
        CamShotFrame key(shot);
        key.mDuration = duration;
        key.mBlend = blend;
        shot->Keyframes().push_back(key);
        shot->CacheFrames();
        if (!seconds) shot->SetRate(RndAnimatable::k480_fpb);
        mWorld->SyncObjects();
    }

    std::unique_ptr<ScratchDir> mScratch;
    std::unique_ptr<GamePanel> mPanel;
    std::unique_ptr<TrackPanel> mTracks;
    std::unique_ptr<WorldDir> mWorld;
    DataArray *mType = nullptr;
    BeatMatch *mHubPtr = nullptr;
    float mUISeconds = 0;
    std::vector<std::pair<float, float>> mSeen;
};

TEST_F(GamePanelTest, ALoadedSongStartsJustPastTheCountInAndItsClocksNeverRunBackwards) {
    AddIntroShot("INTRO", 60, 30);
    LoadAndEnter();
    ASSERT_TRUE(mHubPtr);
    EXPECT_TRUE(mPanel->NeedIntro());
    EXPECT_EQ(TheBankLoader->NumQueued(), 0);
    EXPECT_TRUE(mPanel->GetEncoreStream());
    Frames(1);
    // 90 frames of shot: a count-in from -3 s on the UI clock.
    EXPECT_EQ(Events(), (std::vector<std::string>{"start", "intro_start_msg 0 0"}));
    EXPECT_TRUE(mPanel->IsRealtime());
    EXPECT_NEAR(TheTaskMgr.Seconds(), -3, 0.011);
    EXPECT_NEAR(TheTaskMgr.Beat(), -3000.0f / 480, 0.03);
    // Until the song time passes -0.025 s the hub is not started.
    Frames(296);
    EXPECT_FALSE(mPanel->GameStarted());
    EXPECT_LE(TheTaskMgr.Seconds(), -0.025f);
    Frames(3);
    EXPECT_TRUE(mPanel->GameStarted());
    EXPECT_FALSE(mPanel->IsRealtime());
    // extend_track at the handover, 2 s into the song.
    PlayLog().clear();
    Frames(190);
    EXPECT_TRUE(Events().empty());
    Frames(20);
    EXPECT_EQ(Events(), std::vector<std::string>{"extend_track"});
    Frames(600);
    for (size_t i = 1; i < mSeen.size(); i++) {
        ASSERT_GE(mSeen[i].first, mSeen[i - 1].first) << i;
        ASSERT_GE(mSeen[i].second, mSeen[i - 1].second) << i;
    }
    // Autoplay to the end.
    ASSERT_TRUE(mPanel->IsGameOver());
    EXPECT_TRUE(mPanel->WonGame());
    EXPECT_EQ(mPanel->GetPerformerGroup()->GetPlayer(0)->GetGemsPassed(), 0);
}

TEST_F(GamePanelTest, TheIntroIsSkippedFastOrTimedByTheShot) {
    struct Case {
        const char *what;
        bool skip, fast;
        float shotFrames;
        float startSeconds;
        std::vector<std::string> events;
    } kCases[] = {
        {"skipped", true, false, 90, 0, {"start", "intro_skip"}},
        // The fast count-in starts at the handover itself, which comes at once.
        {"fast", false, true, 90, 2, {"start", "intro_start_msg 1 0", "extend_track"}},
        {"shot", false, false, 45, -1.5f, {"start", "intro_start_msg 0 0"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        AddIntroShot("INTRO", c.shotFrames, 0);
        LoadAndEnter();
        Verb("set_skip_intro", c.skip);
        mPanel->SetProperty(Symbol("fast_intro"), DataNode(c.fast ? 1 : 0));
        Verb("start_song_now");
        TheTaskMgr.Poll();
        EXPECT_EQ(Events(), c.events);
        EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(), c.startSeconds);
        EXPECT_EQ(mPanel->IsRealtime(), !c.skip);
        EXPECT_EQ(mPanel->Property(Symbol("fast_intro"))->Int(), 0) << "a fast intro is one intro only";
        ExitAndUnload();
    }
    // A shot on another clock is refused.
    AddIntroShot("INTRO", 90, 0, false);
    LoadAndEnter();
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(Verb("start_song_now"), "shot->Units() == Task::kSeconds");
#endif
}

TEST_F(GamePanelTest, APauseFreezesTheClocksAndTheCountInGoesOnWithoutAJump) {
    AddIntroShot("INTRO", 90, 0);
    LoadAndEnter();
    Frames(51);
    float before = TheTaskMgr.Seconds();
    EXPECT_NEAR(before, -2.5f, 0.011);
    PlayLog().clear();
    Verb("set_paused", 1);
    EXPECT_EQ(Events(), std::vector<std::string>{"on_set_paused 1"});
    // The UI clock runs on; the song's stands.
    for (int i = 0; i < 100; i++) {
        mUISeconds += 0.01f;
        TheTaskMgr.SetUISeconds(mUISeconds);
    }
    Verb("set_paused", 0);
    Frames(1);
    EXPECT_NEAR(TheTaskMgr.Seconds(), before + 0.01f, 0.0011);
    // Once playing, a pause stops the hub and the clocks' deltas.
    Frames(400);
    ASSERT_TRUE(mPanel->GameStarted());
    Verb("set_paused", 1);
    EXPECT_TRUE(mHubPtr->IsPaused());
    EXPECT_FLOAT_EQ(TheTaskMgr.DeltaSeconds(), 0);
    Verb("set_paused", 0);
    EXPECT_FALSE(mHubPtr->IsPaused());
}

TEST_F(GamePanelTest, TheExcitementFollowsTheCrowdRatingAtItsBoundaries) {
    AddIntroShot("INTRO", 90, 0);
    LoadAndEnter();
    Frames(1);
    // The first level is always sent.
    EXPECT_EQ(Logged("player: excitement"), std::vector<std::string>{"player: excitement 2"});
    Player *p = mPanel->GetPerformerGroup()->GetPlayer(0);
    // The warning level of expert is 0.3.
    EXPECT_FLOAT_EQ(mPanel->CrowdWarningLevel(), 0.3f);
    struct Case {
        float rating;
        int level;
    } kCases[] = {{0.29f, 0}, {0.3f, 1}, {0.329f, 1}, {0.33f, 2}, {0.659f, 2}, {0.66f, 3}, {1.0f, 3}};
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.rating);
        PlayLog().clear();
        int last = mPanel->GetExcitement();
        p->SetCrowdRating(c.rating);
        EXPECT_EQ(mPanel->GetGameExcitement(), c.level);
        mPanel->SetExcitementLevel(mPanel->GetGameExcitement());
        EXPECT_EQ(mPanel->Property(Symbol("excitement"))->Int(), c.level);
        // The same level again sends nothing.
        EXPECT_EQ(Logged("player: excitement").size(), last == c.level ? 0u : 1u);
    }
}

TEST_F(GamePanelTest, TheEndOfTheSongIsToldWithItsEncoreDecisions) {
    struct Case {
        const char *what;
        const char *flags;
        int force;
        bool won;
        std::vector<std::string> events;
    } kCases[] = {
        {"won", "(crowd_audio 0) (encore_fx 0) (skip_intro 0)", 0, true, {"game_won_msg 0", "game_over"}},
        {"lost", "(crowd_audio 0) (encore_fx 0) (skip_intro 0)", 0, false, {"game_lost", "game_over"}},
        {"won, encore due", "(crowd_audio 0) (encore_fx 1) (skip_intro 0)", 1, true, {"game_won_msg 1", "game_over"}},
        {"lost, encore due", "(crowd_audio 0) (encore_fx 1) (skip_intro 0)", 1, false,
         {"game_lost", "encore_lost", "game_over"}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        UseScreenConfig(c.flags);
        TheGameConfig->SetMode(Symbol("quickplay"));
        AddIntroShot("INTRO", 90, 0);
        LoadAndEnter();
        mPanel->SetProperty(Symbol("force_encore"), DataNode(c.force));
        Verb("set_skip_intro", 1);
        Frames(2);
        ASSERT_TRUE(mPanel->GameStarted());
        PlayLog().clear();
        Player *p = mPanel->GetPerformerGroup()->GetPlayer(0);
        p->SetCrowdRating(0.5f);
        mPanel->SetGameOver(c.won);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(mPanel->WonGame(), c.won);
        EXPECT_EQ(mPanel->Property(Symbol("game_over"))->Int(), 1);
        // An encore outro raises the crowd to the full rating before the win is told.
        EXPECT_FLOAT_EQ(p->GetCrowdRating(), c.won && c.force ? 1.0f : 0.5f);
        EXPECT_EQ(Verb("want_encore_fx").Int(), c.force);
        // The outro is complete once per play.
        PlayLog().clear();
        Verb("set_outro_complete");
        Verb("set_outro_complete");
        EXPECT_EQ(Events(), std::vector<std::string>{"game_outro_complete"});
        ExitAndUnload();
    }
}

// Practice: a section from measure 0 counts in four beats on the UI clock, a later one leads in
// from the measure before; practice_end comes at the section's end on the song's time; the
// speed is the song's or the defaults' percentage at the chosen index.
TEST_F(GamePanelTest, PracticeStartsBeforeTheSectionAndEndsAtItsEnd) {
    struct Case {
        const char *what;
        const char *sections;
        int speedIndex;
        const char *songSpeeds;
        float startSeconds, startBeat;
        bool realtime;
        float endSeconds, speed;
    } kCases[] = {
        {"from measure 0", "(0 0)", 1, nullptr, -1.92f, -4, true, 1.92f, 0.8f},
        {"from measure 2", "(2 2)", 0, "(practice_speeds (50 25))", 1.92f, 4, false, 7.68f, 0.5f},
        {"from measure 1, past the table", "(1 1)", 7, nullptr, 0, 0, false, 3.84f, 1.0f},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        UseScreenConfig("(crowd_audio 0) (encore_fx 0) (skip_intro 1)");
        DataArray *songs = Parse(MakeString("(songs (song %s))", c.songSpeeds ? c.songSpeeds : ""));
        SystemConfig()->Insert(SystemConfig()->Size(), DataNode(songs->Array(0), kDataArray));
        TheGameConfig->SetMode(Symbol("practice"));
        std::vector<PracticeSection> sections = {{Symbol("intro"), 0, 1920, 0, 1920, 0},
                                                 {Symbol("verse"), 1920, 3840, 1920, 3840, 0},
                                                 {Symbol("chorus"), 3840, 7680, 3840, 7680, 0}};
        TheGameConfig->GetPracticeSectionProvider().SetSections(sections, 7680, 7680);
        TheGameConfig->SetProperty(Symbol("practice_sections"), DataNode(Parse(c.sections)->Array(0), kDataArray));
        TheGameConfig->SetProperty(Symbol("practice_speed"), DataNode(c.speedIndex));
        LoadAndEnter();
        EXPECT_NEAR(TheTaskMgr.Seconds(), c.startSeconds, 1e-4);
        EXPECT_NEAR(TheTaskMgr.Beat(), c.startBeat, 1e-4);
        EXPECT_EQ(mPanel->IsRealtime(), c.realtime);
        EXPECT_FLOAT_EQ(mPanel->GetBeatMatch()->GetMusicSpeed(), c.speed);
        float endAt = 0;
        for (int f = 0; f < 2000 && endAt == 0; f++) {
            Frames(1);
            for (const std::string &e : Events())
                if (e == "practice_end") endAt = TheTaskMgr.Seconds();
        }
        EXPECT_NEAR(endAt, c.endSeconds, 0.03f);
        ExitAndUnload();
    }
}

// With a win preload panel the winner photos load with the song: one of the four photos of the
// player's outfit lands in the panel's texture, and the panel's load reference lasts as long as
// the game's load. Without the texture the load fails.
TEST_F(GamePanelTest, TheWinnerPhotosLoadIntoTheWinPreloadPanel) {
    mkdir("ui", 0777);
    mkdir("ui/image", 0777);
    mkdir("ui/image/og", 0777);
    Orv::Object::RegisterFactory(RndTex::StaticClassName(), RndTex::NewObject);
    Orv::Object::RegisterFactory(PanelDir::StaticClassName(), PanelDir::NewObject);
    bool bmp = false;
    for (auto &f : TheLoadMgr.Factories()) bmp = bmp || f.first == "bmp";
    if (!bmp) TheLoadMgr.RegisterFactory("bmp", ResourceFactory);
    // No characters here: the player's outfit is the empty name.
    Symbol outfit = TheGameConfig->GetPlayerConfig(0)->GetOutfit();
    for (int i = 0; i < 4; i++) {
        RndBitmap bm;
        // Heights that are powers of two: any of them may be picked, and each must load.
        bm.Create(8, 8 << i, 0, 24, RndBitmap::kARGB, nullptr, nullptr, nullptr);
        ASSERT_TRUE(bm.SaveBmp(MakeString("ui/image/og/photo_%s%d_keep.bmp", outfit.Str(), i)));
    }
    for (bool withTex : {true, false}) {
        SCOPED_TRACE(withTex ? "with its texture" : "without");
        PanelDir *photos = new PanelDir;
        photos->SetName("win.pexa", photos);
        if (withTex) Orv::Object::New<RndTex>()->SetName("winner_photo0.tex", photos);
        ASSERT_TRUE(DirLoader::SaveObjects("win.pexa", photos));
        delete photos;
        std::unique_ptr<UIPanel> win(new UIPanel);
        win->SetName("win_panel", ObjectDir::sMainDir);
        win->SetTypeDef(Parse("(win (file \"win.pexa\"))")->Array(0));
        TheGameConfig->SetProperty(Symbol("win_preload_panel"), DataNode(Symbol("win_panel")));
        if (!withTex) {
            mLoader->SetBuffer(ScreenSong());
            mPanel->Load();
            EXPECT_FAILS_WITH(
                {
                    for (int calls = 0; !mPanel->IsLoaded() && calls < 1000; calls++) TheLoadMgr.Poll();
                    mPanel->FinishLoad();
                },
                "Could not find winner_photo0.tex");
            TheGameConfig->SetProperty(Symbol("win_preload_panel"), DataNode(Symbol()));
            break;
        }
        LoadAndEnter();
        EXPECT_TRUE(win->CheckIsLoaded());
        RndTex *loaded = win->LoadedDir()->Find<RndTex>("winner_photo0.tex");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->Width(), 8);
        EXPECT_TRUE(loaded->Height() == 8 || loaded->Height() == 16 || loaded->Height() == 32 || loaded->Height() == 64)
            << loaded->Height();
        ExitAndUnload();
        EXPECT_EQ(win->GetState(), UIPanel::kUnloaded);
        TheGameConfig->SetProperty(Symbol("win_preload_panel"), DataNode(Symbol()));
    }
}

TEST_F(GamePanelTest, VerbsAnswerAndTheRestGoesToTheConfiguration) {
    AddIntroShot("INTRO", 90, 0);
    LoadAndEnter();
    EXPECT_EQ(Verb("time_paused").Int(), 0);
    Verb("set_time_paused", 1);
    EXPECT_EQ(Verb("time_paused").Int(), 1);
    EXPECT_TRUE(mHubPtr->IsPaused());
    Verb("set_time_paused", 0);
    EXPECT_FLOAT_EQ(Verb("song_duration_sec").Float(), 7.68f);
    EXPECT_EQ(Verb("get_bank_loader").GetObj(), static_cast<Orv::Object *>(TheBankLoader));
    EXPECT_EQ(Verb("loaded").Int(), 1);
    EXPECT_EQ(mPanel->Handle(Message(Symbol("set_need_intro"), DataNode(1)), true).Int(), 1);
    EXPECT_TRUE(mPanel->NeedIntro());
    // The configuration's verbs work on the panel.
    EXPECT_EQ(mPanel->Handle(Message(Symbol("get_num_players")), true).Int(), 1);
    EXPECT_EQ(Verb("is_tutorial_running").Int(), 0);
    Frames(1);
    EXPECT_FLOAT_EQ(Verb("ms").Float(), TheTaskMgr.Seconds() * 1000);
}

TEST_F(GamePanelTest, ARestartGoesBackToTheIntro) {
    AddIntroShot("INTRO", 90, 0);
    LoadAndEnter();
    Frames(400);
    ASSERT_TRUE(mPanel->GameStarted());
    Verb("start_song");
    EXPECT_TRUE(mPanel->NeedIntro());
    EXPECT_FALSE(mPanel->GameStarted());
    EXPECT_FALSE(mPanel->IsGameOver());
    EXPECT_FLOAT_EQ(TheTaskMgr.Seconds(), 0);
    Frames(1);
    EXPECT_NEAR(TheTaskMgr.Seconds(), -3, 0.011);
}


// A panel destroyed while entered leaves the game's callback in place: the next panel's enter
// must not take it for the one before it (a notice then called itself for ever).
TEST_F(GamePanelTest, AfterAPanelLeftEnteredANoticeReachesTheEarlierCallbackOnce) {
    static int calls;
    calls = 0;
    Debug::ModalCallbackFunc *saved = TheDebug.SetModalCallback([](bool &, char *) { calls++; });
    Debug::ModalCallbackFunc *real = GameDebug::gRealCallback;
    GameDebug::gRealCallback = TheDebug.SetModalCallback(GameDebug::DebugModal);
    LoadAndEnter();
    bool fail = false;
    char text[] = "notice";
    GameDebug::DebugModal(fail, text);
    EXPECT_EQ(calls, 1);
    mPanel->Exit();
    TheDebug.SetModalCallback(saved);
    GameDebug::gRealCallback = real;
}

} // namespace
