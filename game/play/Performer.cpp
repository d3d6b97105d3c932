/*
 * Keeps the running score, streak, crowd meter and outcome of whatever scores in a song. Poll
 * moves the clock and integrates the multiplier, while AddPoints and BuildStreak feed the score
 * and the statistics, whose current streak sets the base multiplier. UpdateCrowdMeter moves the
 * crowd rating, then checks for a peak and for a loss. WinGame and LoseGame share mGameOver, so
 * whichever takes effect first settles the outcome. Handle lets scripts read and drive the same
 * state.
 */
#include "game/play/Performer.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Scoring.h"
#include "game/play/SongDBInterface.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include <algorithm>

namespace {

// The star-power queries of this base class go to player 0, since a plain Performer has no meter
// of its own. Callers must handle null and then fall back to neutral values.
Player *PlayerZero() {
    return TheGameConfig ? TheGameConfig->GetPlayerConfig(0)->GetPlayer() : nullptr;
}

Symbol MultiCoop() {
    static Symbol s("multi_coop");
    return s;
}

} // namespace

Performer::Performer() : mPollMs(0), mScore(0), mGameOver(false), mMultiplierSum(0), mInPeak(false) {}

Performer::~Performer() {}

int Performer::GetBaseMultiplier() const { return GetScoring()->GetStreakMult(mStats.mCurrentStreak); }

void Performer::GetPlayerState(PlayerState &state) const {
    state.mCrowdWarning = IsInCrowdWarning();
    state.mBaseMultiplier = GetBaseMultiplier();
}

int Performer::GetMultiplier() const { return GetBaseMultiplier() * StarPowerMultiplier(); }

bool Performer::IsUsingStarPower() const {
    Player *p = PlayerZero();
    return p && p->IsUsingStarPower();
}

// Poll adds multiplier times beats. Ten beats at 2 and ten at 4 give 60 over 20 beats, so 3.
float Performer::GetAverageMultiplier() const {
    float beat = TheTaskMgr.Beat();
    return beat != 0 ? mMultiplierSum / beat : 0.0f;
}

int Performer::GetNumStars() const {
    ORV_ASSERT(TheGameConfig->GetMode() == MultiCoop());
    return GetStarsForCoopScore(GetScore());
}

void Performer::Poll(float ms, const SongPos &pos) {
    // Past the end this runs on every poll, and mGameOver makes the repeats harmless. Passing 0
    // stars keeps the score as played.
    if (ms > TheSongDB->GetSongDurationMs()) WinGame(0);
    mPollMs = ms;
    mMultiplierSum += GetMultiplier() * TheTaskMgr.DeltaBeat();
}

void Performer::AddPoints(float points) {
    ORV_ASSERT(points >= 0);
    mScore += points * GetMultiplier();
}

// The message goes out only when this hit lifts the base multiplier, so the multiplier is read on
// both sides of the update.
void Performer::BuildStreak(const GameGem &gem) {
    int before = GetBaseMultiplier();
    mStats.Hit(gem);
    if (GetBaseMultiplier() > before) SendToGame(Message(Symbol("build_streak")));
}

void Performer::UpdateCrowdMeter(float noteScore, float weight) {
    ORV_ASSERT(noteScore >= 0 && noteScore <= 1);
    if (!mCrowdRating.IsActive() || GetSolo()) return;
    // The boost applies only when the note would pull the meter up; a note at or below the current
    // raw value keeps its plain weight.
    if (mCrowdRating.GetRawValue() < noteScore) weight *= GetCrowdBoost();
    mCrowdRating.Update(noteScore, weight, GetFractionComplete());
    CheckPeak();
    // In a versus game an empty meter does not end the song, which is also why IsInCrowdWarning
    // stays false there.
    if (mCrowdRating.IsBelowLoseLevel() && !TheGameConfig->IsMultiplayerVs()) LoseGame();
}

bool Performer::IsInCrowdWarning() const {
    return mCrowdRating.IsInWarning() && !TheGameConfig->IsMultiplayerVs();
}

void Performer::SendPeakMsg(bool on) { SendToGame(Message(Symbol(on ? "peak_on" : "peak_off"))); }

float Performer::GetCrowdBoost() const {
    Player *p = PlayerZero();
    return p ? p->GetCrowdBoost() : 1.0f;
}

int Performer::StarPowerMultiplier() const {
    Player *p = PlayerZero();
    return p ? p->StarPowerMultiplier() : 1;
}

int Performer::GetPercentHit() const {
    int gems = 0;
    for (int i = 0; i < TheGameConfig->GetNumPlayers(); i++) gems += TheSongDB->GetTotalGems(TheGameConfig->GetTrackNum(i), i);
    // The product is widened before the multiplication so it cannot overflow an int. Division
    // truncates: 199 hits of 200 give 99.
    return gems > 0 ? (int)((long long)GetTotalHits() * 100 / gems) : 0;
}

float Performer::GetFractionComplete() const {
    float length = TheSongDB->GetSongDurationMs();
    return length > 0 ? std::min(1.0f, mPollMs / length) : 0.0f;
}

Symbol Performer::GetStarRating() const { return GetScoring()->GetStarRating(GetNumStars()); }

bool Performer::IsInPeak() const { return GetBaseMultiplier() == 4 && GetCrowdRating() > 0.66f; }

// Sends a message only on a change, with mInPeak holding the state last reported. Calls with an
// unchanged state are silent.
void Performer::CheckPeak() {
    bool peak = IsInPeak();
    if (peak != mInPeak) SendPeakMsg(peak);
    mInPeak = peak;
}

void Performer::WinGame(int stars) {
    if (mGameOver || !CanGameOver()) return;
    if (stars > 0) {
        // Co-operative play has its own table from stars to score, so the mode picks the
        // conversion.
        mScore = TheGameConfig->GetMode() == MultiCoop() ? GetCoopScoreForStars(stars) : GetScoreForStars(stars);
    }
    if (TheGame) TheGame->SetGameOver(true);
    mGameOver = true;
}

// The meter is switched off first, so later UpdateCrowdMeter calls return early and the rating
// stays where it was at the loss.
void Performer::LoseGame() {
    if (mGameOver || !CanGameOver()) return;
    mCrowdRating.SetActive(false);
    if (TheGame) TheGame->SetGameOver(false);
    mGameOver = true;
}

DataNode Performer::Handle(DataArray *msg, bool warn) {
    static Symbol score("score"), percent_hit("percent_hit"), percent_complete("percent_complete"),
        current_streak("current_streak"), longest_streak("longest_streak"), streaks_broken("streaks_broken"),
        base_multiplier("base_multiplier"), win("win"), lose("lose"), crowd_rating_active("crowd_rating_active"),
        crowd_rating("crowd_rating"), raw_crowd_rating("raw_crowd_rating"),
        set_crowd_rating_active("set_crowd_rating_active"), set_crowd_rating("set_crowd_rating"),
        num_stars("num_stars"), star_rating("star_rating");
    // Element 1 is the message name and arguments start at 2.
    Symbol m = msg->Sym(1);
    if (m == score) return DataNode(GetScore());
    if (m == percent_hit) return DataNode(GetPercentHit());
    if (m == percent_complete) return DataNode(GetPercentComplete());
    if (m == current_streak) return DataNode(mStats.mCurrentStreak);
    // The running streak may already exceed the stored record, so the larger of the two is
    // reported.
    if (m == longest_streak) return DataNode(std::max(mStats.mCurrentStreak, mStats.mLongestStreak));
    if (m == streaks_broken) return DataNode(mStats.mStreaksBroken);
    if (m == base_multiplier) return DataNode(GetBaseMultiplier());
    if (m == win) {
        WinGame(msg->Int(2));
        return DataNode(0);
    }
    if (m == lose) {
        LoseGame();
        return DataNode(0);
    }
    if (m == crowd_rating_active) return DataNode(mCrowdRating.IsActive() ? 1 : 0);
    if (m == crowd_rating) return DataNode(mCrowdRating.GetValue());
    if (m == raw_crowd_rating) return DataNode(mCrowdRating.GetRawValue());
    if (m == set_crowd_rating_active) {
        mCrowdRating.SetActive(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_crowd_rating) {
        SetCrowdRating(msg->Float(2));
        return DataNode(0);
    }
    if (m == num_stars) return DataNode(GetNumStars());
    if (m == star_rating) return DataNode(GetStarRating());
    return Orv::Object::Handle(msg, warn);
}
