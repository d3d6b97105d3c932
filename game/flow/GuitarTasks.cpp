/*
 * Carries out the guitarist's scheduled moves: walks, interactions at a spot, the star-power move
 * and spans that are simply held. The constructors set the span in beats, the priority and the
 * mask; OnStart then hands a path to the walker or a clip to the driver, and OnPoll, where a task
 * has one, cuts the span short or gives up part of the mask when the move is over. Clip tasks
 * begin with priority -1 and get the caller's only once their clip and length are accepted.
 */
#include "game/flow/GuitarTasks.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "game/flow/GamePanel.h"
#include "game/flow/GuitarCharacter.h"
#include "obj/TaskMgr.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include <cmath>
#include <vector>

namespace {

const float kBlend = 1e30f;

// The time left of the first playing clip, in beats.
float RemainingOfFirst(GuitarCharacter *me) {
    CharDriver *drv = me->Driver();
    CharClipDriver *first = drv ? drv->FirstPlaying() : nullptr;
    if (!first) return 0;
    // The frames still to play, from the current one to the clip's end, turned into beats.
    return me->ClipLength(first->mClip, first->mClip->EndFrame() - first->mFrame);
}

} // namespace

// ---- walk ----

WalkTask::WalkTask(GuitarCharacter *me, int flags, float start, float end, float priority)
    : CharTaskMgr::Task(start, end, priority, ~0u), mMe(me), mWalker(me->Walker()), mFlags(flags), mForce(false) {}

void WalkTask::OnStart() {
    mMe->TraceTask("start", "walk", this);
    if (!mWalker) return;
    // A walker that says it is walking but is not would hold up this walk, so it is entered
    // afresh.
    if (mWalker->State() == CharWalk::kWalking && !mWalker->ActuallyWalking()) mWalker->Enter();
    Vector3 pos = mMe->WorldXfm().v;
    Waypoint *from = Waypoint::FindNearest(pos, 64);
    if (!from) return;
    // Already at an end-of-song spot of the right kind: no walk is needed, unless Conflict has set
    // mForce.
    if (!mForce && (mFlags & (1024 | 2048)) && (from->Flags() & mFlags)) return;
    std::vector<Waypoint *> path;
    Waypoint::FindPath(from, mFlags, mFlags | 64, path);
    if (path.empty()) return;
    Vector3 d = path.front()->WorldXfm().v;
    d.x -= pos.x;
    d.y -= pos.y;
    d.z -= pos.z;
    int p, q, r;
    int level = TheGame ? (int)TheGame->GetExcitement() : 2;
    PathFlags(d, path.back()->WorldXfm(), level, mMe->Random(), p, q, r);
    // An empty string made for each walk, so two equal walks in a row are both traced.
    std::string traced;
    mMe->Trace(traced, MakeString("guitar %s walk %s %s", mMe->Name(), from->Name(), path.back()->Name()));
    mWalker->Start(path, 3, p, q, r);
}

// Projects the first step on the end spot's x and y axes. It counts as sideways while |y| < 2|x|:
// x = 1, y = 1 gives p = q = 512 and r = 0, though a random below 0.25 turns p into 1024. With x =
// 1, y = 3 the step runs along the facing, so p = r = 1024 and q = 0. The pace is then added to p
// alone, 0x1000 below level 3 and 0x2000 from there up.
void WalkTask::PathFlags(const Vector3 &d, const Transform &last, int level, float random, int &p, int &q, int &r) {
    float x = d.x * last.m.x.x + d.y * last.m.x.y + d.z * last.m.x.z;
    float y = d.x * last.m.y.x + d.y * last.m.y.y + d.z * last.m.y.z;
    if (std::fabs(y) < std::fabs(2 * x)) {
        p = x > 0 ? 512 : 256;
        if (random < 0.25f) p = 1024;
        q = x > 0 ? 512 : 256;
        r = 0;
    } else {
        r = y > 0 ? 1024 : 2048;
        p = r;
        q = r == 1024 ? 0 : 2048;
    }
    p += level < 3 ? 0x1000 : 0x2000;
}

void WalkTask::OnPoll() {
    if (!mWalker || mWalker->State() != CharWalk::kIdle) return;
    if (mFlags == 64) {
        // A stage walk is over on arrival, so its span is closed at once.
        mEnd = mStart;
    } else {
        // Other walks keep their span after arriving but let bit 0 go, which is the one bit the
        // star-power move holds.
        mMask &= ~1u;
    }
}

void WalkTask::OnEnd() {
    mMe->TraceTask("end", "walk", this);
    if (mWalker && mWalker->State() != CharWalk::kIdle) {
        ORV_NOTIFY("Bad walking state %d", (int)mWalker->State());
        // The walker is left ready for the next walk.
        mWalker->Enter();
    }
    mMe->SetWalkDelay();
}

// Lets a more important walk take over the start of the one it displaces: a solo walk due at beat
// 40 that displaces a stage walk due at 36 starts at 36. The assertions make sure the start only
// ever moves earlier.
void WalkTask::Conflict(CharTaskMgr::Task *rejected) {
    WalkTask *t = dynamic_cast<WalkTask *>(rejected);
    if (!t) return;
    if (mFlags == 128) {
        ORV_ASSERT_MSG(t->mStart <= mStart, "t->Start() <= Start()");
        if (t->mFlags == 64) mStart = t->mStart;
    } else if (mFlags == 1024 || mFlags == 2048) {
        ORV_ASSERT_MSG(t->mStart <= mStart, "t->Start() <= Start()");
        if (t->mFlags == 64 || t->mFlags == 128) mStart = t->mStart;
        if (t->mFlags == 64) mForce = true;
    }
}

// ---- interact ----

InteractTask::InteractTask(GuitarCharacter *me, Symbol group, float priority)
    : CharTaskMgr::Task(TheTaskMgr.Beat(), TheTaskMgr.Beat(), -1, ~0u), mMe(me), mGroup(group), mClip(nullptr) {
    CharDriver *drv = me->Driver();
    CharClipSet *set = drv ? drv->Clips() : nullptr;
    CharClipGroup *g = set ? set->Find<CharClipGroup>(group.Str(), false) : nullptr;
    if (!g || g->NumClips() == 0) return;
    // Taken once and kept, so the clip measured here is the one OnStart plays.
    mClip = g->GetClip();
    if (!mClip) return;
    mEnd = mStart + me->ClipLength(mClip, mClip->EndFrame() - mClip->StartFrame()) + RemainingOfFirst(me);
    // With a start at beat 100, a clip of 6 beats and 2 beats left of the playing one, the end is
    // 108; an idle or jump due before 108 leaves the priority at -1.
    if (!(me->NextIdleOrJump(mEnd) < mEnd)) mPriority = priority;
}

void InteractTask::OnStart() {
    mMe->TraceTask("start", "interact", this);
    if (mClip && mMe->Driver()) mMe->Driver()->Play(mClip, 3, kBlend, 0);
    mMe->AddInteractionDone(mGroup);
}

void InteractTask::OnEnd() { mMe->TraceTask("end", "interact", this); }

// ---- star power ----

StarPowerTask::StarPowerTask(GuitarCharacter *me, CharClipGroup *group, float priority)
    : CharTaskMgr::Task(TheTaskMgr.Beat(), TheTaskMgr.Beat(), -1, 1), mMe(me), mGroup(group), mClip(nullptr),
      mClipSeen(false) {
    if (!group || group->NumClips() == 0) return;
    mClip = group->GetClip();
    if (!mClip) return;
    float length = me->ClipLength(mClip, mClip->EndFrame() - mClip->StartFrame()) + RemainingOfFirst(me);
    mEnd = mStart + length;
    if (!(length < 100 * me->TempoFactor())) {
        // A move that long would hold the walks for the rest of the song.
        CharClip *first = me->Driver() ? me->Driver()->FirstPlayingClip() : nullptr;
        ORV_NOTIFY("StarPowerTask too long %g: %s %s", length, first ? first->Name() : "-", mClip->Name());
        return;
    }
    mPriority = priority;
}

void StarPowerTask::OnStart() {
    mMe->TraceTask("start", "star_power", this);
    ORV_ASSERT_MSG(!mMe->PlayingStarPower(), "!mMe->PlayingStarPower()");
    if (mClip && mMe->Driver()) mMe->Driver()->Play(mClip, 3, kBlend, 0);
}

void StarPowerTask::OnPoll() {
    // The task ends only after its clip has been first and has given way. Until then another clip
    // in first place is the earlier one playing out, and without mClipSeen it would end the move
    // before it began.
    CharClip *first = mMe->Driver() ? mMe->Driver()->FirstPlayingClip() : nullptr;
    if (first == mClip) {
        mClipSeen = true;
    } else if (mClipSeen) {
        mEnd = mStart;
    }
}

void StarPowerTask::OnEnd() { mMe->TraceTask("end", "star_power", this); }

// ---- block ----

BlockTask::BlockTask(GuitarCharacter *me, float start, float end, float priority, uint32_t mask)
    : CharTaskMgr::Task(start, end, priority, mask), mMe(me) {}

void BlockTask::OnStart() { mMe->TraceTask("start", "block", this); }

void BlockTask::OnEnd() { mMe->TraceTask("end", "block", this); }
