/*
 * Turns hits, misses, passes and releases of gems into score, streak, crowd and star-power changes
 * for one player. Hit scores the head and may start a sustain, which Poll then credits through
 * CheckHeldNote until FinishHeldNote closes it. Miss and Pass both lead to Penalize, and
 * mLastPenalizedGem keeps one gem from being punished by both. Points go through AddPoints, which
 * normalises them before the base class applies the multiplier. PostLoad must run after the song
 * is loaded, or CheckForBigNote has nothing to compare with.
 */
#include "game/play/Player.h"
#include "beatmatch/GameGem.h"
#include "beatmatch/MidiParser.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/Options.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/SongDBInterface.h"
#include "game/play/StarPower.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "render/Overlay.h"
#include <algorithm>
#include <cmath>

namespace {

bool ModeFlag(const char *flag) { return TheGameConfig->ModeFlag(Symbol(flag)); }

// " X n" for a chord of n slots, nothing for a single note.
const char *ChordText(const GameGem &gem) {
    int slots = gem.NumSlots();
    return slots >= 2 ? MakeString(" X %d", slots) : "";
}

} // namespace

Player::Player(int playerNum, int track)
    : mPlayerNum(playerNum), mTrack(track), mStarPower(new StarPower(playerNum, track)), mStarPowerPool(nullptr),
      mLastPenalizedGem(-1), mSolo(false), mTiltEnabled(true), mWhammyStarPowerEnabled(true), mLastGemTime(0),
      mTiltState(false), mScoreOverlay(RndOverlay::Find(Symbol("score"), true)),
      mWhammySpeed(GetScoring()->GetStarPowerConfig().mWhammySpeed),
      mWhammyTimeout(GetScoring()->GetStarPowerConfig().mWhammyTimeout), mBigNoteCursor(0), mPracticeStartTick(0),
      mPracticeEndTick(1 << 30), mSyncOffset(0), mGemsHit(0), mGemsPassed(0), mLastScoreGap(0), mLastWhammyValue(0),
      mLastWhammyTime(0), mLastWhammyMovementTime(0) {
    // mStarPowerPool is set only when the player owns its pool. With a shared meter it stays null
    // until destruction, so the destructor leaves the shared pool to its owner.
    if (!ModeFlag("shared_star_meter")) {
        mStarPowerPool = new StarPowerPool;
        mStarPower->SetPool(mStarPowerPool);
    }
    mCrowdRating.Configure(TheGameConfig->GetDifficulty(playerNum));
    mCrowdRating.SetActive(ModeFlag("crowd_rating_active"));
    SetTypeDef(SystemConfig(Symbol("player"), Symbol("handlers")));
    // Outside practice the bounds stay at 0 and 1 << 30, which lets ordinary gems through
    // IsInBounds.
    if (TheGameConfig->GetMode() == Symbol("practice")) TheGameConfig->GetPracticeBounds(mPracticeStartTick, mPracticeEndTick);
    SyncSyncOffset();
}

Player::~Player() {
    delete mStarPower;
    delete mStarPowerPool;
}

void Player::SetStarPowerPool(StarPowerPool *p) {
    ORV_ASSERT(p);
    ORV_ASSERT(!mStarPowerPool);
    if (p) mStarPower->SetPool(p);
}

void Player::PostLoad() {
    const char *name = MakeString("big_note_parser_%s", TheGameConfig->GetPlayerConfig(mPlayerNum)->GetTrackSym());
    MidiParser *parser = ObjectDir::sMainDir->Find<MidiParser>(name, false);
    // List and cursor are reset together, so a second load starts afresh. Without a parser the
    // list stays empty and CheckForBigNote returns at once.
    mBigNotes.clear();
    mBigNoteCursor = 0;
    if (!parser) {
        ORV_FAIL("Could not find %s", name);
        return;
    }
    const DataEventList *events = parser->Events();
    for (int i = 0; events && i < events->Size(); i++) mBigNotes.push_back(events->Event(i).start);
}

// The offset is a cached copy, so a changed option takes effect only when this is called again.
void Player::SyncSyncOffset() { mSyncOffset = TheOptions ? TheOptions->GetSyncOffset() : 0; }

Player *Player::OtherPlayer() const {
    if (TheGameConfig->GetNumPlayers() < 2) return nullptr;
    // Player 0 gets 1 and player 1 gets 0; a higher number also gets 0.
    return TheGameConfig->GetPlayerConfig(1 - std::min(mPlayerNum, 1))->GetPlayer();
}

const GameGem &Player::GemRecord(int gem) const {
    static const GameGem kNoGem;
    return gem == -1 ? kNoGem : TheSongDB->GetGem(mTrack, gem);
}

void Player::Poll(float ms, const SongPos &pos) {
    Performer::Poll(ms, pos);
    CheckHeldNote(ms);
    mStarPower->Poll(pos);
    // A tie does not count as leading, and a player without rivals leads.
    bool leads = true;
    for (int i = 0; i < TheGameConfig->GetNumPlayers(); i++) {
        Player *other = i == mPlayerNum ? nullptr : TheGameConfig->GetPlayerConfig(i)->GetPlayer();
        if (other && other->GetScore() >= GetScore()) leads = false;
    }
    mStats.SetLeadState(leads);
}

bool Player::IsInBounds(const GameGem &gem) const {
    // The end tick is excluded: with bounds 1920 and 3840, a gem at 1920 counts and one at 3840
    // does not.
    return mPracticeStartTick <= gem.GetTick() && gem.GetTick() < mPracticeEndTick;
}

void Player::Hit(float ms, int gem, Scoring::HitType type) {
    const GameGem &record = GemRecord(gem);
    if (!IsInBounds(record)) return;
    mGemsHit++;
    // The streak grows before the head points are added, so a gem that raises the multiplier is
    // already scored at the new one.
    BuildStreak(record);
    mLastGemTime = ms + mSyncOffset;
    // Moves the mark back so that gems after this one can be penalized again. With the mark at 7,
    // hitting gem 5 sets it to 5, and a later pass of gem 6 counts.
    if (gem < mLastPenalizedGem) mLastPenalizedGem = gem;
    // Credits an earlier sustain up to this gem's own time before a new one may replace it.
    CheckHeldNote(record.GetMs());
    AddHeadPoints(ms + mSyncOffset, gem, type);
    // A gem without a scored duration updates the crowd meter now. A sustain waits for
    // FinishHeldNote, where the share earned is known.
    if (record.IgnoreDuration()) {
        UpdateCrowdMeter(1.0f, 1.0f);
    } else {
        mHeldNote = HeldNote(gem, record);
    }
    mStarPower->Hit(gem);
}

void Player::AddHeadPoints(float ms, int gem, Scoring::HitType type) {
    const GameGem &record = GemRecord(gem);
    int points = GetScoring()->GetHeadPoints() * record.NumSlots();
    AddPoints((float)points);
    if (Printing())
        Print(MakeString("%s%s (%dms) %d pts", GetScoring()->HitTypeStr(type), ChordText(record),
                     (int)std::lround(record.GetMs() - ms), points));
}

void Player::AddPoints(float points) {
    // The scale is applied to the local value, so the base class and the statistic below both use
    // it. With 50 points, a scale of 0.75 and a multiplier of 8, each grows by 300.
    if (TheGameConfig->UseNormalization()) points *= TheSongDB->GetScoreMultiplier(mPlayerNum);
    Performer::AddPoints(points);
    if (mStarPower->IsUsing()) mStats.mStarPowerPoints += points * GetMultiplier();
}

void Player::CheckHeldNote(float ms) {
    if (mHeldNote.IsNone()) return;
    // SetHoldTime changes the points even when time runs back, so a copy is needed to restore
    // them.
    HeldNote before = mHeldNote;
    int delta = mHeldNote.SetHoldTime(ms);
    if (delta < 0) {
        // A time before the last one (a late hit of an earlier gem): the points held stay.
        mHeldNote = before;
        return;
    }
    if (delta > 0) AddPoints((float)delta);
    // This test also runs for a delta of 0, so a sustain with no tail points to earn is closed on
    // its first check.
    if (mHeldNote.IsDone()) FinishHeldNote();
}

void Player::FinishHeldNote() {
    if (mHeldNote.IsNone()) return;
    // Cleared first: the callback's handlers may reach the player again.
    HeldNote held = mHeldNote;
    mHeldNote = HeldNote();
    // A sustain dropped before a tenth of its tail points were earned counts as a possible failed
    // big note, judged at the beat where the gem starts.
    if (held.GetTailFraction() < 0.1f) CheckForBigNote(held.GetGem().GetTick() / 480.0f);
    // The same fraction goes to the script callback and to the crowd meter.
    float fraction = held.GetPointFraction();
    Handle(Message(Symbol("held_note_released_callback"), DataNode(fraction)), false);
    UpdateCrowdMeter(fraction, 1.0f);
    mStarPower->SetWhammyBar(false);
    if (Printing()) Print(MakeString("held%s (%.2f) %d pts", ChordText(held.GetGem()), held.GetTailFraction(), held.GetPoints()));
}

void Player::ReleaseGem(float ms, int gem) {
    mLastGemTime = ms;
    if (mHeldNote.IsNone()) return;
    // A release that names another gem discards the sustain without callback or crowd update.
    // Points already added stay in the score.
    if (mHeldNote.GetGemIndex() != gem) {
        if (Printing()) Print("ERROR: release of wrong gem");
        mHeldNote = HeldNote();
        return;
    }
    // Credits the time up to the release first, because FinishHeldNote only reports what has been
    // earned.
    CheckHeldNote(ms);
    FinishHeldNote();
}

void Player::Miss(float ms, int gem) {
    // Marks the gem so that its later pass adds no second penalty: after a miss of gem 10, Pass
    // finds 10 > 10 false.
    if (gem > mLastPenalizedGem) mLastPenalizedGem = gem;
    Penalize(ms, gem);
}

void Player::Pass(float ms, int gem) {
    const GameGem &record = GemRecord(gem);
    if (!IsInBounds(record)) return;
    mGemsPassed++;
    mStats.Pass(record);
    if (gem > mLastPenalizedGem) {
        mLastPenalizedGem = gem;
        Penalize(ms, gem);
    }
    CheckForBigNote(record.GetTick() / 480.0f);
    // Completes the exception in Penalize: the first gem of a phrase reaches the star-power meter
    // here, even when an earlier miss already used up its penalty.
    if (gem != -1 && TheSongDB->IsStarPhraseStart(mTrack, gem)) mStarPower->MissOrPass(gem);
}

void Player::Penalize(float ms, int gem) {
    SendToGame(Message(Symbol("end_streak"), DataNode(mPlayerNum), DataNode(static_cast<Orv::Object *>(this))));
    MissGem(GemRecord(gem));
    UpdateCrowdMeter(0.0f, 1.0f);
    // A wrong strum on a phrase's first gem does not break the phrase; its pass does.
    if (gem == -1 || !TheSongDB->IsStarPhraseStart(mTrack, gem)) mStarPower->MissOrPass(gem);
    // A penalty also ends the sustain in hand, which still reports the share it earned.
    FinishHeldNote();
}

void Player::CheckForBigNote(float beat) {
    if (mBigNoteCursor >= mBigNotes.size()) return;
    float t = mBigNotes[mBigNoteCursor];
    if (beat < t - 0.2f) return;
    mBigNoteCursor++;
    if (beat < t + 0.2f) SendToGame(Message(Symbol("blew_big_note"), DataNode(mPlayerNum)));
}

void Player::SetTrack(int track) {
    mTrack = track;
    mStarPower->SetTrack(track);
}

void Player::SetUsingStarPower(bool on) {
    mStarPower->SetUsing(on);
    mStats.mStarPowerUsages++;
}

void Player::SetMercurySwitch(bool on) {
    mTiltState = on;
    if (mTiltEnabled && on && !mStarPower->IsUsing() && mStarPower->IsReady()) {
        if (ModeFlag("shared_star_meter")) {
            // Deployed only with the other player tilting too.
            Player *other = OtherPlayer();
            if (other && other->mTiltState) {
                SetUsingStarPower(true);
                // Both players are switched in the same call, so the partner's earlier tilt needs
                // no second event.
                other->SetUsingStarPower(true);
            }
        } else {
            SetUsingStarPower(true);
        }
    }
    // Evaluated again after any deployment. It is 1 only when this player tilts with a ready meter
    // that is still not in use, as when the partner has not tilted yet.
    bool waiting = mTiltEnabled && on && !mStarPower->IsUsing() && mStarPower->IsReady();
    SendToGame(Message(Symbol("sp_engage"), DataNode(mPlayerNum), DataNode(waiting ? 1 : 0)));
}

// Movement is the change in bar value per millisecond, compared with mWhammySpeed. Recharging
// outlasts the last movement by mWhammyTimeout, so short pauses do not stop it. The value and time
// are stored even when no sustain or phrase is active, so the next speed is measured from the
// latest sample.
void Player::SetWhammyBar(float value) {
    PhraseState state = mStarPower->GetPhraseState();
    bool inPhrase = state == kPhraseCapturing || state == kPhraseCaptured;
    float now = mPollMs;
    if (!mHeldNote.IsNone() && mWhammyStarPowerEnabled && inPhrase) {
        // Two values at one time show no movement.
        float dt = now - mLastWhammyTime;
        bool moving = dt > 0 && std::fabs((value - mLastWhammyValue) / dt) > mWhammySpeed;
        if (moving) mLastWhammyMovementTime = now;
        bool recharging = moving || now - mLastWhammyMovementTime < mWhammyTimeout;
        mStarPower->SetWhammyBar(recharging);
        if (recharging) {
            // The end message waits for 500 ms without movement and 500 ms since the last gem
            // time.
            Handle(Message(Symbol("whammy_start")), true);
        } else if (now - mLastGemTime >= 500 && now - mLastWhammyMovementTime >= 500) {
            Handle(Message(Symbol("whammy_end")), true);
        }
    }
    mLastWhammyValue = value;
    mLastWhammyTime = now;
}

void Player::OnDownbeat() { mStarPower->OnDownbeat(); }

void Player::OnGameOver() { mStats.SetLeadState(false); }

void Player::Jump(float ms) {
    // -1 lies below the index of the first gem, so Pass can penalize gem 0 again.
    mLastPenalizedGem = -1;
    FinishHeldNote();
    mStarPower->Jump(ms);
}

// In competitive play the gap must exceed the threshold and have grown since the last call. With a
// base of 90000 and an average multiplier of 2 the threshold is 6000: a gap of 6500 after 6200 is
// bad, but the same 6500 on the next call is not. Each call that finds a rival stores the gap, so
// calling more often changes the answer.
bool Player::IsDoingBadly() {
    if (!ModeFlag("competitive")) return GetCrowdRating() < 0.2f;
    Player *other = OtherPlayer();
    if (!other) return false;
    int gap = other->GetScore() - GetScore();
    float threshold = TheSongDB->GetNormalizedBaseMaxPoints() *
                      std::max(GetAverageMultiplier(), other->GetAverageMultiplier()) / 30.0f;
    bool bad = gap > threshold && gap > mLastScoreGap;
    mLastScoreGap = gap;
    return bad;
}

bool Player::Won() const {
    if (TheGameConfig->ModeFlag(Symbol("competitive"))) {
        Player *other = OtherPlayer();
        // Equal scores count as a win for both.
        return !other || GetScore() >= other->GetScore();
    }
    return TheGame && TheGame->WonGame();
}

void Player::GetPlayerState(PlayerState &state) const {
    Performer::GetPlayerState(state);
    state.mStarPowerReady = mStarPower->IsReady();
    state.mWhammy = mLastWhammyValue;
    state.mWhammyRecharging = mStarPower->GetWhammyBar();
    state.mPhraseState = mStarPower->GetPhraseState();
}

void Player::GetStarPhraseState(PhraseState &state) const { state = mStarPower->GetPhraseState(); }

int Player::GetPercentHit() const {
    int gems = TheSongDB->GetTotalGems(mTrack, mPlayerNum);
    return gems > 0 ? (int)((long long)GetTotalHits() * 100 / gems) : 0;
}

int Player::GetNumStars() const { return GetStarsForScore(GetScore(), mPlayerNum); }

// Measures score against the base maximum, unlike GetAverageMultiplier, which averages over beats:
// 60000 points on a base of 20000 give 3.
float Player::GetAvgMultiplier() const {
    int maxPoints = TheSongDB->GetBaseMaxPoints(mPlayerNum);
    return maxPoints != 0 ? mScore / maxPoints : 0.0f;
}

float Player::GetStarPower() const { return mStarPower->GetValue(); }

bool Player::IsUsingStarPower() const { return mStarPower->IsUsing(); }

// Decides whose WinGame and LoseGame calls take effect. In competitive play player 0 speaks for
// the game, so its end is announced once; otherwise only a lone player may end it.
bool Player::CanGameOver() const {
    if (TheGameConfig->ModeFlag(Symbol("competitive"))) return mPlayerNum == 0;
    return TheGameConfig->GetNumPlayers() == 1;
}

float Player::GetCrowdBoost() const { return mStarPower->GetCrowdBoost(); }

int Player::StarPowerMultiplier() const { return mStarPower->GetMultiplier(); }

// With several players the message names the player, so listeners can tell the meters apart.
void Player::SendPeakMsg(bool on) {
    if (TheGameConfig->GetNumPlayers() < 2) {
        SendToGame(Message(Symbol(on ? "peak_on" : "peak_off")));
    } else {
        SendToGame(Message(Symbol(on ? "peak_on_player" : "peak_off_player"), DataNode(mPlayerNum)));
    }
}

bool Player::Printing() const {
#ifdef ORV_DEBUG
    return mScoreOverlay && mScoreOverlay->Showing();
#else
    return false;
#endif
}

// The overlay is used without a null check, so call this only after Printing has returned true.
void Player::Print(const char *text) {
#ifdef ORV_DEBUG
    const char *line = MakeString("%d %s\n", GetScore(), text);
    *mScoreOverlay << line;
    TheDebug << line;
#endif
}
