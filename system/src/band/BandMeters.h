#pragma once
#include "math/Rect.h"
#include "obj/ObjRef_p.h"
#include "render/Draw.h"

#include "render/Text.h"

// The HUD's meters until the band's own come: each keeps what the HUD feeds it and its Reset,
// and shows in its scene as a drawable. `player` (a property): 0 player 1, 1 player 2 when two
// play, anything else the band. `rect` (x y w h, screen pixels) is where a meter draws its
// quads; the properties are saved with the scene.
class BandMeter : public RndDrawable {
public:
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    const Orv::Rect &GetRect() const { return mRect; }
    void SetRect(const Orv::Rect &r) { mRect = r; }

protected:
    BandMeter() : mPlayer(-1) {}
    // The bar's frame, then its fill from the left over fraction f (0 to 1) of the width.
    void DrawBar(float f, const Orv::Color &fill) const;
    int mPlayer;
    Orv::Rect mRect;
};

// The score as the digits of its `text`, a text of the scene in the HUD's font.
class BandScoreDisplay : public BandMeter {
    ORV_DECLARE_OBJECT(BandScoreDisplay)
public:
    BandScoreDisplay();
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Load(BinStream &s) override;
    void DrawShowing(DrawType type) override;
    void SetScore(int score) { mScore = score; }
    void Reset() { mScore = 0; }
    int Score() const { return mScore; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }
    RndText *Text() const { return mText; }
    void SetText(RndText *t) { mText = t; }

private:
    int mScore;
    ObjPtr<RndText> mText;
};

// The multiplier as a block of its colour left of a row of ten lights, lit from the left.
class BandStreakDisplay : public BandMeter {
    ORV_DECLARE_OBJECT(BandStreakDisplay)
public:
    BandStreakDisplay() : mMultiplier(1), mLights(0), mStarPower(false) {}
    void DrawShowing(DrawType type) override;
    // `lights` 0 to 10.
    void SetInfo(int multiplier, int lights, bool usingStarPower);
    void Reset() { SetInfo(1, 0, false); }
    int Multiplier() const { return mMultiplier; }
    int Lights() const { return mLights; }
    bool StarPower() const { return mStarPower; }
    int Player() const { return mPlayer; }
    void SetPlayer(int p) { mPlayer = p; }

private:
    int mMultiplier;
    int mLights;
    bool mStarPower;
};

// A bar filled to the value: pale while filling, gold once ready, blue in use.
class BandStarMeter : public BandMeter {
    ORV_DECLARE_OBJECT(BandStarMeter)
public:
    BandStarMeter() : mValue(0), mUsing(false), mReadyLevel(0.5f) { mPlayer = 0; }
    void DrawShowing(DrawType type) override;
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
    float mValue;
    bool mUsing;
    float mReadyLevel;
};

// A bar filled to the crowd's rating, red below the warning level.
class CrowdMeter : public BandMeter {
    ORV_DECLARE_OBJECT(CrowdMeter)
public:
    CrowdMeter() : mValue(0.5f), mWarningLevel(0.1f) {}
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void DrawShowing(DrawType type) override;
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

// A bar from the middle, right while player 1 leads, left while player 2 does; full at a
// lead of kFullLead.
class BandLeadMeter : public BandMeter {
    ORV_DECLARE_OBJECT(BandLeadMeter)
public:
    static constexpr int kFullLead = 20000;
    BandLeadMeter() : mDiff(0) {}
    void DrawShowing(DrawType type) override;
    // Player 1's score minus player 2's.
    void SetScoreDiff(int diff) { mDiff = diff; }
    void Reset() { mDiff = 0; }
    int ScoreDiff() const { return mDiff; }

private:
    int mDiff;
};

// Registers the meters' classes.
void BandMetersInit();
