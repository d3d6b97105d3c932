/*
 * Runs one song: the constructor publishes the song database, then builds mixer, performers and
 * matchers in an order where later steps use the earlier ones. Each frame, Poll pumps the audio,
 * takes one time from the shuttle or the song, and hands it to the beat master, the task clock and
 * the matchers. Positions come back through UpdateSongPos, which tells scripts of beats, measures
 * and coming sections. A song without players is allowed; the methods here then drive the song
 * audio directly.
 */
#include "game/play/BeatMatch.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/GameGemList.h"
#include "beatmatch/MasterAudio.h"
#include "beatmatch/SongData.h"
#include "game/play/AudioWait.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/PlayerMatcher.h"
#include "game/play/SongEvents.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/System.h"
#include "audio/Fader.h"
#include "audio/FaderGroup.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include <cmath>

namespace {

// Converts song ticks to beats: tick 1200 is beat 2.5. UpdateSongPos divides by a literal 480,
// which has to stay equal to this.
const float kTicksPerBeat = 480.0f;

Timer *BeatMatchTimer() {
    static Timer *sTimer = AutoTimer::GetTimer(Symbol("beatmatch"));
    return sTimer;
}

// A message of its own array, reused: only the symbol (and the argument) change.
void SendReused(DataArray *&msg, int size, Symbol type, const DataNode *arg = nullptr) {
    // The caller's static pointer is filled on the first send and kept for later ones. The size
    // has to cover node 1, and node 2 when arg is given.
    if (!msg) msg = new DataArray(size);
    msg->Node(1) = DataNode(type);
    if (arg) msg->Node(2) = *arg;
    SendToGame(msg);
}

} // namespace

BeatMatch::BeatMatch()
    : mSongDB(TheGameConfig->GetNumPlayers()), mSectionEventIndex(0), mConfig(nullptr), mBeatMaster(nullptr),
      mPaused(true), mRealtime(false), mPerformerGroup(nullptr), mPitchCorrection(true), mMusicSpeed(1.0f),
      mSliceCounter(0), mSliceFrames(0), mMusicFader(nullptr), mNextGemIndex(0), mActivePlayers(0) {
    ORV_ASSERT(!TheSongDB);
    // Published before Build, so that code run while the song loads can already reach it through
    // TheSongDB; the assertion above holds it to one BeatMatch at a time.
    TheSongDB = &mSongDB;
    // A song that fails to load (a failure caught by the caller's try region) takes back what
    // was made for it, and the song database is no longer published.
    try {
        Build();
    } catch (...) {
        // A constructor that throws never gets its destructor run, so the cleanup has to be called
        // here before the exception goes on.
        Release();
        throw;
    }
}

void BeatMatch::Build() {
    SetName("beatmatch", ObjectDir::sMainDir);
    static Symbol beatmatch("beatmatch"), beatmatcher("beatmatcher"), audio("audio"), practice("practice");
    mConfig = SystemConfig(beatmatch);
    int numPlayers = TheGameConfig->GetNumPlayers();

    SongData *data = &mSongDB.GetSongData();
    mBeatMaster = new BeatMaster(data);
    mBeatMaster->RegisterSink(*this);
    // GetMasterAudio asks the beat master for the mixer, so SetAudio has to come before its first
    // use on the next line and in SyncToOptions.
    mBeatMaster->SetAudio(SystemConfig(beatmatcher, audio), numPlayers);
    GetMasterAudio()->SetSongData(data);
    SyncToOptions();
    TheGameConfig->AssignTracks();
    NewPerformerGroup();
    for (int i = 0; i < numPlayers; i++) {
        PlayerMatcher *m = new PlayerMatcher(i, mBeatMaster, mConfig, mPerformerGroup->GetPlayer(i));
        m->SetName(MakeString("player_matcher%d", i), ObjectDir::sMainDir);
        mMatchers.push_back(m);
        TheGameConfig->GetPlayerConfig(i)->SetPlayerMatcher(m);
    }
    LoadSong();
    // SetSyncOffset only loops over mMatchers, so calling it before they exist would lose the
    // offset.
    SetSyncOffset(TheOptions ? TheOptions->GetSyncOffset() : 0.0f);
    for (int i = 0; i < numPlayers; i++) mMatchers[i]->SetTrack(TheGameConfig->GetTrackNum(i));
    DataArray *songData = TheGameConfig->GetSongData();
    // A song that lists its own practice_speeds turns pitch correction off: SetPracticeSpeed then
    // leaves the pitch alone and PollAudio never resets the slip track.
    if (songData && songData->FindArray("practice_speeds", false)) mPitchCorrection = false;
    ConfigurePracticeAudio();
    if (TheGameConfig->GetMode() == practice) GetMasterAudio()->SetPracticeMode(true);
    mMusicFader = new Fader;
    mMusicFader->SetName("music_fader", ObjectDir::sMainDir);
    if (Stream *stream = GetMasterAudio()->GetStream()) stream->Faders()->Add(mMusicFader);
}

BeatMatch::~BeatMatch() { Release(); }

// Also runs on a half-built object: the pointers start out null and deleting null does nothing.
// The game's pointer to the group is cleared before the group is deleted, and only if it is still
// this one.
void BeatMatch::Release() {
    TheSongDB = nullptr;
    if (TheGame && TheGame->GetPerformerGroup() == mPerformerGroup) TheGame->SetPerformerGroup(nullptr);
    delete mPerformerGroup;
    mPerformerGroup = nullptr;
    for (PlayerMatcher *m : mMatchers) delete m;
    mMatchers.clear();
    delete mBeatMaster;
    mBeatMaster = nullptr;
    delete mMusicFader;
    mMusicFader = nullptr;
}

MasterAudio *BeatMatch::GetMasterAudio() const { return mBeatMaster->GetAudio(); }

void BeatMatch::NewPerformerGroup() {
    mPerformerGroup = new PerformerGroup(*TheGameConfig);
    if (TheGame) TheGame->SetPerformerGroup(mPerformerGroup);
}

void BeatMatch::LoadSong() {
    DataArray *song = TheGameConfig->GetSongAudioData();
    PlayerTrackConfigList *tracks = TheGameConfig->GetTrackConfigList();
    mSongDB.Load(song, 4, tracks);
    GetMasterAudio()->Load(song, tracks);
    for (int i = 0; i < mPerformerGroup->NumPlayers(); i++) mPerformerGroup->GetPlayer(i)->PostLoad();
}

void BeatMatch::ConfigurePracticeAudio() {
    static Symbol sound("sound"), practice_mode("practice_mode"), pitch_correct("pitch_correct");
    DataArray *cfg = SystemConfig(sound, practice_mode, pitch_correct);
    // Without this config the slice count stays 0 and the envelope keeps its defaults.
    if (!cfg) return;
    float attackMs = 0, releaseMs = 0;
    int linearAttack = 0, linearRelease = 0;
    cfg->FindData(Symbol("slice_frames"), mSliceFrames, true);
    cfg->FindData(Symbol("attack_ms"), attackMs, true);
    cfg->FindData(Symbol("release_ms"), releaseMs, true);
    cfg->FindData(Symbol("linear_attack"), linearAttack, true);
    cfg->FindData(Symbol("linear_release"), linearRelease, true);
    mPracticeEnvelope.SetAttackRate(attackMs / 1000.0f);
    mPracticeEnvelope.SetReleaseRate(releaseMs / 1000.0f);
    mPracticeEnvelope.SetAttackMode(linearAttack ? Ps2ADSR::kAttackLinear : Ps2ADSR::kAttackExp);
    mPracticeEnvelope.SetReleaseMode(linearRelease ? Ps2ADSR::kReleaseLinear : Ps2ADSR::kReleaseExp);
}

bool BeatMatch::IsReady() {
    for (PlayerMatcher *m : mMatchers) {
        if (!m->IsReady()) return false;
    }
    return true;
}

void BeatMatch::Start() {
    for (PlayerMatcher *m : mMatchers) m->Start();
    MasterAudio *audio = GetMasterAudio();
    // Without players the song audio is started here, so the song still runs to its end.
    if (mMatchers.empty() && WaitForAudio([audio] { return audio->IsReady(); }, nullptr, "BeatMatch::Start"))
        audio->Play();
    if (Stream *stream = audio->GetStream()) stream->SetADSR(mPracticeEnvelope);
    // With the mask and the gem index both at 0, later polls walk the gems from the start and
    // announce the first mask that is not 0.
    mActivePlayers = 0;
    mPaused = false;
    mNextGemIndex = 0;
}

float BeatMatch::SongMs() {
    if (mTimeFromTasks) return TheTaskMgr.Seconds() * 1000.0f;
    return mMatchers.empty() ? GetMasterAudio()->GetTime() : mMatchers[0]->GetSongMs();
}

float BeatMatch::Poll() {
    AutoTimer timing(BeatMatchTimer());
    // Paused without the shuttle, nothing is pumped or matched and the time is only read. An
    // active shuttle keeps the poll going on its own time although the song is paused.
    if (mPaused && !mShuttle.IsActive()) return SongMs();
    PollAudio();
    float now = mShuttle.IsActive() ? mShuttle.Poll() : SongMs();
    if (!mRealtime && IsReady()) {
        // The beat master goes first: this object is its sink, and mSongPos, which the task clock
        // and the matchers take below, changes only in UpdateSongPos.
        mBeatMaster->Poll(now);
        TheTaskMgr.SetSecondsBeat(now / 1000.0f, mSongPos.mTotalTick / kTicksPerBeat);
        for (PlayerMatcher *m : mMatchers) m->Poll(now, mSongPos);
    }
    SongData &data = mSongDB.GetSongData();
    GameGemList *gems = data.NumTracks() > 0 ? data.GetGemList(0) : nullptr;
    // Only track 0 is looked at. The index moves forward past gems already due, so the mask is
    // that of the first gem still ahead; after the last gem the mask stays as it was.
    if (gems) {
        while (mNextGemIndex < gems->NumGems() && gems->GetGem(mNextGemIndex).GetMs() <= now) mNextGemIndex++;
        if (mNextGemIndex < gems->NumGems()) {
            int mask = gems->GetGem(mNextGemIndex).GetPlayers();
            if (mask != mActivePlayers) {
                static DataArray *sMsg = nullptr;
                DataNode arg(mask);
                SendReused(sMsg, 3, Symbol("active_players_changed"), &arg);
                mActivePlayers = mask;
            }
        }
    }
    return now;
}

void BeatMatch::PollAudio() {
    AutoTimer timing(BeatMatchTimer());
    GetMasterAudio()->Poll();
    // The counter moves only while pitch correction is on and the practice speed is not 1, since
    // the tests before it cut the condition short. With mSliceFrames 3, the slip track is reset on
    // every third such call.
    if (mPitchCorrection && mMusicSpeed != 1.0f && ++mSliceCounter >= mSliceFrames) {
        mSliceCounter = 0;
        if (!mMatchers.empty()) GetMasterAudio()->ResetSlipTrack(TheGameConfig->GetTrackNum(0), 0);
    }
}

void BeatMatch::UpdateSongPos(const SongPos &pos) {
    static Symbol beat("beat"), beats_left("beats_left"), measure("measure"), downbeat("downbeat");
    // The variables are set before the message goes out, so handlers read the new values. Tick
    // 1000 gives beat 2 (1000 / 480); beat 1 of a 4-beat measure leaves 3, and beat 0 gives 0, not
    // 4.
    if (pos.mBeat != mSongPos.mBeat) {
        *DataVariable(beat) = DataNode((int)std::floor(pos.mTotalTick) / 480);
        *DataVariable(beats_left) = DataNode(pos.mBeat != 0 ? pos.mBeatsPerMeasure - pos.mBeat : 0);
        static DataArray *sBeat = nullptr;
        SendReused(sBeat, 2, beat);
    }
    if (pos.mMeasure != mSongPos.mMeasure) {
        static Timer *sTimer = AutoTimer::GetTimer(downbeat);
        AutoTimer timing(sTimer);
        *DataVariable(measure) = DataNode(pos.mMeasure);
        static DataArray *sDownbeat = nullptr;
        SendReused(sDownbeat, 2, downbeat);
    }
    // Stored after both comparisons, which need the previous position; storing it first would hide
    // every change.
    mSongPos = pos;
    CheckUpcomingSectionChanges((int)std::floor(pos.mTotalTick));
}

void BeatMatch::CheckUpcomingSectionChanges(int tick) {
    static Symbol verse("verse"), chorus("chorus"), solo("solo"), lighting("lighting"),
        upcoming_section("upcoming_section"), one_bar_to("one_bar_to"), lighting_change("lighting_change");
    const DataEventList *events = SongEventList();
    // One 4/4 bar ahead.
    float ahead = tick / kTicksPerBeat + 4.0f;
    // The index keeps its place between calls, so an event is announced once. At tick 960 ahead is
    // 2 + 4 = 6, so events starting at beat 6 or earlier go out; a jump forward sends all those
    // passed over in one call.
    while (events && mSectionEventIndex < events->Size() && events->Event(mSectionEventIndex).start <= ahead) {
        const DataEvent &e = events->Event(mSectionEventIndex++);
        Symbol s = SongEventSymbol(e);
        if (s == verse || s == chorus || s == solo) {
            *DataVariable(upcoming_section) = DataNode(s);
            static DataArray *sOneBar = nullptr;
            SendReused(sOneBar, 5, one_bar_to);
        } else if (s == lighting && e.value.Array()->Size() > 1) {
            static DataArray *sLighting = nullptr;
            SendReused(sLighting, 3, lighting_change, &e.value.Array()->Node(1));
        }
    }
}

void BeatMatch::SetPaused(bool paused) {
    for (PlayerMatcher *m : mMatchers) m->SetPaused(paused);
    PauseAudio(paused);
    mPaused = paused;
}

void BeatMatch::PauseAudio(bool paused) {
    MasterAudio *audio = GetMasterAudio();
    if (mMatchers.empty()) {
        audio->SetPaused(paused);
        return;
    }
    if (!paused && !audio->IsReady()) return;
    if (TheSynth) TheSynth->PauseMidi(paused);
    audio->SetPaused(paused);
}

void BeatMatch::SetRealtime(bool on) {
    for (PlayerMatcher *m : mMatchers) m->SetRealtime(on);
    mRealtime = on;
}

// mMusicSpeed is left alone: only SetPracticeSpeed records it, so a plain speed change does not
// start the slip resets in PollAudio.
void BeatMatch::SetMusicSpeed(float speed) {
    for (PlayerMatcher *m : mMatchers) m->SetMusicSpeed(speed);
    Stream *stream = GetMasterAudio()->GetStream();
    if (mMatchers.empty() && stream) stream->SetSpeed(speed);
}

void BeatMatch::SetPracticeSpeed(float speed) {
    SetMusicSpeed(speed);
    mMusicSpeed = speed;
    // The shift makes up for the pitch change of the altered speed: at 0.5 it is 2.0. The speed is
    // a divisor here, so it must not be 0.
    if (mPitchCorrection) GetMasterAudio()->SetPitchShift(1.0f / speed);
}

void BeatMatch::SetMusicVolume(float db) { GetMasterAudio()->SetMasterVolume(db); }

float BeatMatch::GetCurrentTempo() const { return mSongDB.GetTempo((int)mSongPos.mTotalTick); }

PlayerMatcher *BeatMatch::GetPlayerMatcher(int playerNum) const {
    // Scripts name players: checked in every configuration.
    bool inRange = 0 <= playerNum && playerNum < (int)mMatchers.size();
    ORV_ASSERT_MSG(inRange, "( 0) <= (playerNum) && (playerNum) < ( mMatchers.size())");
    return inRange ? mMatchers[playerNum] : nullptr;
}

void BeatMatch::Jump(float ms, bool all) {
    if (all) mBeatMaster->Jump(ms);
    for (PlayerMatcher *m : mMatchers) m->Jump(ms, all);
    // With players the stream follows the beat matching; one seek for all of them.
    if (all || mMatchers.empty()) GetMasterAudio()->Jump(ms);
}

void BeatMatch::Restart() {
    SyncToOptions();
    mBeatMaster->Reset();
    // The game must let go of the old group before it is deleted. The matchers were given its
    // players and get the new ones only in their Restart below, so nothing may poll them in
    // between.
    if (TheGame && TheGame->GetPerformerGroup() == mPerformerGroup) TheGame->SetPerformerGroup(nullptr);
    delete mPerformerGroup;
    NewPerformerGroup();
    // The song is not loaded again, so the PostLoad that LoadSong does for new players is done
    // here.
    for (int i = 0; i < mPerformerGroup->NumPlayers(); i++) mPerformerGroup->GetPlayer(i)->PostLoad();
    for (size_t i = 0; i < mMatchers.size(); i++) mMatchers[i]->Restart(mPerformerGroup->GetPlayer((int)i));
    GetMasterAudio()->Jump(0.0f);
    mSectionEventIndex = 0;
    SetMusicSpeed(1.0f);
    mMusicFader->SetVal(0.0f);
}

DataNode BeatMatch::OnSetShuttle(DataArray *msg) {
    if (msg->Size() >= 4) mShuttle.SetPlayer(msg->Int(3));
    bool on = msg->Int(2) != 0;
    if (on) {
        mShuttle.SetMs(SongMs());
        mShuttle.SetEndMs(mSongDB.GetSongDurationMs());
    } else {
        // Leaving the shuttle seeks the song to where it stopped, then blocks until the matchers
        // are ready. PollAudio is passed in because Poll does not run during the wait, and the
        // shuttle stays active until the wait returns.
        Jump(mShuttle.GetMs(), true);
        WaitForAudio([this] { return IsReady(); }, [this] { PollAudio(); }, "BeatMatch::OnSetShuttle");
    }
    mShuttle.SetActive(on);
    return DataNode(0);
}

void BeatMatch::SetAutoplay(bool on) {
    for (PlayerMatcher *m : mMatchers) m->SetAutoplay(on);
}

void BeatMatch::SyncToOptions() {
    ORV_ASSERT(TheOptions);
    if (!TheOptions) return;
    SetBackgroundVolume(TheOptions->GetBandVolume());
    SetForegroundVolume(TheOptions->GetGuitarVolume());
    SetStereo(TheOptions->GetStereo());
}

void BeatMatch::SetBackgroundVolume(float db) {
    static Symbol attract("attract"), practice("practice"), practice_speed("practice_speed");
    Symbol mode = TheGameConfig->GetMode();
    if (mode == attract) {
        db = 0.0f;
    } else if (mode == practice) {
        DataNode *speed = TheGameConfig->Property(practice_speed, false);
        // -96 dB is about 1/63000 of full amplitude, so a positive integer practice_speed makes
        // the background practically silent. A missing property or one of another type leaves the
        // given level.
        if (speed && speed->Type() == kDataInt && speed->Int() > 0) db = -96.0f;
    }
    GetMasterAudio()->SetBackgroundVolume(db);
}

void BeatMatch::SetForegroundVolume(float db) {
    static Symbol attract("attract");
    GetMasterAudio()->SetForegroundVolume(TheGameConfig->GetMode() == attract ? 0.0f : db);
}

void BeatMatch::SetStereo(bool stereo) { GetMasterAudio()->SetStereo(stereo); }

void BeatMatch::SetSyncOffset(float ms) {
    for (PlayerMatcher *m : mMatchers) m->SetSyncOffset(ms);
}

DataNode BeatMatch::Handle(DataArray *msg, bool warn) {
    static Symbol start("start"), set_volume("set_volume"), set_music_speed("set_music_speed"),
        set_paused("set_paused"), paused("paused"), set_shuttle("set_shuttle"), shuttle_active("shuttle_active"),
        jump("jump"), matcher("matcher"), base_max_score("base_max_score");
    Symbol m = msg->Sym(1);
    if (m == start) {
        Start();
        return DataNode(0);
    }
    if (m == set_volume) {
        SetMusicVolume(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_music_speed) {
        SetMusicSpeed(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_paused) {
        SetPaused(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == paused) return DataNode(mPaused ? 1 : 0);
    if (m == set_shuttle) return OnSetShuttle(msg);
    if (m == shuttle_active) return DataNode(mShuttle.IsActive() ? 1 : 0);
    if (m == jump) {
        Jump(msg->Float(2), true);
        return DataNode(0);
    }
    if (m == matcher) return DataNode(static_cast<Orv::Object *>(GetPlayerMatcher(msg->Int(2))));
    if (m == base_max_score) return DataNode(mSongDB.GetBaseMaxPoints(msg->Int(2)));
    // The base is asked with warn off, so that an unhandled message is reported below instead, and
    // in ORV_DEBUG builds only.
    DataNode r = Orv::Object::Handle(msg, false);
#ifdef ORV_DEBUG
    if (r.Type() == kDataUnhandled && warn) TheDebug.Notify(MakeString("Unhandled msg: %s", m));
#endif
    return r;
}
