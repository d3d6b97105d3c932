#pragma once
#include "beatmatch/BeatMatchSink.h"
#include "beatmatch/SongPos.h"
#include "obj/MsgSource.h"
#include "utl/Symbol.h"

class BeatMaster;
class BeatMatchAudio;
class BeatMatchController;
class BeatMatcher;
class GameGem;
class GuitarCharacter;
class Player;
class RndOverlay;
class Track;

// One player's part of the song while it is loaded: it owns the player's beat matcher, the
// controller of the player's controller type and the player's audio, and is the beat matcher's
// gameplay sink: every gem event of the player reaches the scoring (Player), the note track,
// the guitarist on stage and the script handlers of `beatmatch` `player_matcher_handlers`. Each
// frame it polls the beat matcher and hands the player's state to the track. The song's stream
// and mixer are the hub's: it polls, seeks and pauses them once for all players.
class PlayerMatcher : public BeatMatchSink, public MsgSource {
public:
    static const int kNumFrets = 5;
    static const int kNumPlayers = 2;

    // `config` is the configuration section `beatmatch`.
    PlayerMatcher(int playerNum, BeatMaster *master, DataArray *config, Player *player);
    virtual ~PlayerMatcher();
    virtual DataNode Handle(DataArray *msg, bool warn);

    // The controller of the player's type, re-made only when the type changed.
    void ResetController(bool disable);
    bool IsReady();
    // Waits for the song stream (a failure after kAudioWaitMs), then plays it and enables the
    // controller.
    void Start();
    void RefreshTrackButtons();
    float GetSongMs();
    void Poll(float ms, const SongPos &pos);
    // The controller off while paused; back (re-made, disabled) on resuming.
    void SetPaused(bool paused);
    void SetRealtime(bool on);
    void SetMusicSpeed(float speed);
    void Jump(float ms, bool all);
    void SetTrack(int track);
    void SetSyncOffset(float ms);
    void Restart(Player *player);
    bool IsAutoplay() const;
    void SetAutoplay(bool on);
    GuitarCharacter *Guitarist() const;
    void EnableHands(bool enable);
    void SetAutoSolo(bool on) { mAutoSolo = on; }
    bool AutoSolo() const { return mAutoSolo; }
    void SetReverb(bool on);
    void OnStartStarpower();
    void OnStopStarpower();
    Track *GetTrack() const;

    virtual void SeeGem(int track, float ms, int gem) {}
    virtual void Swing(int track, int slot, float ms);
    virtual void Hit(int track, float ms, int gem, bool hopo);
    virtual void Miss(int track, int slot, float ms, int gem);
    virtual void Pass(int track, float ms, int gem, bool current);
    virtual void Ignore(int track, float ms, int gem) {}
    virtual void PlayGem(int track, float ms, int gem) {}
    virtual void Capture(int track, const PhraseInfo &phrase, bool flag) {}
    virtual void Capturing(int track, bool on) {}
    virtual void ChangeTrack(int track) {}
    virtual void FretButtonDown(int slot, float ms);
    virtual void FretButtonUp(int slot, float ms);
    virtual void MercurySwitch(bool on, float ms);
    virtual void WhammyBar(float value) {}
    virtual void FilteredWhammyBar(float value);
    virtual void SwingAtHopo(int track, float ms, int gem);
    virtual void Hopo(int track, float ms, int gem);
    virtual void ReleaseGem(int track, float ms, int gem, float left);
    virtual void SetCurrentPhrase(int track, const PhraseInfo &phrase) {}
    virtual void NoCurrentPhrase(int track) {}

    int GetPlayerNum() const { return mPlayerNum; }
    Player *GetPlayer() const { return mPlayer; }
    BeatMatcher *GetBeatMatcher() const { return mBeatMatcher; }
    BeatMatchAudio *GetAudio() const { return mAudio; }
    BeatMatchController *GetController() const { return mController; }
    int HitFret() const { return mHitFret; }
    int HitMsgCountdown() const { return mHitMsgCountdown; }

private:
    // The gem of the player's track.
    const GameGem &GemOf(int gem) const;
    DataArray *HitMsg(int player, int fret) const;

    Player *mPlayer;
    int mPlayerNum;
    BeatMatchController *mController;
    Symbol mControllerType;
    BeatMatcher *mBeatMatcher;
    BeatMatchAudio *mAudio;
    bool mAutoSolo;
    bool mJustUnpaused;
    DataArray *mHitMsgs[kNumFrets * kNumPlayers];
    RndOverlay *mGuitarOverlay;
    int mHitFret;
    int mHitMsgCountdown;
};
