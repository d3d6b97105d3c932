/*
 * Runs the in-game HUD: feeds scores, streaks, star power and crowd rating to the meters, shows
 * timed messages and draws the mask meshes. Collect gathers the widgets from the loaded directory
 * and creates the message objects, Poll copies the game's state into them each time it runs, and
 * Release lets go of it all. The widgets belong to the directory; the panel owns only the messages
 * and the star-power prompt. TheHudDir must be set before a message or prompt is made, since their
 * constructors search it or listen to it.
 */
#include "game/flow/HudPanel.h"
#include "band/BandLeadMeter.h"
#include "band/BandScoreDisplay.h"
#include "band/BandStarMeter.h"
#include "band/BandStreakDisplay.h"
#include "band/CrowdMeter.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/play/Performer.h"
#include "game/play/PerformerGroup.h"
#include "game/play/Player.h"
#include "game/play/Scoring.h"
#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "obj/Locale.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/SystemConfig.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Anim.h"
#include "render/Cam.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "ui/PanelDir.h"
#include "ui/UIManager.h"
#include <cstring>

HudPanel *TheHud = nullptr;
PanelDir *TheHudDir = nullptr;

namespace {

float HudConfig(const char *key) {
    float v = 0;
    SystemConfig(Symbol("hud"))->FindData(Symbol(key), v);
    return v;
}

} // namespace

// Lights fill in tens and a full ten stays lit: 10 gives 10, 11 gives 1, 20 gives 10, 29 gives 9.
// From 30 up all ten stay lit, and a streak of 0 lights none.
int HudStreakLights(int streak) {
    if (streak >= 30) return 10;
    int lit = streak % 10;
    if (lit == 0) return streak ? 10 : 0;
    return lit;
}

// Messages.

HudMsg::HudMsg(const char *name) : mText(nullptr), mAnim(nullptr), mHideMs(0), mShowTime(0) {
    const char *text = MakeString("%s.txt", name);
    mText = TheHudDir ? TheHudDir->Find<RndText>(text) : nullptr;
    if (!mText) ORV_FAIL("Could not find %s", text);
    mShowTime = HudConfig("message_show_time");
    // The animation is optional; whether it exists decides how Show and Poll time the message.
    mAnim = TheHudDir->Find<RndAnimatable>(MakeString("%s.tnm", name));
    Reset();
}

void HudMsg::Reset() {
    mText->SetShowing(false);
    if (mAnim) mAnim->SetFrame(0, 1);
}

// With an animation the show time goes to it, and Poll never hides the text. Without one the
// hiding time is worked out here: shown at 5000 ms for 2 seconds, the text goes at the first Poll
// after 7000 ms.
void HudMsg::Show(Symbol token, float nowMs) {
    mText->SetText(TheLocale.Localize(token, true));
    mText->SetShowing(true);
    if (mAnim) {
        mAnim->Animate(0, 100, Task::kTaskSeconds, mShowTime, 0);
    } else {
        mHideMs = nowMs + mShowTime * 1000.0f;
    }
}

void HudMsg::Poll(float nowMs) {
    if (!mAnim && mText->Showing() && mHideMs < nowMs) mText->SetShowing(false);
}

// The star-power prompt.

SPEngageMsg::SPEngageMsg() : mPending(0), mLastShown(0), mPlayer(-1) {
    mMessageDelay = HudConfig("sp_deploy_msg_delay");
    mRepeatDelay = HudConfig("sp_deploy_repeat_delay");
    if (TheHudDir) TheHudDir->AddSink(this, Symbol("sp_engage"));
}

SPEngageMsg::~SPEngageMsg() {
    if (TheHudDir) TheHudDir->RemoveSink(this);
}

// Sets up a prompt for the other player, so that both can deploy together: engaging by player 0
// prompts player 1. With a delay of 2 seconds, an engage at 30 is shown by the first Poll after
// 32. mPending at 0 means none is waiting, and letting go before then clears it.
void SPEngageMsg::OnSPEngage(int player, bool engaging) {
    float now = TheTaskMgr.Seconds();
    if (engaging && mPending == 0 && mLastShown + mRepeatDelay < now) {
        mPlayer = player == 0 ? 1 : 0;
        mPending = now + mMessageDelay;
    } else {
        mPending = 0;
    }
}

void SPEngageMsg::Poll() {
    float now = TheTaskMgr.Seconds();
    if (mPending > 0 && mPending < now) {
        if (TheHud) TheHud->ShowMessage(mPlayer, Symbol("deploy_star"));
        // The repeat delay counts from the showing, not from the engage that led to it.
        mLastShown = now;
        mPending = 0;
    }
}

DataNode SPEngageMsg::Handle(DataArray *msg, bool warn) {
    static Symbol sp_engage("sp_engage");
    if (msg->Sym(1) == sp_engage) {
        // Element 2 is the player who engages, element 3 whether the engaging starts or stops.
        OnSPEngage(msg->Int(2), msg->Int(3) != 0);
        return DataNode(0);
    }
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", msg->Sym(1));
    return r;
}

// The panel.

HudPanel::HudPanel()
    : mNumPlayers(0), mShared(nullptr), mPrompt(nullptr), mCrowdMeter(nullptr), mLeadMeter(nullptr),
      mWinMesh(nullptr), mMasksShowing(true), mMeterExtras(nullptr), mCollected(nullptr) {
    // Only one HUD may exist at a time, as messages and prompts reach it through TheHud.
    ORV_ASSERT(!TheHud);
    TheHud = this;
}

HudPanel::~HudPanel() {
    Release();
    if (TheHud == this) TheHud = nullptr;
}

void HudPanel::FinishLoad() {
    UIPanel::FinishLoad();
    Collect(LoadedDir());
}

void HudPanel::Collect(PanelDir *dir) {
    // Drops what an earlier call gathered; otherwise the lists would hold widgets twice and the
    // old messages would leak.
    Release();
    TheHudDir = dir;
    mCollected = dir;
    mNumPlayers = TheGameConfig ? TheGameConfig->GetNumPlayers() : 1;
    if (!dir) return;
    // Only the first crowd meter found is used, and likewise the lead meter, while the other
    // widgets are all kept.
    for (ObjDirItr<CrowdMeter> it(dir, true); it && !mCrowdMeter; ++it) mCrowdMeter = it;
    for (ObjDirItr<BandStarMeter> it(dir, true); it; ++it) mStarMeters.push_back(it);
    for (ObjDirItr<BandScoreDisplay> it(dir, true); it; ++it) mScores.push_back(it);
    for (ObjDirItr<BandStreakDisplay> it(dir, true); it; ++it) mStreaks.push_back(it);
    for (ObjDirItr<BandLeadMeter> it(dir, true); it && !mLeadMeter; ++it) mLeadMeter = it;
    mWinMesh = dir->Find<RndMesh>("youwin.mesh");
    if (mWinMesh) mWinMesh->SetShowing(false);
    if (mCrowdMeter && TheGameConfig) mCrowdMeter->SetWarningLevel(GetScoring()->GetCrowdWarningLevel(TheGameConfig->GetDifficulty(0)));
    for (BandStarMeter *m : mStarMeters) m->SetReadyLevel(GetScoring()->GetStarPowerConfig().mReadyLevel);
    for (int i = 0; i < mNumPlayers; i++) mMessages.push_back(new HudMsg(MakeString("message%d", i)));
    // Only co-op play has the shared message and the star-power prompt; elsewhere both stay null
    // and their users check for that.
    if (TheGameConfig && TheGameConfig->GetMode() == Symbol("multi_coop")) {
        mShared = new HudMsg("message_shared");
        mPrompt = new SPEngageMsg;
    }
    for (ObjDirItr<RndMesh> it(dir, true); it; ++it) {
        if (!strncmp(it->Name(), "mask", 4)) mMasks.push_back(it);
    }
    mMeterExtras = dir->Find<RndGroup>("meter_extras.grp");
}

void HudPanel::Release() {
    // TheHudDir is cleared only while it is still this panel's directory, so another one set since
    // is left alone.
    if (TheHudDir == mCollected) TheHudDir = nullptr;
    delete mPrompt;
    mPrompt = nullptr;
    for (HudMsg *m : mMessages) delete m;
    mMessages.clear();
    delete mShared;
    mShared = nullptr;
    // From here on the pointers are only forgotten, not deleted, as the directory owns these
    // objects.
    mWinMesh = nullptr;
    mCrowdMeter = nullptr;
    mLeadMeter = nullptr;
    mMeterExtras = nullptr;
    mStarMeters.clear();
    mScores.clear();
    mStreaks.clear();
    mMasks.clear();
    mCollected = nullptr;
}

void HudPanel::Unload() {
    TheHudDir = nullptr;
    delete mPrompt;
    mPrompt = nullptr;
    UIPanel::Unload();
    UIPanel::SetPaused(false);
    Release();
}

void HudPanel::Enter() {
    UIPanel::Enter();
    Reset();
}

void HudPanel::Reset() {
    for (BandStarMeter *m : mStarMeters) m->Reset();
    for (BandScoreDisplay *m : mScores) m->Reset();
    for (BandStreakDisplay *m : mStreaks) m->Reset();
    if (mCrowdMeter) mCrowdMeter->Reset();
    if (mLeadMeter) mLeadMeter->Reset();
    for (HudMsg *m : mMessages) m->Reset();
    if (mShared) mShared->Reset();
    static Symbol on_reset("on_reset");
    ::Message msg(on_reset);
    // Goes straight to the base object handler, past this class's own Handle. With warn off, a
    // panel without an `on_reset` handler passes quietly.
    Orv::Object::Handle(msg, false);
}

void HudPanel::Poll() {
    AutoTimer timer(AutoTimer::GetTimer(Symbol("hud")));
    UIPanel::Poll();
    float nowMs = TheTaskMgr.Seconds() * 1000.0f;
    PerformerGroup *group = TheGame ? TheGame->GetPerformerGroup() : nullptr;
    // Messages are polled before the check for players, so they still time out when no game is
    // running.
    for (HudMsg *m : mMessages) m->Poll(nowMs);
    if (mShared) mShared->Poll(nowMs);
    if (mPrompt) mPrompt->Poll();
    if (!group || group->NumPlayers() < 1) return;
    Performer *main = group->MainPerformer();
    // Both the count taken at Collect and the live group must have two players before player 1 is
    // asked for.
    bool two = mNumPlayers >= 2 && group->NumPlayers() >= 2;
    if (mCrowdMeter && main) mCrowdMeter->SetValue(main->GetCrowdRating());
    for (BandStarMeter *m : mStarMeters) {
        // A star meter marked for player 1 shows player 0 when there is no second player.
        Player *p = group->GetPlayer(m->Player() == 1 && two ? 1 : 0);
        m->SetValue(p->GetStarPower());
        m->SetUsingStarPower(p->IsUsingStarPower());
    }
    // Picks whose numbers a display shows: its own player's, or the main performer's for any other
    // index and for player 1 when playing alone. The main performer may be null, so callers check
    // the result.
    auto performerOf = [&](int player) -> Performer * {
        if (player == 0) return group->GetPlayer(0);
        if (player == 1 && two) return group->GetPlayer(1);
        return main;
    };
    for (BandScoreDisplay *m : mScores) {
        if (Performer *p = performerOf(m->Player())) m->SetScore(p->GetScore());
    }
    for (BandStreakDisplay *m : mStreaks) {
        Performer *p = performerOf(m->Player());
        if (p) m->SetInfo(p->GetMultiplier(), HudStreakLights(p->GetCurrentStreak()), p->IsUsingStarPower());
    }
    // Positive while player 0 leads: 12000 against 9500 gives 2500.
    if (mLeadMeter && two) mLeadMeter->SetScoreDiff(group->GetPlayer(0)->GetScore() - group->GetPlayer(1)->GetScore());
}

void HudPanel::Draw() {
    AutoTimer timer(AutoTimer::GetTimer(Symbol("hud")));
    UIPanel::Draw();
}

void HudPanel::SetWinShowing(bool show) {
    if (mWinMesh) mWinMesh->SetShowing(show);
}

void HudPanel::SetMetersShowing(bool show) {
    for (BandStarMeter *m : mStarMeters) m->SetShowing(show);
    for (BandScoreDisplay *m : mScores) m->SetShowing(show);
    for (BandStreakDisplay *m : mStreaks) m->SetShowing(show);
    if (mCrowdMeter) mCrowdMeter->SetShowing(show);
    if (mLeadMeter) mLeadMeter->SetShowing(show);
    if (mMeterExtras) mMeterExtras->SetShowing(show);
    // The masks are drawn apart from the meters by DrawMasks, so they need this flag to vanish
    // along with them.
    mMasksShowing = show;
}

// Messages are left alone, so one already up stays and ShowMessage still works after the song.
void HudPanel::OnGameOver() {
    SetMetersShowing(false);
    if (mPrompt) mPrompt->Cancel();
}

// A player of -2 addresses everybody: the shared message is used and the players' own are cleared
// so that they do not show beside it. Without a shared message it falls to player 0's. Other
// negative numbers show nothing.
void HudPanel::ShowMessage(int player, Symbol token) {
    float nowMs = TheTaskMgr.Seconds() * 1000.0f;
    HudMsg *m = nullptr;
    if (player == -2) {
        if (mShared) {
            for (HudMsg *p : mMessages) p->Reset();
            m = mShared;
        } else {
            m = Message(0);
        }
    } else if (player >= 0) {
        m = Message(player);
    }
    if (m) m->Show(token, nowMs);
}

void HudPanel::DrawMasks() {
    if (!Showing() || !mMasksShowing || mMasks.empty()) return;
    for (RndMesh *mask : mMasks) {
        // Chosen and selected again for each mask, the panel's own camera first and the UI's if it
        // has none.
        RndCam *cam = mCollected ? mCollected->Cam() : nullptr;
        if (!cam) cam = TheUI.GetCam();
        if (cam) cam->Select();
        mask->DrawShowing(RndDrawable::kDrawNormal);
    }
}

DataNode HudPanel::Handle(DataArray *msg, bool warn) {
    static Symbol reset("reset"), set_win_showing("set_win_showing"), set_meters_showing("set_meters_showing"),
        show_message("show_message"), on_game_over("on_game_over"), toggle_masks("toggle_masks");
    Symbol m = msg->Sym(1);
    if (m == reset) {
        Reset();
    } else if (m == set_win_showing) {
        SetWinShowing(msg->Int(2) != 0);
    } else if (m == set_meters_showing) {
        SetMetersShowing(msg->Int(2) != 0);
    } else if (m == show_message) {
        ShowMessage(msg->Int(2), msg->ForceSym(3));
    } else if (m == on_game_over) {
        OnGameOver();
    } else if (m == toggle_masks) {
        // Flips the masks alone; the meters stay as they are until SetMetersShowing next sets
        // both.
        mMasksShowing = !mMasksShowing;
    } else {
        // The base is asked with warn off so that an unknown message is reported once, from here.
        DataNode r = UIPanel::Handle(msg, false);
        if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
        return r;
    }
    return DataNode(0);
}
