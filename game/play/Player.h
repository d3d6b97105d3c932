#pragma once
#include "game/play/HeldNote.h"
#include "game/play/Performer.h"
#include "game/play/Scoring.h"
#include "obj/MsgSource.h"
#include <vector>

class RndOverlay;
class StarPower;
struct StarPowerPool;

// The scoring state of one human player during a song: it turns its matcher's gem events into
// points, streaks, sustain points, crowd-meter updates, star-power capture and deployment, and
// script messages. Its type definition is the configuration's `player` `handlers`, so the
// messages it sends itself run the handlers there.
class Player : public Performer, public MsgSource {
public:
    Player(int playerNum, int track);
    virtual ~Player();
    virtual DataNode Handle(DataArray *msg, bool warn);
    using Orv::Object::PostLoad;

    // For a shared pool; the player must not have its own.
    void SetStarPowerPool(StarPowerPool *p);
    // Reads the times of the big notes of the player's part; after the song is loaded.
    void PostLoad();
    void SyncSyncOffset();

    virtual void Poll(float ms, const SongPos &pos);
    void Hit(float ms, int gem, Scoring::HitType type);
    void Miss(float ms, int gem);
    void Pass(float ms, int gem);
    void Penalize(float ms, int gem);
    void ReleaseGem(float ms, int gem);
    bool IsInBounds(const GameGem &gem) const;
    void SetTrack(int track);
    int GetTrack() const { return mTrack; }
    // Counts a use whichever way it goes.
    void SetUsingStarPower(bool on);
    void SetMercurySwitch(bool on);
    // The bar from -1 (fully pressed) to 0.
    void SetWhammyBar(float value);
    void SetWhammyStarPowerEnabled(bool on) { mWhammyStarPowerEnabled = on; }
    void SetMercurySwitchEnabled(bool on) { mTiltEnabled = on; }
    void OnDownbeat();
    void OnGameOver();
    virtual void AddPoints(float points);
    void AddHeadPoints(float ms, int gem, Scoring::HitType type);
    void CheckHeldNote(float ms);
    void FinishHeldNote();
    void CheckForBigNote(float beat);
    // Finishes the sustain in hand and forgets the penalties, so gems after the jump count again.
    void Jump(float ms);
    bool IsDoingBadly();
    bool Won() const;

    virtual void GetPlayerState(PlayerState &state) const;
    void GetStarPhraseState(PhraseState &state) const;
    int GetPercentHit() const;
    virtual int GetNumStars() const;
    float GetAvgMultiplier() const;
    float GetStarPower() const;
    virtual bool IsUsingStarPower() const;
    virtual bool GetSolo() const { return mSolo; }
    virtual bool CanGameOver() const;
    virtual float GetCrowdBoost() const;
    virtual int StarPowerMultiplier() const;
    virtual void SendPeakMsg(bool on);

    int GetPlayerNum() const { return mPlayerNum; }
    StarPower *GetStarPowerMeter() const { return mStarPower; }
    const HeldNote &GetHeldNote() const { return mHeldNote; }
    int GetGemsHit() const { return mGemsHit; }
    int GetGemsPassed() const { return mGemsPassed; }
    int GetLastPenalizedGem() const { return mLastPenalizedGem; }
    bool GetTiltState() const { return mTiltState; }

protected:
    // The other player of a two-player game, or null.
    Player *OtherPlayer() const;
    // The gem's record; an empty gem for -1 (a swing on a track without gems).
    const GameGem &GemRecord(int gem) const;
    // The debug print-out, to the "score" overlay while it shows (debug configuration only).
    bool Printing() const;
    void Print(const char *text);

    int mPlayerNum;
    int mTrack;
    StarPower *mStarPower;
    StarPowerPool *mStarPowerPool;
    int mLastPenalizedGem;
    bool mSolo;
    bool mTiltEnabled;
    bool mWhammyStarPowerEnabled;
    float mLastGemTime;
    bool mTiltState;
    RndOverlay *mScoreOverlay;
    HeldNote mHeldNote;
    float mWhammySpeed;
    float mWhammyTimeout;
    std::vector<float> mBigNotes;
    size_t mBigNoteCursor;
    int mPracticeStartTick;
    int mPracticeEndTick;
    float mSyncOffset;
    int mGemsHit;
    int mGemsPassed;
    int mLastScoreGap;
    float mLastWhammyValue;
    float mLastWhammyTime;
    float mLastWhammyMovementTime;
};
