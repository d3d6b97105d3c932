/*
 * Keeps one chord's place on the track, its outcome flags and the representations that show it.
 * AddRep borrows one representation from the pool for each set slot bit and RemoveRep gives them
 * back; in between, changes of state are passed on to those held. Hits, misses and releases are
 * recorded even when none is held. Poll works out which stretch of a held tail is in view before
 * the representations rebuild it.
 */
#include "game/track/Gem.h"
#include "game/track/GemManager.h"
#include "game/track/GemRepPool.h"
#include "game/track/TrackConfig.h"
#include <algorithm>

namespace {
const float kMinTailStart = 2.0f;
}

Gem::Gem(unsigned char slots, float start, float end, bool hopo)
    : mStart(start), mEnd(end), mTailStart(kMinTailStart), mSlots(slots), mHit(false), mMissed(false),
      mReleased(false), mHopo(hopo) {
    // Room for a whole chord, so taking representations in view allocates nothing.
    mReps.reserve(MAX_SLOTS);
}

// A copy takes no representations: two gems deleting the same ones would free them twice.
Gem::Gem(const Gem &g)
    : mStart(g.mStart), mEnd(g.mEnd), mTailStart(g.mTailStart), mSlots(g.mSlots), mHit(g.mHit),
      mMissed(g.mMissed), mReleased(g.mReleased), mHopo(g.mHopo) {
    mReps.reserve(MAX_SLOTS);
}

Gem::Gem(Gem &&g) noexcept
    : mReps(std::move(g.mReps)), mStart(g.mStart), mEnd(g.mEnd), mTailStart(g.mTailStart), mSlots(g.mSlots),
      mHit(g.mHit), mMissed(g.mMissed), mReleased(g.mReleased), mHopo(g.mHopo) {
    // Leaves the source with nothing to delete, since this gem now owns the representations.
    g.mReps.clear();
}

Gem &Gem::operator=(const Gem &g) {
    if (this == &g) return *this;
    // These show the old chord, so they are deleted here rather than pooled, and none come over
    // from g.
    for (GemRep *r : mReps) delete r;
    mReps.clear();
    mStart = g.mStart;
    mEnd = g.mEnd;
    mTailStart = g.mTailStart;
    mSlots = g.mSlots;
    mHit = g.mHit;
    mMissed = g.mMissed;
    mReleased = g.mReleased;
    mHopo = g.mHopo;
    return *this;
}

Gem::~Gem() {
    for (GemRep *r : mReps) delete r;
}

void Gem::AddRep(GemRepPool &pool, RndGroup *group, GemRep::Type type, const TrackConfig &config) {
    for (int s = 0; s < MAX_SLOTS; s++) {
        // Slots of 5 (binary 101) give representations for slots 0 and 2; slots of 0 give none.
        if (mSlots & (1 << s)) AddRepForSlot(pool, group, s, type, config);
    }
}

void Gem::AddRepForSlot(GemRepPool &pool, RndGroup *group, int slot, GemRep::Type type, const TrackConfig &config) {
    GemRep *rep = pool.GetGem();
    mReps.push_back(rep);
    rep->Init(slot, config.GetSlotCenter(slot), mStart, mStart < mEnd, mHopo, type, group);
}

void Gem::RemoveRep(GemRepPool &pool) {
    while (!mReps.empty()) {
        GemRep *r = mReps.back();
        mReps.pop_back();
        r->Done();
        pool.ReturnGem(r);
    }
}

void Gem::SetType(GemRep::Type type) {
    for (GemRep *r : mReps) r->SetType(type);
}

void Gem::Hit() {
    for (GemRep *r : mReps) r->Hit();
    mHit = true;
}

void Gem::Miss() {
    for (GemRep *r : mReps) r->Miss();
    mMissed = true;
}

void Gem::Release() {
    for (GemRep *r : mReps) r->Release();
    mReleased = true;
}

void Gem::KillDuration() {
    for (GemRep *r : mReps) r->KillDuration();
}

void Gem::ApplyDuration(float tailStart, float tailEnd, float visible) {
    for (GemRep *r : mReps) r->SetDuration(tailStart, tailEnd, visible);
}

// The offset counts from the gem's start and is held to at least 2, so 0.5 becomes 2.
void Gem::SetTailStart(float offset) { mTailStart = std::max(kMinTailStart, offset); }

void Gem::Reset() {
    mMissed = false;
    mReleased = false;
    mTailStart = kMinTailStart;
}

void Gem::SetSparkle(GemManager &mgr) {
    if (mHit) return;
    for (GemRep *r : mReps) {
        Transform xfm;
        r->GetWorldXfm(xfm);
        mgr.SetSparkleXfm(xfm);
    }
}

void Gem::Poll(float ms, float visibleEnd, float removePos, float whammy, float whammyLevel) {
    if (HasDuration()) {
        float tailEnd = std::min(mEnd, visibleEnd) - mStart;
        // A tail start that has scrolled behind removePos is moved up to it: with start 100,
        // offset 2 and removePos 130, the tail begins at 30.
        float tailStart = mStart + mTailStart < removePos ? removePos - mStart : mTailStart;
        ApplyDuration(tailStart, tailEnd, visibleEnd - mStart);
    }
    for (GemRep *r : mReps) r->Poll(ms, visibleEnd, whammy, whammyLevel);
}
