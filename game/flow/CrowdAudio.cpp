/*
 * Plays the crowd as one looping stream plus one reaction effect at a time. Game events and script
 * messages both come in through Handle; a change of excitement goes through SetExcitement to
 * ApplyLevel, which swaps the loop, plays the reaction and sends itself a delayed message.
 * PlayStream only prepares a stream, and Poll starts it, so Poll must be called regularly for the
 * loops to be heard. Enter has to run once the world panel's directory is loaded, as the effects
 * are looked up there, and levels have no effect until StartSong.
 */
#include "game/flow/CrowdAudio.h"
#include "audio/Sfx.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMessage.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "ui/PanelDir.h"
#include "ui/UIPanel.h"
#include "utl/File.h"

namespace {

// Indexed by excitement level, so the order must follow the levels 0 to 4.
const char *const kLevelNames[kNumExcitements] = {"danger", "poor", "norm", "good", "peak"};
// Index 0 is for a falling level, 1 for a rising or unchanged one.
const char *const kDirections[2] = {"dnto", "upto"};

DataArray *VenueSound() {
    Symbol venue = TheGameConfig ? TheGameConfig->GetVenue() : Symbol();
    DataArray *data = GameConfig::VenueData(venue);
    if (!data) ORV_FAIL("Could not find the venue %s", venue.Str());
    return data->FindArray("sound");
}

Sfx *FindSfx(ObjectDir *dir, const char *name) { return dir ? dir->Find<Sfx>(name) : nullptr; }

} // namespace

Stream *NewCrowdStream(const char *path) {
    if (!TheSynth) return nullptr;
    FileStat st;
    // The extension is added for this check only; the synth is given the path without it.
    if (FileGetStat(MakeString("%s.vgs", path), &st) < 0) {
        ORV_NOTIFY("Crowd stream %s.vgs is missing; the crowd is silent", path);
        return nullptr;
    }
    return TheSynth->NewStream(path, 0, 0);
}

CrowdAudio::CrowdAudio()
    : mLoopVolume(0), mMasterVolume(0), mCrowdVolume(0), mLevelDelay(0), mEnabled(false), mReactions(false),
      mSongStarted(false), mPaused(false), mStream(nullptr), mLevel(kExcitementNorm), mIntro(nullptr), mLevels(nullptr),
      mEncoreIntro(nullptr), mBegin(nullptr), mWin(nullptr), mLose(nullptr), mLastOneOff(nullptr) {
    static Symbol sound("sound");
    DataArray *config = SystemConfig(sound);
    config->FindData(Symbol("crowd_volume"), mCrowdVolume);
    mEnabled = TheGameConfig && TheGameConfig->ModeFlag(Symbol("crowd_audio"));
    for (auto &level : mReactionSfx) level[0] = level[1] = nullptr;
    if (ObjectDir::sMainDir) SetName("crowd_audio", ObjectDir::sMainDir);
    DataArray *venueSound = VenueSound();
    mFolder = MakeString("world/%s/streams", TheGameConfig->GetVenue().Str());
    DataArray *crowd = venueSound->FindArray("crowd");
    mIntro = crowd->FindArray("intro");
    mLevels = crowd->FindArray("levels");
    mEncoreIntro = crowd->FindArray("encore_intro", false);
    int reactions = 0;
    config->FindData(Symbol("crowd_reactions"), reactions);
    mReactions = reactions != 0;
    config->FindData(Symbol("crowd_audio_delay"), mLevelDelay);
    // Comes last because it may use the settings read above. No song has started yet, so enabling
    // here subscribes to the game's events but plays nothing.
    SetEnabled(mEnabled);
}

CrowdAudio::~CrowdAudio() {
    delete mStream;
    Unsubscribe();
}

void CrowdAudio::Subscribe() {
    if (!TheGame) return;
    static const char *const events[] = {"intro_start_msg", "music_start", "game_won_msg", "game_lost", "excitement"};
    // Each name here has a branch in Handle; an event added to one needs adding to the other.
    for (const char *e : events) TheGame->AddSink(this, Symbol(e));
}

void CrowdAudio::Unsubscribe() {
    if (TheGame) TheGame->RemoveSink(this);
}

void CrowdAudio::Enter() {
    TurnOff();
    mSongStarted = false;
    // Forgotten so that PlayOneOff does not stop an effect found on an earlier entry.
    mLastOneOff = nullptr;
    if (!mEnabled) return;
    UIPanel *world = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<UIPanel>("world_panel") : nullptr;
    if (!world) ORV_FAIL("Could not find %s", "world_panel");
    ObjectDir *dir = world->LoadedDir();
    mBegin = FindSfx(dir, "crowd_begin");
    mWin = FindSfx(dir, "crowd_win");
    mLose = FindSfx(dir, "crowd_lose");
    // Level 3 with direction 1, for example, looks up "crowd_upto_good".
    for (int level = 0; level < kNumExcitements; level++) {
        for (int d = 0; d < 2; d++)
            mReactionSfx[level][d] = FindSfx(dir, MakeString("crowd_%s_%s", kDirections[d], kLevelNames[level]));
    }
}

void CrowdAudio::Poll() {
    // Paused, a stopped stream stays stopped until the game resumes.
    if (mStream && !mPaused && !mStream->IsPlaying() && mStream->IsReady()) mStream->Play();
}

void CrowdAudio::SetPaused(bool paused) {
    // Kept even with no stream, so one made during the pause also waits for the resume.
    mPaused = paused;
    if (!mStream) return;
    if (paused) {
        mStream->Stop();
    } else {
        // Resuming restores the volume only; the next Poll sees the stream stopped and plays it.
        UpdateVolume();
    }
}

void CrowdAudio::SetExcitement(int level) {
    ORV_ASSERT_MSG(kExcitementBoot <= level && level < kNumExcitements,
                   "( kExcitementBoot) <= (level) && (level) < ( kNumExcitements)");
    if (level < kExcitementBoot || level >= kNumExcitements) return;
    ApplyLevel(level);
}

void CrowdAudio::ApplyLevel(ExcitementLevel level) {
    if (!mEnabled || !mSongStarted) return;
    PlayExcitementLoop(level);
    // Must come before mLevel is updated, since it compares the new level with the old. Going from
    // 2 to 1 plays "crowd_dnto_poor"; staying at 2 counts as up and plays "crowd_upto_norm".
    PlayOneOff(mReactionSfx[level][level < mLevel ? 0 : 1]);
    mLevel = level;
    static Symbol excitement_loop("excitement_loop");
    Message msg(excitement_loop, DataNode(level));
    // After mLevelDelay beats Handle receives this and starts the loop again, for the level stored
    // in the message rather than whatever mLevel is by then.
    TheTaskMgr.AddTask(new MessageTask(this, msg), Task::kTaskBeats, mLevelDelay);
}

void CrowdAudio::PlayExcitementLoop(int level) { PlayLoop(mLevels->FindArray(level)); }

// An entry holds its key at 0, the volume at 1 and the file name at 2, with a "pan" array among
// the rest.
void CrowdAudio::PlayLoop(const DataArray *entry) {
    float volume = entry->Float(1);
    const char *file = entry->Str(2);
    float pan = entry->FindArray("pan")->Float(1);
    PlayStream(volume, pan, file);
}

void CrowdAudio::PlayStream(float volume, float pan, const char *file) {
    if (!mEnabled) return;
    // The old stream goes before the new one is tried, so a missing file leaves silence and an
    // empty StreamFile, not the previous loop.
    delete mStream;
    mStream = nullptr;
    mStreamFile = "";
    mLoopVolume = volume;
    mStream = NewCrowdStream(MakeString("%s/%s", mFolder.c_str(), file));
    if (!mStream) return;
    mStreamFile = file;
    // The two channels are placed as mirror images: a pan of 1 puts channel 0 at -1 and channel 1
    // at 1.
    mStream->SetPan(0, -pan);
    mStream->SetPan(1, pan);
    UpdateVolume();
    // Jumps from the end back to the start, which is what makes the recording loop.
    mStream->SetJump(Stream::kStreamEnd, 0, nullptr);
}

void CrowdAudio::PlayOneOff(Sfx *sfx) {
    // Turning reactions off in the config silences the one-offs alone; the loops still play.
    if (!mReactions || !sfx) return;
    if (mLastOneOff) mLastOneOff->Stop();
    sfx->Play(GetFxVolume(), 0, 0);
    mLastOneOff = sfx;
}

void CrowdAudio::UpdateVolume() {
    if (!mStream) return;
    // The volumes are in decibels, so they add: a loop at -6 with the crowd at -3, the master at 0
    // and the effects option at -2 plays at -11.
    float db = mLoopVolume + mMasterVolume + mCrowdVolume + GetFxVolume();
    mStream->SetVolume(db);
}

float CrowdAudio::GetFxVolume() const {
    // In attract mode the player's effects option is passed over and adds nothing to the sum.
    if (TheGameConfig && TheGameConfig->GetMode() == Symbol("attract")) return 0;
    return TheOptions ? TheOptions->GetFxVolume() : 0;
}

void CrowdAudio::TurnOff() {
    delete mStream;
    mStream = nullptr;
    mStreamFile = "";
}

void CrowdAudio::SetMasterVolume(float db) {
    mMasterVolume = db;
    UpdateVolume();
}

void CrowdAudio::SetEnabled(bool enabled) {
    // Dropped first in either case, so enabling twice does not register this object twice.
    Unsubscribe();
    mEnabled = enabled;
    if (enabled) {
        Subscribe();
        // During a song this brings back the loop for the level held when the crowd was turned
        // off, as TurnOff leaves mLevel alone.
        ApplyLevel(mLevel);
    } else {
        TurnOff();
    }
}

void CrowdAudio::StartSong() {
    // Set before SetExcitement, because ApplyLevel ignores levels until the song has started.
    mSongStarted = true;
    // The first reaction is judged against this: a game at level 1 starts with a falling reaction,
    // one at 2 or 3 with a rising one.
    mLevel = kExcitementNorm;
    int level = TheGame ? TheGame->GetExcitement() : kExcitementNorm;
    if (level >= kExcitementBoot && level < kNumExcitements) SetExcitement(level);
}

void CrowdAudio::OnIntroStart(DataArray *msg) {
    // Both arguments are optional and count as 0 when left out. The encore intro needs encore set
    // and skip clear; other combinations get the normal intro.
    int skip = msg->Size() > 2 ? msg->Int(2) : 0;
    int encore = msg->Size() > 3 ? msg->Int(3) : 0;
    PlayOneOff(mBegin);
    if (encore && !skip) {
        ORV_ASSERT(mEncoreIntro);
        if (mEncoreIntro) {
            PlayLoop(mEncoreIntro);
            return;
        }
    }
    PlayLoop(mIntro);
}

void CrowdAudio::OnGameWon() { PlayOneOff(mWin); }

DataNode CrowdAudio::Handle(DataArray *msg, bool warn) {
    static Symbol intro_start_msg("intro_start_msg"), music_start("music_start"), play_stream("play_stream"),
        excitement("excitement"), turn_off("turn_off"), set_volume("set_volume"), set_enabled("set_enabled"),
        set_paused("set_paused"), enabled("enabled"), excitement_loop("excitement_loop"),
        game_won_msg("game_won_msg"), game_lost("game_lost");
    // Node 1 is the message name, so arguments start at node 2.
    Symbol m = msg->Sym(1);
    if (m == intro_start_msg) {
        OnIntroStart(msg);
    } else if (m == music_start) {
        StartSong();
    } else if (m == play_stream) {
        PlayStream(msg->Float(2), 1, msg->Str(3));
    } else if (m == excitement) {
        SetExcitement(msg->Int(2));
    } else if (m == turn_off) {
        TurnOff();
    } else if (m == set_volume) {
        SetMasterVolume(msg->Float(2));
    } else if (m == set_enabled) {
        SetEnabled(msg->Int(2) != 0);
    } else if (m == set_paused) {
        SetPaused(msg->Int(2) != 0);
    } else if (m == enabled) {
        return DataNode(mEnabled ? 1 : 0);
    } else if (m == excitement_loop) {
        PlayExcitementLoop(msg->Int(2));
    } else if (m == game_won_msg) {
        OnGameWon();
    } else if (m == game_lost) {
        PlayOneOff(mLose);
    } else {
        // The base class is asked without warning, so that an unknown message gets its notice
        // here, once.
        DataNode r = Orv::Object::Handle(msg, false);
        if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
        return r;
    }
    return DataNode(0);
}
