/*
 * Connects one player's beat matching to the rest of the game. The beat matcher calls the sink
 * methods with gem and controller events, and these pass them to the Player for scoring, to the
 * note track for display and to script handlers through Handle. Poll runs once a frame: it
 * advances the beat matcher, then the player, then copies the player's state to the track. The
 * controller is switched on and off by Start, pausing, realtime mode and Poll together, so a
 * change to one of them has to consider the others.
 */
#include "game/play/PlayerMatcher.h"
#include "beatmatch/BeatMaster.h"
#include "beatmatch/BeatMatchAudio.h"
#include "beatmatch/BeatMatchController.h"
#include "beatmatch/BeatMatcher.h"
#include "beatmatch/GameGem.h"
#include "game/play/AudioWait.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/GuitarCharacter.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/RangeAssert.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include "game/track/Track.h"
#include "obj/Msg.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Overlay.h"
#include "audio/Sequence.h"
#include "audio/Stream.h"
#include "audio/Synth.h"
#include <cmath>

namespace {

// The lowest slot of a slot mask, -1 for none.
int LowestSlot(int slots) {
    // Only bits 0 to 7 are looked at. A chord mask of 20 (binary 10100) gives slot 2, and a mask
    // of 0 gives -1.
    for (int s = 0; s < 8; s++) {
        if (slots & (1 << s)) return s;
    }
    return -1;
}

} // namespace

// The order matters: the audio is made before the beat matcher that receives it, and the beat
// matcher before ResetController, which hands it to the new controller. The player is only
// referred to and is not deleted here.
PlayerMatcher::PlayerMatcher(int playerNum, BeatMaster *master, DataArray *config, Player *player)
    : mPlayer(player), mPlayerNum(playerNum), mController(nullptr), mBeatMatcher(nullptr), mAudio(nullptr),
      mAutoSolo(false), mJustUnpaused(false), mGuitarOverlay(nullptr), mHitFret(-1), mHitMsgCountdown(0) {
    for (int p = 0; p < kNumPlayers; p++) {
        // The hit messages are built once, ready for Poll to send. Frets count from 1 in the
        // message name but from 0 in the array: player 1, fret 3 is stored at 1 * 5 + 3 - 1 = 7 as
        // hit_p1_fret3.
        for (int f = 1; f <= kNumFrets; f++) {
            DataArray *msg = new DataArray(2);
            msg->Node(1) = DataNode(Symbol(MakeString("hit_p%i_fret%i", p, f)));
            mHitMsgs[p * kNumFrets + f - 1] = msg;
        }
    }
    mGuitarOverlay = RndOverlay::Find(Symbol("guitar"), true);
    SetTypeDef(config->FindArray("player_matcher_handlers", true));
    static Symbol beatmatcher("beatmatcher"), audio("audio");
    mAudio = NewBeatMatchAudio(SystemConfig(beatmatcher, audio), master, playerNum);
    // Without a master there is no song data; the audio then registers none and the beat matcher
    // is given null.
    SongData *data = master ? master->GetSongData() : nullptr;
    if (data) mAudio->RegisterSongData(*data);
    mBeatMatcher = new BeatMatcher(playerNum, TheGameConfig->GetNumPlayers(), TheGameConfig->GetController(playerNum),
                                   data, TheGameConfig->GetSongAudioData(), SystemConfig(beatmatcher), mAudio);
    mBeatMatcher->RegisterSink(*this);
    ResetController(true);
    if (mController) mController->Disable(true);
    SetReverb(false);
    SetAutoSolo(true);
}

PlayerMatcher::~PlayerMatcher() {
    // The beat matcher was given mAudio, so it goes before the audio does.
    delete mBeatMatcher;
    delete mAudio;
    delete mController;
    for (DataArray *msg : mHitMsgs) msg->Release();
}

// Takes the fret as a slot from 0, unlike the message names: player 1, slot 2 gives index 7, which
// holds hit_p1_fret3. The range is tested again after the assert, so an index outside the array
// gives null, which Poll checks for.
DataArray *PlayerMatcher::HitMsg(int player, int fret) const {
    int idx = player * kNumFrets + fret;
    ORV_ASSERT_RANGE_EXCL(0, idx, kNumFrets * kNumPlayers);
    return 0 <= idx && idx < kNumFrets * kNumPlayers ? mHitMsgs[idx] : nullptr;
}

// Besides outside scripts, the sink methods below send their own events through here. Those
// selectors match none of the comparisons and so reach the base handlers; the warn flag they pass
// decides whether a debug build reports an event that nobody handled.
DataNode PlayerMatcher::Handle(DataArray *msg, bool warn) {
    static Symbol auto_solo("auto_solo"), set_auto_solo("set_auto_solo"), auto_play("auto_play"),
        set_auto_play("set_auto_play"), on_start_starpower("on_start_starpower"),
        on_stop_starpower("on_stop_starpower"), refresh_track_buttons("refresh_track_buttons");
    Symbol m = msg->Sym(1);
    if (m == auto_solo) return DataNode(mAutoSolo ? 1 : 0);
    if (m == set_auto_solo) {
        SetAutoSolo(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == auto_play) return DataNode(IsAutoplay() ? 1 : 0);
    if (m == set_auto_play) {
        SetAutoplay(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == on_start_starpower) {
        OnStartStarpower();
        return DataNode(0);
    }
    if (m == on_stop_starpower) {
        OnStopStarpower();
        return DataNode(0);
    }
    if (m == refresh_track_buttons) {
        RefreshTrackButtons();
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = MsgSource::Handle(msg, false);
#ifdef ORV_DEBUG
    if (r.Type() == kDataUnhandled && warn) TheDebug.Notify(MakeString("Unhandled msg: %s", m));
#endif
    return r;
}

void PlayerMatcher::ResetController(bool disable) {
    Symbol type = TheGameConfig->GetController(mPlayerNum);
    // With the same type the existing controller is kept and only its enabled state changes. The
    // null test makes the first call, from the constructor, always go on to create one.
    if (mController && type == mControllerType) {
        mController->Disable(disable);
        return;
    }
    delete mController;
    // Cleared before the new controller is made, so the member does not point at the deleted one
    // meanwhile.
    mController = nullptr;
    static Symbol beatmatcher("beatmatcher"), controller("controller");
    mController = NewController(mPlayerNum, SystemConfig(beatmatcher, controller, type), mBeatMatcher, disable);
    mControllerType = type;
    // The beat matcher has to learn the new type whenever the controller is replaced.
    mBeatMatcher->SetControllerType(type);
}

bool PlayerMatcher::IsReady() { return mBeatMatcher->IsReady(); }

void PlayerMatcher::Start() {
    mBeatMatcher->Start();
    // The controller stays disabled during the wait for the stream and is enabled only after Play.
    ResetController(true);
    auto ready = [this] { return mAudio->GetStream() && mAudio->GetStream()->IsReady(); };
    if (!ready()) {
        TheDebug << "PlayerMatcher::Start: waiting on stream...\n";
        // If the wait fails, nothing is played, the controller stays disabled and the autoplay
        // setting below is not applied.
        if (!WaitForAudio(ready, nullptr, "PlayerMatcher::Start")) return;
    }
    mAudio->Play();
    if (mController) mController->Disable(false);
    bool autoplay = TheGameConfig->GetPlayerConfig(mPlayerNum)->GetAutoplay();
    // A mode with force_autoplay overrides a player configuration that has autoplay off.
    mBeatMatcher->SetAutoplay(autoplay || TheGameConfig->ModeFlag(Symbol("force_autoplay")));
}

void PlayerMatcher::RefreshTrackButtons() {
    ORV_ASSERT(mController);
    if (!mController) return;
    // One bit per fret, the lowest for slot 0: a value of 5 marks slots 0 and 2 as pressed and the
    // other three as released.
    int frets = mController->GetFretButtons();
    for (int s = 0; s < kNumFrets; s++) GetTrack()->SetFretButtonPressed(s, (frets & (1 << s)) != 0);
}

float PlayerMatcher::GetSongMs() { return mAudio->GetTime(); }

void PlayerMatcher::Poll(float ms, const SongPos &pos) {
    // Ends the period, begun by SetPaused(false), in which tilts are dropped. It comes before the
    // beat matcher is polled, so tilts reported from there on count again.
    mJustUnpaused = false;
    mBeatMatcher->Poll(ms);
    // Resuming leaves the controller disabled; this turns it back on once game time runs and
    // realtime mode is off.
    if (mController && mController->IsDisabled() && TheGame && !TheGame->IsTimePaused() && !TheGame->IsRealtime())
        mController->Disable(false);
    mPlayer->Poll(ms, pos);
    // Read after the player's poll, so the track shows this frame's values. The state is zeroed
    // first, as a performer need not fill every field.
    PlayerState state = {};
    mPlayer->GetPlayerState(state);
    GetTrack()->SetPlayerState(state);
    static Symbol multi_coop("multi_coop");
    PerformerGroup *group = TheGame ? TheGame->GetPerformerGroup() : nullptr;
    // In this mode the track also shows the state of the group's main performer, next to the
    // player's own.
    if (TheGameConfig->GetMode() == multi_coop && group && group->MainPerformer()) {
        PlayerState band = {};
        group->MainPerformer()->GetPlayerState(band);
        GetTrack()->SetCombinedState(band);
    }
    // Hit sets the count to 2, so the message goes out on the second pass through here. Zero means
    // none is pending. Another hit before then restarts the count and replaces the fret, so only
    // the latest one is sent.
    if (mHitMsgCountdown != 0 && --mHitMsgCountdown == 0) {
        DataArray *msg = HitMsg(mPlayerNum, mHitFret);
        if (msg) SendToGame(msg);
    }
}

void PlayerMatcher::SetPaused(bool paused) {
    if (paused) {
        if (mController) mController->Disable(true);
        return;
    }
    // The controller type may differ after a pause, so it is checked again here. The controller
    // stays disabled until Poll finds that time is running.
    ResetController(true);
    mJustUnpaused = true;
}

void PlayerMatcher::SetRealtime(bool on) {
    // Poll tests IsRealtime before enabling a controller, otherwise it would undo this in the next
    // frame.
    if (mController) mController->Disable(on);
}

void PlayerMatcher::SetMusicSpeed(float speed) {
    if (Stream *stream = mAudio->GetStream()) stream->SetSpeed(speed);
}

// Without the flag only the player moves, and the beat matcher keeps its position.
void PlayerMatcher::Jump(float ms, bool all) {
    mPlayer->Jump(ms);
    if (all) mBeatMatcher->Jump(ms);
}

// Both have to be on the same track: the beat matcher reports gems by index, and GemOf looks that
// index up in the player's track.
void PlayerMatcher::SetTrack(int track) {
    mBeatMatcher->SetTrack(track);
    mPlayer->SetTrack(track);
}

void PlayerMatcher::SetSyncOffset(float ms) { mBeatMatcher->SetSyncOffset(ms); }

// Starts the song over with another Player while keeping the beat matcher and audio. The pending
// hit message is dropped so that a hit from the previous run is not announced in the new one. The
// previous player is not deleted here.
void PlayerMatcher::Restart(Player *player) {
    mHitMsgCountdown = 0;
    mHitFret = -1;
    mBeatMatcher->Jump(0.0f);
    mPlayer = player;
    ResetController(true);
    SetReverb(false);
}

bool PlayerMatcher::IsAutoplay() const { return mBeatMatcher->IsAutoplay(); }

void PlayerMatcher::SetAutoplay(bool on) { mBeatMatcher->SetAutoplay(on); }

GuitarCharacter *PlayerMatcher::Guitarist() const { return TheGameConfig->GetPlayerConfig(mPlayerNum)->GetGuitarist(); }

void PlayerMatcher::EnableHands(bool enable) {
    // A player may have no guitarist, so the pointer is tested before use.
    if (GuitarCharacter *g = Guitarist()) g->EnableHands(enable);
}

void PlayerMatcher::SetReverb(bool on) { mAudio->SetFX(kFXCore1, on); }

void PlayerMatcher::OnStartStarpower() {
    SetReverb(true);
    if (GuitarCharacter *g = Guitarist()) g->StartStarPower();
}

void PlayerMatcher::OnStopStarpower() { SetReverb(false); }

Track *PlayerMatcher::GetTrack() const { return TheGameConfig->GetPlayerConfig(mPlayerNum)->GetTrack(); }

const GameGem &PlayerMatcher::GemOf(int gem) const {
    static const GameGem kNoGem;
    return gem == -1 ? kNoGem : TheSongDB->GetGem(mPlayer->GetTrack(), gem);
}

void PlayerMatcher::Swing(int track, int slot, float ms) { Handle(Message(Symbol("swing")), true); }

void PlayerMatcher::Hit(int track, float ms, int gem, bool hopo) {
    const GameGem &g = GemOf(gem);
    // The error is absolute, so early and late hits count alike: a gem at 1000 ms hit at 988 or at
    // 1012 is 12 ms off.
    Scoring::HitType type = GetScoring()->ClassifyHit(std::fabs(ms - g.GetMs()));
    mPlayer->Hit(ms, gem, type);
    PhraseState phrase = kPhraseNone;
    // Read after Player::Hit, so the track gets the phrase state as this hit left it.
    mPlayer->GetStarPhraseState(phrase);
    GetTrack()->Hit(ms, gem, phrase);
    EnableHands(true);
    int slot = LowestSlot(g.GetSlots());
    // Hit messages are scheduled only in a one-player game. A chord is announced by its lowest
    // slot alone.
    if (TheGameConfig->GetNumPlayers() == 1) {
        if (slot == -1) ORV_FAIL("Bad slots %d\n", g.GetSlots());
        mHitFret = slot;
        mHitMsgCountdown = 2;
    }
    // Handlers for the callback are optional, hence no warning.
    Handle(Message(Symbol("gem_hit_callback"), DataNode(slot), DataNode(g.NoStrum() ? 1 : 0), DataNode(hopo ? 1 : 0)),
           false);
}

void PlayerMatcher::Miss(int track, int slot, float ms, int gem) {
    GetTrack()->Miss(ms, gem, slot);
    mPlayer->Miss(ms, gem);
    EnableHands(false);
    Handle(Message(Symbol("miss"), DataNode(mPlayerNum)), true);
    const GameGem &g = GemOf(gem);
    // The script gets the slot played, the lowest slot of the gem and the timing error in ms, so
    // it can tell a wrong fret from bad timing.
    Handle(Message(Symbol("gem_miss_callback"), DataNode(slot), DataNode(LowestSlot(g.GetSlots())),
                   DataNode(std::fabs(ms - g.GetMs()))),
           false);
}

void PlayerMatcher::Pass(int track, float ms, int gem, bool current) {
    // Gems passed on a track other than the current one have no effect on score, display or sound.
    if (!current) return;
    GetTrack()->Pass(gem);
    mPlayer->Pass(ms, gem);
    // The sound is optional: without a synth or without that sequence the pass is silent.
    Sequence *whoosh = TheSynth ? TheSynth->Find<Sequence>("miss_whoosh", false) : nullptr;
    if (whoosh) whoosh->Play(0, 0, 0);
    EnableHands(false);
    Handle(Message(Symbol("gem_pass_callback")), false);
}

void PlayerMatcher::FretButtonDown(int slot, float ms) { GetTrack()->SetFretButtonPressed(slot, true); }

void PlayerMatcher::FretButtonUp(int slot, float ms) { GetTrack()->SetFretButtonPressed(slot, false); }

void PlayerMatcher::MercurySwitch(bool on, float ms) {
    // A tilt in the frame of a resume is the pause menu's.
    if (!mJustUnpaused) mPlayer->SetMercurySwitch(on);
}

void PlayerMatcher::FilteredWhammyBar(float val) {
    // The bar rests at 0 and moves down to -1.
    ORV_ASSERT_RANGE(-1, val, 0);
    mPlayer->SetWhammyBar(val);
}

// This event and Hopo go to scripts only; neither touches the player or the track.
void PlayerMatcher::SwingAtHopo(int track, float ms, int gem) { Handle(Message(Symbol("swingAtHopo")), true); }

void PlayerMatcher::Hopo(int track, float ms, int gem) { Handle(Message(Symbol("hopo")), true); }

void PlayerMatcher::ReleaseGem(int track, float ms, int gem, float left) {
    mPlayer->ReleaseGem(ms, gem);
    GetTrack()->ReleaseGem(ms, gem);
}
