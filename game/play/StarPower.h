#pragma once
#include "beatmatch/SongPos.h"
#include "game/play/PlayerState.h"
#include "obj/Object.h"

struct StarPowerConfig;
class Player;

// The star-power energy, 0 (empty) to 1 (full): a player's own, or one shared by the players of
// a co-operative game.
struct StarPowerPool {
    StarPowerPool() : mValue(0), mTargetValue(0), mDrainedTo(kNotDrained) {}
    void SetTargetValue(float v) { mValue = mTargetValue = v; }
    float mValue;
    float mTargetValue;
    // The song position (in measures) the deployment has drained the pool up to: every
    // deployed player polls, and the one pool drains once a measure for them all.
    float mDrainedTo;
    static constexpr float kNotDrained = -1e30f;
};

// A player's star-power meter and star-phrase tracker. Hitting every gem of a star phrase
// captures it and adds energy, as do whammying a phrase's sustain and each downbeat; from the
// ready level the player can deploy it, which multiplies the score and boosts the crowd while
// the energy drains measure by measure. The messages it sends itself go to its player's
// handlers. With the mode's `star_power_disable` it does nothing.
class StarPower : public Orv::Object {
public:
    StarPower(int playerNum, int track);
    virtual DataNode Handle(DataArray *msg, bool warn);

    void SetPool(StarPowerPool *p);
    StarPowerPool *GetPool() const { return mPool; }
    void Poll(const SongPos &pos);
    void Hit(int gem);
    // A passed gem or a missed strum (gem -1 for none).
    void MissOrPass(int gem);
    void SetTrack(int track) { mTrack = track; }
    void OnDownbeat();
    void EnterMissedState();
    void UpdateLastSeenGem(int gem);
    bool IsReady() const { return mEnabled && mReadySent; }
    void SetUsing(bool on);
    bool IsUsing() const { return mUsing; }
    void AddValue(float d);
    void SetValue(float v);
    float GetValue() const;
    void SetWhammyBar(bool on) { mWhammy = on; }
    bool GetWhammyBar() const { return mWhammy; }
    int GetMultiplier() const;
    float GetCrowdBoost() const;
    void SetDeployRate(float rate) { mDeployRate = rate; }
    void SetPhraseBoost(float boost) { mPhraseBoost = boost; }
    void Jump(float ms);

    bool IsEnabled() const { return mEnabled; }
    PhraseState GetPhraseState() const { return mPhraseState; }
    int GetPhrasesCaptured() const { return mPhrasesCaptured; }
    int GetPhrasesSeen() const { return mPhrasesSeen; }
    float GetDeployRate() const { return mDeployRate; }
    float GetPhraseBoost() const { return mPhraseBoost; }

private:
    // Sends the message to itself, so that its player's handlers hear it.
    void Send(DataArray *msg);

    bool mEnabled;
    bool mUsing;
    SongPos mLastPos;
    int mPlayerNum;
    int mTrack;
    bool mWhammy;
    float mDeployRate;
    float mPhraseBoost;
    PhraseState mPhraseState;
    int mLastSeenGem;
    int mPhrasesCaptured;
    int mPhrasesSeen;
    bool mReadySent;
    const StarPowerConfig &mConfig;
    StarPowerPool *mPool;
};
