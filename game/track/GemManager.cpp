/*
 * Turns the song's gem list into a moving window of drawn gems and carries gameplay's hits, misses
 * and releases to them and to the now bar. Poll drops gems behind the removal line, takes in those
 * before the horizon, shortens held tails, then polls the gems in the window, the sparkles and the
 * now bar. Only gems from mBegin up to but not including mEnd hold pooled representations. Hit
 * gems also wait in mHitGems, so their tails can be eaten as they pass. The bonus and
 * missed-phrase flags choose the look of gems still to enter.
 */
#include "game/track/GemManager.h"
#include "beatmatch/GameGem.h"
#include "game/play/SongDBInterface.h"
#include "game/track/GraphicsUtl.h"
#include "game/track/NowBar.h"
#include "game/track/TrackConfig.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "obj/Task.h"
#include "os/Debug.h"
#include "render/Group.h"
#include "render/Mesh.h"
#include "render/TransAnim.h"
#include "utl/Fail.h"
#include <algorithm>

namespace {
float GraphicsValue(DataArray *graphics, const char *key) { return graphics->FindArray(Symbol(key))->Float(1); }
}

GemManager::GemManager(RndGroup *gemGroup, RndGroup *nowBarGroup, const TrackConfig &config)
    : mConfig(config), mBegin(0), mEnd(0), mPool(nowBarGroup, config), mGemGroup(gemGroup), mOwnGroup(nullptr),
      mNowBar(nullptr), mLastPollMs(0), mSparkleTask(nullptr) {
    mTrackGraphics = SystemConfig(Symbol("track_graphics"));
    mHorizon = GraphicsValue(mTrackGraphics, "horizon_y");
    mRemoval = GraphicsValue(mTrackGraphics, "remove_y");
    mTailClip = GraphicsValue(mTrackGraphics, "nowbar_tail_clip");
    mBonus = false;
    mStarPhraseMissed = false;
    mWhammyLevel = 0;
    mFirstSparklePending = true;
    mNowBar = new NowBar(nowBarGroup, config);
    mSparkle1 = Orv::Object::New<RndMultiMesh>();
    mSparkle2 = Orv::Object::New<RndMultiMesh>();
    mSparkle1->SetShowing(false);
    mSparkle2->SetShowing(false);
    mCursor1 = mSparkle1->LockTransforms().end();
    mCursor2 = mSparkle2->LockTransforms().end();
    SetupGems();
    mOwnGroup = Orv::Object::New<RndGroup>();
    // Without a gem group everything is still built but hangs under no parent.
    if (mGemGroup) {
        mGemGroup->AddObject(mOwnGroup, nullptr);
        mOwnGroup->SetTransParent(mGemGroup, false);
        mGemGroup->AddObject(&mPool.Template(), nullptr);
        mGemGroup->AddObject(mSparkle1, nullptr);
        mGemGroup->AddObject(mSparkle2, nullptr);
    }
}

GemManager::~GemManager() {
    // Gems go first: deleting a representation takes its parts off the lists of its templates, so
    // it has to happen before mPool is destroyed, which follows this body.
    mGems.clear();
    delete mNowBar;
    delete mOwnGroup;
    delete mSparkle1;
    delete mSparkle2;
    delete mSparkleTask.Ptr();
    mHitGems.clear();
}

void GemManager::SetupGems() {
    const std::vector<GameGem> &gems = TheSongDB->GetGems(mConfig.TrackNum());
    float songEndMs = TheSongDB->GetSongDurationMs();
    ORV_ASSERT_MSG(songEndMs > 0.0f, "songEndMs > 0.0f");
    float spacing = mConfig.GemSpacing();
    mGems.reserve(gems.size());
    for (int i = 0; i < (int)gems.size(); i++) {
        const GameGem &g = gems[i];
        float end = g.IgnoreDuration() ? g.GetMs() : g.GetMs() + g.DurationMs();
        // Stops at the first gem ending after the song, dropping all later ones too, so the
        // indices kept still match the song's.
        if (songEndMs < end) break;
        unsigned char slots = 0;
        bool hopo = false;
        // A gem out of range or not for this player stays in the list with no slots. It shows
        // nothing, but the indices after it don't shift.
        if (mConfig.InsideGemsRange(g.GetTick()) && g.PlayableBy(mConfig.Player())) {
            slots = (unsigned char)g.GetSlots();
            hopo = g.NoStrum() && i > 0 && gems[i - 1].PlayableBy(mConfig.Player());
        }
        mGems.push_back(Gem(slots, g.GetMs() * spacing, end * spacing, hopo));
    }
}

bool GemManager::GemOk(int gem, const char *what) const {
    if (0 <= gem && gem < (int)mGems.size()) return true;
    ORV_NOTIFY("GemManager %s: gem %d is outside 0 to %d", what, gem, (int)mGems.size() - 1);
    return false;
}

void GemManager::Poll(float ms, const PlayerState &state) {
    mLastPollMs = ms;
    mPool.Template().SetStarFrame(ms * kMsToFPS);
    float now = ms * mConfig.GemSpacing();
    int n = (int)mGems.size();
    while (mBegin < n && mGems[mBegin].End() < now + mRemoval) AdvanceBegin();
    // After a long step mBegin can pass mEnd, because AdvanceBegin also runs over gems that were
    // never shown. Pulling mEnd up keeps those from being given representations.
    mEnd = std::max(mEnd, mBegin);
    while (mEnd < n && mGems[mEnd].Start() < now + mHorizon) AdvanceEnd();
    // The level moves by 0.1 per poll, whatever the time between polls, and stays within 0 to 1.
    if (state.mWhammyRecharging) {
        mWhammyLevel = std::min(1.0f, mWhammyLevel + 0.1f);
    } else {
        mWhammyLevel = std::max(0.0f, mWhammyLevel - 0.1f);
    }
    // Waits until the first gem is more than 20 units inside the horizon and still heads the
    // window; the flag makes this happen once.
    if (mFirstSparklePending && mBegin == 0 && n > 0 && (now + mHorizon) - mGems[0].Start() > 20.0f) {
        mFirstSparklePending = false;
        StartFirstGemSparkle();
    }
    // Comes before the gems' own Poll, which rebuilds each tail from the start set here.
    PollHitGems(ms, now);
    for (int i = mBegin; i < mEnd; i++) mGems[i].Poll(ms, now + mHorizon, now + mRemoval, state.mWhammy, mWhammyLevel);
    SparklePoll();
    mNowBar->Poll(ms, state.mWhammyRecharging != 0);
}

void GemManager::AdvanceBegin() {
    mGems[mBegin].RemoveRep(mPool);
    mBegin++;
}

void GemManager::AdvanceEnd() {
    int track = mConfig.TrackNum();
    // The first gem of the next phrase ends the penalty, so that phrase can show as star again.
    if (mStarPhraseMissed && TheSongDB->IsStarPhraseStart(track, mEnd)) mStarPhraseMissed = false;
    bool star = TheSongDB->IsInStarPhrase(track, mEnd) && !mStarPhraseMissed;
    // Bonus wins over star, and star over normal.
    GemRep::Type type = mBonus ? GemRep::kTypeBonus : star ? GemRep::kTypeStar : GemRep::kTypeNormal;
    mGems[mEnd].AddRep(mPool, mOwnGroup, type, mConfig);
    mEnd++;
}

// Tests only the front, so an entry whose gem has lost its representations can wait behind an
// older one still shown; PollHitGems skips such entries.
void GemManager::PruneHitGems() {
    while (!mHitGems.empty() && mGems[mHitGems.front().mGem].Reps().empty()) mHitGems.pop_front();
}

void GemManager::PollHitGems(float ms, float now) {
    PruneHitGems();
    float clip = now + mTailClip;
    for (const HitGem &h : mHitGems) {
        Gem &g = mGems[h.mGem];
        if (g.Reps().empty() || !g.HasDuration() || g.IsReleased()) continue;
        // For a gem from 100 to 300, a clip of 150 starts the tail at 50, and a clip of 300 or
        // more ends it.
        if (clip < g.End()) {
            g.SetTailStart(clip - g.Start());
        } else {
            g.KillDuration();
            mNowBar->StopBurning(h.mGem);
            g.Release();
        }
    }
}

void GemManager::Hit(float ms, int gem, PhraseState state) {
    if (!GemOk(gem, "Hit")) return;
    mGems[gem].Hit();
    mHitGems.push_back({ms, gem});
    mNowBar->Hit(ms, gem, mBonus, state);
}

void GemManager::Miss(float ms, int gem, int slot) {
    // A slot of -1 is no error: it leaves without a notice and without ending a held gem.
    if (slot == -1) return;
    if (slot < 0 || slot >= MAX_SLOTS) {
        ORV_NOTIFY("GemManager Miss: slot %d is outside 0 to %d", slot, MAX_SLOTS - 1);
        return;
    }
    int burning = mNowBar->BurningGem();
    if (burning != -1) Released(ms, burning);
    mNowBar->Miss(ms, slot);
}

void GemManager::Pass(int gem) {
    if (!GemOk(gem, "Pass")) return;
    mGems[gem].Miss();
}

void GemManager::Released(float ms, int gem) {
    if (!GemOk(gem, "Released")) return;
    Gem &g = mGems[gem];
    // A repeated release changes nothing, so the tail keeps the start the first one gave it.
    if (!g.HasDuration() || g.IsReleased()) return;
    g.Release();
    float p = ms * mConfig.GemSpacing();
    if (p < g.End()) {
        g.SetTailStart(p - g.Start());
    } else {
        g.KillDuration();
    }
    mNowBar->StopBurning(gem);
}

void GemManager::Jump(float ms) {
    int oldEnd = mEnd;
    while (mBegin < mEnd) AdvanceBegin();
    // The whole window has just given up its representations, so pruning should empty the queue.
    PruneHitGems();
    ORV_ASSERT_MSG(mHitGems.empty(), "mHitGems.empty()");
    mHitGems.clear();
    mNowBar->Reset();
    float probe = ms * mConfig.GemSpacing() + mRemoval;
    // Finds the first gem starting after the removal line; the binary search needs mGems in order
    // of start.
    auto it = std::upper_bound(mGems.begin(), mGems.end(), probe,
                               [](float p, const Gem &g) { return p < g.Start(); });
    int i = (int)(it - mGems.begin());
    // After a jump back, gems from here to the old window's end lose their miss and release marks.
    for (int j = i; j < oldEnd; j++) mGems[j].Reset();
    mBegin = mEnd = i;
    mStarPhraseMissed = false;
    PlayerState zero = {};
    // Refills the empty window at once, with a neutral player state.
    Poll(ms, zero);
}

void GemManager::SetBonusGems(bool on, const PlayerState &state) {
    int track = mConfig.TrackNum();
    for (int i = mBegin; i < mEnd; i++) {
        Gem &g = mGems[i];
        // Gems that are over keep their look; a hit gem whose tail is still held changes with the
        // rest.
        if ((g.IsHit() && !g.HasDuration()) || g.IsMissed() || g.IsReleased()) continue;
        if (on) {
            g.SetType(GemRep::kTypeBonus);
        } else if (TheSongDB->IsInStarPhrase(track, i) && !g.IsHit() && state.mPhraseState != kPhraseMissed) {
            g.SetType(GemRep::kTypeStar);
        } else {
            g.SetType(GemRep::kTypeNormal);
        }
    }
    mNowBar->SetBonus(on);
    mBonus = on;
    if (on) StartBonusSparkle();
}

// Turns the rest of the phrase normal, from the given gem on. If the window ends before the phrase
// does, the flag stays set and AdvanceEnd carries on: with a phrase of gems 10 to 15, mEnd at 13
// and gem 11 given, 11 and 12 change here and 13 to 15 enter as normal.
void GemManager::OnMissPhrase(int gem) {
    int track = mConfig.TrackNum();
    int i = std::max(mBegin, gem);
    bool missed = true;
    while (i < mEnd) {
        Gem &g = mGems[i];
        bool inPhrase = TheSongDB->IsInStarPhrase(track, i);
        if (inPhrase && !mBonus && !g.IsMissed() && !g.IsReleased()) g.SetType(GemRep::kTypeNormal);
        if (TheSongDB->IsStarPhraseEnd(track, i) || !inPhrase) {
            missed = false;
            break;
        }
        i++;
    }
    mStarPhraseMissed = missed;
}

void GemManager::SetSmasherGlowing(int slot, bool on) { mNowBar->SetSmasherGlowing(slot, on); }
void GemManager::PopSmasher(int slot) { mNowBar->PopSmasher(slot); }
void GemManager::SetNowbarShowing(bool showing) { mNowBar->SetShowing(showing); }

void GemManager::StartFirstGemSparkle() {
    GemRepTemplate &t = mPool.Template();
    mSparkle1->SetMesh(t.Sparkle());
    mSparkle1->SetShowing(true);
    mSparkle2->SetShowing(false);
    // The old animation goes before a new one starts, so one at most is running.
    delete mSparkleTask.Ptr();
    mSparkleTask = nullptr;
    if (RndTransAnim *a = t.SparkleAnim()) {
        mSparkleTask = a->Animate(0, a->EndFrame(), Task::kTaskSeconds, t.SparkleLen(), 0);
    }
}

void GemManager::StartBonusSparkle() {
    GemRepTemplate &t = mPool.Template();
    mSparkle1->SetMesh(t.Spark1());
    mSparkle2->SetMesh(t.Spark2());
    mSparkle1->SetShowing(true);
    mSparkle2->SetShowing(true);
    delete mSparkleTask.Ptr();
    mSparkleTask = nullptr;
    if (RndGroup *g = t.BonusSparkles()) {
        mSparkleTask = g->Animate(0, g->EndFrame(), Task::kTaskSeconds, 2.0f, t.SparkleLen());
    }
}

void GemManager::SparklePoll() {
    if (!mSparkleTask.Ptr()) {
        mSparkle1->SetShowing(false);
        mSparkle2->SetShowing(false);
        return;
    }
    RndMultiMesh::InstanceList &l1 = mSparkle1->LockTransforms();
    RndMultiMesh::InstanceList &l2 = mSparkle2->LockTransforms();
    // Last frame's instances are overwritten from the front and SetSparkleXfm adds more only when
    // they run out. With five before and three now, the last two are erased below.
    mCursor1 = l1.begin();
    mCursor2 = l2.begin();
    if (mBonus) {
        for (int i = mBegin; i < mEnd; i++) mGems[i].SetSparkle(*this);
    } else if (mBegin == 0 && !mGems.empty()) {
        mGems[0].SetSparkle(*this);
    }
    // A hidden mesh's cursor has not moved from the front, so all its instances go.
    l1.erase(mCursor1, l1.end());
    l2.erase(mCursor2, l2.end());
    mCursor1 = l1.end();
    mCursor2 = l2.end();
    mSparkle1->UnlockTransforms();
    mSparkle2->UnlockTransforms();
}

void GemManager::SetSparkleXfm(const Transform &xfm) {
    RndMultiMesh *meshes[2] = {mSparkle1, mSparkle2};
    RndMultiMesh::InstanceList::iterator *cursors[2] = {&mCursor1, &mCursor2};
    for (int k = 0; k < 2; k++) {
        RndMultiMesh *mm = meshes[k];
        if (!mm->Showing()) continue;
        RndMultiMesh::InstanceList &l = mm->LockTransforms();
        RndMultiMesh::InstanceList::iterator &c = *cursors[k];
        if (c == l.end()) c = l.insert(c, Transform());
        if (mm->Mesh()) {
            Multiply(mm->Mesh()->LocalXfm(), xfm, *c);
        } else {
            *c = xfm;
        }
        ++c;
    }
}
