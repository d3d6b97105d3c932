/*
 * Fills, drains and reports one player's star power, kept in a pool set from outside. Hit and
 * MissOrPass step the phrase state as gems go by, and a captured phrase adds energy. Poll drains
 * the pool while star power is deployed, or else adds whammy energy, and announces readiness once.
 * The changes of energy here go through SetValue, which keeps it within 0 to 1 and does nothing
 * without a pool. Messages go by way of Handle to the player.
 */
#include "game/play/StarPower.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include "obj/Msg.h"
#include "os/Debug.h"
#include <algorithm>

namespace {

// Measures from the song start; a position without a meter has none.
float Measures(const SongPos &pos) {
    float m = (float)pos.mMeasure;
    if (pos.mBeatsPerMeasure > 0) {
        // In 4/4, measure 2, beat 1, tick 240 gives 2 + 0.25 + 0.125 = 2.375.
        m += (float)pos.mBeat / pos.mBeatsPerMeasure + (float)pos.mTick / (pos.mBeatsPerMeasure * 480.0f);
    }
    return m;
}

} // namespace

StarPower::StarPower(int playerNum, int track)
    : mEnabled(!TheGameConfig->ModeFlag(Symbol("star_power_disable"))), mUsing(false), mPlayerNum(playerNum),
      mTrack(track), mWhammy(false), mDeployRate(GetScoring()->GetStarPowerConfig().mDeployRate),
      mPhraseBoost(GetScoring()->GetStarPowerConfig().mStarPhrase), mPhraseState(kPhraseNone), mLastSeenGem(-1),
      mPhrasesCaptured(0), mPhrasesSeen(0), mReadySent(false), mConfig(GetScoring()->GetStarPowerConfig()),
      mPool(nullptr) {}

DataNode StarPower::Handle(DataArray *msg, bool warn) {
    Player *player = TheGameConfig ? TheGameConfig->GetPlayerConfig(mPlayerNum)->GetPlayer() : nullptr;
    DataNode r = player ? player->Handle(msg, false) : DataNode(kDataUnhandled, 0);
#ifdef ORV_DEBUG
    if (r.Type() == kDataUnhandled && warn) TheDebug.Notify(MakeString("Unhandled msg: %s", msg->Sym(1)));
#endif
    return r;
}

void StarPower::Send(DataArray *msg) { Handle(msg, true); }

void StarPower::SetPool(StarPowerPool *p) {
    ORV_ASSERT(p);
    mPool = p;
}

float StarPower::GetValue() const { return mPool ? mPool->mValue : 0; }

void StarPower::AddValue(float d) { SetValue(GetValue() + d); }

void StarPower::SetValue(float v) {
    if (!mEnabled || !mPool) return;
    mPool->SetTargetValue(std::min(1.0f, std::max(0.0f, v)));
}

void StarPower::Poll(const SongPos &pos) {
    if (!mEnabled) return;
    if (mUsing) {
        float from = Measures(mLastPos), to = Measures(pos);
        if (mPool) {
            // Starts from where another player has already drained the shared pool. If two
            // deployed players both move from 4.0 to 4.5, the first drains half a measure and the
            // second, starting at 4.5, drains nothing.
            from = std::max(from, mPool->mDrainedTo);
            mPool->mDrainedTo = std::max(to, mPool->mDrainedTo);
        }
        if (to > from) AddValue(-mDeployRate * (to - from));
        // The exact test works because SetValue clamps at 0. Clearing mReadySent lets the ready
        // message go out again after a refill.
        if (GetValue() == 0) {
            SetUsing(false);
            mReadySent = false;
            Send(Message(Symbol("depleted")));
        }
    } else if (mWhammy) {
        // The rate is per 480 ticks, so a poll that spans 120 ticks adds a quarter of it.
        AddValue(mConfig.mWhammyRate * (pos.mTotalTick - mLastPos.mTotalTick) / 480.0f);
    }
    mLastPos = pos;
    if (!mReadySent && GetValue() >= mConfig.mReadyLevel) {
        mReadySent = true;
        SendToGame(Message(Symbol("star_power_ready"), DataNode(mPlayerNum)));
    }
}

void StarPower::Hit(int gem) {
    if (!mEnabled) return;
    UpdateLastSeenGem(gem);
    bool inPhrase = TheSongDB->IsInStarPhrase(mTrack, gem);
    if (!inPhrase) {
        mPhraseState = kPhraseNone;
        return;
    }
    if (mUsing) {
        // No phrase is captured while star power is deployed.
        if (mPhraseState != kPhraseMissed) EnterMissedState();
        return;
    }
    Send(Message(Symbol("star_gem_hit")));
    // Only a start gem begins a capture: after a miss, hitting the rest of the phrase leaves the
    // state at missed and earns nothing.
    if (TheSongDB->IsStarPhraseStart(mTrack, gem)) mPhraseState = kPhraseCapturing;
    if (mPhraseState == kPhraseCapturing && TheSongDB->IsStarPhraseEnd(mTrack, gem)) {
        AddValue(mPhraseBoost);
        mPhrasesCaptured++;
        Send(Message(Symbol("phrase_captured"), DataNode(mPlayerNum)));
        mPhraseState = kPhraseCaptured;
    }
}

void StarPower::MissOrPass(int gem) {
    if (!mEnabled) return;
    UpdateLastSeenGem(gem);
    // A strum with no gem breaks a phrase being captured, but leaves other states alone.
    if (gem == -1) {
        if (mPhraseState == kPhraseCapturing) EnterMissedState();
        return;
    }
    if (TheSongDB->IsInStarPhrase(mTrack, gem)) {
        // Passing more gems of a phrase already missed reports nothing new. A start gem reports
        // regardless, because the state may still be missed from the phrase before, when its last
        // gem was hit.
        if (TheSongDB->IsStarPhraseStart(mTrack, gem) || mPhraseState != kPhraseMissed) EnterMissedState();
        if (!TheSongDB->IsStarPhraseEnd(mTrack, gem)) return;
    }
    mPhraseState = kPhraseNone;
}

void StarPower::OnDownbeat() {
    if (mEnabled && !mUsing) AddValue(mConfig.mRechargeRate);
}

void StarPower::EnterMissedState() {
    if (!mEnabled) return;
    mPhraseState = kPhraseMissed;
    Send(Message(Symbol("phrase_miss"), DataNode(mLastSeenGem)));
}

void StarPower::UpdateLastSeenGem(int gem) {
    if (!mEnabled || gem == -1) return;
    if (TheSongDB->IsStarPhraseStart(mTrack, gem)) mPhrasesSeen++;
    mLastSeenGem = gem;
}

void StarPower::SetUsing(bool on) {
    if (!mEnabled) return;
    mUsing = on;
    if (on && mPool) mPool->mDrainedTo = StarPowerPool::kNotDrained;
    Send(Message(Symbol(on ? "start_using" : "stop_using"), DataNode(mPlayerNum)));
}

int StarPower::GetMultiplier() const { return mEnabled && mUsing ? mConfig.mMultiplier : 1; }

float StarPower::GetCrowdBoost() const { return mEnabled && mUsing ? mConfig.mCrowdBoost : 1.0f; }

void StarPower::Jump(float ms) {
    mPhraseState = kPhraseNone;
    mLastSeenGem = -1;
    // A mark left ahead of the new position after a jump back would hold off the drain until the
    // song passed it again.
    if (mPool) mPool->mDrainedTo = StarPowerPool::kNotDrained;
}
