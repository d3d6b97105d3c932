#pragma once
#include "beatmatch/SongPos.h"
#include "game/play/CrowdRating.h"
#include "game/play/PlayerState.h"
#include "game/play/Stats.h"
#include "obj/Object.h"

class GameGem;

// Anything that scores during a song: each player, and in co-operative play the band as a
// whole. It keeps the score, the statistics, the crowd meter, the outcome and the peak state,
// and answers the queries of the HUD and the result screens.
class Performer : public virtual Orv::Object {
public:
    Performer();
    virtual ~Performer();
    virtual DataNode Handle(DataArray *msg, bool warn);

    virtual bool GetSolo() const { return false; }
    virtual int GetScore() const { return (int)mScore; }
    virtual int GetBaseMultiplier() const;
    virtual void GetPlayerState(PlayerState &state) const;
    virtual int GetMultiplier() const;
    virtual int GetCurrentStreak() const { return mStats.mCurrentStreak; }
    virtual float GetCrowdRating() const { return mCrowdRating.GetValue(); }
    virtual bool IsUsingStarPower() const;
    // The multiplier integrated over the song's beats, per beat.
    virtual float GetAverageMultiplier() const;
    // The co-operative stars of the score.
    virtual int GetNumStars() const;
    virtual void Poll(float ms, const SongPos &pos);
    virtual void AddPoints(float points);
    virtual void BuildStreak(const GameGem &gem);
    virtual void MissGem(const GameGem &gem) { EndStreak(); }
    virtual void EndStreak() { mStats.EndStreak(); }
    virtual void UpdateCrowdMeter(float noteScore, float weight);
    virtual bool IsInCrowdWarning() const;
    virtual int GetTotalHits() const { return mStats.mHits; }
    virtual void SendPeakMsg(bool on);
    virtual bool CanGameOver() const { return true; }
    virtual float GetCrowdBoost() const;
    virtual int StarPowerMultiplier() const;

    // Hits over the gems of every player's track.
    int GetPercentHit() const;
    void SetCrowdRating(float v) { mCrowdRating.SetValue(v); }
    float PollMs() const { return mPollMs; }
    float GetFractionComplete() const;
    int GetPercentComplete() const { return (int)(GetFractionComplete() * 100); }
    Symbol GetStarRating() const;
    bool IsInPeak() const;
    void CheckPeak();
    // At most once, and only when it can end the game: stars above 0 set the score for them.
    void WinGame(int stars);
    void LoseGame();

    bool IsGameOver() const { return mGameOver; }
    const Stats &GetStats() const { return mStats; }
    Stats &GetStats() { return mStats; }
    CrowdRating &GetCrowd() { return mCrowdRating; }
    const CrowdRating &GetCrowd() const { return mCrowdRating; }
    float GetScoreExact() const { return mScore; }
    float GetMultiplierSum() const { return mMultiplierSum; }

protected:
    Stats mStats;
    CrowdRating mCrowdRating;
    float mPollMs;
    float mScore;
    bool mGameOver;
    float mMultiplierSum;
    bool mInPeak;
};
