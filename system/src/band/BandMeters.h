#pragma once
#include "render/Draw.h"

// The HUD's meters until the band's own come: each keeps what the HUD feeds it and its Reset,
// and shows in its scene as a drawable. `player` (a property): 0 player 1, 1 player 2 when two
// play, anything else the band.

class BandScoreDisplay : public RndDrawable {
    ORV_DECLARE_OBJECT(BandScoreDisplay)
public:
    BandScoreDisplay() : mPlayer(-1), mScore(0) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void SetScore(int score) { mScore = score; }
    void Reset() { mScore = 0; }
    int Score() const { return mScore; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }

private:
    int mPlayer;
    int mScore;
};

class BandStreakDisplay : public RndDrawable {
    ORV_DECLARE_OBJECT(BandStreakDisplay)
public:
    BandStreakDisplay() : mPlayer(-1), mMultiplier(1), mLights(0), mStarPower(false) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    // `lights` 0 to 10.
    void SetInfo(int multiplier, int lights, bool usingStarPower);
    void Reset() { SetInfo(1, 0, false); }
    int Multiplier() const { return mMultiplier; }
    int Lights() const { return mLights; }
    bool StarPower() const { return mStarPower; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }

private:
    int mPlayer;
    int mMultiplier;
    int mLights;
    bool mStarPower;
};

class BandStarMeter : public RndDrawable {
    ORV_DECLARE_OBJECT(BandStarMeter)
public:
    BandStarMeter() : mPlayer(0), mValue(0), mUsing(false), mReadyLevel(0.5f) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    // The fill, 0 to 1.
    void SetValue(float v);
    void SetUsingStarPower(bool on) { mUsing = on; }
    void Reset() {
        mValue = 0;
        mUsing = false;
    }
    float Value() const { return mValue; }
    bool UsingStarPower() const { return mUsing; }
    bool Ready() const { return mValue >= mReadyLevel; }
    void SetReadyLevel(float l) { mReadyLevel = l; }
    float ReadyLevel() const { return mReadyLevel; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }

private:
    int mPlayer;
    float mValue;
    bool mUsing;
    float mReadyLevel;
};

class CrowdMeter : public RndDrawable {
    ORV_DECLARE_OBJECT(CrowdMeter)
public:
    CrowdMeter() : mValue(0.5f), mWarningLevel(0.1f) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    // Keeps its state.
    void Reset() {}
    float Value() const { return mValue; }
    void SetValue(float v) { mValue = v; }
    bool InWarning() const { return mValue < mWarningLevel; }
    void SetWarningLevel(float l) { mWarningLevel = l; }
    float WarningLevel() const { return mWarningLevel; }

private:
    float mValue;
    float mWarningLevel;
};

class BandLeadMeter : public RndDrawable {
    ORV_DECLARE_OBJECT(BandLeadMeter)
public:
    BandLeadMeter() : mDiff(0) {}
    // Player 1's score minus player 2's.
    void SetScoreDiff(int diff) { mDiff = diff; }
    void Reset() { mDiff = 0; }
    int ScoreDiff() const { return mDiff; }

private:
    int mDiff;
};

// Registers the meters' classes.
void BandMetersInit();
