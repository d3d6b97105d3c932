/*
 * Runs a song from loading to result, keeping the shared task clock in step with the music and
 * sending script events at the turning points. Load queues the sound banks, repeated IsLoaded
 * calls bring in the rest and create the beat match, and Enter rewinds it. The first Poll then
 * plays the intro and later ones move the clock, starting the game just before time zero. Song
 * time comes from a realtime clock or from the beat match, as mRealtime says. The panel's own
 * events and outside script messages both pass through Handle.
 */
#include "game/flow/GamePanel.h"
#include "audio/Synth.h"
#include "beatmatch/MidiParser.h"
#include "beatmatch/MidiParserMgr.h"
#include "char/Waypoint.h"
#include "game/flow/BankLoader.h"
#include "game/flow/DebugModal.h"
#include "game/flow/EncoreStream.h"
#include "game/flow/GameConfig.h"
#include "game/flow/KTUtl.h"
#include "game/flow/PlayerConfig.h"
#include "game/flow/SongTracks.h"
#include "game/meta/Campaign.h"
#include "game/meta/PracticeSectionProvider.h"
#include "game/play/BeatMatch.h"
#include "game/play/Performer.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/play/Scoring.h"
#include "game/play/SongDB.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMessage.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Bitmap.h"
#include "render/Overlay.h"
#include "render/Tex.h"
#include "ui/BitmapLoader.h"
#include "ui/PanelDir.h"
#include "utl/Rand.h"
#include "utl/File.h"
#include "utl/FilePath.h"
#include "world/CamShot.h"
#include "world/Dir.h"
#include <algorithm>

// The one live panel, set by the constructor and null when there is none.
GamePanel *TheGame = nullptr;

namespace {

// Poll starts the beat match once song time passes this point, 25 ms before zero.
const float kStartSeconds = -0.025f;
// Turns song ticks into beats and back: tick 960 is beat 2.
const float kTicksPerBeat = 480.0f;
const float kShotFramesPerSecond = 30.0f;
// Lies outside the 0 to 3 that GetGameExcitement works out from a rating, so after Reset the first
// real level counts as a change and is sent.
const int kNoExcitement = 5;

Symbol Sym(const char *s) { return Symbol(s); }

} // namespace

GamePanel::GamePanel()
    : mBeatMatch(nullptr), mTimeOverlay(nullptr), mSkipIntro(false), mStartPaused(false), mFastIntro(false),
      mTimePaused(false), mRealtime(false), mRealtimeTempo(0), mTimeOffset(0), mRealtimeStartSeconds(0),
      mRealtimeStartBeat(0), mNeedIntro(false), mGameStarted(false), mOutroComplete(false), mGameOver(false),
      mWon(false), mTutorialRunning(false), mConfig(nullptr), mLoadProfiler("game_panel_load", 1),
      mWinPreloadPanel(nullptr), mSyncTaskClocks(true), mExcitement(kNoExcitement), mLastExcitement(kNoExcitement),
      mCrowdWarningLevel(0), mCrowdAudio(nullptr), mEncoreStream(nullptr), mPerformerGroup(nullptr),
      mSongScreen(false), mSubscribed(false) {
    ORV_ASSERT(!TheGame);
    TheGame = this;
}

// Delegating first gives the members their defaults before the config is made and Reset runs.
// Without mSongScreen, SetGameOver records the result but sends no events, and Enter leaves the
// song tracks alone.
GamePanel::GamePanel(SongScreen) : GamePanel() {
    mSongScreen = true;
    mTimeOverlay = RndOverlay::Find(Symbol("time"), true);
    mConfig = new GameConfig;
    Reset();
}

// The pictures, encore stream, crowd audio, beat match and config are owned here. The win preload
// panel is only looked up in the main directory, so it is not deleted.
GamePanel::~GamePanel() {
    if (TheGame == this) TheGame = nullptr;
    ReleaseWorldBank();
    for (BitmapLoader *l : mWinnerPics) delete l;
    mWinnerPics.clear();
    delete mEncoreStream;
    delete mCrowdAudio;
    delete mBeatMatch;
    delete mConfig;
}

void GamePanel::Replace(Orv::Object *from, Orv::Object *to) {
    UIPanel::Replace(from, to);
    MsgSource::Replace(from, to);
}

// The gameplay's calls.

void GamePanel::SetGameOver(bool won) {
    // The result is stored before any event goes out, so a handler that reads "won" or "game_over"
    // sees the new values.
    mWon = won;
    mGameOver = true;
    if (!mSongScreen) return;
    // Static messages are reused between calls. Node 0 is filled by SendSelf, node 1 is the
    // event's name and node 2 the first argument, so arguments must be written again before each
    // send.
    static Message game_won_msg(Sym("game_won_msg"), DataNode(0));
    static Message game_lost(Sym("game_lost")), encore_lost(Sym("encore_lost")), game_over(Sym("game_over"));
    if (won) {
        bool outro = NeedEncoreOutro();
        // The crowd is raised before game_won_msg, so its handlers find the ratings already full.
        if (outro) SetPlayersCrowd(1.0f);
        game_won_msg->Node(2) = DataNode(outro ? 1 : 0);
        SendSelf(game_won_msg);
    } else {
        SendSelf(game_lost);
        if (NeedEncoreOutro()) SendSelf(encore_lost);
    }
    SendSelf(game_over);
}

bool GamePanel::WonGame() const {
    // Reset clears mGameOver but leaves mWon, so the answer means something only between
    // SetGameOver and the next Reset.
    ORV_ASSERT(mGameOver);
    return mWon;
}

void GamePanel::SetTimePaused(bool paused) {
    mTimePaused = paused;
    if (mBeatMatch) mBeatMatch->SetPaused(paused);
}

// Switching on records where the clocks stand now: the offset from UI time, the tempo, the seconds
// and the beat. SongPosition counts on from these, so song time carries on without a jump.
// Switching off hands the time back to the beat match.
void GamePanel::SetRealtime(bool on) {
    mRealtime = on;
    if (mBeatMatch) mBeatMatch->SetRealtime(on);
    if (!on) return;
    SetTimeOffset();
    if (mBeatMatch) mRealtimeTempo = mBeatMatch->GetCurrentTempo();
    mRealtimeStartSeconds = TheTaskMgr.Seconds();
    mRealtimeStartBeat = TheTaskMgr.Beat();
}

PerformerGroup *GamePanel::GetPerformerGroup() const {
    return mBeatMatch ? mBeatMatch->GetPerformerGroup() : mPerformerGroup;
}

// With task time 12 and UI time 100 the offset is -88, so at UI time 101 the song is at 13.
void GamePanel::SetTimeOffset() { mTimeOffset = TheTaskMgr.Seconds() - TheTaskMgr.UISeconds(); }

// Tempo is in milliseconds per beat: -4 seconds at 500 is beat -8. The clock must be set before
// SetRealtime, which copies it as the starting point. The tempo is stored afterwards because
// SetRealtime puts the current one there.
void GamePanel::SetStartTime(float seconds) {
    float tempo = mBeatMatch ? mBeatMatch->GetSongDB().GetTempo(0) : 500.0f;
    TheTaskMgr.SetSecondsBeat(seconds, seconds * 1000.0f / tempo);
    SetRealtime(true);
    mRealtimeTempo = tempo;
}

// Loading.

void GamePanel::LoadSong(Symbol song) {
    if (mConfig) mConfig->SetSong(song);
    CreateBeatMatch();
    SongTracksCreate();
}

// Takes the panel back to before the song. It does not touch mNeedIntro, so a caller that wants
// the intro asks for it afterwards, as StartSong does.
void GamePanel::Reset() {
    // With syncing off, the shared task clock is left as it is, here and in Poll.
    if (mSyncTaskClocks) {
        TheTaskMgr.ClearSongPos();
        TheTaskMgr.SetSecondsBeat(0, 0);
    }
    mGameOver = false;
    mTimePaused = false;
    mRealtime = false;
    mTimeOffset = 0;
    mGameStarted = false;
    mExcitement = mLastExcitement = kNoExcitement;
    KTUtl::CheckShotReset();
}

void GamePanel::LoadBanks() {
    DataArray *song = mConfig ? mConfig->GetSongData() : nullptr;
    DataArray *banks = song ? song->FindArray("bank", false) : nullptr;
    // Node 0 is the array's own tag, so bank names start at 1. A song without a "bank" entry adds
    // none, and the general game bank follows unless a tutorial is running.
    for (int i = 1; banks && i < banks->Size(); i++) TheBankLoader->Queue(banks->Str(i));
    if (!mTutorialRunning) TheBankLoader->Queue(SystemConfig(Sym("sound"), Sym("banks"), Sym("game"))->Str(1));
}

void GamePanel::Load() {
    mLoadProfiler.Start();
    UIPanel::Load();
    LoadBanks();
    // Taken from the first player's difficulty. Ratings under it give excitement level 0.
    mCrowdWarningLevel = GetScoring()->GetCrowdWarningLevel(mConfig->GetDifficulty(0));
    delete mCrowdAudio;
    mCrowdAudio = new CrowdAudio;
    mWinPreloadPanel = nullptr;
    DataNode *prop = mConfig->Property(Sym("win_preload_panel"), false);
    Symbol name = prop ? prop->ForceSym() : Symbol();
    // Without this property there is no panel to preload, and IsLoaded then skips the winner
    // pictures as well.
    if (name.Null()) return;
    mWinPreloadPanel = ObjectDir::sMainDir->Find<UIPanel>(name.Str());
    if (!mWinPreloadPanel) ORV_FAIL("Could not find %s", name.Str());
    mWinPreloadPanel->CheckLoad();
}

// Asked repeatedly until true, and it moves the loading along itself. Each stage waits for the one
// before: the panel, the preload panel, the banks, the winner pictures, and last the beat match,
// which is created here if there is none yet.
bool GamePanel::IsLoaded() {
    if (!UIPanel::IsLoaded()) return false;
    if (mWinPreloadPanel && !mWinPreloadPanel->CheckIsLoaded()) return false;
    if (!TheBankLoader->IsLoaded()) return false;
    if (mWinPreloadPanel) {
        // The empty list marks pictures not yet asked for, so later calls don't start them again.
        if (mWinnerPics.empty()) StartLoadingPics();
        if (!PicsAreLoaded()) return false;
    }
    if (!mBeatMatch) CreateBeatMatch();
    return mBeatMatch->IsReady();
}

void GamePanel::StartLoadingPics() {
    for (int i = 0; i < mConfig->GetNumPlayers(); i++) {
        Symbol outfit = mConfig->GetPlayerConfig(i)->GetOutfit();
        int pick = RandomInt(0, 4);
        // One picture per player, in player order, which FinishLoad relies on. Outfit "abc" with
        // pick 2 loads "ui/image/og/photo_abc2_keep.bmp".
        mWinnerPics.push_back(new BitmapLoader(MakeString("ui/image/og/photo_%s%i_keep.bmp", outfit.Str(), pick)));
    }
}

bool GamePanel::PicsAreLoaded() {
    for (BitmapLoader *l : mWinnerPics) {
        if (!l->IsLoaded()) return false;
    }
    return true;
}

void GamePanel::CreateBeatMatch() {
    // The song tracks are cleaned up before their beat match is deleted, the same order as in
    // Unload.
    SongTracksCleanUp();
    delete mBeatMatch;
    mBeatMatch = new BeatMatch;
}

void GamePanel::FinishLoad() {
    for (size_t i = 0; i < mWinnerPics.size(); i++) {
        const char *name = MakeString("winner_photo%i.tex", (int)i);
        // The bitmap belongs to this loop, which deletes it once the texture has been given its
        // contents. Picture 0 goes to "winner_photo0.tex" in the preload panel.
        RndBitmap *bitmap = mWinnerPics[i]->CreateBitmap();
        PanelDir *dir = mWinPreloadPanel ? mWinPreloadPanel->LoadedDir() : nullptr;
        RndTex *tex = dir ? dir->Find<RndTex>(name) : nullptr;
        if (!tex) {
            // Freed before the failure is raised, because the delete below serves only the path
            // where the texture was found.
            delete bitmap;
            ORV_FAIL("Could not find %s", name);
        }
        if (bitmap) tex->SetBitmap(*bitmap);
        delete bitmap;
    }
    for (BitmapLoader *l : mWinnerPics) delete l;
    // Left empty so that the next load asks for new pictures.
    mWinnerPics.clear();
    UIPanel::FinishLoad();
}

// Entering and leaving.

void GamePanel::Enter() {
    if (mCrowdAudio) mCrowdAudio->Enter();
    if (TheMidiParserMgr && !TheMidiParserMgr->Parsers().empty()) {
        TheMidiParserMgr->Parsers().front()->AddSink(this);
        // Remembered so that Exit removes the sink only if it was added here.
        mSubscribed = true;
    }
    // Must come before practice_end is scheduled below, or that task would be cleared too.
    TheTaskMgr.ClearTasks();
    UIPanel::Enter();
    mLoadProfiler.Stop();
    // Entered again without an exit, the game's own callback must not become the one it calls.
    Debug::ModalCallbackFunc *before = TheDebug.SetModalCallback(GameDebug::DebugModal);
    if (before != GameDebug::DebugModal) GameDebug::gRealCallback = before;
    Reset();
    // Needs the beat match that IsLoaded created.
    mBeatMatch->Restart();
    if (mSongScreen) SongTracksEnsure();
    if (mConfig->GetMode() == Sym("practice")) {
        int startTick = 0, endTick = 0;
        mConfig->GetPracticeBounds(startTick, endTick);
        SongDB &db = mBeatMatch->GetSongDB();
        MBT mbt = db.GetMBT(startTick);
        float startSeconds;
        // Practice starts one measure before the section. The first measure has none before it, so
        // the clock starts four beats below zero: at 500 ms per beat, -2 seconds and beat -4.
        if (mbt.mMeasure == 0) {
            float tempo = db.GetTempo(0);
            startSeconds = -4.0f * tempo / 1000.0f;
            TheTaskMgr.SetSecondsBeat(startSeconds, -4.0f);
            mRealtimeTempo = tempo;
        } else {
            // A section starting in measure 5 begins playing at the first tick of measure 4.
            int tick = db.GetTick(MBT{mbt.mMeasure - 1, 0, 0});
            startSeconds = db.TickToTime((float)tick) / 1000.0f;
            TheTaskMgr.SetSecondsBeat(startSeconds, tick / kTicksPerBeat);
            mBeatMatch->Jump(startSeconds * 1000.0f, true);
        }
        // Time below zero runs on the realtime clock until Poll starts the game. The task clock is
        // already set, so it becomes the starting point.
        if (startSeconds < 0) SetRealtime(true);
        float endSeconds = db.TickToTime((float)endTick) / 1000.0f;
        static Symbol practice_end("practice_end");
        Message msg(practice_end);
        // A delay, not a song time: a start at 22 seconds and an end at 30 give 8.
        Schedule(msg, endSeconds - startSeconds);
        DataNode *speedProp = mConfig->Property(Sym("practice_speed"), false);
        int speed = speedProp ? speedProp->Int() : 0;
        DataArray *songs = SystemConfig(Sym("songs"));
        DataArray *song = songs ? songs->FindArray(mConfig->GetSong(), false) : nullptr;
        DataArray *table = song ? song->FindArray("practice_speeds", false) : nullptr;
        // A song's own speed table comes before the default one.
        if (!table) table = SystemConfig(Sym("sound"), Sym("practice_mode"))->FindArray("default_speeds");
        DataArray *speeds = table->Array(1);
        // The property is an index and the table holds percentages, so an entry of 75 gives 0.75.
        // An index outside the table leaves the speed as it is.
        if (speed >= 0 && speed < speeds->Size()) mBeatMatch->SetPracticeSpeed(speeds->Float(speed) / 100.0f);
    } else {
        mConfig->GetPracticeSectionProvider().InitFromDB(mBeatMatch->GetSongDB());
    }
    mNeedIntro = true;
    // Comes after UIPanel::Enter because SetPaused asserts that the panel is up.
    SetPaused(false);
    // Entering twice without an exit would otherwise leak the earlier stream.
    delete mEncoreStream;
    mEncoreStream = new EncoreStream;
    ReleaseWorldBank();
}

void GamePanel::Exit() {
    TheTaskMgr.ClearTasks();
    KTUtl::CheckShotReset();
    UIPanel::Exit();
    // Gives back the callback that Enter saved.
    TheDebug.SetModalCallback(GameDebug::gRealCallback);
    if (mSubscribed && TheMidiParserMgr && !TheMidiParserMgr->Parsers().empty())
        TheMidiParserMgr->Parsers().front()->RemoveSink(this);
    mSubscribed = false;
    delete mEncoreStream;
    mEncoreStream = nullptr;
}

void GamePanel::Unload() {
    UIPanel::Unload();
    delete mCrowdAudio;
    mCrowdAudio = nullptr;
    SongTracksCleanUp();
    delete mBeatMatch;
    mBeatMatch = nullptr;
    // The base version is called directly, since the panel's own would assert that it is up and
    // send on_set_paused.
    UIPanel::SetPaused(false);
    if (mWinPreloadPanel) mWinPreloadPanel->CheckUnload();
}

// Every frame.

void GamePanel::SongPosition(float &seconds, float &beat) {
    if (mRealtime) {
        seconds = TheTaskMgr.UISeconds() + mTimeOffset;
        // Counts beats from the point SetRealtime recorded: from 10 seconds and beat 20 at 500 ms
        // per beat, second 11 is beat 22.
        beat = mRealtimeStartBeat + (seconds - mRealtimeStartSeconds) * 1000.0f / mRealtimeTempo;
    } else {
        // This also advances the beat match, which reports its time in milliseconds.
        seconds = mBeatMatch->Poll() / 1000.0f;
        beat = mBeatMatch->GetSongPos().mTotalTick / kTicksPerBeat;
    }
}

void GamePanel::Poll() {
    UIPanel::Poll();
    // The first frame only plays the intro. Excitement is read after StartIntro, which may have
    // raised the crowd for an encore.
    if (mNeedIntro) {
        StartIntro();
        SetExcitementLevel(GetGameExcitement());
        return;
    }
    SetExcitementLevel(GetGameExcitement());
    float seconds, beat;
    SongPosition(seconds, beat);
    if (!mGameStarted && seconds > kStartSeconds) {
        StartGame();
        // Read again because StartGame has switched from the realtime clock to the beat match.
        SongPosition(seconds, beat);
    }
    if (mSyncTaskClocks) {
        // The clock never steps back: if it stands at 0.02 and the beat match says 0, it stays at
        // 0.02.
        seconds = std::max(seconds, TheTaskMgr.Seconds());
        beat = std::max(beat, TheTaskMgr.Beat());
        // The hub's poll may have set these clocks already this frame: setting them again to
        // the same time would leave the venue's characters a step of nothing next frame.
        if (seconds != TheTaskMgr.Seconds() || beat != TheTaskMgr.Beat()) TheTaskMgr.SetSecondsBeat(seconds, beat);
        TheTaskMgr.SetSongPos(mBeatMatch->GetSongPos());
    }
    // In realtime SongPosition does not poll the beat match, so the MIDI parsers are moved on
    // here. Beat -2 becomes tick -960.
    if (mRealtime && TheMidiParserMgr) TheMidiParserMgr->Poll(beat * kTicksPerBeat);
    if (mCrowdAudio) mCrowdAudio->Poll();
    if (mTimeOverlay && mTimeOverlay->Showing()) UpdateNowBar();
}

// Called from Poll, and mGameStarted keeps it from running again before the next Reset. That flag
// also lets SetPaused reach the beat match.
void GamePanel::StartGame() {
    mBeatMatch->Start();
    SetRealtime(false);
    mOutroComplete = false;
    mGameStarted = true;
    Waypoint::Randomize();
}

void GamePanel::UpdateNowBar() {
    ORV_ASSERT(mBeatMatch);
    if (!mBeatMatch || !mTimeOverlay) return;
    const SongPos &pos = mBeatMatch->GetSongPos();
    // Seconds come from the task clock but the position from the beat match, so the two can differ
    // while realtime is on.
    float s = TheTaskMgr.Seconds();
    *mTimeOverlay << MakeString("Time: %s (%.3fsec %.0ftick) MBT: %d:%d:%03d\n", KTUtl::FormatTimeMSH(s * 1000.0f), s,
                                pos.mTotalTick, pos.mMeasure, pos.mBeat, pos.mTick);
}

void GamePanel::SetPaused(bool paused) {
    ORV_ASSERT_MSG(GetState() == kUp, "GetState() == kUp");
    UIPanel::SetPaused(paused);
    if (mCrowdAudio) mCrowdAudio->SetPaused(paused);
    static Message on_set_paused(Sym("on_set_paused"), DataNode(0));
    on_set_paused->Node(2) = DataNode(paused ? 1 : 0);
    SendSelf(on_set_paused);
    if (mGameStarted) {
        ORV_ASSERT(mBeatMatch);
        if (mBeatMatch) mBeatMatch->SetPaused(paused);
    }
    if (TheSynth) TheSynth->PauseAllSfx(paused);
    // UI time that passed during the pause must not count as song time, so the offset is taken
    // afresh on resuming.
    if (mRealtime && !paused) SetTimeOffset();
    // Setting the clock to the time it already has gives the venue's characters a step of nothing,
    // the effect Poll avoids while playing.
    if (paused) TheTaskMgr.SetSecondsBeat(TheTaskMgr.Seconds(), TheTaskMgr.Beat());
    if (mBeatMatch) UpdateNowBar();
}

// Excitement.

ExcitementLevel GamePanel::GetGameExcitement() {
    PerformerGroup *group = GetPerformerGroup();
    if (!group || !mConfig) return kExcitementNorm;
    float rating;
    // In a competitive mode the better of the two ratings counts. Otherwise it is the main
    // performer's, or a middling 0.5 when there is none.
    if (mConfig->ModeFlag(Sym("competitive"))) {
        ORV_ASSERT_MSG(mConfig->GetNumPlayers() == 2, "TheGameConfig->GetNumPlayers() == 2");
        rating = 0;
        for (int i = 0; i < mConfig->GetNumPlayers(); i++) {
            Player *p = mConfig->GetPlayerConfig(i)->GetPlayer();
            if (p) rating = std::max(rating, p->GetCrowdRating());
        }
    } else {
        Performer *main = group->MainPerformer();
        rating = main ? main->GetCrowdRating() : 0.5f;
    }
    // The warning level is tested first. With it at 0.2, a rating of 0.1 gives 0, 0.25 gives 1,
    // 0.5 gives 2 and 0.66 gives 3.
    if (rating < mCrowdWarningLevel) return 0;
    if (rating < 0.33f) return 1;
    if (rating >= 0.66f) return 3;
    return 2;
}

// Runs each frame but sends only on a change. Both levels are stored before the event, so a
// handler can compare "excitement" with "last_excitement".
void GamePanel::SetExcitementLevel(ExcitementLevel level) {
    if (level == mExcitement) return;
    mLastExcitement = mExcitement;
    mExcitement = level;
    static Message excitement(Sym("excitement"), DataNode(0));
    excitement->Node(2) = DataNode(level);
    SendSelf(excitement);
}

// Intro and end.

bool GamePanel::StartSong() {
    Reset();
    mNeedIntro = true;
    return true;
}

// Plays the intro within this call, where StartSong leaves it to the next Poll.
void GamePanel::StartSongNow() {
    Reset();
    StartIntro();
}

void GamePanel::StartIntro() {
    static Message start(Sym("start")), intro_skip(Sym("intro_skip"));
    static Message intro_start_msg(Sym("intro_start_msg"), DataNode(0), DataNode(0));
    mNeedIntro = false;
    // Skipping sets no start time and schedules no extend_track, so the song clock stays as it
    // was.
    if (mSkipIntro || (mConfig && mConfig->ModeFlag(Sym("skip_intro")))) {
        SendSelf(start);
        SendSelf(intro_skip);
    } else {
        float extend = 0;
        DataNode *prop = Property(Sym("track_extend_sec"), true);
        if (prop) extend = prop->Float();
        bool encore = DoingEncoreFX();
        // A fast intro starts right at the track extension time and needs no camera shot.
        float startSeconds = extend;
        if (!mFastIntro) {
            WorldDir *world = TheWorldDir;
            if (!world) ORV_FAIL("Could not find %s", "world");
            CamShot *shot = world->GetCameraManager().FindCameraShot(Sym(encore ? "INTRO_ENCORE" : "INTRO"), nullptr);
            if (!shot) ORV_FAIL("Could not find %s", encore ? "INTRO_ENCORE" : "INTRO");
            ORV_ASSERT_MSG(shot->Units() == Task::kTaskSeconds, "shot->Units() == Task::kSeconds");
            // Places time zero at the end of the shot: an end frame of 120 starts the song at -4
            // seconds.
            startSeconds = -shot->EndFrame() / kShotFramesPerSecond;
        }
        if (encore) SetPlayersCrowd(1.0f);
        // The clock is set before "start" goes out, so handlers see the intro's time.
        SetStartTime(startSeconds);
        SendSelf(start);
        intro_start_msg->Node(2) = DataNode(mFastIntro ? 1 : 0);
        intro_start_msg->Node(3) = DataNode(encore ? 1 : 0);
        SendSelf(intro_start_msg);
        static Symbol extend_track("extend_track");
        Message msg(extend_track);
        // Extending at -1 with the clock at -4 waits 3 seconds. In a fast intro the two times are
        // equal and the delay is zero.
        Schedule(msg, extend - TheTaskMgr.Seconds());
    }
    if (mStartPaused) SetTimePaused(true);
    // Holds for one intro only and must be set again for the next.
    mFastIntro = false;
}

void GamePanel::SetGameOutroComplete() {
    // Repeated calls send nothing more until StartGame clears the flag.
    if (mOutroComplete) return;
    mOutroComplete = true;
    static Message game_outro_complete(Sym("game_outro_complete"));
    SendSelf(game_outro_complete);
}

namespace {

int IntProperty(Orv::Object *o, const char *name) {
    DataNode *n = o->Property(Symbol(name), false);
    return n ? n->Int() : 0;
}

} // namespace

bool GamePanel::DoingEncoreFX() {
    if (!mConfig || !mConfig->ModeFlag(Sym("encore_fx"))) return false;
    // The forced encore overrides the song and campaign tests below, but not the mode flag above.
    if (IntProperty(this, "force_encore")) return true;
    if (!IntProperty(this, "encore_song")) return false;
    return TheCampaign && TheCampaign->IsEncoreUnlocked(mConfig->GetVenue());
}

bool GamePanel::NeedEncoreOutro() {
    if (!mConfig || !mConfig->ModeFlag(Sym("encore_fx"))) return false;
    if (IntProperty(this, "force_encore")) return true;
    // Unlike DoingEncoreFX, this relies on a property alone and does not ask the campaign.
    return IntProperty(this, "encore_unlock_check") != 0;
}

int GamePanel::NumStars() const {
    PerformerGroup *g = GetPerformerGroup();
    Performer *p = g ? g->MainPerformer() : nullptr;
    return p ? p->GetNumStars() : 0;
}

Symbol GamePanel::StarRating() const {
    PerformerGroup *g = GetPerformerGroup();
    Performer *p = g ? g->MainPerformer() : nullptr;
    return p ? p->GetStarRating() : Symbol();
}

void GamePanel::SetPlayersCrowd(float rating) {
    if (!mConfig) return;
    for (int i = 0; i < mConfig->GetNumPlayers(); i++) {
        Player *p = mConfig->GetPlayerConfig(i)->GetPlayer();
        if (p) p->SetCrowdRating(rating);
    }
}

void GamePanel::ReleaseWorldBank() {
    mWorldBank = nullptr;
    // Cleared along with the bank, so RetainWorldBank cannot match a path whose bank is gone.
    mWorldBankPath = "";
}

void GamePanel::RetainWorldBank() {
    Symbol venue = mConfig ? mConfig->GetVenue() : Symbol();
    FilePath path(FileRoot(), MakeString("world/%s/%s_bank.pexa", venue.Str(), venue.Str()));
    // The same venue's bank kept again is the one reference already held.
    if ((ObjectDir *)mWorldBank && mWorldBankPath == path.c_str()) return;
    ReleaseWorldBank();
    mWorldBank.LoadFile(path, false);
    // The path is kept only when a bank was loaded, so a failed load is tried again next time.
    if ((ObjectDir *)mWorldBank) mWorldBankPath = path.c_str();
}

String GamePanel::ResultText() const {
    String text;
    PerformerGroup *group = GetPerformerGroup();
    for (int i = 0; group && i < group->NumPlayers(); i++) {
        const Player *p = group->GetPlayer(i);
        const Stats &s = p->GetStats();
        text << MakeString("player %d score %d streak %d hit %d missed %d deployed %d\n", i, p->GetScore(),
                           std::max(s.mLongestStreak, s.mCurrentStreak), p->GetGemsHit(), p->GetGemsPassed(),
                           s.mStarPowerUsages);
    }
    // A game that is not over yet is reported as won.
    text << MakeString("result %s\n", !mGameOver || mWon ? "won" : "lost");
    return text;
}

// Script messages.

void GamePanel::SendSelf(DataArray *msg) {
    // The panel is written in as the receiver, then the event takes the same route through Handle
    // as a script's message, with no notice if it goes unhandled.
    msg->Node(0) = DataNode(static_cast<Orv::Object *>(this));
    Handle(msg, false);
}

void GamePanel::Schedule(DataArray *msg, float seconds) {
    TheTaskMgr.AddTask(new MessageTask(this, msg), Task::kTaskSeconds, seconds);
}

namespace {

// Names the events this panel sends to itself through SendSelf or Schedule. Handle exports only
// the names listed here, so a new event has to be added to the list.
bool IsOwnEvent(Symbol m) {
    static const Symbol events[] = {Symbol("on_set_paused"), Symbol("excitement"), Symbol("start"),
                                    Symbol("intro_skip"), Symbol("intro_start_msg"), Symbol("extend_track"),
                                    Symbol("practice_end"), Symbol("game_won_msg"), Symbol("game_lost"),
                                    Symbol("encore_lost"), Symbol("game_over"), Symbol("game_outro_complete")};
    for (const Symbol &e : events) {
        if (e == m) return true;
    }
    return false;
}

// Node 2 is the first argument. Zero and negative numbers both count as off.
bool Flag(DataArray *msg) { return msg->Int(2) > 0; }

} // namespace

// Queries return their value at once, while commands fall through to the 0 at the end. Names the
// panel doesn't know go on to its bases and the config.
DataNode GamePanel::Handle(DataArray *msg, bool warn) {
    static Symbol set_time_paused("set_time_paused"), time_paused("time_paused"), ms("ms"),
        set_realtime("set_realtime"), load_song("load_song"), loaded("loaded"), start_song("start_song"),
        start_song_now("start_song_now"), get_bank_loader("get_bank_loader"), set_need_intro("set_need_intro"),
        set_skip_intro("set_skip_intro"), set_start_paused("set_start_paused"),
        is_tutorial_running("is_tutorial_running"), set_tutorial_running("set_tutorial_running"),
        set_paused("set_paused"), set_outro_complete("set_outro_complete"), num_stars("num_stars"),
        star_rating("star_rating"), song_duration_sec("song_duration_sec"), retain_world_bank("retain_world_bank"),
        want_encore_fx("want_encore_fx"), result_text("result_text");
    Symbol m = msg->Sym(1);
    if (m == set_time_paused) {
        SetTimePaused(Flag(msg));
    } else if (m == time_paused) {
        return DataNode(mTimePaused ? 1 : 0);
    } else if (m == ms) {
        return DataNode(TheTaskMgr.Seconds() * 1000.0f);
    } else if (m == set_realtime) {
        SetRealtime(Flag(msg));
    } else if (m == load_song) {
        LoadSong(msg->ForceSym(2));
    } else if (m == loaded) {
        return DataNode(IsLoaded() ? 1 : 0);
    } else if (m == start_song) {
        StartSong();
    } else if (m == start_song_now) {
        StartSongNow();
    } else if (m == get_bank_loader) {
        return DataNode(static_cast<Orv::Object *>(TheBankLoader));
    } else if (m == set_need_intro) {
        mNeedIntro = Flag(msg);
        return DataNode(mNeedIntro ? 1 : 0);
    } else if (m == set_skip_intro) {
        mSkipIntro = Flag(msg);
    } else if (m == set_start_paused) {
        mStartPaused = Flag(msg);
    } else if (m == is_tutorial_running) {
        return DataNode(mTutorialRunning ? 1 : 0);
    } else if (m == set_tutorial_running) {
        SetTutorialRunning(Flag(msg));
    } else if (m == set_paused) {
        SetPaused(Flag(msg));
    } else if (m == set_outro_complete) {
        SetGameOutroComplete();
    } else if (m == num_stars) {
        return DataNode(NumStars());
    } else if (m == star_rating) {
        return DataNode(StarRating());
    } else if (m == song_duration_sec) {
        return DataNode(TheSongDB ? TheSongDB->GetSongDurationMs() / 1000.0f : 0.0f);
    } else if (m == retain_world_bank) {
        RetainWorldBank();
    } else if (m == want_encore_fx) {
        return DataNode(DoingEncoreFX() ? 1 : 0);
    } else if (m == result_text) {
        return DataNode(ResultText().c_str());
    } else {
        // The base panel gets the first try. One of the panel's own events is then exported and
        // goes no further. Other messages pass on to the config and then to the message source,
        // each asked only if those before left it unhandled.
        DataNode r = UIPanel::Handle(msg, false);
        if (IsOwnEvent(m)) {
            Export(msg);
            return r.Type() == kDataUnhandled ? DataNode(0) : r;
        }
        if (r.Type() == kDataUnhandled && mConfig) r = mConfig->Handle(msg, false);
        if (r.Type() == kDataUnhandled) r = MsgSource::Handle(msg, false);
        if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
        return r;
    }
    return DataNode(0);
}

bool GamePanel::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol excitement("excitement"), last_excitement("last_excitement"), won("won"), game_over("game_over"),
        fast_intro("fast_intro");
    if (path && path->Size() == 1) {
        Symbol p = path->Sym(0);
        if (op == kPropGet) {
            // The comma stores the value and then returns true, which marks the property as
            // handled.
            if (p == excitement) return val = DataNode(mExcitement), true;
            if (p == last_excitement) return val = DataNode(mLastExcitement), true;
            if (p == won) return val = DataNode(mWon ? 1 : 0), true;
            if (p == game_over) return val = DataNode(mGameOver ? 1 : 0), true;
        }
        // The only one of these properties that can also be set. Setting one of the others falls
        // through to the base panel.
        if (p == fast_intro) {
            if (op == kPropGet) return val = DataNode(mFastIntro ? 1 : 0), true;
            if (op == kPropSet) {
                mFastIntro = val.Int() != 0;
                return true;
            }
        }
    }
    return UIPanel::SyncProperty(path, val, op);
}

// A message sent while no panel exists is dropped.
void SendToGame(DataArray *msg) {
    if (TheGame) TheGame->Handle(msg, false);
}
