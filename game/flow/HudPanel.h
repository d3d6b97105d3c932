#pragma once
#include "obj/Object.h"
#include "ui/UIPanel.h"
#include <vector>

class BandLeadMeter;
class BandScoreDisplay;
class BandStarMeter;
class BandStreakDisplay;
class CrowdMeter;
class RndAnimatable;
class RndGroup;
class RndMesh;
class RndText;
class PanelDir;

// A message slot of the HUD: "NAME.txt" shows a localized token, hidden again after the
// configured time or, with "NAME.tnm", by its animation.
class HudMsg {
public:
    explicit HudMsg(const char *name);
    void Reset();
    void Show(Symbol token, float nowMs);
    void Poll(float nowMs);
    RndText *Text() const { return mText; }
    RndAnimatable *Anim() const { return mAnim; }

private:
    RndText *mText;
    RndAnimatable *mAnim;
    float mHideMs;
    float mShowTime;
};

// In the co-operative mode: when one player starts to engage star power, the partner is told
// to deploy theirs after a delay, no more often than the repeat delay.
class SPEngageMsg : public Orv::Object {
public:
    SPEngageMsg();
    virtual ~SPEngageMsg();
    DataNode Handle(DataArray *msg, bool warn) override;
    void OnSPEngage(int player, bool engaging);
    void Poll();
    void Cancel() { mPending = 0; }
    float Pending() const { return mPending; }
    int Player() const { return mPlayer; }

private:
    float mPending;
    float mLastShown;
    int mPlayer;
    float mMessageDelay;
    float mRepeatDelay;
};

// The song's head-up display: the meters of its scene fed every frame from the performers,
// a message slot per player (and a shared one in co-op), the star-power prompt, the win mesh
// and the masks the track mask panel draws over the highway. There is one: TheHud; its loaded
// scene is TheHudDir.
class HudPanel : public UIPanel {
    ORV_DECLARE_OBJECT(HudPanel)
public:
    HudPanel();
    virtual ~HudPanel();
    DataNode Handle(DataArray *msg, bool warn) override;

    void Draw() override;
    void Enter() override;
    void Poll() override;
    void Unload() override;
    void FinishLoad() override;

    // Collects the scene's objects; FinishLoad does it for a loaded panel, tests for a scene of theirs.
    void Collect(PanelDir *dir);
    void Reset();
    void SetWinShowing(bool show);
    void SetMetersShowing(bool show);
    void OnGameOver();
    // player -2: the shared message (every player's hidden first), or player 0's without one.
    void ShowMessage(int player, Symbol token);
    void DrawMasks();

    HudMsg *Message(int player) const { return player < (int)mMessages.size() ? mMessages[player] : nullptr; }
    HudMsg *SharedMessage() const { return mShared; }
    SPEngageMsg *Prompt() const { return mPrompt; }
    bool MasksShowing() const { return mMasksShowing; }
    const std::vector<RndMesh *> &Masks() const { return mMasks; }

private:
    void Release();

    int mNumPlayers;
    std::vector<HudMsg *> mMessages;
    HudMsg *mShared;
    SPEngageMsg *mPrompt;
    std::vector<BandStarMeter *> mStarMeters;
    std::vector<BandScoreDisplay *> mScores;
    std::vector<BandStreakDisplay *> mStreaks;
    CrowdMeter *mCrowdMeter;
    BandLeadMeter *mLeadMeter;
    RndMesh *mWinMesh;
    bool mMasksShowing;
    std::vector<RndMesh *> mMasks;
    RndGroup *mMeterExtras;
    PanelDir *mCollected;
};

extern HudPanel *TheHud;
extern PanelDir *TheHudDir;

// The streak display's lit lights for a streak: 10 from 30 on, else the streak's place in its
// ten, a full ten lit.
int HudStreakLights(int streak);
